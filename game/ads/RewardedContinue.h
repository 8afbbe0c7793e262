#pragma once

namespace flycar {

// What a rewarded video continues: the run in the level that asked for it. The level controller
// implements it; the ad manager knows the level only through it, so the ads folder needs nothing
// of the level's.
class RewardedContinue {
 public:
  virtual void ResumeTime() = 0;   // a time-up: time given back
  virtual void ResumeFuel() = 0;   // a fuel-over: the tank refilled
  virtual void ResumeCrash() = 0;  // a destroyed car: a new one where it stood

 protected:
  ~RewardedContinue() = default;
};

}  // namespace flycar
