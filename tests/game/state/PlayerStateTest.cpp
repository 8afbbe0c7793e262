/*
 * Checks the player's stored progress: first-run defaults, car locks, purchases and the coin
 * balance. The tests write raw values through Settings, call the game function and read back both
 * its result and the stored keys. Two tests put a FailingDisk under the store and reopen it, which
 * separates what this run sees from what reached the disk. There the disk must exist before the
 * store is opened on it.
 */
#include "engine/Settings.h"
#include "game/state/CarLocks.h"
#include "game/state/FirstRun.h"
#include "game/state/SettingsKeys.h"
#include "support/FailingDisk.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

using PlayerState = test::WorldTest;

TEST_F(PlayerState, FirstInstallWritesDefaultsOnceAndNeverAgain) {
  EXPECT_TRUE(RunFirstInstallInitialisation());
  EXPECT_EQ(Settings::GetInt("FirstTimeInstall"), 123456);
  EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), 0);
  EXPECT_TRUE(CarLocks::IsUnlocked(0));
  EXPECT_FALSE(CarLocks::IsUnlocked(1));
  EXPECT_FALSE(CarLocks::IsUnlocked(2));

  // A second start keeps what the player earned meanwhile.
  Settings::SetInt("VireoTotal_Money", 77);
  // Car 0 is locked again by hand: if the defaults were written a second time, this would read 1
  // and the balance 0.
  Settings::SetInt("CarLock0", 0);
  EXPECT_FALSE(RunFirstInstallInitialisation());
  EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), 77);
  EXPECT_EQ(Settings::GetInt("CarLock0"), 0);
}

TEST_F(PlayerState, SoundDefaultTurnsSoundOnOnlyOnTheFirstMenuStart) {
  EXPECT_TRUE(RunFirstRunSoundDefault());
  EXPECT_EQ(Settings::GetInt("Flying_Game_Sound"), 1);
  EXPECT_EQ(Settings::GetInt("Zombie"), 100);
  Settings::SetInt("Flying_Game_Sound", 0);  // the player switches sound off
  EXPECT_FALSE(RunFirstRunSoundDefault());
  EXPECT_EQ(Settings::GetInt("Flying_Game_Sound"), 0);
}

TEST_F(PlayerState, LockKeysAreCarLockFollowedByTheIndex) {
  EXPECT_EQ(keys::CarLockKey(0), "CarLock0");
  EXPECT_EQ(keys::CarLockKey(12), "CarLock12");
  Settings::SetInt("CarLock1", 2);  // only exactly 1 unlocks
  EXPECT_FALSE(CarLocks::IsUnlocked(1));
  // A negative index reads as locked too.
  EXPECT_FALSE(CarLocks::IsUnlocked(-1));
}

struct BuyCase {
  int car;
  int balance;
  int lockBefore;
  CarLocks::Purchase result;
  int balanceAfter;
  int lockAfter;
};

class CarPurchase : public test::WorldTest, public ::testing::WithParamInterface<BuyCase> {};

TEST_P(CarPurchase, ChargesOnlyForALockedCarWithEnoughCoins) {
  const BuyCase& c = GetParam();
  Settings::SetInt("VireoTotal_Money", c.balance);
  Settings::SetInt(keys::CarLockKey(c.car), c.lockBefore);
  EXPECT_EQ(CarLocks::Buy(c.car), c.result);
  EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), c.balanceAfter);
  EXPECT_EQ(Settings::GetInt(keys::CarLockKey(c.car)), c.lockAfter);
}

using P = CarLocks::Purchase;
// Each row is one purchase in a fresh fixture. Car 1 costs 500 and car 2 costs 1500, so 1600
// leaves 100 while 1499 is refused and stays whole. The rows with 499 and 500 pin the limit: the
// exact price is enough. Cars 0 and 3 cannot be bought even with 5000.
INSTANTIATE_TEST_SUITE_P(Table, CarPurchase,
                         ::testing::Values(BuyCase{1, 500, 0, P::Bought, 0, 1},
                                           BuyCase{1, 499, 0, P::TooFewCoins, 499, 0},
                                           BuyCase{2, 1600, 0, P::Bought, 100, 1},
                                           BuyCase{2, 1499, 0, P::TooFewCoins, 1499, 0},
                                           BuyCase{1, 900, 1, P::AlreadyUnlocked, 900, 1},
                                           BuyCase{2, 2000, 1, P::AlreadyUnlocked, 2000, 1},
                                           BuyCase{0, 5000, 0, P::NotForSale, 5000, 0},
                                           BuyCase{3, 5000, 0, P::NotForSale, 5000, 0}));

