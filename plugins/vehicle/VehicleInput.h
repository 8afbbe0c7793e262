#pragma once

namespace flycar {

// What the driver asks of a car this frame. Any input device (keyboard, gamepad, on-screen
// pedals) or a test fills it; the vehicle controller reads it every physics step.
struct VehicleInput {
  float throttle = 0.0f;   // 0..1: drive in the current gear (backwards in reverse)
  float brake = 0.0f;      // 0..1: brake all wheels
  float steer = 0.0f;      // -1..1: left (-x) .. right (+x)
  float handbrake = 0.0f;  // 0..1: lock the rear wheels
};

}  // namespace flycar
