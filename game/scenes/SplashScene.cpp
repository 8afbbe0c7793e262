#include "game/scenes/SplashScene.h"

#include <memory>
#include <string>

#include "engine/Node.h"
#include "engine/World.h"
#include "engine/render/Animation.h"
#include "engine/render/Camera.h"
#include "engine/render/Color.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Render.h"
#include "engine/render/SkyMaterial.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"
#include "game/ads/MenuPromotion.h"
#include "game/level/ControlsOverlay.h"
#include "game/menu/MenuControls.h"
#include "game/menu/Splash.h"
#include "game/models/MenuArt.h"
#include "game/scenes/PersistentObjects.h"
#include "game/scenes/PlayerCarBuilder.h"
#include "game/startup/Fading.h"
#include "game/state/CarLocks.h"
#include "game/ui/BTScale.h"
#include "game/ui/ModalOverlay.h"
#include "game/ui/OverlayInput.h"
#include "game/ui/SettingsPanel.h"
#include "game/ui/UiKit.h"
#include "game/vehicle/CarRotation.h"

namespace flycar {
namespace {

using Prop = AnimationClip::Property;

const glm::vec4 kGold = Rgba(255, 211, 0);
const glm::vec4 kGreen = Rgba(40, 180, 90);
const glm::vec4 kBlue = Rgba(40, 130, 230);
const glm::vec4 kOrange = Rgba(245, 120, 30);
const glm::vec4 kGrey = Rgba(90, 96, 110);
const glm::vec4 kRed = Rgba(200, 50, 50);
const glm::vec4 kShade{0.04f, 0.05f, 0.10f, 0.72f};

// Windows narrower than this (width over height) put the headings below the top corners.
constexpr float kNarrowTitle = 1.5f;

// Number of showcase cars: one per player car of the level, in the same order.
constexpr int kShowcaseCars = 3;

// A handler of the menu controller, if it still exists.
template <class F>
std::function<void()> On(Ref<Splash> menu, F handler) {
  return [menu, handler] {
    if (menu) (menu.get()->*handler)();
  };
}

// The showcase: a camera on the stage, good light, a turntable disc and the cars on turntables.
// Car 0 shows at first; the menu shows the others as the player browses.
void BuildShowcase(World& world, Splash& menu) {
  Render::fog = false;
  auto sky = std::make_shared<SkyMaterial>();
  sky->name = "Showroom";
  sky->zenith = {0.10f, 0.12f, 0.30f};
  sky->horizon = {0.85f, 0.55f, 0.45f};
  sky->ground = {0.12f, 0.12f, 0.16f};
  sky->sunDirection = {-0.5f, 0.35f, 0.8f};
  sky->sunColor = {1.0f, 0.75f, 0.5f};
  Render::SetSky(sky);

  Node& cameraNode = world.CreateNode("Menu Camera");
  cameraNode.SetPosition({0.0f, 3.4f, -10.5f});
  cameraNode.SetEulerAngles({17.0f, 0.0f, 0.0f});
  cameraNode.AddComponent<Camera>().fieldOfView = 50.0f;

  Node& key = world.CreateNode("Key Light");
  key.SetEulerAngles({40.0f, 30.0f, 0.0f});
  auto& light = key.AddComponent<Light>();
  light.intensity = 1.15f;
  light.ambient = {0.45f, 0.45f, 0.55f};

  Node& stage = world.CreateNode("Showcase");
  static const auto disc = Mesh::Cylinder(3.4f, 0.2f, 40);
  static const auto rim = Mesh::Cylinder(3.6f, 0.12f, 40);
  static const auto floor = Mesh::Plane(600.0f, 600.0f);
  Node& platform = stage.CreateChild("Platform");
  platform.SetLocalPosition({0.0f, 0.1f, 0.0f});
  platform.AddComponent<MeshRenderer>(disc, Material::Make(Rgba(70, 74, 86)));
  Node& glow = stage.CreateChild("PlatformRim");
  glow.SetLocalPosition({0.0f, 0.06f, 0.0f});
  glow.AddComponent<MeshRenderer>(rim, Material::Make(Rgba(255, 170, 60), glm::vec3(0.9f, 0.5f, 0.15f)));
  stage.CreateChild("Floor").AddComponent<MeshRenderer>(floor, Material::Make(Rgba(34, 36, 44)));

  for (int i = 0; i < kShowcaseCars; ++i) {
    Node& car = BuildShowcaseCar(stage, "Car" + std::to_string(i), i + 1);
    car.SetLocalPosition({0.0f, 0.2f, 0.0f});
    car.SetLocalEulerAngles({0.0f, 210.0f, 0.0f});
    car.AddComponent<CarRotation>();
    car.SetActive(i == 0);
    menu.Cars.push_back(car);
  }
  menu.Car_Prc = {0, 500, 1500};
}

// A coin box with its text, added to the menu's coin texts.
void CoinBox(const ui::Design& parent, Splash& menu, glm::vec2 center) {
  const ui::Design box = ui::DBox(parent, "CoinPanel", center, {190.0f, 54.0f}, kShade, 27.0f);
  ui::At(box, "CoinIcon", {30.0f, 27.0f}, {40.0f, 40.0f}).node->AddComponent<Image>(art::Coin()).raycastTarget = false;
  const ui::Design text = ui::DText(box, "CoinTxt", "0", {112.0f, 27.0f}, {120.0f, 46.0f}, 30.0f);
  text.Get<Label>().alignment = TextAlign::Left;
  menu.CoinTxt.push_back(text.Get<Label>());
}

// The title screen: title, play, sound, rate, settings and exit.
Node& BuildTitleScreen(const ui::Design& area, Splash& menu, MenuControls& controls,
                       const std::shared_ptr<Ref<SettingsPanel>>& settings) {
  const Ref<Splash> m(menu);
  const ui::Design screen = ui::FillOf(area, "Splash_alert");
  // In a window narrower than 3 : 2 the title and tagline stand below the coins and EXIT.
  ui::Narrow(ui::DText(screen, "Title", "FLYCAR CITY", {516.0f, 520.0f}, {860.0f, 100.0f}, 80.0f, kGold), {0.5f, 1.0f},
             {0.0f, -115.0f}, 1.0f, kNarrowTitle);
  ui::Narrow(ui::DText(screen, "Tagline", "Drive it. Unfold it. Fly it.", {516.0f, 458.0f}, {700.0f, 36.0f}, 26.0f),
             {0.5f, 1.0f}, {0.0f, -180.0f}, 1.0f, kNarrowTitle);
  CoinBox(screen, menu, {115.0f, 560.0f});
  // PLAY keeps clear of the banner ad at the bottom centre (320 × 50 pixels at any window size).
  const ui::Design play = ui::DButton(screen, "BT_Play_Click", "PLAY", {516.0f, 150.0f}, {260.0f, 84.0f}, kGreen,
                                      On(m, &Splash::BT_Play_Click), 40.0f);
  const ui::Design sound = ui::DBox(screen, "BT_Sound_Click", {70.0f, 60.0f}, {76.0f, 76.0f}, kBlue, 38.0f);
  sound.node->AddComponent<Button>().OnClick(On(m, &Splash::BT_Sound_Click));
  const ui::Design icon = ui::At(sound, "Sound_Icon_Image", {38.0f, 38.0f}, {56.0f, 56.0f});
  auto& image = icon.node->AddComponent<Image>(art::SoundOn());
  image.raycastTarget = false;
  menu.Sound_Icon_Image = image;
  menu.Sound_Icon_On = art::SoundOn();
  menu.Sound_Icon_off = art::SoundOff();
  const ui::Design rate = ui::DButton(screen, "BT_RateUs_Click", "RATE", {180.0f, 60.0f}, {120.0f, 64.0f}, kOrange,
                                      On(m, &Splash::BT_RateUs_Click));
  const ui::Design settingsButton = ui::DButton(screen, "BT_Settings_Click", "SETTINGS", {830.0f, 60.0f},
                                                {170.0f, 64.0f}, kGrey, [settings] {
                                                  if (*settings) (*settings)->Open();
                                                }, 24.0f);
  const ui::Design exit = ui::DButton(screen, "BT_Exit_Click", "EXIT", {962.0f, 562.0f}, {120.0f, 56.0f}, kRed,
                                      On(m, &Splash::BT_Exit_Click));
  // The help button in the bottom-right corner opens the controls card.
  ui::DButton(screen, "BT_Help_Click", "?", {962.0f, 60.0f}, {76.0f, 76.0f}, kBlue, [] {
    if (auto* card = World::Current().FindComponent<ControlsOverlay>()) card->Show();
  }, 44.0f);
  controls.titleButtons = {play.Get<Button>(), sound.Get<Button>(), rate.Get<Button>(),
                           settingsButton.Get<Button>(), exit.Get<Button>()};
  menu.Splash_alert = *screen.node;
  return *screen.node;
}

// The car selection: browse, lock badge with price and buy button, back and next.
void BuildCarSelection(const ui::Design& area, Splash& menu, MenuControls& controls) {
  const Ref<Splash> m(menu);
  const ui::Design screen = ui::FillOf(area, "ChooseCar");
  // Below the coins in a narrower window.
  ui::Narrow(ui::DText(screen, "Heading", "CHOOSE YOUR CAR", {516.0f, 560.0f}, {700.0f, 60.0f}, 44.0f), {0.5f, 1.0f},
             {0.0f, -95.0f}, 1.0f, kNarrowTitle);
  CoinBox(screen, menu, {115.0f, 560.0f});
  ui::DButton(screen, "LeftClick", "<", {80.0f, 320.0f}, {90.0f, 120.0f}, kGrey, On(m, &Splash::LeftClick), 54.0f);
  ui::DButton(screen, "RightClick", ">", {952.0f, 320.0f}, {90.0f, 120.0f}, kGrey, On(m, &Splash::RightClick), 54.0f);

  const ui::Design lock = ui::DBox(screen, "Lock", {516.0f, 150.0f}, {330.0f, 150.0f}, kShade, 16.0f);
  ui::At(lock, "LockIcon", {52.0f, 100.0f}, {60.0f, 60.0f}).node->AddComponent<Image>(art::Padlock()).raycastTarget =
      false;
  ui::DText(lock, "Locked", "LOCKED", {200.0f, 118.0f}, {200.0f, 34.0f}, 26.0f, kOrange);
  menu.Car_Price = ui::DText(lock, "Car_Price", "500 Coins", {200.0f, 84.0f}, {220.0f, 34.0f}, 26.0f, kGold).Get<Label>();
  const ui::Design buy = ui::DButton(lock, "UnlockCar", "BUY", {165.0f, 34.0f}, {200.0f, 50.0f}, kGreen,
                                     On(m, &Splash::UnlockCar), 26.0f);
  menu.Lock = *lock.node;
  const ui::Design failed = ui::DText(screen, "PurchaseMessage", CarLocks::kNotSavedMessage, {516.0f, 250.0f},
                                      {600.0f, 34.0f}, 26.0f, kRed);
  failed.node->SetActive(false);
  menu.PurchaseMessage = failed.Get<Label>();

  ui::DButton(screen, "Choose_Car_Back_Click", "BACK", {110.0f, 60.0f}, {170.0f, 64.0f}, kGrey,
              On(m, &Splash::Choose_Car_Back_Click));
  const ui::Design next = ui::DButton(screen, "Choose_Car_Next_Click", "NEXT", {922.0f, 60.0f}, {170.0f, 64.0f},
                                      kGreen, On(m, &Splash::Choose_Car_Next_Click));
  controls.buyButton = buy.Get<Button>();
  controls.nextButton = next.Get<Button>();
  screen.node->SetActive(false);
  menu.ChooseCar = *screen.node;
}

// The mode selection: a veil over the car selection with a button per mode. "ModeOpen" brings it
// in from its parking place below the screen and grows it to full size; "ModeClose" shrinks it
// and parks it again (texts keep their size, so a shrunk panel must also be out of sight).
void BuildModeSelection(Node& canvas, Splash& menu, MenuControls& controls) {
  const Ref<Splash> m(menu);
  Node& panel = canvas.CreateChild("ModePanel");
  panel.AddComponent<UiRect>().Stretch();
  panel.AddComponent<Panel>(glm::vec4(0.02f, 0.03f, 0.08f, 0.86f));
  constexpr glm::vec3 kParked{0.0f, -6000.0f, 0.0f};
  panel.SetLocalPosition(kParked);
  panel.SetLocalScale({0.0f, 0.0f, 1.0f});
  // Scaled against the canvas: the panel's own growing scale applies on top.
  const ui::Design area = ui::DesignArea(panel, "ModeDesign", canvas.GetComponent<UiRect>());
  // The heading's row hides the car selection's heading and coins under the veil.
  // In a narrower window the headings stand lower: the band reaches down over both.
  const ui::Design band =
      ui::DBox(area, "HeadingBand", {516.0f, 560.0f}, {1032.0f, 80.0f}, glm::vec4(0.02f, 0.03f, 0.08f, 1.0f), 0.0f);
  ui::FullWidth(band);
  ui::Narrow(band, {0.5f, 1.0f}, {0.0f, -72.0f}, 1.8f, kNarrowTitle);
  ui::Narrow(ui::DText(area, "Heading", "CHOOSE A MODE", {516.0f, 560.0f}, {700.0f, 60.0f}, 44.0f), {0.5f, 1.0f},
             {0.0f, -95.0f}, 1.0f, kNarrowTitle);
  struct Mode {
    const char* name;
    const char* title;
    const char* what;
    glm::vec2 at;
    glm::vec4 color;
    int number;
  };
  // The two modes side by side in one block, so they grow and shrink together about the centre.
  const ui::Design choices = ui::At(area, "ModeChoices", {516.0f, 300.0f}, {680.0f, 200.0f});
  const Mode modes[] = {{"ModeClick1", "COUNTDOWN", "Race the clock:\n2 minutes to drive", {160.0f, 100.0f}, kBlue, 1},
                        {"ModeClick2", "FUEL GAUGE", "Drive until\nthe tank runs dry", {520.0f, 100.0f}, kOrange, 2}};
  controls.modeButtons.clear();
  for (const Mode& mode : modes) {
    const int number = mode.number;
    const ui::Design button = ui::DButton(choices, mode.name, "", mode.at, {320.0f, 200.0f}, mode.color,
                                          [m, number] { if (m) m->ModeClick(number); });
    ui::DText(button, "Title", mode.title, {160.0f, 150.0f}, {312.0f, 56.0f}, 32.0f);
    ui::DText(button, "What", mode.what, {160.0f, 72.0f}, {312.0f, 96.0f}, 17.0f);
    controls.modeButtons.push_back(button.Get<Button>());
  }
  ui::DButton(area, "Choose_Mode_Back_Click", "BACK", {110.0f, 60.0f}, {170.0f, 64.0f}, kGrey,
              On(m, &Splash::Choose_Mode_Back_Click));

  AnimationClip open;
  open.name = "ModeOpen";
  open.AddTrack("ModePanel", Prop::LocalPosition, {{0.0f, kParked}, {0.001f, {0, 0, 0}}});
  open.AddTrack("ModePanel", Prop::LocalScale, {{0.0f, {0, 0, 1}}, {0.25f, {1, 1, 1}}});
  AnimationClip close;
  close.name = "ModeClose";
  close.AddTrack("ModePanel", Prop::LocalScale, {{0.0f, {1, 1, 1}}, {0.2f, {0, 0, 1}}});
  close.AddTrack("ModePanel", Prop::LocalPosition, {{0.0f, {0, 0, 0}}, {0.2f, {0, 0, 0}}, {0.201f, kParked}});
  auto& animation = canvas.AddComponent<Animation>();
  animation.AddClip(std::move(open));
  animation.AddClip(std::move(close));
  menu.Main = animation;
}

// The promotion poster and panel: filled and shown by the promotion steps, hidden until then.
// The menu's promotion hooks (on the menu's node) run the steps and take the taps. The panel is a
// modal overlay: a veil over the whole menu with the picture and its two buttons, built after
// the mode selection so it shows above whichever screen is up.
void BuildPromotion(const ui::Design& area, Node& canvas, Splash& menu) {
  auto& promotion = menu.node().AddComponent<MenuPromotion>();
  const Ref<MenuPromotion> hooks(promotion);
  auto on = [hooks](void (MenuPromotion::*handler)()) {
    return [hooks, handler] {
      if (hooks) (hooks.get()->*handler)();
    };
  };
  // The poster belongs to the title screen, so it never covers the car selection's buttons.
  const ui::Design title{menu.Splash_alert.get(), area.size, area.screen, area.layout};
  const ui::Design poster = ui::At(title, "moreGamePoster", {900.0f, 300.0f}, {180.0f, 240.0f});
  // In a portrait window: smaller, between the panel's box and the tagline.
  ui::Narrow(poster, {0.5f, 0.0f}, {0.0f, 652.0f}, 0.4f);
  menu.moreGameImg = poster.node->AddComponent<Image>();
  poster.node->AddComponent<Button>().OnClick(on(&MenuPromotion::PosterClick));
  poster.node->SetActive(false);
  menu.moreGamePoster = *poster.node;
  // The panel is a veil over the menu with its box above PLAY and between the coins, the poster
  // and EXIT, clear of the bottom row (sound, RATE, help) and of the banner ad.
  Node& veil = ui::Fill(&canvas, "marketingPanel");
  veil.AddComponent<Panel>(glm::vec4(0.02f, 0.03f, 0.08f, 0.6f));
  const ui::Design design = ui::DesignArea(veil, "marketingDesign", canvas.GetComponent<UiRect>());
  const ui::Design panel = ui::DBox(design, "marketingBox", {516.0f, 402.0f}, {580.0f, 376.0f}, kShade, 16.0f);
  ui::Narrow(panel, {0.5f, 0.0f}, {0.0f, 414.0f});  // just above PLAY
  menu.posterImage = ui::At(panel, "posterImage", {290.0f, 215.0f}, {470.0f, 270.0f}).node->AddComponent<Image>();
  ui::DButton(panel, "MarketingClick", "GET IT", {290.0f, 42.0f}, {240.0f, 54.0f}, kGreen,
              on(&MenuPromotion::MarketingClick));
  const ui::Design close = ui::DButton(panel, "CloseMarketing", "X", {548.0f, 346.0f}, {54.0f, 54.0f}, kGrey,
                                       on(&MenuPromotion::CloseMarketing));
  veil.AddComponent<ModalOverlay>().backButton = close.Get<Button>();
  veil.SetActive(false);
  menu.marketingPanel = veil;
  promotion.posterImage = menu.posterImage;
  promotion.marketingPanel = menu.marketingPanel;
  promotion.moreGameImg = menu.moreGameImg;
  promotion.moreGamePoster = menu.moreGamePoster;
}

}  // namespace

void BuildSplashScene(World& world) {
  BuildAdManagerObject(world);
  BuildSoundObject(world);
  BuildOverlayInput();  // before the menu's own controls: who has the keys this frame

  auto& menu = world.CreateNode("Splash").AddComponent<Splash>();
  auto& controls = world.CreateNode("MenuControls").AddComponent<MenuControls>();
  controls.menu = menu;
  BuildShowcase(world, menu);

  Node& canvas = ui::Fill(nullptr, "MenuCanvas");
  const ui::Design area = ui::DesignArea(canvas, "Design");
  const auto settings = std::make_shared<Ref<SettingsPanel>>();
  BuildTitleScreen(area, menu, controls, settings);
  BuildCarSelection(area, menu, controls);
  BuildModeSelection(canvas, menu, controls);
  BuildPromotion(area, canvas, menu);

  Node& focus = canvas.CreateChild("Focus");
  focus.AddComponent<UiRect>();
  auto& frame = focus.AddComponent<Panel>(glm::vec4(0.0f));
  frame.borderColor = kGold;
  frame.raycastTarget = false;
  auto& details = focus.AddComponent<PixelScale>();
  details.parentsize = canvas.GetComponent<UiRect>();
  details.realborderwidth = 4.0f;
  details.realcornerradius = 16.0f;
  controls.focusFrame = focus;
  BuildControlsOverlay(&canvas);  // the help button's card, above the menu
  *settings = SettingsPanel::Build();  // above the menu and the card

  world.CreateNode("Fading").AddComponent<Fading>().fadeOutTexture = art::Black();
}

}  // namespace flycar
