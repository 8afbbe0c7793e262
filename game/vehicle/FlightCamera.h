#pragma once
#include "engine/Component.h"
#include "engine/Ref.h"

namespace flycar {

class FollowCamera;

// The follow camera's framing in flight: while the followed car flies it pulls back and up and
// looks above the car, so the way ahead shows over the unfolded wings; at the landing it comes
// back to the framing it had on the ground. The follow camera eases between the two.
class FlightCamera : public Component {
 public:
  FLYCAR_COMPONENT(FlightCamera)

  // The camera whose framing changes (on the same node when empty).
  Ref<FollowCamera> camera;
  // Distance behind, height above the car and height of the look-at point above it in flight, m.
  float flightDistance = 11.0f;
  float flightHeight = 4.5f;
  float flightLookHeight = 2.5f;

  void Start() override;
  void Update() override;

 private:
  // Whether the car the camera follows is flying.
  bool TargetFlies() const;
  bool flying_ = false;
  // The framing on the ground, taken at Start.
  float groundDistance_ = 0.0f, groundHeight_ = 0.0f, groundLookHeight_ = 0.0f;
};

}  // namespace flycar
