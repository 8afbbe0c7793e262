/*
 * Adds a timed booster, crash counting and a flight mode on top of the vehicle controller.
 * PlaneTakeClick arms flight by setting IsFan, FlightStep takes off once the car is fast enough,
 * and StartSkyFly then sets IsTriger, without which neither wheels nor contacts reach Land. In
 * flight the node is moved directly instead of through the body, so ImpactSpeed adds that movement
 * back. OnContact measures the speed before FlightContact, because landing clears the flags and
 * flight speed the measurement uses.
 */
#include "game/vehicle/DriveMe.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/Settings.h"
#include "engine/Templates.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Contact.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Animation.h"
#include "engine/render/Color.h"
#include "engine/render/ParticleEffect.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "game/state/SettingsKeys.h"
#include "game/vehicle/CarLevel.h"
#include "game/vehicle/Fan.h"
#include "game/vehicle/FanRotate.h"
#include "plugins/vehicle/VehicleController.h"

namespace flycar {
namespace {

constexpr const char* kFoldClip = "Take 001";

// Tag of the object a collider sits on.
bool TagIs(const Collider* collider, std::string_view tag) {
  return collider && collider->node().CompareTag(tag);
}

}  // namespace

glm::vec3 SlerpVector(const glm::vec3& a, const glm::vec3& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  const float la = glm::length(a);
  const float lb = glm::length(b);
  // A vector of almost no length has no direction to turn, so the two are mixed linearly instead
  // of dividing by zero.
  if (la < 1e-6f || lb < 1e-6f) return a + (b - a) * t;
  const glm::vec3 na = a / la;
  const glm::vec3 nb = b / lb;
  // Rounding can push the dot product just past 1, where acos gives NaN.
  const float cosine = std::clamp(glm::dot(na, nb), -1.0f, 1.0f);
  const float angle = std::acos(cosine);
  const float length = la + (lb - la) * t;
  // For nearly equal directions the sine used as divisor below would be close to zero; only the
  // length still needs blending.
  if (angle < 1e-5f) return na * length;
  glm::vec3 direction;
  if (angle > 3.14159f) {
    // Opposite directions: turn about any axis at right angles to a.
    glm::vec3 axis = glm::cross(na, glm::vec3(1, 0, 0));
    // When a lies along the x axis the first cross product vanishes, so the y axis supplies the
    // turning axis.
    if (glm::length(axis) < 1e-3f) axis = glm::cross(na, glm::vec3(0, 1, 0));
    axis = glm::normalize(axis);
    direction = glm::angleAxis(angle * t, axis) * na;
  } else {
    const float s = std::sin(angle);
    direction = na * (std::sin((1.0f - t) * angle) / s) + nb * (std::sin(t * angle) / s);
  }
  return direction * length;
}

void DriveMe::OnEnable() {
  // Only an activation of the car object (level start, crash continue) resets the jets and the
  // armed flag; a time-up or fuel-over continue carries on with the flight as it was.
  if (std::exchange(switchedOffOnly_, false)) return;
  Jets(false);
  Settings::SetInt(keys::Plane, 0);
}

void DriveMe::OnDisable() { switchedOffOnly_ = !enabled(); }

void DriveMe::Start() {
  RCCV3 = node().GetComponent<VehicleController>();
  Rigid = node().GetComponent<RigidBody>();
  StartRoutine("joystrickdelay", joystrickdelay());
  if (RCCV3) {
    FLC = RCCV3->frontLeft.wheel;
    FRC = RCCV3->frontRight.wheel;
    RLC = RCCV3->rearLeft.wheel;
    RRC = RCCV3->rearRight.wheel;
  }
}

Routine DriveMe::joystrickdelay() {
  ShowJoystick(false);
  co_await Seconds(0.01);
  ShowJoystick(false);
}

// The wheel check goes first: it may land the car before it is moved again, and it sets the
// wheelsOnGround_ that AirborneMovement reads. The ceiling comes last so that it also limits this
// frame's flight movement.
void DriveMe::Update() {
  GetHited();
  FlightStep();
  const glm::vec3 p = node().position();
  if (p.y > kCeiling) node().SetPosition({p.x, kCeiling, p.z});
}

float DriveMe::SpeedKmh() const { return RCCV3 ? RCCV3->speed() : 0.0f; }


// --- Booster ------------------------------------------------------------------------------

Button* DriveMe::BoosterButton() const {
  CarLevel* level = world().FindComponent<CarLevel>();
  return level ? level->BoosterButton() : nullptr;
}

void DriveMe::BusterStart() {
  if (Button* button = BoosterButton()) button->SetInteractable(false);
  if (RCCV3) {
    RCCV3->maxSpeed = 400.0f;
    RCCV3->engineTorque = 5000.0f;
  }
  Booster = true;
  StartRoutine("BusterOff", BusterOff());
}

Routine DriveMe::BusterOff() {
  co_await Seconds(10.0);
  Booster = false;
  if (Button* button = BoosterButton()) button->SetInteractable(true);
  StopRoutine("BusterOff");
}

void DriveMe::BusterOff_Crash() {
  if (!Booster) return;
  Booster = false;
  if (Button* button = BoosterButton()) button->SetInteractable(true);
  // Stopping the routine keeps its leftover wait from resuming later and ending a booster started
  // in the meantime.
  StopRoutine("BusterOff");
}

// --- Contacts -----------------------------------------------------------------------------

float DriveMe::ImpactSpeed(const Contact& contact) const {
  // The body's velocity just before the step in which the two met, against the other side's,
  // plus the flight's movement of the placement (the body keeps none of it).
  glm::vec3 velocity = contact.relativeVelocity;
  if (IsFlyCar) velocity += node().Forward() * moveSkySpeed;
  glm::vec3 normal(0.0f);  // from the other side toward the car
  for (const ContactPoint& p : contact.points) normal += p.normal;
  const float length = glm::length(normal);
  // Without contact points, or with normals that cancel out, no direction is known and the full
  // speed counts.
  if (length < 1e-4f) return glm::length(velocity) * 3.6f;
  // Only the part of the velocity going into the surface counts, turned from m/s to km/h. At 10
  // m/s, a head-on hit gives 36 and passes kCrashSpeed, while one 60 degrees off the normal gives
  // 18 and does not; moving apart gives 0.
  return std::max(0.0f, -glm::dot(velocity, normal / length)) * 3.6f;
}

bool DriveMe::NewImpact(Collider* other) {
  const double now = Time::now;
  // Still at (or back at) the object of the last crash: the same impact for as long as the
  // touches follow each other closely.
  if (other == crashedInto_.get() && now - lastTouchOfCrash_ < kImpactTime) {
    lastTouchOfCrash_ = now;
    return false;
  }
  return now - lastCrashAt_ >= kImpactTime;  // another object hit in the same impact
}

void DriveMe::OnContact(const Contact& contact) {
  const bool city = TagIs(contact.collider, "CITY");
  // Read before the flight's contact steps, which may land the car.
  const float speed = city ? ImpactSpeed(contact) : 0.0f;
  if (city || TagIs(contact.collider, "Road")) FlightContact(contact);
  // NewImpact stands before the speed test so that slow touches refresh its timer too; the other
  // way round, short-circuiting would skip them.
  if (city && NewImpact(contact.collider) && speed >= kCrashSpeed) {
    crashedInto_ = Ref<Collider>(contact.collider);
    lastCrashAt_ = lastTouchOfCrash_ = Time::now;
    ++collisionCount;
    gameOver();
  }
}

void DriveMe::OnTriggerEnter(Collider& other) {
  if (other.node().CompareTag("checkPoint")) other.node().SetActive(false);
}

// Runs after each counted crash and returns early for the first four. The car is switched off
// last, once the effects have been placed and the level has been told.
void DriveMe::gameOver() {
  if (collisionCount < 5) return;
  ShowJoystick(false);
  const glm::vec3 position = node().position();
  const glm::quat rotation = node().rotation();
  const std::string& name = node().name();
  if (name == "fly_car_1" || name == "fly_car_2" || name == "fly_car_3")
    Blast = Instantiate(name + "Blast", position, rotation);
  Instantiate("Bomb_Blast", position, rotation);
  if (auto* level = world().FindComponent<CarLevel>()) level->CrashedGame();
  node().SetActive(false);
}

// --- Flight -------------------------------------------------------------------------------

void DriveMe::TintFlyButton(bool armed) {
  if (planeimg) planeimg->SetColor(armed ? Rgba(255, 211, 0, 255) : Rgba(255, 255, 255, 255));
}

void DriveMe::PlayFold(float speed) {
  if (auto* animation = node().GetComponentInChildren<Animation>()) {
    animation->SetSpeed(kFoldClip, speed);
    animation->Play(kFoldClip);
  }
}

void DriveMe::Jets(bool on) {
  for (auto& jet : booster)
    if (jet) on ? jet->Play() : jet->Stop();
}

void DriveMe::SpinFan(bool on) {
  if (FanR) FanR->SetEnabled(on);
}

void DriveMe::ShowJoystick(bool shown) {
  if (joystick) joystick->SetActive(shown);
}

void DriveMe::ShowBoosterImage(bool shown) {
  if (BoosterImg) BoosterImg->Show(shown);
}

void DriveMe::ToggleEngine() {
  if (RCCV3) RCCV3->ToggleEngine();
}

// The two halves test different flags: the saved Plane key decides the button, fan spinner and
// engine, while IsFan decides the fold clip, body, jets and routines. Code that ends flight has to
// keep both in mind.
void DriveMe::PlaneTakeClick() {
  if (Settings::GetInt(keys::Plane) != 0) {
    TintFlyButton(false);
    Settings::SetInt(keys::Plane, 0);
    SpinFan(false);
    ShowBoosterImage(true);
    ToggleEngine();
  } else {
    TintFlyButton(true);
    Settings::SetInt(keys::Plane, 1);
    Schedule("EnableFan", 3.0, [this] { EnableFan(); });
    ShowBoosterImage(false);
  }
  moveSkySpeed = 3.0f;
  if (IsFan) {
    PlayFold(-1.0f);
    if (Rigid) {
      Rigid->SetUseGravity(true);
      Rigid->SetKinematic(false);
    }
    Jets(false);
    IsFlyCar = IsFan = IsTriger = DestroyFan = false;
    // A wait left over from the cancelled flight would otherwise still set IsTriger or DestroyFan
    // afterwards.
    StopRoutine("StartSkyFly");
    StopRoutine("FanFlag");
    ShowJoystick(false);
  } else {
    PlayFold(1.0f);
    Jets(true);
    IsFan = true;
    StartRoutine("FanFlag", FanFlag());
  }
}

Routine DriveMe::FanFlag() {
  co_await Seconds(3.0);
  DestroyFan = true;
}

void DriveMe::EnableFan() { SpinFan(true); }

// Take-off only prepares the flight; the first AirborneMovement comes with the next Update, since
// the flying branch has already been passed.
void DriveMe::FlightStep() {
  if (IsFlyCar) {
    AirborneMovement();
    return;
  }
  if (IsFan && !IsMainFan && SpeedKmh() >= kTakeOffSpeed) {
    if (Rigid) Rigid->SetUseGravity(false);
    StartRoutine("StartSkyFly", StartSkyFly());
    IsFlyCar = true;
    ToggleEngine();
    ShowJoystick(true);
  }
}

Routine DriveMe::StartSkyFly() {
  co_await Seconds(0.5);
  if (IsMainFan) co_return;
  if (Rigid) Rigid->SetKinematic(true);
  // From here on a "CITY" or "Road" contact can land the car. During the half second before, the
  // wheels may still touch the street without ending the flight at once.
  IsTriger = true;
  co_await Seconds(0.1);
  if (Rigid) {
    Rigid->SetKinematic(false);
    Rigid->SetUseGravity(false);
  }
}

void DriveMe::AirborneMovement() {
  // The step is per frame, not per second: from 3 to 25 takes about 440 frames, after which the
  // speed hovers around moveMaxSpeed.
  moveSkySpeed += moveSkySpeed > moveMaxSpeed ? -0.05f : 0.05f;
  node().Translate({0.0f, 0.0f, moveSkySpeed * Time::delta}, Space::Self);
  const glm::vec2 knob = JoyObject ? glm::vec2(JoyObject->localPosition()) : glm::vec2(0.0f);
  // Sideways stick both turns and banks the car, again per frame: a knob at (10, 30) gives -10
  // degrees about x, 5 about y and -5 about z.
  node().Rotate(glm::vec3(-knob.y / 3.0f, 0.5f * knob.x, -0.5f * knob.x), Space::Self);
  if (knob.x == 0.0f && knob.y == 0.0f && IsTriger) {
    const glm::vec3 e = node().EulerAngles();
    // Angles above 180 aim at 360 so the car levels the short way: a pitch of 350 goes up to 360,
    // one of 10 down to 0. The small t of one frame's time makes this a gradual easing.
    const glm::vec3 target(e.x > 180.0f ? 360.0f : 0.0f, e.y, e.z > 180.0f ? 360.0f : 0.0f);
    node().SetEulerAngles(SlerpVector(e, target, Time::delta));
  }
  // The flight steers the placement; the body keeps no turn of its own. Wheels brushing the
  // street in low flight would otherwise push the car into a spin and up to the ceiling nose
  // first: their push is taken back, so the car skims on and levels once the stick rests.
  if (IsTriger && Rigid && !Rigid->isKinematic()) {
    Rigid->SetAngularVelocity(glm::vec3(0.0f));
    if (wheelsOnGround_) Rigid->SetVelocity(glm::vec3(0.0f));
  }
}

// Both arrays must list the wheels in the same order, as each hit is stored by index. If several
// wheels touch "CITY", the first FlyOff clears the flight flags and the others return early, so
// the engine is toggled once.
void DriveMe::GetHited() {
  const Ref<Wheel>* wheels[] = {&FLC, &FRC, &RLC, &RRC};
  WheelHit* hits[] = {&FL, &FR, &RL, &RR};
  wheelsOnGround_ = false;
  for (int i = 0; i < 4; ++i) {
    const Wheel* wheel = wheels[i]->get();
    if (!wheel) continue;
    const bool grounded = wheel->GroundHit(*hits[i]);
    wheelsOnGround_ |= grounded;
    if (grounded && TagIs(hits[i]->collider.get(), "CITY")) FlyOff();
  }
}

void DriveMe::Land() {
  TintFlyButton(false);
  Settings::SetInt(keys::Plane, 0);
  PlayFold(-1.0f);
  if (Rigid) {
    Rigid->SetUseGravity(true);
    Rigid->SetKinematic(false);
  }
  moveSkySpeed = 3.0f;
  Jets(false);
  IsFlyCar = IsFan = IsTriger = DestroyFan = false;
  StopRoutine("StartSkyFly");
  StopRoutine("FanFlag");
  ShowJoystick(false);
  SpinFan(false);
  ShowBoosterImage(true);
}

void DriveMe::FlyOff() {
  if (!(IsFan && IsFlyCar && IsTriger)) return;
  Land();
  ToggleEngine();  // the engine that stopped at take-off starts again
}

void DriveMe::FlightContact(const Contact& contact) {
  const Collider* own = contact.points.empty() ? nullptr : contact.points.front().thisCollider;
  if (DestroyFan && TagIs(own, "FAN")) {
    if (auto* fan = own->node().GetComponentInChildren<Fan>()) fan->ItsMe();
    // ItsMe just above may have set this flag through the fan's DM. Clearing the flight flags here
    // makes the landing test below fail for the same contact.
    if (IsMainFan) {
      if (Rigid) {
        Rigid->SetUseGravity(true);
        Rigid->SetKinematic(false);
      }
      IsFlyCar = IsFan = IsTriger = false;
      StopRoutine("StartSkyFly");
      StopRoutine("FanFlag");
      ShowJoystick(false);
      SpinFan(false);
      ShowBoosterImage(true);
    }
  }
  // Losing an ordinary fan does not stop here: the same contact then lands the car as well.
  if (IsFan && IsFlyCar && IsTriger) {
    Land();
    ToggleEngine();
  }
}

void DriveMe::DumpState(nlohmann::json& out) const {
  out["IsFan"] = IsFan;
  out["IsFlyCar"] = IsFlyCar;
  out["IsTriger"] = IsTriger;
  out["DestroyFan"] = DestroyFan;
  out["IsMainFan"] = IsMainFan;
  out["collisionCount"] = collisionCount;
  out["Booster"] = Booster;
  out["moveSkySpeed"] = moveSkySpeed;
}

}  // namespace flycar
