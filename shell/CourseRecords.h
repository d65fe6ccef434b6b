#pragma once

#include <string>

namespace engine {
class KeyValueStore;
}

// The records of each course that a player sees on the completion panel and the course list: the
// stars of the last finish and the fastest finished run. The time-left record of a timed course
// ("Minutes", "Seconds") stays the level timer's own. Game thread only.
class CourseRecords {
 public:
  // "BestTime" + level: seconds of the fastest finished run; missing while there is none.
  static std::string bestTimeKey(int level);
  // "Star" + level: stars of the last finish, 1 to 3; missing before the first.
  static std::string starKey(int level);

  // Seconds of the fastest finished run of `level`, or 0 when it has none.
  static float bestTime(const engine::KeyValueStore& store, int level);
  static int stars(const engine::KeyValueStore& store, int level);
  // Stores a finished run's time when it beats the best (or is the first); true when it did. A
  // time of 0 or less is no run and is refused.
  static bool offerRunTime(engine::KeyValueStore& store, int level, float seconds);
};
