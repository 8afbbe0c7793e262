#pragma once
#include "engine/Component.h"
#include "engine/Ref.h"

namespace flycar {

// The ad manager on "ForAdd": lives once for the whole run and survives scene loads. Its
// creation writes the first-install defaults of the player state. The SDK start, the placement
// operations, the notification handlers and the promotion feed build on this class.
class GoogleMobileAdsDemoScript : public Component {
 public:
  FLYCAR_COMPONENT(GoogleMobileAdsDemoScript)

  // Singleton rule: the first becomes Instance, survives scene loads and runs the first-install
  // defaults; a later copy destroys its own node and does nothing else.
  void Awake() override;
  void OnDestroy() override;

  static inline Ref<GoogleMobileAdsDemoScript> Instance;  // the single live ad manager
  static inline bool Crashed = false;   // the next rewarded video continues a crash
  static inline bool TimeOut = false;   // the next rewarded video continues a time-up
  static inline bool FuelOver = false;  // the next rewarded video continues a fuel-over

  // Back to the start-of-run class state (tests).
  static void ResetForTests();
};

}  // namespace flycar
