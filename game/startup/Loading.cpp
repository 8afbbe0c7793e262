/*
 * Passes the game on to the scene named in the settings, and builds the picture shown meanwhile
 * from computed pixels instead of an image file. The name has to be stored before this scene
 * starts, because Start reads it once and does not try again.
 */
#include "game/startup/Loading.h"

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Scenes.h"
#include "engine/Settings.h"
#include "engine/Words.h"
#include "engine/World.h"
#include "engine/render/Texture.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiRect.h"
#include "game/state/SettingsKeys.h"

namespace flycar {

void Loading::Start() {
  const std::string next = Settings::GetString(keys::SceneName);
  if (next.empty()) {
    Log::Error("Loading: no scene name is stored under \"{}\"; staying on the loading scene", keys::SceneName);
    return;
  }
  Scenes::Load(next);  // an unknown name is reported by the engine and changes nothing
}

void BuildLoadingScene(World& world) {
  Node& root = world.CreateNode("Loading");
  root.AddComponent<Loading>();
  // The loading picture: a night-blue gradient over the whole screen, and the label on it.
  constexpr int kHeight = 64;
  // One pixel wide with four bytes per pixel; stretching the image spreads each row over the full
  // width.
  std::vector<std::uint8_t> rgba(kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    // Dividing by kHeight - 1 makes t exactly 1 in row 63, so the colour runs from (20, 30, 70) in
    // row 0 to (60, 90, 160).
    const float t = static_cast<float>(y) / (kHeight - 1);
    rgba[y * 4 + 0] = static_cast<std::uint8_t>(20 + 40 * t);
    rgba[y * 4 + 1] = static_cast<std::uint8_t>(30 + 60 * t);
    rgba[y * 4 + 2] = static_cast<std::uint8_t>(70 + 90 * t);
    rgba[y * 4 + 3] = 255;
  }
  Node& picture = world.CreateNode("LoadingPicture");
  picture.AddComponent<UiRect>().Stretch();
  picture.AddComponent<Image>(Texture::FromPixels(1, kHeight, std::move(rgba), "loading"));
  Node& label = picture.CreateChild("LoadingText");
  label.AddComponent<UiRect>().Place({0.5f, 0.5f}, {0.0f, 0.0f}, {600.0f, 80.0f});
  auto& text = label.AddComponent<Label>(Words::Text("LOADING") + "...", 48.0f);
  text.bold = true;
  text.outlineWidth = 2.0f;
}

}  // namespace flycar
