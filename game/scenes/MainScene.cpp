#include "game/scenes/MainScene.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "engine/audio/Listener.h"
#include "engine/render/Camera.h"
#include "engine/render/Color.h"
#include "engine/render/Light.h"
#include "engine/render/Render.h"
#include "engine/render/SkyMaterial.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"
#include "engine/ui/UiRect.h"
#include "game/level/CheckpointMarker.h"
#include "game/level/ControlsOverlay.h"
#include "game/level/DrivingControls.h"
#include "game/level/TouchControls.h"
#include "game/level/Minimap.h"
#include "game/level/PlayArea.h"
#include "game/level/Speedometer.h"
#include "game/models/MenuArt.h"
#include "game/scenes/CityBuilder.h"
#include "game/scenes/PersistentObjects.h"
#include "game/scenes/PlayerCarBuilder.h"
#include "game/state/CarLocks.h"
#include "game/state/KeyBindings.h"
#include "game/ui/ModalOverlay.h"
#include "game/ui/OverlayInput.h"
#include "game/ui/SettingsPanel.h"
#include "game/ui/UiKit.h"
#include "game/vehicle/DriveMe.h"
#include "game/vehicle/FlightCamera.h"
#include "game/vehicle/JoystickSteering.h"
#include "plugins/joystick/Joystick.h"
#include "plugins/vehicle/FollowCamera.h"

