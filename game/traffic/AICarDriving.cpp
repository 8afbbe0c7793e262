#include "game/traffic/AICarDriving.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Templates.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/physics/Contact.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/Wheel.h"

namespace flycar {
namespace {

void CollectActive(Node& n, const Node& car, std::vector<Ref<Node>>& out) {
  for (const auto& child : n.children()) {
    if (!child->ActiveSelf()) continue;
    if (child.get() != &car) out.emplace_back(*child);
    CollectActive(*child, car, out);
  }
}

}  // namespace

double RoundTo2(double value) { return std::nearbyint(value * 100.0) / 100.0; }

void AICarDriving::Start() {
  GetPath();
  IsRunnable = true;
  MyLastPosition = node().position();
  StartRoutine("AccidentCheck", AccidentCheck());
  DefaultValue = 0;
  myCarRB = Ref<RigidBody>(node().GetComponent<RigidBody>());
  if (Path.empty()) Log::Warning("AICarDriving on '{}': its path group holds no waypoint; it drives straight on", node().name());
}

void AICarDriving::GetPath() {
  Path.clear();
  if (!PathGroup) return;
  if (PathGroup.get() != &node()) Path.emplace_back(*PathGroup);
  CollectActive(*PathGroup, node(), Path);
}

void AICarDriving::Update() {
  if (IsRunnable) {
    GetSteer();
    RunCar();
  }
  if (COM && myCarRB) {
    // A marker carried by the car is already in the car's frame; reading it directly keeps
    // rounding noise of far-away world positions out of the body's centre of mass.
    const glm::vec3 local =
        COM->parent() == &node() ? COM->localPosition() : node().InverseTransformPoint(COM->position());
    myCarRB->SetCenterOfMass(local);
  }
}

void AICarDriving::GetSteer() {
  if (Path.empty()) return;
  if (currentObj < 0 || currentObj >= static_cast<std::int32_t>(Path.size())) currentObj = 0;
  const Ref<Node>& target = Path[static_cast<std::size_t>(currentObj)];
  if (target) {
    glm::vec3 point = target->position();
    point.y = node().position().y;
    const glm::vec3 r = node().InverseTransformPoint(point);
    const float length = glm::length(r);
    // Exactly on the waypoint there is no direction to steer to: keep the wheels straight.
    const float steer = length > 0.0f ? maxSteer * r.x / length : 0.0f;
    for (int i = 0; i < 2; ++i)
      if (WC[static_cast<std::size_t>(i)]) WC[static_cast<std::size_t>(i)]->steerAngle = steer;
    if (length <= distance) ++currentObj;
  } else {
    ++currentObj;  // a waypoint that is gone is skipped
  }
  if (currentObj >= static_cast<std::int32_t>(Path.size())) currentObj = 0;
}

void AICarDriving::RunCar() {
  if (!myCarRB) return;
  Speed = glm::length(myCarRB->velocity()) * 3.6f;
  if (Speed <= TopSpeed) SetTorques(maxTorque, 0.0f);
  else SetTorques(0.0f, deaccelarationSpeed);
}

void AICarDriving::SetTorques(float motor, float brake) {
  for (const Ref<Wheel>& w : WC)
    if (w) {
      w->motorTorque = motor;
      w->brakeTorque = brake;
    }
}

Routine AICarDriving::AccidentCheck() {
  co_await Seconds(resetTime);
  const glm::vec3 now = node().position();
  if (RoundTo2(now.x) == RoundTo2(MyLastPosition.x) && RoundTo2(now.z) == RoundTo2(MyLastPosition.z)) ResetMe();
  MyLastPosition = node().position();
}

void AICarDriving::ResetMe() {
  if (!Reset) return;
  if (myoldPostionRotation)
    node().SetPositionAndRotation(myoldPostionRotation->position(), myoldPostionRotation->rotation());
  IsRunnable = true;
  currentObj = DefaultValue;
}

void AICarDriving::brakeCar() { SetTorques(0.0f, kFullBrake); }

void AICarDriving::OnContact(const Contact& contact) {
  if (!contact.node || !contact.node->CompareTag("Player")) return;
  if (lastHitFrame_ == Time::frame) return;
  lastHitFrame_ = Time::frame;
  ++collisionCount;
  AIBlast();
}

void AICarDriving::AIBlast() {
  if (collisionCount <= kHitsSurvived || blasted_) return;
  blasted_ = true;
  const std::string& name = node().name();
  const glm::vec3 position = node().position();
  const glm::quat rotation = node().rotation();
  if (name.size() == 5 && name.starts_with("car_") && name[4] >= '1' && name[4] <= '5')
    Instantiate(name + "Blast", position, rotation);
  Instantiate("Bomb_Blast", position, rotation);
  world().Destroy(node());
}

void AICarDriving::DumpState(nlohmann::json& out) const {
  out["Speed"] = std::round(static_cast<double>(Speed) * 100.0) / 100.0;
  out["TopSpeed"] = TopSpeed;
  out["currentObj"] = currentObj;
  out["IsRunnable"] = IsRunnable;
  out["collisionCount"] = collisionCount;
}

}  // namespace flycar
