#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/render/SkyMaterial.h"
#include "game/ads/RewardedContinue.h"
#include "game/vehicle/CarLevel.h"

namespace flycar {

class Button;
class DriveMe;
class Image;
class Label;
class VehicleController;

// Runs one level from the node "Main Camera": activates the chosen car, hands it to the follow
// camera, picks a sky, runs the countdown (mode 1) or the fuel gauge (mode 2) each frame, and
// carries the handlers of the level's buttons, the end states, the continues after a rewarded
// video, the coins paid at checkpoints and the once-per-level unlock offer.
class PlayArea : public Component, public CarLevel, public RewardedContinue {
 public:
  FLYCAR_COMPONENT(PlayArea)

  // The booster button; the car makes it unusable while a boost runs.
  Ref<Button> booster;
  // The chosen car's DriveMe, set at level start.
  Ref<DriveMe> DM;
  // The chosen car's vehicle controller, set at level start; its body is the car's body.
  Ref<VehicleController> RCCV3;
  // Skies; one is chosen at random at level start.
  std::vector<std::shared_ptr<const SkyMaterial>> skyBox;
  // The driving display with the driving buttons.
  Ref<Node> mainCanvas;
  // Pause panel.
  Ref<Node> pauseAlert;
  // Crash end panel.
  Ref<Node> Crash;
  // Time-up end panel.
  Ref<Node> timesUpCanvas;
  // Fuel-over end panel.
  Ref<Node> lowFuleCanvas;
  // Unlock offer panel.
  Ref<Node> UnlockCarCanvas;
  // Coin balance on the unlock offer panel.
  Ref<Label> CarCoinTxt;
  // Says on the unlock offer panel that a purchase did not go through; hidden until then.
  Ref<Label> PurchaseMessage;
  // Continue buttons: 0 crash, 1 time-up, 2 fuel-over.
  std::vector<Ref<Button>> VideoButton;
  // The countdown display, shown in mode 1.
  Ref<Node> TimesUp;
  // The fuel gauge, shown in mode 2.
  Ref<Node> FuelTimer;
  // The player cars by car index, all inactive in the scene.
  std::vector<Ref<Node>> Cars;
  // The offer's buy buttons by car index (none for car 0); unusable while a car costs more
  // than the balance or is already owned.
  std::vector<Ref<Button>> UnlockButtons;
  // One lock image per car index on the unlock offer panel.
  std::vector<Ref<Image>> Car_Lock;
  // The gauge needle.
  Ref<Node> FuelNeedle;
  // Needle angle in degrees; falls by 0.5 per second of game time.
  float FuelNeedleRotation = 0.0f;
  // Gear indicator; its horizontal scale is +1 or -1.
  Ref<Image> FR;
  // Gear state: 1 forward, 2 reverse.
  std::int32_t GB = 1;
  // Coin balance on the driving display.
  Ref<Label> CoinTxt;
  // Countdown text, minutes:seconds.
  Ref<Label> timeText;
  // Remaining countdown time, seconds.
  float timerCounter = 120.0f;
  // Remaining time in ticks of 100 ns, rebuilt every frame in mode 1.
  std::int64_t TS = 0;
  // Seconds (0-59) of TS.
  std::int32_t Seconds = 0;
  // Minutes (0-59) of TS.
  std::int32_t Minutes = 0;
  // While true the countdown and the gauge stand still; the scene sets it false.
  bool GameOver = true;
  // The flight stick, shown only while the car has taken off.
  Ref<Node> joyStick;
  // Game mode read at level start: 1 countdown, 2 fuel gauge.
  std::int32_t Mode = 0;
  // The run's figures on each end panel (coins, distance, time or fuel, crashes).
  std::vector<Ref<Label>> runSummary;

  // What the run has done since the level started; a continue goes on with the same run.
  struct RunFigures {
    std::int32_t coins = 0;     // paid at checkpoints
    float metres = 0.0f;        // driven or flown by the player car
    float seconds = 0.0f;       // game time driving (the end states and the offer excluded)
    float tanksUsed = 0.0f;     // fuel used, in full tanks (mode 2)
    std::int32_t crashes = 0;   // crashes the car counted, destruction or not
  };
  const RunFigures& run() const { return run_; }
  // The summary line of the end panels for these figures in this mode.
  static std::string RunSummaryText(const RunFigures& figures, std::int32_t mode);

  // Level start.
  void Start() override;
  // The mode's rule.
  void Update() override;

  // Button handlers.
  void BoosterClick();
  void FlyingClick();
  void changeReveseForword();
  void pauseClick();
  void resumeClick();
  void restartClick();
  void homeClick();
  void moreClick();
  void rateClick();
  // Picks one of the skies at random and makes it the scene's sky.
  void changeSkyBox();
  // The click sound of the background audio, when it exists.
  void BTSound();

  // Called by the player car when it has been destroyed: the crash end state follows in 2 s.
  void CrashedGame() override;
  Button* BoosterButton() const override;
  // Continue buttons: ask for a rewarded video.
  void TimerContinue();
  void FuelContinue();
  void CrashContinue();
  // Called by the ad manager after a rewarded video closed with a reward.
  void ResumeTime() override;
  void ResumeFuel() override;
  void ResumeCrash() override;
  // One coin per checkpoint and, at the first checkpoint of the level, the unlock offer.
  void UpdateScore();
  // Buys car 1 or 2 on the offer panel and goes back to the menu. A purchase that cannot be
  // saved changes nothing: the offer stays open and PurchaseMessage says so.
  void UnlockCar(std::int32_t Carno);
  // Leaves the offer panel and drives on.
  void CarContinue();

  void DumpState(nlohmann::json& out) const override;

 private:
  // End states.
  void timeUpAlert();
  void FuelOver();
  void Crashed();
  // Shared steps of the three end states.
  void EndState(Node* panel);
  // Last steps of the three resumes after a video: free the car, its joystick, DriveMe on.
  void ResumeDriving();
  // Shared steps of the three continue requests.
  void ContinueRequest(int button);
  // Makes all three continue buttons usable.
  void EnableButton();
  // Requests an interstitial 0.5 s after an end state.
  Routine addDisplay();
  // Writes the countdown text of the current timerCounter.
  void WriteTime();
  // Writes the balance into the coin texts.
  void WriteCoins(bool offerPanelToo);
  // Moves the point of hearing back to the persistent sound object, when it exists.
  void ListenerToForSound();
  // Freezes or frees every axis of the car's body.
  void FreezeCar(bool frozen);
  // Stops the car's body where it is.
  void StopCar();
  // Adds this frame's distance and the crashes counted since the last look.
  void CountRun();

  RunFigures run_;
  glm::vec3 lastCarPosition_{0.0f};
  bool carPositionKnown_ = false;
  std::int32_t crashesSeen_ = 0;  // the car's crash count at the last look
};

}  // namespace flycar
