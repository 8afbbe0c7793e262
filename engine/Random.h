#pragma once
#include <cstdint>
#include <random>

namespace flycar {

// The game's one seeded random source; headless runs fix the seed with --seed.
class Random {
 public:
  // Restarts the sequence from a seed.
  static void Seed(std::uint64_t seed);
  // An integer in [min, maxExclusive); min when the range is empty.
  static int Range(int min, int maxExclusive);
  // A float in [min, max].
  static float Range(float min, float max);
  // A float in [0, 1].
  static float Value();

 private:
  static std::uint64_t Next();
  static inline std::mt19937_64 engine_{20261223};
};

}  // namespace flycar
