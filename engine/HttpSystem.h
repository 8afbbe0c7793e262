#pragma once
#include "engine/Http.h"
#include "engine/System.h"

namespace flycar {

// Moves the running HTTP transfers on once a frame, before the frame's updates.
class HttpSystem : public System {
 public:
  ~HttpSystem() override { Http::CancelAll(); }
  void BeginFrame() override { Http::PollThisFrame(); }
  int Order() const override { return -100; }
};

}  // namespace flycar
