#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/render/Animation.h"
#include "engine/render/Texture.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"

namespace flycar {

class BGSound;
class GoogleMobileAdsDemoScript;

// The menu controller of the scene "Splash": coin display, the stored sound setting and its
// toggle, the car showcase with locks, prices and purchase, mode selection and the start of a
// level through the loading scene; rate and exit. Three screens: the title (Splash_alert), the
// car selection (ChooseCar) and the mode selection, opened and closed by the clips "ModeOpen"
// and "ModeClose" on Main.
class Splash : public Component {
 public:
  FLYCAR_COMPONENT(Splash)

  Ref<Animation> Main;                            // plays "ModeOpen" / "ModeClose"
  std::vector<Ref<Label>> CoinTxt;                // every text showing the coin balance
  Ref<Node> ChooseCar;                            // the car selection screen
  Ref<Node> Splash_alert;                         // the title screen
  Ref<Image> Sound_Icon_Image;                    // icon of the sound button
  std::shared_ptr<const Texture> Sound_Icon_On;   // icon while sound is on
  std::shared_ptr<const Texture> Sound_Icon_off;  // icon while sound is off
  std::vector<Ref<Node>> Cars;                    // showcase cars by car index
  std::int32_t current_Car = 0;                   // index of the car shown
  Ref<Label> Car_Price;                           // price text of the car shown
  Ref<Node> Lock;                                 // lock badge, shown while the car is locked
  std::vector<std::int32_t> Car_Prc;              // displayed price per car index
  Ref<Label> PurchaseMessage;                     // says a purchase did not go through; hidden
  Ref<Image> posterImage;                         // picture of the promotion panel
  Ref<Node> marketingPanel;                       // the promotion panel, hidden
  Ref<Image> moreGameImg;                         // poster picture of the promoted game
  Ref<Node> moreGamePoster;                       // the poster, hidden until its picture arrives
  std::string url;                                // store address of the promoted game

  // The menu controller created last; never cleared.
  static inline Ref<Splash> instance;

  // Sets instance.
  void Awake() override;
  // Time scale 1, title screen, coin texts, first-run sound default, sound setting, banner.
  void Start() override;
  // The speaker icon follows the sound switch when the settings screen changes it.
  void Update() override;

  // Buttons.
  void BT_Play_Click();
  void BT_Sound_Click();
  void BT_RateUs_Click();
  void BT_Exit_Click();
  void LeftClick();
  void RightClick();
  void Choose_Car_Back_Click();
  void Choose_Car_Next_Click();
  void Choose_Mode_Back_Click();
  void ModeClick(std::int32_t ModeNo);
  // Buys the car shown; when the purchase cannot be saved nothing changes and PurchaseMessage
  // says so until another car is shown.
  void UnlockCar();

  // Applies the stored sound setting to the icon and the music.
  void Sound_Chack();
  // The click sound, when the background audio exists.
  void BTSound();
  // The banner half a second after the menu starts.
  Routine AddDisplay();

  // Which screen shows (for the keyboard and gamepad, and the dump).
  enum class Screen { Title, CarSelection, ModeSelection };
  Screen screen() const { return screen_; }

  void DumpState(nlohmann::json& out) const override;

 private:
  // Shows the car at current_Car with its lock and price, and stores it as "UserCar".
  void ShowCar();
  // The balance into every coin text.
  void WriteCoins();
  // The background audio on "ForSound", or null.
  BGSound* Sound() const;
  // The ad manager on "ForAdd", or null.
  GoogleMobileAdsDemoScript* AdManager() const;

  Screen screen_ = Screen::Title;
  int settingsSeen_ = 0;  // the settings screen's revision the icon shows
};

}  // namespace flycar
