#include "shell/CourseRecords.h"

#include "platform/store/KeyValueStore.h"

std::string CourseRecords::bestTimeKey(int level) { return "BestTime" + std::to_string(level); }

std::string CourseRecords::starKey(int level) { return "Star" + std::to_string(level); }

float CourseRecords::bestTime(const engine::KeyValueStore& store, int level) {
  return store.getFloat(bestTimeKey(level));
}

int CourseRecords::stars(const engine::KeyValueStore& store, int level) {
  return store.getInt(starKey(level));
}

bool CourseRecords::offerRunTime(engine::KeyValueStore& store, int level, float seconds) {
  if (!(seconds > 0)) return false;
  const float best = bestTime(store, level);
  if (best > 0 && best <= seconds) return false;
  store.setFloat(bestTimeKey(level), seconds);
  return true;
}
