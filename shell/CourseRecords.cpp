/*
 * Keeps the lowest time per level in the store: with 42.5 stored, another 42.5 is refused and 40
 * replaces it.
 */
#include "shell/CourseRecords.h"

#include "gameplay/ProgressKeys.h"
#include "platform/store/KeyValueStore.h"

bool CourseRecords::offerRunTime(engine::KeyValueStore& store, int level, float seconds) {
  // The negated test also refuses NaN, which a plain "seconds <= 0" would let through.
  if (!(seconds > 0)) return false;
  const float best = progress::BestTime.get(store, level);
  if (best > 0 && best <= seconds) return false;
  progress::BestTime.set(store, level, seconds);
  return true;
}
