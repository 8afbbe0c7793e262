/*
 * Checks how coins earned at checkpoints turn into car purchases, from a gate driven through on
 * the street to the jump to the menu scene. Most tests set a balance and locks in Settings first,
 * start a level, then call UpdateScore directly, which adds one coin and may open the unlock
 * offer. Button clicks then buy, refuse or dismiss. Results are read back from Settings, the
 * level's labels and canvases, and the scene name after one more frame. The last test covers the
 * continue button shown when time runs out.
 */
#include "LevelFixture.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "game/level/CheckPointScript.h"
#include "support/FailingDisk.h"

namespace flycar::test {
namespace {

class Rewards : public LevelTest {
 protected:
  // Googletest builds a new fixture for each test while scene registrations outlive it, so the
  // check keeps Splash from being registered twice.
  Rewards() {
    // Until the menu scene exists, a stand-in shows where a purchase leads.
    if (!Scenes::IsRegistered("Splash")) Scenes::Register("Splash", [](World& w) { w.CreateNode("MenuStandIn"); });
  }
};

TEST_F(Rewards, DrivingThroughACheckpointPaysOneCoinAndHidesItsGateFor10SecondsRingIncluded) {
  StartLevel(0);
  Hold(Key::Up, true);
  // The first gate stands on the starting street, ahead of the car.
  const glm::vec3 start = Car().node().position();
  CheckPointScript* gate = nullptr;
  for (CheckPointScript* c : world->FindComponents<CheckPointScript>()) {
    const glm::vec3 p = c->node().position();
    // Keeps the nearest gate ahead in the car's own lane: less than 1 unit off in x, further along
    // z, and the smallest such z seen so far.
    if (std::abs(p.x - start.x) < 1.0f && p.z > start.z && (!gate || p.z < gate->node().position().z)) gate = c;
  }
  ASSERT_NE(gate, nullptr);
  // Fetched before the drive so that the same node can be checked hidden after the pass and
  // visible once the gate is back.
  Node* marker = gate->CP->FindInChildren("checkPointMarker");
  ASSERT_TRUE(StepUntil([&] { return Settings::GetInt("VireoTotal_Money") > 0; }, 60 * 30));
  EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), 1);
  EXPECT_EQ(Level().CoinTxt->text, "1");
  EXPECT_FALSE(gate->CP->ActiveSelf());
  EXPECT_EQ(Settings::GetInt("FirstTime"), 123456);
  EXPECT_FALSE(Shown(Level().UnlockCarCanvas));  // 1 coin buys nothing
  Hold(Key::Up, false);
  // Up gives way to Down so the car does not drive on into another gate during the wait; the
  // balance must still be 1 at the end.
  Hold(Key::Down, true);
  // The car hid the marker it drove through.
  ASSERT_NE(marker, nullptr);
  EXPECT_FALSE(marker->ActiveSelf());
  // 9.9 s and then 0.2 s more bracket the 10 s: the gate is still hidden at 9.9 and back by 10.1.
  Seconds(9.9);
  EXPECT_FALSE(gate->CP->ActiveSelf());
  Seconds(0.2);
  EXPECT_TRUE(gate->CP->ActiveSelf());
  EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), 1);
  // The gate comes back as it was: its ring returns with it, every time.
  EXPECT_TRUE(marker->ActiveInHierarchy());
}

struct OfferCase {
  int balance;      // before the checkpoints
  int lock1, lock2;
  int checkpoints;  // passed in this level
  bool offer;
  // Indexed by car: car 0 has no lock showing in any row, while 1 and 2 show theirs as long as
  // their setting is 0.
  std::array<bool, 3> locksShown;
};

class UnlockOffer : public Rewards, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(UnlockOffer, OnlyTheFirstCheckpointOfALevelMayOpenIt) {
  const OfferCase& c = GetParam();
  Settings::SetInt("VireoTotal_Money", c.balance);
  Settings::SetInt("CarLock1", c.lock1);
  Settings::SetInt("CarLock2", c.lock2);
  StartLevel(1);
  // Calls the scoring step directly instead of driving, so each pass adds exactly one coin.
  for (int i = 0; i < c.checkpoints; ++i) Level().UpdateScore();
  PlayArea& level = Level();
  EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), c.balance + c.checkpoints);
  EXPECT_EQ(Settings::GetInt("FirstTime"), 123456);
  EXPECT_EQ(Shown(level.UnlockCarCanvas), c.offer);
  EXPECT_EQ(level.GameOver, c.offer);
  EXPECT_EQ(Audio::masterVolume, c.offer ? 0.0f : 1.0f);
  EXPECT_EQ(level.CarCoinTxt->text, std::to_string(c.balance + c.checkpoints));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(level.Car_Lock[i]->shown(), c.locksShown[i]) << i;
}

