/*
 * Checks that the generator, whose state is shared through static calls, replays its sequence from
 * a seed and keeps draws within bounds.
 */
#include "platform/core/Random.h"

#include <gtest/gtest.h>

#include <set>

using engine::Random;

TEST(Random, SameSeedSameSequence) {
  Random::seed(99);
  std::vector<uint64_t> a;
  for (int i = 0; i < 50; ++i) a.push_back(Random::next());
  Random::seed(99);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Random::next(), a[static_cast<size_t>(i)]);
  Random::seed(100);
  EXPECT_NE(Random::next(), a[0]);
  EXPECT_EQ(Random::currentSeed(), 100u);
}

TEST(Random, RangesStayInsideAndReachEveryValue) {
  Random::seed(1);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    int v = Random::range(0, 4);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 4);
    seen.insert(v);
    float f = Random::value();
    ASSERT_GE(f, 0.0f);
    // Exactly 1 is accepted here, whereas range must stay below its upper bound.
    ASSERT_LE(f, 1.0f);
  }
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(Random::range(5, 5), 5);  // empty range
  EXPECT_EQ(Random::range(5, 2), 5);
  // The span is 4294967295, more than an int holds, so plain int subtraction would overflow.
  int wide = Random::range(INT32_MIN, INT32_MAX);
  EXPECT_LT(wide, INT32_MAX);
}
