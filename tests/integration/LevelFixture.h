#pragma once
#include <functional>
#include <string>

#include <glm/glm.hpp>

#include "engine/Input.h"
#include "engine/Presentation.h"
#include "engine/Scenes.h"
#include "engine/audio/Audio.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Contact.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Animation.h"
#include "engine/render/ParticleEffect.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Button.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiRect.h"
#include "game/Game.h"
#include "game/deployment/Deployment.h"
#include "game/level/PlayArea.h"
#include "game/scenes/TrafficBuilder.h"
#include "game/vehicle/DriveMe.h"
#include "plugins/vehicle/VehicleController.h"
#include "support/TestWorld.h"

namespace flycar::test {

// The real level scene "Main", headless, with the interface systems, started with a stored
// mode and car. Helpers press buttons, drive and hand the car contacts.
class LevelTest : public WorldTest {
 protected:
  LevelTest() {
    // The level's rules are tested on empty streets (traffic has its own tests); a test that
    // wants traffic registers the game with its density before StartLevel.
    RegisterGame({.trafficPerSegment = 0});
    Audio::Reset();
    Input::Reset();
    Ui::SetCanvasSize({Ui::kDesignWidth, Ui::kDesignHeight});
    InstallPresentationSystems(*world, true, false);
    Settings::SetInt("CarLock0", 1);
    Settings::SetInt("FirstTimeInstall", 123456);  // installed before: the ad manager writes no defaults
    // The controls card has been seen (it takes the first tap); its own tests clear the key.
    Settings::SetInt("ControlsCardSeen", 1);
    // The level's ad manager finds no ads, so no interstitial pauses the level under test.
    Deployment quiet;
    quiet.adFill = 0.0;
    Deployment::SetCurrent(quiet);
  }
  ~LevelTest() override {
    Deployment::Reset();
    Audio::Reset();
    Input::Reset();
  }

  // Loads "Main" with the stored mode and car; `before` sees the level controller before its
  // first frame (scene values a designer would set); then runs the first frame.
  void StartLevel(int mode, int car = 0, const std::function<void(PlayArea&)>& before = {}) {
    Settings::SetInt("Mode", mode);
    Settings::SetInt("UserCar", car);
    ASSERT_TRUE(world->LoadSceneNow("Main"));
    if (before) before(Level());
    Frames(1);
  }

  PlayArea& Level() const {
    auto* level = world->FindComponent<PlayArea>();
    FLYCAR_CHECK(level != nullptr, "the level scene has no PlayArea");
    return *level;
  }
  DriveMe& Car() const { return *Level().DM; }
  VehicleController& Controller() const { return *Level().RCCV3; }
  RigidBody& Body() const { return *Car().Rigid; }

  // A node by name, which must exist and be active.
  Node& Named(const std::string& name) const {
    Node* n = world->Find(name);
    FLYCAR_CHECK(n != nullptr, "no active node of that name");
    return *n;
  }
  Button& ButtonNamed(const std::string& name) const { return *Named(name).GetComponent<Button>(); }
  // Clicks a button as a finger would: press at its centre, release the next frame.
  void Tap(const std::string& name) {
    const glm::vec2 at = Named(name).GetComponent<UiRect>()->ScreenRect().center();
    Input::InjectPointer(1, at, true);
    Frames(1);
    Input::InjectPointer(1, at, false);
    Frames(1);
  }
  // Runs the button's click handlers now (what a click does).
  void Click(const std::string& name) { ButtonNamed(name).Click(); }

  bool Shown(const Ref<Node>& node) const { return node && node->ActiveInHierarchy(); }

  // Holds or releases a key from the next frame on (the level's controls read it).
  void Hold(Key key, bool down) { Input::InjectKey(key, down); }

  // Gives the car a speed along its forward axis, km/h.
  void SetSpeed(float kmh) { Body().SetVelocity(Car().node().Forward() * (kmh / 3.6f)); }

  // A contact of the car with another collider, as the physics layer reports it: head on,
  // the other side ahead of the car, at the bodies' velocities.
  void Touch(Collider& other, Collider* ownCollider = nullptr) {
    Contact contact;
    contact.collider = &other;
    contact.node = &other.node();
    contact.rigidBody = other.attachedRigidBody();
    contact.relativeVelocity = Body().velocity() - (contact.rigidBody ? contact.rigidBody->velocity() : glm::vec3(0.0f));
    ContactPoint point;
    point.point = Car().node().position();
    point.normal = -Car().node().Forward();
    point.thisCollider = ownCollider ? ownCollider : Car().node().GetComponent<BoxCollider>();
    point.otherCollider = &other;
    contact.points.push_back(point);
    Car().OnContact(contact);
  }
  // A crash into the building at 60 km/h, after the last impact is over (the car stopped and
  // the time of one impact gone by), so that it counts on its own.
  void CrashIntoBuilding() {
    SetSpeed(0.0f);
    Seconds(DriveMe::kImpactTime + 0.05);
    SetSpeed(60.0f);
    Touch(Building());
  }
  // A building and the street surface of the city.
  Collider& Building() const { return *Named("Building").GetComponent<BoxCollider>(); }
  Collider& Street() const { return *Named("RoadSegment0").GetComponent<BoxCollider>(); }

  // Steps frames until the predicate holds; false if it did not within the limit.
  bool StepUntil(const std::function<bool()>& done, int maxFrames = 3600, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      Frames(1, dt);
    }
    return done();
  }
};

}  // namespace flycar::test
