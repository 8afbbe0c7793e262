#pragma once
#include <cstdint>

namespace flycar {

// The car lock scheme shared by the menu and the level. A car index is the 0-based position of
// a car in both car lists; a car is unlocked when its "CarLock" key reads exactly 1. Car 0 is
// unlocked at first install; car 1 costs 500 coins and car 2 costs 1500; no other car can be
// bought. Every test reads the store at the moment it is made.
class CarLocks {
 public:
  // What a purchase attempt did.
  enum class Purchase {
    Bought,           // the balance was charged and the lock key written 1
    NotForSale,       // the index has no price: nothing changed
    AlreadyUnlocked,  // the car is unlocked already: nothing charged, nothing changed
    TooFewCoins,      // the balance is below the price: nothing changed
    NotSaved,         // the charge and the lock could not be saved: nothing changed
  };

  // What the menu and the unlock offer show when a purchase was not saved.
  static constexpr const char* kNotSavedMessage = "Purchase failed: could not save";

  // Number of car indices the scheme covers (0, 1, 2).
  static constexpr int kCars = 3;

  // Whether the car's lock key reads exactly 1.
  static bool IsUnlocked(int carIndex);
  // Price in coins of a car that can be bought (1: 500, 2: 1500), 0 for any other index.
  static std::int32_t Price(int carIndex);
  // The current coin balance.
  static std::int32_t Balance();
  // Adds (or with a negative amount takes) coins: read, add, write. Returns the new balance.
  static std::int32_t AddCoins(std::int32_t amount);
  // Buys a car: with enough coins and the car still locked, charges its price and writes its
  // lock key 1, both in one write that lands whole or not at all (a crash or a full disk never
  // takes the coins without the car). A car that is already unlocked is never charged again.
  static Purchase Buy(int carIndex);
};

}  // namespace flycar