// Car 1 costs 500 and car 2 costs 1500. 499 + 1 reaches 500 and opens the offer. 498 gets to 499
// at the first checkpoint and to 500 only at the second, which may no longer open it. With car 1
// owned the threshold is 1500, so 1498 + 1 falls one short and 1499 + 1 meets it. With both cars
// owned, 5000 coins open nothing.
INSTANTIATE_TEST_SUITE_P(Table, UnlockOffer,
                         ::testing::Values(OfferCase{499, 0, 0, 1, true, {false, true, true}},
                                           OfferCase{498, 0, 0, 2, false, {false, true, true}},
                                           OfferCase{1498, 1, 0, 1, false, {false, false, true}},
                                           OfferCase{1499, 1, 0, 1, true, {false, false, true}},
                                           OfferCase{5000, 1, 1, 1, false, {false, false, false}}));

TEST_F(Rewards, OfferStopsTheCarWithoutFreezingItAndContinueDrivesOn) {
  Settings::SetInt("VireoTotal_Money", 499);
  StartLevel(1);
  // The car needs real speed here, or the near-zero velocity after the offer opens would prove
  // nothing.
  SetSpeed(40.0f);
  Level().UpdateScore();
  EXPECT_LT(glm::length(Body().velocity()), 0.01f);
  // The stop comes from the velocity alone; no constraint or disabled component is left that
  // continuing would have to undo.
  EXPECT_EQ(Body().constraints(), Freeze::None);
  EXPECT_TRUE(Car().enabled());
  const float timer = Level().timerCounter;
  Frames(10);
  EXPECT_EQ(Level().timerCounter, timer);  // the clock stands while the offer is open
  Click("CarContinue");
  EXPECT_FALSE(Level().GameOver);
  EXPECT_FALSE(Shown(Level().UnlockCarCanvas));
  EXPECT_TRUE(Shown(Level().mainCanvas));
  EXPECT_EQ(Audio::masterVolume, 1.0f);
}

TEST_F(Rewards, BuyingInTheLevelChargesOnceAndGoesToTheMenu) {
  Settings::SetInt("VireoTotal_Money", 1599);
  Settings::SetInt("CarLock1", 1);
  StartLevel(1);
  Level().UpdateScore();  // 1600: the offer for car 2 opens
  ASSERT_TRUE(Shown(Level().UnlockCarCanvas));

  // Car 1 is unlocked already: its button charges nothing and changes nothing.
  Click("UnlockCar1");
  EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), 1600);
  EXPECT_EQ(Settings::GetInt("CarLock1"), 1);
  // A scene change shows up only once a frame has run, so the name is read after one.
  Frames(1);
  EXPECT_EQ(world->sceneName(), "Main");
  EXPECT_TRUE(Shown(Level().UnlockCarCanvas));

  // 1600 less 1500 leaves 100. The level's labels and lock are read before the next frame, because
  // that frame replaces the level with Splash.
  Click("UnlockCar2");
  EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), 100);
  EXPECT_EQ(Settings::GetInt("CarLock2"), 1);
  EXPECT_EQ(Level().CoinTxt->text, "100");
  EXPECT_EQ(Level().CarCoinTxt->text, "100");
  EXPECT_FALSE(Level().Car_Lock[2]->shown());
  EXPECT_EQ(Audio::masterVolume, 1.0f);
  Frames(1);
  EXPECT_EQ(world->sceneName(), "Splash");
}

