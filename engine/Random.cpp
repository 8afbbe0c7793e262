/*
 * Shapes draws from one shared engine into integers and floats, so results depend on the order of
 * calls since the last Seed.
 */
#include "engine/Random.h"

namespace flycar {

void Random::Seed(std::uint64_t seed) { engine_.seed(seed); }

std::uint64_t Random::Next() { return engine_(); }

int Random::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  // Widened first, because the span from -2000000000 to 2000000000 does not fit an int.
  const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
  return static_cast<int>(min + static_cast<std::int64_t>(Next() % span));
}

float Random::Value() {
  // 24 random bits give every representable step of a float in [0, 1].
  return static_cast<float>(Next() >> 40) / static_cast<float>((1u << 24) - 1);
}

float Random::Range(float min, float max) { return min + (max - min) * Value(); }

}  // namespace flycar
