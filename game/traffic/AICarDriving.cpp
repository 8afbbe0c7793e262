#include "game/traffic/AICarDriving.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>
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

// The player's car the traffic measures its distance to, shared by every traffic car of the
// world: looked up by its tag only while there is none active, a few times a second.
struct Focus {
  const World* world = nullptr;
  Ref<Node> node;
  std::uint64_t lookedAt = 0;
  bool found = false;
};

const Node* FocusOf(const World& world) {
  static Focus focus;
  constexpr std::uint64_t kLookEvery = 15;  // frames
  // A new world, or the player's car destroyed (a world ending frees it too): look at once.
  if (focus.world != &world || (focus.found && !focus.node))
    focus = Focus{&world, {}, Time::frame - kLookEvery, false};
  if ((!focus.node || !focus.node->ActiveInHierarchy()) &&
      (Time::frame < focus.lookedAt || Time::frame - focus.lookedAt >= kLookEvery)) {
    focus.lookedAt = Time::frame;
    if (Node* player = world.FindWithTag("Player")) {
      focus.node = Ref<Node>(*player);
      focus.found = true;
    }
  }
  return focus.node.get();
}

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
  const bool wasOnRails = onRails_;
  ChooseMode();
  if (onRails_) {
    // In the frame of the hand-over this frame's physics steps have already moved the car.
    if (wasOnRails) DriveOnRails();
    return;
  }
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

void AICarDriving::ChooseMode() {
  const Node* player = FocusOf(world());
  if (!player || !myCarRB) return;
  const glm::vec3 d = node().position() - player->position();
  const float d2 = glm::dot(d, d);
  if (!onRails_ && d2 > railsBeyond * railsBeyond) GoOnRails();
  else if (onRails_ && d2 < physicsWithin * physicsWithin) LeaveRails();
}

void AICarDriving::GoOnRails() {
  if (onRails_ || !myCarRB) return;
  RigidBody& body = *myCarRB;
  rail_.speed = std::max(0.0f, glm::dot(body.velocity(), node().Forward()));
  rail_.turnRate = body.angularVelocity().y;
  // The wheel base from the front and rear wheels; the acceleration the four wheels' drive
  // torque gives the car's mass.
  if (WC[0] && WC[2]) {
    rail_.wheelBase = std::abs(WC[0]->node().localPosition().z - WC[2]->node().localPosition().z);
    rail_.acceleration = 4.0f * maxTorque / (WC[0]->radius() * body.mass());
  }
  body.SetEnabled(false);
  onRails_ = true;
}

void AICarDriving::LeaveRails() {
  if (!onRails_) return;
  onRails_ = false;
  if (!myCarRB) return;
  RigidBody& body = *myCarRB;
  body.SetVelocity(rail_.Velocity(node()));
  body.SetAngularVelocity({0.0f, rail_.turnRate, 0.0f});
  body.SetEnabled(true);
}

void AICarDriving::DriveOnRails() {
  if (IsRunnable) GetSteer();
  const float steer = WC[0] ? WC[0]->steerAngle : 0.0f;
  rail_.Step(node(), steer, IsRunnable ? TopSpeed / 3.6f : 0.0f, Time::delta);
  Speed = rail_.speed * 3.6f;
  // The wheel models roll with the rail's speed.
  for (const Ref<Wheel>& w : WC)
    if (w) w->Roll(rail_.speed / (glm::two_pi<float>() * w->radius()) * 60.0f, Time::delta);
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
  out["onRails"] = onRails_;
}

}  // namespace flycar
