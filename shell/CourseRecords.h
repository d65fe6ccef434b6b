#pragma once

namespace engine {
class KeyValueStore;
}

// The best time of each course, the one record a player sees that has to be won: the fastest
// finished run (progress::BestTime). Its only writer. Game thread only.
class CourseRecords {
 public:
  // Stores a finished run's time when it beats the best (or is the first); true when it did. A
  // time of 0 or less is no run and is refused.
  static bool offerRunTime(engine::KeyValueStore& store, int level, float seconds);
};
