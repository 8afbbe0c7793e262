// --stats splits a frame's main-thread time into parts: the physics step's time goes to physics
// and not to the game update around it.
#include <chrono>
#include <thread>

#include "engine/FrameProfile.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

using std::chrono::milliseconds;

class Busy : public Component {
 public:
  void Update() override { std::this_thread::sleep_for(milliseconds(6)); }
};
struct BusyPhysics : System {
  void FixedStep(float) override { std::this_thread::sleep_for(milliseconds(4)); }
};

class FrameProfileTest : public test::WorldTest {
 protected:
  ~FrameProfileTest() override {
    FrameProfile::on = false;
    FrameProfile::Clear();
  }
};

TEST_F(FrameProfileTest, PhysicsAndUpdateAreTimedApartOnlyWhileOn) {
  world->CreateNode("n").AddComponent<Busy>();
  world->AddSystem<BusyPhysics>();
  Frames(1);  // starts the component
  FrameProfile::Clear();
  Frames(2);
  EXPECT_EQ(FrameProfile::Milliseconds(FrameProfile::kUpdate), 0.0);  // off: nothing timed
  EXPECT_EQ(FrameProfile::Milliseconds(FrameProfile::kPhysics), 0.0);

  FrameProfile::on = true;
  Frames(3);  // one fixed step a frame
  const double physics = FrameProfile::Milliseconds(FrameProfile::kPhysics);
  const double update = FrameProfile::Milliseconds(FrameProfile::kUpdate);
  EXPECT_GE(physics, 3 * 4.0);
  EXPECT_GE(update, 3 * 6.0);
  // The update's share holds its own sleeps, not the physics step's as well (a generous margin
  // for a busy machine still tells 18 ms from 30 ms).
  EXPECT_LT(update, 3 * 6.0 + 3 * 4.0 * 0.75) << "physics " << physics;
}

}  // namespace
}  // namespace flycar
