#pragma once

namespace flycar {

// OpenAL Soft, loaded when the sound device is first opened (on the worker that opens it) rather
// than with the program: binding it and the sound servers' libraries under it is start-up work the
// first frame need not wait for. The OpenAL functions the audio system calls, as <AL/al.h> and
// <AL/alc.h> declare them, are defined in OpenAlLibrary.cpp and forward to the loaded library.
// Where it cannot be loaded, no device opens and the game is silent, as without a sound card.
class OpenAlLibrary {
 public:
  // Loads it unless it is loaded (a second caller waits for the first); false if it cannot be,
  // with the reason in `why` (the same reason for every caller).
  static bool Load(const char** why = nullptr);
};

}  // namespace flycar
