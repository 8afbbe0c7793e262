#include "game/scenes/StartupScene.h"

#include "engine/Node.h"
#include "engine/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Color.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"
#include "game/models/MenuArt.h"
#include "game/scenes/PersistentObjects.h"
#include "game/startup/Fading.h"
#include "game/startup/FirebaseInit.h"
#include "game/ui/BTScale.h"
#include "game/ui/UiKit.h"

namespace flycar {
namespace {

const glm::vec4 kGold = Rgba(255, 211, 0);
const glm::vec4 kWarn = Rgba(255, 170, 60);
const glm::vec4 kGreen = Rgba(40, 180, 90);

// The title, the loading label and the no-internet panel on the title art.
void BuildStartupScreen(FirebaseInit& init) {
  Node& screen = ui::Fill(nullptr, "StartupCanvas");
  screen.AddComponent<Image>(art::TitleArt()).raycastTarget = false;
  const ui::Design area = ui::DesignArea(screen, "Design");
  ui::DText(area, "Title", "FLYCAR CITY", {516.0f, 420.0f}, {900.0f, 110.0f}, 88.0f, kGold);
  ui::DText(area, "Tagline", "Drive it. Unfold it. Fly it.", {516.0f, 350.0f}, {700.0f, 40.0f}, 28.0f);

  // Left-aligned in a fixed box, so the growing dots do not move the word.
  const ui::Design loading = ui::DText(area, "loadingTxt", "LOADING", {560.0f, 70.0f}, {240.0f, 50.0f}, 34.0f);
  loading.Get<Label>().alignment = TextAlign::Left;
  init.loadingTxt = loading.Get<Label>();

  const ui::Design panel = ui::DBox(area, "noInternetPanel", {516.0f, 215.0f}, {620.0f, 200.0f},
                                    glm::vec4(0.04f, 0.05f, 0.10f, 0.88f), 16.0f);
  panel.Get<PixelScale>().realborderwidth = 2.0f;
  panel.Get<Panel>().borderColor = kWarn;
  ui::DText(panel, "Heading", "No internet connection", {310.0f, 165.0f}, {580.0f, 44.0f}, 32.0f, kWarn);
  ui::DText(panel, "Explanation", "Flycar City needs the network to start.\nIt tries again by itself every second.",
            {310.0f, 108.0f}, {580.0f, 60.0f}, 20.0f);
  // The way on without the network, offered after a while; the panel's one control, so it has
  // the focus (Enter or the pad's A) as soon as it shows.
  const Ref<FirebaseInit> self(init);
  const ui::Design offline = ui::DButton(panel, "PlayOffline", "PLAY OFFLINE", {310.0f, 40.0f}, {260.0f, 52.0f},
                                         kGreen, [self] { if (self) self->PlayOfflineClick(); }, 24.0f);
  const ui::Design focus = ui::DBox(offline, "Focus", {130.0f, 26.0f}, {284.0f, 76.0f}, glm::vec4(0.0f), 16.0f);
  focus.Get<PixelScale>().realborderwidth = 3.0f;
  focus.Get<Panel>().borderColor = kGold;
  focus.Get<Panel>().raycastTarget = false;
  offline.node->SetActive(false);
  init.PlayOffline = offline.Get<Button>();
  panel.node->SetActive(false);
  init.noInternetPanel = *panel.node;
}

}  // namespace

void BuildStartupScene(World& world) {
  // The single instances first: the ad manager writes the first-install defaults.
  BuildAdManagerObject(world);
  BuildSoundObject(world);
  BuildAnalyticsObject(world);

  world.CreateNode("Startup Camera").AddComponent<Camera>();
  auto& init = world.CreateNode("FirebaseInit").AddComponent<FirebaseInit>();
  BuildStartupScreen(init);

  world.CreateNode("Fading").AddComponent<Fading>().fadeOutTexture = art::Black();
}

}  // namespace flycar
