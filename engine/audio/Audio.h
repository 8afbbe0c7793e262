#pragma once

namespace flycar {

// Global audio controls.
class Audio {
 public:
  static inline float masterVolume = 1.0f;  // 0..1, applied to everything
  static inline bool paused = false;        // pauses every playing source; clearing it resumes them
  // The player's volumes of the two groups of sources (0..1), under the master volume.
  static inline float musicVolume = 1.0f;
  static inline float effectsVolume = 1.0f;

  // Whether sound reaches a device (false in headless runs: the null backend keeps the state).
  static bool HasDevice();
  // Back to the defaults (a new world).
  static void Reset() {
    masterVolume = 1.0f;
    paused = false;
    musicVolume = 1.0f;
    effectsVolume = 1.0f;
  }
};

}  // namespace flycar
