#include "engine/Settings.h"
#include "game/state/CarLocks.h"
#include "game/state/FirstRun.h"
#include "game/state/SettingsKeys.h"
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
INSTANTIATE_TEST_SUITE_P(Table, CarPurchase,
                         ::testing::Values(BuyCase{1, 500, 0, P::Bought, 0, 1},
                                           BuyCase{1, 499, 0, P::TooFewCoins, 499, 0},
                                           BuyCase{2, 1600, 0, P::Bought, 100, 1},
                                           BuyCase{2, 1499, 0, P::TooFewCoins, 1499, 0},
                                           BuyCase{1, 900, 1, P::AlreadyUnlocked, 900, 1},
                                           BuyCase{2, 2000, 1, P::AlreadyUnlocked, 2000, 1},
                                           BuyCase{0, 5000, 0, P::NotForSale, 5000, 0},
                                           BuyCase{3, 5000, 0, P::NotForSale, 5000, 0}));

TEST_F(PlayerState, CoinsSaturateInsteadOfWrapping) {
  Settings::SetInt("VireoTotal_Money", 2147483647);
  EXPECT_EQ(CarLocks::AddCoins(1), 2147483647);
  EXPECT_EQ(Settings::GetInt("VireoTotal_Money"), 2147483647);
}

}  // namespace
}  // namespace flycar