// The disk fills up at each write point of a purchase in turn: the purchase either lands whole or
// says it was not saved and changes nothing, in this run and after reopening the store.
TEST_F(PlayerState, APurchaseTheDiskCannotTakeChangesNothing) {
  test::FailingDisk disk;
  ASSERT_TRUE(store.Open(dataDir.path()));  // on the failing disk from here on
  int notSaved = 0;
  // The loop has no upper bound of its own. It moves the failure one write later each time and
  // ends at the first purchase that meets no failure.
  for (int point = 1;; ++point) {
    SCOPED_TRACE("disk full from write point " + std::to_string(point));
    ASSERT_TRUE(Settings::SetInt("VireoTotal_Money", 700));
    ASSERT_TRUE(Settings::SetInt("CarLock1", 0));
    // Without this, the message logged for the previous point would satisfy the check below.
    Log::ClearCapture();
    disk.FailFrom(point);
    const CarLocks::Purchase result = CarLocks::Buy(1);
    // Counted before disarming, so the number belongs to this purchase.
    const int failures = disk.failures();
    disk.Disarm();
    const bool bought = result == CarLocks::Purchase::Bought;
    if (!bought) {
      ++notSaved;
      EXPECT_EQ(result, CarLocks::Purchase::NotSaved);
      EXPECT_TRUE(Log::Contains("could not be saved"));
    }
    for (int pass = 0; pass < 2; ++pass) {
      // Car 1 costs 500, so a purchase that landed leaves 700 - 500 = 200, and one that was not
      // saved leaves the full 700.
      EXPECT_EQ(CarLocks::Balance(), bought ? 200 : 700) << (pass ? "after reopening" : "this run");
      EXPECT_EQ(CarLocks::IsUnlocked(1), bought) << (pass ? "after reopening" : "this run");
      // The first reopening makes the second pass read what the disk really holds; the second one
      // gives the next point a freshly loaded store.
      ASSERT_TRUE(store.Open(dataDir.path()));
    }
    if (failures == 0) break;  // past the purchase's last write point
  }
  // Proves that at least one point did hit the purchase; otherwise the loop could end at once with
  // nothing tested.
  EXPECT_GT(notSaved, 0);
  // The disk is a local and is destroyed before the fixture's store, so the store is closed while
  // the disk still exists.
  store.Close();
}

TEST_F(PlayerState, FirstRunDefaultsThatCannotBeSavedAreWrittenAtTheNextStart) {
  test::FailingDisk disk;
  ASSERT_TRUE(store.Open(dataDir.path()));
  disk.FailFrom(1);
  EXPECT_FALSE(RunFirstInstallInitialisation());
  EXPECT_FALSE(RunFirstRunSoundDefault());
  EXPECT_TRUE(Log::Contains("written again at the next start"));
  EXPECT_TRUE(CarLocks::IsUnlocked(0)) << "car 0 stays drivable this run";
  EXPECT_EQ(Settings::GetInt("Flying_Game_Sound"), 1);
  // The markers must stay unset although the defaults are in effect: they decide whether the next
  // start writes the defaults again.
  EXPECT_EQ(Settings::GetInt("FirstTimeInstall"), 0);
  EXPECT_EQ(Settings::GetInt("Zombie"), 0);
  disk.Disarm();
  ASSERT_TRUE(store.Open(dataDir.path()));  // the next start, with room on the disk
  // Locked after reopening, which shows that the unlock seen above lived in memory only.
  EXPECT_FALSE(CarLocks::IsUnlocked(0));
  EXPECT_TRUE(RunFirstInstallInitialisation());
  EXPECT_TRUE(RunFirstRunSoundDefault());
  // Reopened once more, so the values below come from the disk and not from the run that wrote
  // them.
  ASSERT_TRUE(store.Open(dataDir.path()));
  EXPECT_TRUE(CarLocks::IsUnlocked(0));
  EXPECT_EQ(Settings::GetInt("FirstTimeInstall"), 123456);
  EXPECT_EQ(Settings::GetInt("Flying_Game_Sound"), 1);
  EXPECT_EQ(Settings::GetInt("Zombie"), 100);
  store.Close();
}

TEST_F(PlayerState, CoinsSaturateInsteadOfWrapping) {
  // The largest 32-bit int: one more coin would overflow, so the sum has to stop here.
  Settings::SetInt("VireoTotal_Money", 2147483647);
  EXPECT_EQ(CarLocks::AddCoins(1), 2147483647);
  EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), 2147483647);
}

}  // namespace
}  // namespace flycar
