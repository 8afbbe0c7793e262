#pragma once

namespace flycar {

class Button;

// What the player's car needs of the level it drives in: the booster button it makes unusable
// while a boost burns, and the level's crash handling once the car is destroyed. The level
// controller implements it; the car knows the level only through it, so the vehicle folder needs
// nothing of the level's.
class CarLevel {
 public:
  virtual Button* BoosterButton() const = 0;
  virtual void CrashedGame() = 0;  // the car is destroyed: the crash panel follows

 protected:
  ~CarLevel() = default;
};

}  // namespace flycar
