/*
 * Keeps the coin balance and car locks in the settings store alone, so no call relies on a value
 * cached here. Buy tests price, lock and balance in that order, then commits the new balance and
 * the lock key as one transaction. AddCoins and the queries go straight to the store.
 */
#include "game/state/CarLocks.h"

#include <algorithm>
#include <limits>

#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/SettingsTransaction.h"
#include "game/state/SettingsKeys.h"

namespace flycar {

bool CarLocks::IsUnlocked(int carIndex) {
  if (carIndex < 0) return false;
  return Settings::GetInt(keys::CarLockKey(carIndex)) == 1;
}

std::int32_t CarLocks::Price(int carIndex) {
  switch (carIndex) {
    case 1: return 500;
    case 2: return 1500;
    default: return 0;
  }
}

std::int32_t CarLocks::Balance() { return Settings::GetInt(keys::TotalMoney); }

std::int32_t CarLocks::AddCoins(std::int32_t amount) {
  // Saturate instead of wrapping: a balance never flips sign by overflow.
  const std::int64_t sum = static_cast<std::int64_t>(Balance()) + amount;
  // The sum is clamped while still 64 bits wide: 2147483600 plus 100 is stored as 2147483647.
  const auto value = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  Settings::SetInt(keys::TotalMoney, value);
  return value;
}

CarLocks::Purchase CarLocks::Buy(int carIndex) {
  const std::int32_t price = Price(carIndex);
  // Car 0 ends here too, before its lock is read, because its price is 0.
  if (price <= 0) return Purchase::NotForSale;
  if (IsUnlocked(carIndex)) return Purchase::AlreadyUnlocked;
  const std::int32_t balance = Balance();
  if (balance < price) return Purchase::TooFewCoins;
  SettingsTransaction purchase;
  // The balance test above keeps this from going negative: 1800 coins less 1500 for car 2 leaves
  // 300.
  purchase.SetInt(keys::TotalMoney, balance - price).SetInt(keys::CarLockKey(carIndex), 1);
  if (!purchase.Commit()) {
    Log::Error("car {}: the purchase could not be saved; the balance stays {} and the car locked", carIndex,
               balance);
    return Purchase::NotSaved;
  }
  Log::Info("car {}: bought for {} coins; balance {}", carIndex, price, balance - price);
  return Purchase::Bought;
}

}  // namespace flycar
