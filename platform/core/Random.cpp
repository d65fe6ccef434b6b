/*
 * Produces the game's random numbers from one process-wide state, which starts from seed 0 and so
 * repeats the same sequence until seeded otherwise. Integer and float results all draw from
 * next(), so each draw shifts what later callers get.
 */
#include "platform/core/Random.h"

#include "platform/core/ProcessRecords.h"

namespace engine {
namespace {

// xoshiro256** seeded through splitmix64: small, fast, and well distributed.
struct State {
  uint64_t s[4];
  // Kept apart because next() overwrites s; it tells where the sequence began, not how far it has
  // run.
  uint64_t seed;
};

uint64_t splitmix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

State makeState(uint64_t seed) {
  State st{};
  st.seed = seed;
  uint64_t x = seed;
  // Each call advances x, so the four words differ and even seed 0 avoids the all-zero state, from
  // which the generator would never leave.
  for (uint64_t& w : st.s) w = splitmix(x);
  return st;
}

State& state() {
  static State st = makeState(0);
  return st;
}

// k must be 1 to 63, since shifting by 64 is undefined.
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

void Random::seed(uint64_t seed) { state() = makeState(seed); }

namespace {
const bool kRandomRecord = ProcessRecords::add("Random", [] { Random::seed(0); });
}

uint64_t Random::currentSeed() { return state().seed; }

uint64_t Random::next() {
  uint64_t* s = state().s;
  uint64_t result = rotl(s[1] * 5, 7) * 9;
  uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = rotl(s[3], 45);
  return result;
}

int Random::range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
  // Rejection keeps every value equally likely.
  uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  // With span 6, UINT64_MAX % 6 is 3, so the top four values are redrawn and the rest divide
  // evenly.
  uint64_t r;
  do {
    r = next();
  } while (r >= limit);
  return static_cast<int>(minInclusive + static_cast<int64_t>(r % span));
}

float Random::value() {
  // 24 random bits over 2^24 - 1 reach both ends exactly.
  return static_cast<float>(next() >> 40) / static_cast<float>((1u << 24) - 1);
}

float Random::range(float minInclusive, float maxInclusive) {
  return minInclusive + (maxInclusive - minInclusive) * value();
}

}  // namespace engine