TEST_F(Rewards, APurchaseThatCannotBeSavedChangesNothingAndLeavesTheOfferOpen) {
  test::FailingDisk disk;
  ASSERT_TRUE(store.Open(dataDir.path()));  // on the failing disk from here on
  Settings::SetInt("VireoTotal_Money", 1599);
  Settings::SetInt("CarLock1", 1);
  StartLevel(1);
  Level().UpdateScore();  // 1600: the offer for car 2 opens
  ASSERT_TRUE(Shown(Level().UnlockCarCanvas));
  EXPECT_FALSE(Level().PurchaseMessage->node().ActiveInHierarchy());
  // The second pass relies on the first having changed nothing: it starts again from 1600 coins, a
  // locked car 2 and an open offer.
  for (const bool diskFull : {true, false}) {
    SCOPED_TRACE(diskFull ? "disk full" : "one write fails");
    if (diskFull)
      disk.FailFrom(1);
    else
      disk.FailOnce(2);  // a passing fault inside the purchase's commit
    Click("UnlockCar2");
    // Disarmed straight after the click, so only the purchase meets the fault and the later retry
    // can be saved.
    disk.Disarm();
    EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), 1600);
    EXPECT_EQ(Settings::GetInt("CarLock2"), 0);
    EXPECT_EQ(Level().CarCoinTxt->text, "1600");
    EXPECT_TRUE(Level().Car_Lock[2]->shown());
    EXPECT_TRUE(Shown(Level().UnlockCarCanvas));
    EXPECT_TRUE(Level().PurchaseMessage->node().ActiveInHierarchy());
    EXPECT_EQ(Level().PurchaseMessage->text, "Purchase failed: could not save");
    EXPECT_TRUE(Log::Contains("could not be saved"));
    Frames(1);
    EXPECT_EQ(world->sceneName(), "Main");
  }
  Click("UnlockCar2");  // with room on the disk again it goes through
  EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), 100);
  EXPECT_EQ(Settings::GetInt("CarLock2"), 1);
  EXPECT_FALSE(Level().PurchaseMessage->node().ActiveInHierarchy());
  Frames(1);
  EXPECT_EQ(world->sceneName(), "Splash");
  // The failing disk is a local and dies at the end of this body, before the fixture's members, so
  // the store opened on it is closed here, after the world is gone.
  world.reset();
  store.Close();
}

TEST_F(Rewards, TooFewCoinsBuyNothing) {
  Settings::SetInt("VireoTotal_Money", 499);
  StartLevel(1);
  Level().UpdateScore();
  // The offer opened at 500; dropping back to 499 while it is open shows that the balance is
  // checked again at the click.
  Settings::SetInt("VireoTotal_Money", 499);  // spent elsewhere
  Click("UnlockCar1");
  // A number past the locks 0 to 2 read in the table above; it must leave the balance and the
  // scene alone too.
  Level().UnlockCar(3);
  EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), 499);
  EXPECT_EQ(Settings::GetInt("CarLock1"), 0);
  Frames(1);
  EXPECT_EQ(world->sceneName(), "Main");
}

TEST_F(Rewards, ContinueButtonNeedsTheNetworkAndTheAdManager) {
  // Leaves so little time that the single frame below runs the clock out and brings up the
  // time's-up canvas.
  StartLevel(1, 0, [](PlayArea& level) { level.timerCounter = 0.01f; });
  Frames(1);
  ASSERT_TRUE(Shown(Level().timesUpCanvas));
  // The button going non-interactable is the sign that a click was accepted. One condition is
  // withheld at a time, first the ad manager and then the network, before both are met.
  Node& ads = Named("ForAdd");
  ads.SetActive(false);
  Click("TimerContinue");  // no ad manager in the scene: nothing happens
  EXPECT_TRUE(ButtonNamed("TimerContinue").interactable);

  ads.SetActive(true);
  Application::SetReachabilityOverride(NetworkReachability::NotReachable);
  Click("TimerContinue");
  EXPECT_TRUE(ButtonNamed("TimerContinue").interactable);

  Application::SetReachabilityOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
  Click("TimerContinue");
  EXPECT_FALSE(ButtonNamed("TimerContinue").interactable);
  // 4.9 s and then 0.2 s more bracket a 5 s lockout after the accepted click.
  Seconds(4.9);
  EXPECT_FALSE(ButtonNamed("TimerContinue").interactable);
  Seconds(0.2);
  EXPECT_TRUE(ButtonNamed("TimerContinue").interactable);
}

}  // namespace
}  // namespace flycar::test
