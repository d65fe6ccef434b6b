/*
 * Makes a level's clock values, instruction text and ball position reachable from scene files by
 * name; it adds no behaviour.
 */
#include "gameplay/Level_Settings.h"

void Level_Settings::bindType([[maybe_unused]] engine::TypeBuilder<Level_Settings>& t) {
  t.field("is_TimeBased", &Level_Settings::is_TimeBased);
  t.field("Total_seconds", &Level_Settings::Total_seconds);
  t.field("Total_minutes", &Level_Settings::Total_minutes);
  t.field("Level_Instructions", &Level_Settings::Level_Instructions);
  t.field("BallPosition", &Level_Settings::BallPosition);
}
