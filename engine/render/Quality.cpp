/*
 * Decides which quality preset the 3D view is drawn with and why. The command line, the stored
 * setting and the renderer's name are kept in one process-wide State; each setter changes its part
 * and calls Resolve, which derives the preset and reason again. Current and Reason resolve on
 * first use if no setter has run. LookOf then turns a preset into drawing figures, and ViewSize
 * fits those to a window.
 */
#include "engine/render/Quality.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Settings.h"

namespace flycar {

namespace {
struct State {
  std::optional<Quality::Choice> commandLine;
  Quality::Choice setting = Quality::Choice::Auto;
  bool fromCommandLine = false;  // the command line's choice is the one in force
  std::string renderer;
  QualityPreset preset = QualityPreset::Medium;
  std::string reason;
};
// Built on first use, so it is ready even for a caller that runs during static initialisation.
State& S() {
  static State s;
  return s;
}

QualityPreset PresetOf(Quality::Choice c) {
  switch (c) {
    case Quality::Choice::Low: return QualityPreset::Low;
    case Quality::Choice::High: return QualityPreset::High;
    default: return QualityPreset::Medium;
  }
}

// Works the preset out again from the choice in force and the renderer.
void Resolve() {
  State& s = S();
  // The command line counts only while its flag is set. `--quality auto` also outranks the
  // setting, and then leaves the decision to the renderer.
  const Quality::Choice choice = s.fromCommandLine && s.commandLine ? *s.commandLine : s.setting;
  QualityPreset preset;
  std::string reason;
  if (choice == Quality::Choice::Auto) {
    preset = Quality::AutoFor(s.renderer, reason);
  } else {
    preset = PresetOf(choice);
    reason = s.fromCommandLine ? "chosen by --quality" : "chosen in the settings";
  }
  s.preset = preset;
  s.reason = std::move(reason);
}
}  // namespace

std::optional<Quality::Choice> Quality::Parse(std::string_view text) {
  if (text == "auto") return Choice::Auto;
  if (text == "low") return Choice::Low;
  if (text == "medium") return Choice::Medium;
  if (text == "high") return Choice::High;
  return std::nullopt;
}

const char* Quality::Name(QualityPreset preset) {
  switch (preset) {
    case QualityPreset::Low: return "low";
    case QualityPreset::Medium: return "medium";
    case QualityPreset::High: return "high";
  }
  return "medium";
}

QualityLook Quality::LookOf(QualityPreset preset) {
  switch (preset) {
    // Low's cap is its view of the design-size window (1032 x 600 at 0.6).
    case QualityPreset::Low: return QualityLook{0.6f, false, 0.8f, 0.5f, 0.6f, 620 * 360, true, true};
    // The fields left out here keep their defaults: no pixel cap, blended mipmap levels and a
    // filtered upscale.
    case QualityPreset::Medium: return QualityLook{0.8f, true, 0.9f, 1.0f, 0.8f};
    case QualityPreset::High: return QualityLook{1.0f, true, 1.0f, 1.0f, 1.0f};
  }
  return QualityLook{};
}

glm::ivec2 QualityLook::ViewSize(glm::ivec2 window) const {
  const double pixels = static_cast<double>(window.x) * static_cast<double>(window.y);
  const double scaled = pixels * renderScale * renderScale;
  // Capped: rounded down, so the view stays within the cap.
  const bool capped = maxViewPixels > 0 && scaled > maxViewPixels;
  // Low in a 1920 x 1080 window would shade 746496 pixels, over its cap of 223200, so the scale
  // becomes sqrt(223200 / 2073600), about 0.328, and the view 629 x 354. An empty window has no
  // pixels to exceed a cap, so the division never meets zero.
  const double scale = capped ? std::sqrt(maxViewPixels / pixels) : renderScale, round = capped ? 0.0 : 0.5;
  return {std::max(1, static_cast<int>(window.x * scale + round)), std::max(1, static_cast<int>(window.y * scale + round))};
}

QualityPreset Quality::AutoFor(std::string_view renderer, std::string& reason) {
  if (renderer.empty()) {
    reason = "renderer unknown";
    return QualityPreset::Medium;
  }
  if (const char* software = SoftwareRasteriser(renderer)) {
    reason = std::string("software rasteriser ") + software;
    return QualityPreset::Low;
  }
  reason = "GPU " + std::string(renderer);
  return QualityPreset::High;
}

// Looks for the name anywhere in the text, case-sensitively, since drivers add details around it.
// The result points to a string literal and stays valid for the whole run.
const char* Quality::SoftwareRasteriser(std::string_view renderer) {
  for (const char* software : {"llvmpipe", "softpipe", "SWR", "SwiftShader"})
    if (renderer.find(software) != std::string_view::npos) return software;
  return nullptr;
}

void Quality::SetCommandLine(Choice choice) {
  S().commandLine = choice;
  S().fromCommandLine = true;
  Resolve();
}

void Quality::ReadSetting() {
  const std::string value = Settings::GetString(kSettingsKey);
  // A missing or empty setting means auto without a warning; only unknown text is reported.
  const auto choice = value.empty() ? std::optional<Choice>(Choice::Auto) : Parse(value);
  if (!choice)
    Log::Warning("setting {} holds '{}', not auto, low, medium or high: the quality is chosen automatically",
                 kSettingsKey, value);
  // Leaves the command line's flag alone, so its choice wins whichever of the two is read first.
  S().setting = choice.value_or(Choice::Auto);
  Resolve();
}

bool Quality::ApplySetting(std::string_view value) {
  const auto choice = Parse(value);
  if (!choice) {
    Log::Warning("quality '{}' is not auto, low, medium or high: kept {}", value, Name(Current()));
    return false;
  }
  S().setting = *choice;
  // Ends the command line's hold, so a choice made during the run takes effect even after
  // `--quality`.
  S().fromCommandLine = false;
  Resolve();
  Log::Info("quality {} ({})", Name(Current()), Reason());
  return true;
}

// Changes the preset only while the choice in force is auto; otherwise the name is just kept for a
// later switch to auto.
void Quality::SetRenderer(std::string_view renderer) {
  S().renderer = std::string(renderer);
  Resolve();
}

QualityPreset Quality::Current() {
  // Every Resolve leaves a non-empty reason, so an empty one means nothing has been worked out
  // since the start or the last Reset.
  if (S().reason.empty()) Resolve();
  return S().preset;
}

const std::string& Quality::Reason() {
  if (S().reason.empty()) Resolve();
  return S().reason;
}

void Quality::Dump(nlohmann::json& globals) {
  globals["quality"] = {{"preset", Name(Current())}, {"reason", Reason()}};
}

void Quality::Reset() { S() = State{}; }

}  // namespace flycar