namespace flycar {
namespace {

// Colours of the display.
const glm::vec4 kShade{0.05f, 0.07f, 0.10f, 0.72f};   // behind texts over the 3D view
const glm::vec4 kVeil{0.02f, 0.03f, 0.06f, 0.80f};    // behind panels
const glm::vec4 kOrange = Rgba(255, 128, 24);
const glm::vec4 kBlue = Rgba(40, 130, 230);
const glm::vec4 kGreen = Rgba(40, 180, 90);
const glm::vec4 kRed = Rgba(210, 50, 50);
const glm::vec4 kGrey = Rgba(90, 96, 110);
const glm::vec4 kGold = Rgba(255, 211, 0);

std::vector<std::shared_ptr<const SkyMaterial>> Skies() {
  auto day = std::make_shared<SkyMaterial>();
  day->name = "Day";
  auto sunset = std::make_shared<SkyMaterial>();
  sunset->name = "Sunset";
  sunset->zenith = {0.22f, 0.20f, 0.45f};
  sunset->horizon = {0.98f, 0.55f, 0.30f};
  sunset->ground = {0.25f, 0.18f, 0.20f};
  sunset->sunDirection = {-0.6f, 0.12f, 0.8f};
  sunset->sunColor = {1.0f, 0.6f, 0.3f};
  sunset->sunSize = 0.05f;
  auto night = std::make_shared<SkyMaterial>();
  night->name = "Night";
  night->zenith = {0.02f, 0.03f, 0.09f};
  night->horizon = {0.10f, 0.14f, 0.26f};
  night->ground = {0.05f, 0.05f, 0.07f};
  night->sunDirection = {0.4f, 0.5f, -0.6f};
  night->sunColor = {0.85f, 0.88f, 1.0f};
  night->sunSize = 0.02f;
  night->stars = true;
  return {day, sunset, night};
}

// A panel over the whole screen: a veil and a card of a design size with its title, as large as
// the interface scale asks and the window allows. Its parts are placed by their offsets from the
// card's centre (Offset).
ui::Design Dialog(const char* name, const char* title, const glm::vec4& titleColor, glm::vec2 cardSize) {
  Node& root = ui::Fill(nullptr, name);
  root.AddComponent<Panel>(kVeil);
  const ui::Design card = ui::CardArea(root, std::string(name) + "Card", cardSize, false);
  ui::DText(card, "Title", title, cardSize / 2.0f + glm::vec2(0.0f, 150.0f), {cardSize.x - 20.0f, 70.0f}, 52.0f,
            titleColor);
  return card;
}

// A point of a dialog's card by its offset from the centre.
glm::vec2 Offset(const ui::Design& card, glm::vec2 offset) { return card.size / 2.0f + offset; }

// A dialog's button, its caption sized as the level's buttons are.
Button& DialogButton(const ui::Design& card, std::string name, std::string caption, glm::vec2 offset, glm::vec2 size,
                     glm::vec4 color, std::function<void()> onClick) {
  return ui::DButton(card, std::move(name), std::move(caption), Offset(card, offset), size, color, std::move(onClick),
                     size.y > 60.0f ? 24.0f : 18.0f)
      .Get<Button>();
}

// Calls a handler of the level controller, if it still exists.
template <class F>
std::function<void()> On(Ref<PlayArea> level, F handler) {
  return [level, handler] {
    if (level) (level.get()->*handler)();
  };
}

// Paint colours of the three player cars, also shown in the unlock offer.
const glm::vec4 kPaints[] = {Rgba(220, 40, 40), Rgba(40, 110, 230), Rgba(250, 190, 30)};

// The driving display's buttons that the controls and the cars need.
struct DrivingDisplay {
  Ref<Button> pause, booster, fly, gear, brake, gas, left, right;
  Ref<Image> flyPicture, boostPicture;
};

// The flight joystick and the steering node the cars read.
struct FlightStick {
  Ref<Node> stick, steering;
};

// The sun, the level camera with the follow camera, the listener and the level controller.
PlayArea& BuildLevelCamera(World& world) {
  Render::fog = true;
  // The city is one grid period around the car: the fog hides its far edge.
  Render::fogStart = 90.0f;
  Render::fogEnd = 330.0f;

  Node& sun = world.CreateNode("Sun");
  sun.SetEulerAngles({50.0f, -30.0f, 0.0f});
  sun.AddComponent<Light>();

  Node& cameraNode = world.CreateNode("Main Camera");
  cameraNode.SetPosition({0.0f, 3.0f, 0.0f});
  auto& camera = cameraNode.AddComponent<Camera>();
  camera.farClip = 420.0f;
  cameraNode.AddComponent<FollowCamera>();
  cameraNode.AddComponent<Listener>();
  auto& level = cameraNode.AddComponent<PlayArea>();
  level.GameOver = false;
  level.timerCounter = kLevelCountdown;
  level.skyBox = Skies();
  return level;
}

// The driving display: coins, countdown, fuel gauge, speed, pause, booster, fly, gear, pedals.
DrivingDisplay BuildDrivingDisplay(PlayArea& level) {
  const Ref<PlayArea> pa(level);
  DrivingDisplay d;
  Node& main = ui::Fill(nullptr, "mainCanvas");
  level.mainCanvas = main;

  Panel& coinBox = ui::Box(&main, "CoinPanel", {0.0f, 1.0f}, {16.0f, -16.0f}, {180.0f, 52.0f}, kShade, 26.0f);
  ui::Box(&coinBox.node(), "CoinIcon", {0.0f, 0.5f}, {8.0f, 0.0f}, {36.0f, 36.0f}, kGold, 18.0f);
  level.CoinTxt = ui::Text(&coinBox.node(), "CoinTxt", "0", {0.0f, 0.5f}, {52.0f, 0.0f}, {120.0f, 44.0f}, 30.0f);
  level.CoinTxt->alignment = TextAlign::Left;

  Panel& timer = ui::Box(&main, "TimesUp", {0.5f, 1.0f}, {0.0f, -14.0f}, {190.0f, 60.0f}, kShade, 14.0f);
  level.TimesUp = timer.node();
  level.timeText = ui::Text(&timer.node(), "timeText", "02:00", {0.5f, 0.5f}, {0.0f, 0.0f}, {180.0f, 56.0f}, 40.0f);
  timer.node().SetActive(false);

  Panel& gauge = ui::Box(&main, "FuelTimer", {0.5f, 1.0f}, {0.0f, -14.0f}, {220.0f, 120.0f}, kShade, 14.0f);
  level.FuelTimer = gauge.node();
  ui::Text(&gauge.node(), "FuelLabel", "FUEL", {0.5f, 0.0f}, {0.0f, 6.0f}, {100.0f, 24.0f}, 18.0f, kGold);
  ui::Text(&gauge.node(), "Full", "F", {0.5f, 1.0f}, {0.0f, -4.0f}, {30.0f, 24.0f}, 20.0f, kGreen);
  ui::Text(&gauge.node(), "Empty", "E", {1.0f, 0.0f}, {-14.0f, 26.0f}, {30.0f, 24.0f}, 20.0f, kRed);
  Node& needle = ui::Element(&gauge.node(), "FuelNeedle", {0.5f, 0.0f}, {0.0f, 30.0f}, {6.0f, 78.0f});
  needle.GetComponent<UiRect>()->pivot = {0.5f, 0.0f};
  needle.AddComponent<Panel>(kRed).cornerRadius = 3.0f;
  level.FuelNeedle = needle;
  gauge.node().SetActive(false);

  Panel& speedBox = ui::Box(&main, "Speed", {0.5f, 0.0f}, {0.0f, 16.0f}, {170.0f, 48.0f}, kShade, 24.0f);
  auto& speed = ui::Text(&speedBox.node(), "SpeedText", "0 km/h", {0.5f, 0.5f}, {0.0f, 0.0f}, {160.0f, 44.0f}, 28.0f);
  auto& speedometer = speedBox.node().AddComponent<Speedometer>();
  speedometer.level = pa;
  speedometer.text = speed;

  d.pause = ui::PushButton(&main, "pauseClick", "II", {1.0f, 1.0f}, {-16.0f, -16.0f}, {64.0f, 64.0f}, kGrey,
                           On(pa, &PlayArea::pauseClick));

  Button& boosterButton = ui::PictureButton(&main, "BoosterClick", art::BoosterIcon(), {1.0f, 0.0f},
                                            {-20.0f, 170.0f}, {124.0f, 124.0f}, colors::kWhite,
                                            On(pa, &PlayArea::BoosterClick));
  level.booster = boosterButton;
  d.booster = boosterButton;
  d.boostPicture = boosterButton.node().GetComponent<Image>();  // hidden while flight is armed

  Button& fly = ui::PictureButton(&main, "FlyingClick", art::PlaneIcon(), {1.0f, 0.0f}, {-160.0f, 176.0f},
                                  {112.0f, 112.0f}, colors::kWhite, On(pa, &PlayArea::FlyingClick));
  d.fly = fly;
  d.flyPicture = fly.node().GetComponent<Image>();  // tinted gold while flight is armed

  Button& gear = ui::PushButton(&main, "changeReveseForword", "GEAR", {1.0f, 0.0f}, {-20.0f, 310.0f},
                                {120.0f, 64.0f}, kGrey, On(pa, &PlayArea::changeReveseForword));
  gear.node().GetComponentInChildren<Label>()->alignment = TextAlign::Left;
  Node& fr = ui::Element(&gear.node(), "FR", {1.0f, 0.5f}, {-30.0f, 0.0f}, {36.0f, 36.0f});
  fr.GetComponent<UiRect>()->pivot = {0.5f, 0.5f};
  auto& arrow = fr.AddComponent<Image>(art::GearArrow());
  arrow.color = kGold;
  arrow.raycastTarget = false;
  fr.SetLocalScale({-1.0f, 1.0f, 1.0f});  // forward gear, GB = 1
  level.FR = arrow;
  level.GB = 1;
  d.gear = gear;

  d.brake = ui::PushButton(&main, "BrakePedal", "BRAKE", {1.0f, 0.0f}, {-300.0f, 20.0f}, {100.0f, 110.0f}, kRed,
                           nullptr);
  d.gas = ui::PushButton(&main, "GasPedal", "GAS", {1.0f, 0.0f}, {-190.0f, 20.0f}, {100.0f, 140.0f}, kGreen,
                         nullptr);
  d.left = ui::PushButton(&main, "LeftPedal", "<", {0.0f, 0.0f}, {20.0f, 20.0f}, {100.0f, 100.0f}, kGrey, nullptr);
  d.right = ui::PushButton(&main, "RightPedal", ">", {0.0f, 0.0f}, {135.0f, 20.0f}, {100.0f, 100.0f}, kGrey, nullptr);
  return d;
}

// The flight joystick, hidden until the car flies.
FlightStick BuildFlightJoystick(PlayArea& level) {
  Node& stickNode = ui::Element(nullptr, "joyStick", {0.0f, 0.0f}, {30.0f, 140.0f}, {180.0f, 180.0f});
  stickNode.AddComponent<Panel>(glm::vec4(1.0f, 1.0f, 1.0f, 0.18f)).cornerRadius = 90.0f;
  Node& knob = ui::Element(&stickNode, "Knob", {0.5f, 0.5f}, {0.0f, 0.0f}, {80.0f, 80.0f});
  knob.GetComponent<UiRect>()->pivot = {0.5f, 0.5f};
  knob.AddComponent<Panel>(glm::vec4(1.0f, 1.0f, 1.0f, 0.75f)).cornerRadius = 40.0f;
  knob.GetComponent<Panel>()->raycastTarget = false;
  auto& stick = stickNode.AddComponent<Joystick>();
  stick.knob = knob;
  // The knob follows the player's bindings of the flight stick's directions and the left stick.
  stick.readAxes = [] {
    if (SettingsPanel::IsOpen()) return glm::vec2(0.0f);
    const KeyBindings& k = KeyBindings::Current();
    const glm::vec2 keys(k.Value(Action::StickRight) - k.Value(Action::StickLeft),
                         k.Value(Action::StickUp) - k.Value(Action::StickDown));
    return glm::clamp(keys + Input::LeftStick(), glm::vec2(-1.0f), glm::vec2(1.0f));
  };
  stick.radius = 60.0f;
  Node& steering = stickNode.CreateChild("JoyObject");
  steering.AddComponent<JoystickSteering>().stick = stick;
  level.joyStick = stickNode;
  return {stickNode, steering};
}

// The pause panel: resume, restart, home, settings. Returns the resume button.
Ref<Button> BuildPausePanel(PlayArea& level, const std::shared_ptr<Ref<SettingsPanel>>& settings) {
  const Ref<PlayArea> pa(level);
  const ui::Design card = Dialog("pauseAlert", "PAUSED", glm::vec4(1.0f), {480.0f, 400.0f});
  Node& pausePanel = *card.node->parent();
  Button& resume = DialogButton(card, "resumeClick", "RESUME", {0.0f, 30.0f}, {200.0f, 70.0f}, kGreen,
                                On(pa, &PlayArea::resumeClick));
  DialogButton(card, "restartClick", "RESTART", {-110.0f, -60.0f}, {200.0f, 64.0f}, kBlue, On(pa, &PlayArea::restartClick));
  DialogButton(card, "homeClick", "HOME", {110.0f, -60.0f}, {200.0f, 64.0f}, kGrey, On(pa, &PlayArea::homeClick));
  DialogButton(card, "settingsClick", "SETTINGS", {0.0f, -142.0f}, {200.0f, 64.0f}, kGrey, [settings] {
    if (*settings) (*settings)->Open();
  });
  level.pauseAlert = pausePanel;
  return resume;
}

// The end panels: continue by video, restart, home.
void BuildEndPanels(PlayArea& level) {
  const Ref<PlayArea> pa(level);
  struct EndPanel {
    const char* name;
    const char* title;
    const char* continueName;
    void (PlayArea::*onContinue)();
  };
  const EndPanel ends[] = {{"Crash", "CAR DESTROYED", "CrashContinue", &PlayArea::CrashContinue},
                           {"timesUpCanvas", "TIME'S UP", "TimerContinue", &PlayArea::TimerContinue},
                           {"lowFuleCanvas", "OUT OF FUEL", "FuelContinue", &PlayArea::FuelContinue}};
  Node* endNodes[3] = {};
  for (int i = 0; i < 3; ++i) {
    const ui::Design card = Dialog(ends[i].name, ends[i].title, kOrange, {880.0f, 400.0f});
    Node& panel = *card.node->parent();
    // What the run did, written when the panel opens.
    level.runSummary.push_back(
        ui::DText(card, "RunSummary", "", Offset(card, {0.0f, 92.0f}), {860.0f, 40.0f}, 24.0f, kGold).Get<Label>());
    Button& more = DialogButton(card, ends[i].continueName, "WATCH A VIDEO TO CONTINUE", {0.0f, 30.0f}, {420.0f, 76.0f},
                                kGreen, On(pa, ends[i].onContinue));
    level.VideoButton.push_back(more);
    DialogButton(card, "restartClick", "RESTART", {-110.0f, -70.0f}, {200.0f, 64.0f}, kBlue,
                 On(pa, &PlayArea::restartClick));
    DialogButton(card, "homeClick", "HOME", {110.0f, -70.0f}, {200.0f, 64.0f}, kGrey, On(pa, &PlayArea::homeClick));
    endNodes[i] = &panel;
  }
  level.Crash = *endNodes[0];
  level.timesUpCanvas = *endNodes[1];
  level.lowFuleCanvas = *endNodes[2];
}

// The unlock offer with the three cars, their locks and the buy buttons.
void BuildUnlockOffer(PlayArea& level) {
  const Ref<PlayArea> pa(level);
  const ui::Design card = Dialog("UnlockCarCanvas", "UNLOCK A NEW CAR!", kGold, {620.0f, 500.0f});
  Node& offer = *card.node->parent();
  // The balance, after the coin it counts.
  ui::At(card, "CarCoinIcon", Offset(card, {-46.0f, 95.0f}), {40.0f, 40.0f}).node->AddComponent<Image>(art::Coin()).raycastTarget =
      false;
  level.CarCoinTxt =
      ui::DText(card, "CarCoinTxt", "0", Offset(card, {54.0f, 95.0f}), {140.0f, 40.0f}, 30.0f, kGold).Get<Label>();
  level.CarCoinTxt->alignment = TextAlign::Left;
  for (int i = 0; i < 3; ++i) {
    const ui::Design slot = ui::DBox(card, "CarSlot" + std::to_string(i), Offset(card, {(i - 1) * 170.0f, 10.0f}),
                                     {140.0f, 90.0f}, kPaints[i], 12.0f);
    auto& lockImage = ui::At(slot, "Car_Lock" + std::to_string(i), {70.0f, 45.0f}, {64.0f, 64.0f})
                          .node->AddComponent<Image>(art::Padlock());
    lockImage.color = glm::vec4(0.1f, 0.1f, 0.1f, 0.9f);
    lockImage.raycastTarget = false;
    level.Car_Lock.push_back(lockImage);
  }
  level.UnlockButtons.resize(3);
  for (int car : {1, 2}) {
    Button& buy = DialogButton(card, "UnlockCar" + std::to_string(car), "BUY  " + std::to_string(CarLocks::Price(car)),
                               {(car - 1) * 170.0f, -75.0f}, {150.0f, 60.0f}, kGreen, [pa, car] {
                                 if (pa) pa->UnlockCar(car);
                               });
    level.UnlockButtons[static_cast<std::size_t>(car)] = buy;
  }
  DialogButton(card, "CarContinue", "NO THANKS, DRIVE ON", {0.0f, -160.0f}, {320.0f, 60.0f}, kGrey,
               On(pa, &PlayArea::CarContinue));
  Label& failed = ui::DText(card, "PurchaseMessage", CarLocks::kNotSavedMessage, Offset(card, {0.0f, -215.0f}),
                            {600.0f, 36.0f}, 26.0f, kRed)
                      .Get<Label>();
  failed.node().SetActive(false);
  level.PurchaseMessage = failed;
  level.UnlockCarCanvas = offer;
}

// The pause and end panels and the unlock offer take the keys while they show: their buttons by
// focus, Esc or B for resume (pause) and "drive on" (offer), P and Start resume, H goes home.
void MakePanelsModal(PlayArea& level, const Ref<Button>& resume) {
  auto button = [](const Ref<Node>& panel, const char* name) {
    Node* n = panel ? panel->FindInChildren(name) : nullptr;
    return n ? Ref<Button>(n->GetComponent<Button>()) : Ref<Button>();
  };
  auto& pause = level.pauseAlert->AddComponent<ModalOverlay>();
  pause.backButton = resume;
  pause.shortcuts = {{Key::P, PadButton::Count, resume},
                     {Key::None, PadButton::Start, resume},
                     {Key::H, PadButton::Count, button(level.pauseAlert, "homeClick")},
                     {Key::O, PadButton::Back, button(level.pauseAlert, "settingsClick")}};
  for (const Ref<Node>& end : {level.Crash, level.timesUpCanvas, level.lowFuleCanvas})
    end->AddComponent<ModalOverlay>().shortcuts = {{Key::H, PadButton::Count, button(end, "homeClick")}};
  level.UnlockCarCanvas->AddComponent<ModalOverlay>().backButton = button(level.UnlockCarCanvas, "CarContinue");
}

// Keyboard and gamepad for the level's buttons.
ControlsOverlay& BuildControls(World& world, PlayArea& level, const DrivingDisplay& d) {
  auto& controls = world.CreateNode("Controls").AddComponent<DrivingControls>();
  controls.level = level;
  controls.gasPedal = d.gas;
  controls.brakePedal = d.brake;
  controls.leftPedal = d.left;
  controls.rightPedal = d.right;
  controls.boosterButton = d.booster;
  controls.flyButton = d.fly;
  controls.gearButton = d.gear;
  controls.pauseButton = d.pause;
  ControlsOverlay& card = BuildControlsOverlay();  // above the level's interface
  card.openOnFirstRun = true;
  return card;
}

// The on-screen controls, out of the way while the player drives by keyboard or gamepad.
void BuildTouchControls(World& world, const DrivingDisplay& d, const FlightStick& stick) {
  auto& touch = world.CreateNode("TouchControls").AddComponent<TouchControls>();
  // The player's choice on the settings screen ("TouchControls"); a change counts at once.
  touch.mode = TouchControls::StoredMode();
  for (const Ref<Button>& b : {d.pause, d.booster, d.fly, d.gear, d.brake, d.gas, d.left, d.right})
    if (b) touch.controls.push_back(Ref<Node>(&b->node()));
  touch.controls.push_back(stick.stick);
}

}  // namespace

void BuildMainScene(World& world, const GameOptions& options) {
  // The level's own copy of the ad manager, for runs that start here; it removes itself when
  // the one from the start-up scene is already live.
  BuildAdManagerObject(world);
  PlayArea& level = BuildLevelCamera(world);
  BuildOverlayInput();  // before the level's own controls: who has the keys this frame
  const DrivingDisplay display = BuildDrivingDisplay(level);
  const FlightStick stick = BuildFlightJoystick(level);
  const auto settings = std::make_shared<Ref<SettingsPanel>>();
  const Ref<Button> resume = BuildPausePanel(level, settings);
  BuildEndPanels(level);
  BuildUnlockOffer(level);
  MakePanelsModal(level, resume);
  ControlsOverlay& card = BuildControls(world, level, display);
  BuildTouchControls(world, display, stick);
  *settings = SettingsPanel::Build();  // over the pause panel and the card
  // The cars, all inactive until the level starts.
  const CarHud hud{display.flyPicture, display.boostPicture, stick.stick, stick.steering};
  for (int i = 0; i < 3; ++i) {
    DriveMe& car = BuildPlayerCar(world, i + 1, kPaints[i], {0.0f, 0.3f, 10.0f}, hud);
    level.Cars.push_back(car.node());
  }
  city::BuildCity(world, options);
  Node& main = *level.mainCanvas;
  Minimap::Build(main, city::PaintMap(), city::MapOrigin(), {city::kPeriodX, city::kPeriodZ}).coveredBy = card;
  CheckpointMarker& marker = CheckpointMarker::Build(main);
  marker.coveredBy = card;
  marker.alsoAvoid.emplace_back(stick.stick.get());
  // The follow camera pulls back while the car flies.
  level.node().AddComponent<FlightCamera>();
}

}  // namespace flycar
