/*
 * Runs the settings screen: two pages of rows whose changes are stored and applied at once. Keys,
 * pad and clicks lead to Change, Activate or StartCapture; Change picks an option and Choose
 * stores and applies it, while Capture waits for the input to bind to an action. Refresh then
 * redraws the visible page from the stored settings and bindings_, the panel's working copy of the
 * key bindings. Rows refer to settings by their index in Choices, and openedFrame_ keeps one press
 * from acting twice.
 */
#include "game/ui/SettingsPanel.h"

#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "engine/GameLoop.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "engine/render/Color.h"
#include "engine/render/Window.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"
#include "game/analytics/AnalyticsManager.h"
#include "game/startup/BGSound.h"
#include "game/state/SettingsKeys.h"
#include "game/state/SoundVolumes.h"
#include "game/state/StoredValue.h"
#include "game/ui/Language.h"
#include "game/ui/ModalOverlay.h"
#include "game/ui/OverlayInput.h"
#include "game/ui/TranslatedText.h"

namespace flycar {
namespace {

const glm::vec4 kRowColor{1.0f, 1.0f, 1.0f, 0.06f};
const glm::vec4 kFocusColor = Rgba(40, 130, 230, 220);
const glm::vec4 kCaptureColor = Rgba(245, 120, 30, 230);
const glm::vec4 kCellColor{1.0f, 1.0f, 1.0f, 0.12f};
const glm::vec4 kConflict = Rgba(255, 90, 80);
const glm::vec4 kTabOn = Rgba(40, 180, 90);
const glm::vec4 kTabOff = Rgba(90, 96, 110);

// A count rather than a flag, raised in OnEnable and lowered in OnDisable, so closing one screen
// does not hide that another is still open.
int gOpen = 0;      // settings screens open now
// Goes up in Choose, on a controls reset and when a capture changes a binding; comparing it with a
// remembered value tells whether something changed.
int gRevision = 0;  // changes made on any settings screen

// Includes the upper end when the step divides the span: Percent(75, 150, 5) gives 16 options,
// with 100 at index 5.
std::vector<SettingsPanel::Option> Percent(int from, int to, int step) {
  std::vector<SettingsPanel::Option> options;
  for (int p = from; p <= to; p += step) options.push_back({p, "", std::to_string(p) + " %"});
  return options;
}
std::vector<SettingsPanel::Option> OffOn() { return {{0, "", "OFF"}, {1, "", "ON"}}; }

// The settings a number range stores (any whole number within it), not a fixed list.
bool IsRange(std::string_view key) {
  return key == keys::MusicVolume || key == keys::EffectsVolume || key == keys::UiScale;
}

// For words that are translated; key and button names bypass this and go straight to the label.
void SetText(const Ref<Label>& label, const std::string& english) {
  if (label) TranslatedText::On(*label, english);
}

// The interface's sounds: the focus moving (a soft tick) and a control pressed (the click).
void FocusSound() {
  if (BGSound* sound = BGSound::Instance()) sound->FocusEffect();
}
void PressSound() {
  if (BGSound* sound = BGSound::Instance()) sound->BTEffect();
}

// The master switch ("Flying_Game_Sound") as the title's speaker button applies it: the music
// starts or stops and both volumes follow.
void ApplySoundSwitch() {
  ApplySoundVolumes();
  if (BGSound* sound = BGSound::Instance()) {
    if (Settings::GetInt(keys::Sound) == 1) sound->BGPlay();
    else sound->BGStop();
  }
}

}  // namespace

// The last value of each entry is the fallback's index in its options, not the value itself: 20 in
// a 0 to 100 list with step 5 means 100 %, and 1 in the frame caps means 60. Textual entries are
// stored by their text, so their numbers stay 0. Inserting an option before the fallback shifts
// what that index means.
const std::vector<SettingsPanel::Setting>& SettingsPanel::Choices() {
  static const std::vector<Setting> settings{
      {keys::Sound, "SOUND", OffOn(), false, 1},
      {keys::MusicVolume, "MUSIC VOLUME", Percent(0, 100, 5), false, 20},
      {keys::EffectsVolume, "EFFECTS VOLUME", Percent(0, 100, 5), false, 20},
      {Window::kFullscreenKey, "FULL SCREEN", OffOn(), false, 0},
      {keys::FrameCap, "FRAME CAP",
       {{30, "", "30"}, {60, "", "60"}, {120, "", "120"}, {144, "", "144"}, {0, "", "UNLIMITED"}}, false, 1},
      {keys::VSync, "VSYNC", OffOn(), false, 1},
      {keys::Quality, "QUALITY",
       {{0, "auto", "AUTO"}, {0, "low", "LOW"}, {0, "medium", "MEDIUM"}, {0, "high", "HIGH"}}, true, 0},
      {keys::UiScale, "INTERFACE SCALE", Percent(75, 150, 5), false, 5},
      {keys::MinimapNorthUp, "MINIMAP", {{0, "", "TURNS WITH THE CAR"}, {1, "", "NORTH UP"}}, false, 0},
      {keys::TouchControls, "TOUCH CONTROLS",
       {{0, "auto", "AUTO"}, {0, "always", "ALWAYS"}, {0, "never", "NEVER"}}, true, 0},
      {keys::Language, "LANGUAGE",
       {{0, "", "SYSTEM"}, {0, "en", "English"}, {0, "de", "Deutsch"}, {0, "es", "Español"}}, true, 0},
      {keys::ShareStatistics, "SHARE STATISTICS", OffOn(), false, 0},
  };
  return settings;
}

// Maps what is stored to an index in the setting's options, using the fallback when the value is
// not acceptable. How the value is read depends on the kind of setting: text, range, two-way
// switch or fixed list of numbers.
int SettingsPanel::StoredOption(int setting) {
  const Setting& s = Choices()[static_cast<std::size_t>(setting)];
  const auto& o = s.options;
  const int fallback = s.fallback;
  if (s.key == Window::kFullscreenKey) return Window::IsFullscreen() ? 1 : 0;  // F11 switches it too
  if (s.textual) {
    // Four texts are passed at most, and a list of three repeats its first to fill the fourth
    // place. A textual setting therefore needs at least three options, and a fifth would not be
    // among the accepted texts.
    const std::string text = StoredValue::Text(s.key, {o[0].text, o[1].text, o[2].text, o.size() > 3 ? o[3].text : o[0].text},
                                               o[static_cast<std::size_t>(fallback)].text);
    for (std::size_t i = 0; i < o.size(); ++i)
      if (o[i].text == text) return static_cast<int>(i);
    return fallback;
  }
  int number = 0;
  if (IsRange(s.key)) {
    number = StoredValue::Number(s.key, o.front().number, o.back().number, o[static_cast<std::size_t>(fallback)].number);
  } else if (o.size() == 2) {
    // Two-option settings are read as switches, so their option numbers must be 0 and 1.
    number = StoredValue::Switch(s.key, o[static_cast<std::size_t>(fallback)].number == 1) ? 1 : 0;
  } else {
    // Reads exactly five options, which the frame cap has. A numeric list of another length needs
    // its own branch, since a shorter one would be indexed past its end.
    number = StoredValue::OneOf(s.key, {o[0].number, o[1].number, o[2].number, o[3].number, o[4].number},
                                o[static_cast<std::size_t>(fallback)].number);
  }
  // The nearest option (a range's value between two steps shows the closer one).
  int best = fallback;
  // For a stored volume of 52, the option 50 is 2 away and 55 is 3 away, so 50 is shown; 53 shows
  // 55. The strict comparison keeps the earlier candidate on a tie, starting with the fallback.
  for (std::size_t i = 0; i < o.size(); ++i)
    if (std::abs(o[i].number - number) < std::abs(o[static_cast<std::size_t>(best)].number - number))
      best = static_cast<int>(i);
  return best;
}

// Pushes the frame cap, vsync and interface scale to the engine together. The values pass through
// StoredOption, so a scale stored as 103 is applied as 105, the same step the screen shows.
void SettingsPanel::ApplyStored() {
  auto number = [](std::string_view key) {
    const auto& all = Choices();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i].key == key) return all[i].options[static_cast<std::size_t>(StoredOption(static_cast<int>(i)))].number;
    return 0;
  };
  SetFrameCap(number(keys::FrameCap));
  Window::SetVsync(number(keys::VSync) == 1);
  // The interface scale grows the canvas's pixels: the level's display and panels, laid out in
  // canvas pixels from the screen's edges, grow with it; the screens laid out at the design
  // resolution (the menu, this screen) keep filling the window as they do at any size.
  Window::SetInterfaceScale(static_cast<float>(number(keys::UiScale)) / 100.0f);
}

std::string SettingsPanel::TouchControlsChoice() {
  return StoredValue::Text(keys::TouchControls, {"auto", "always", "never"}, "auto");
}

bool SettingsPanel::IsOpen() { return gOpen > 0; }
int SettingsPanel::Revision() { return gRevision; }

// Takes a fresh copy of the current bindings and drops any capture left over from the last time,
// so the panel starts from what is in use.
void SettingsPanel::OnEnable() {
  ++gOpen;
  openedFrame_ = Time::frame;
  bindings_ = KeyBindings::Current();
  capturing_ = -1;
  keys_.ForgetHeld();  // a button held as the panel opens is not a press on it
  Refresh();
}

// The floor at 0 keeps an unmatched disable from making a later open screen count as closed.
void SettingsPanel::OnDisable() { gOpen = std::max(0, gOpen - 1); }

void SettingsPanel::Open() {
  // Opening a panel that is already active changes nothing, so the page and focus stay where the
  // player left them.
  if (node().ActiveSelf()) return;
  page_ = Page::General;
  focus_ = 1;  // the first setting, below the tabs
  cell_ = 0;
  // Page, focus and cell are set first because activating the node leads to OnEnable, whose
  // Refresh draws from them.
  node().SetActive(true);
  Log::Info("settings opened");
}

void SettingsPanel::Close() {
  if (!node().ActiveSelf()) return;
  node().SetActive(false);
  Log::Info("settings closed");
}

// A pending capture is dropped because capturing_ is a row index on the page being left, and would
// point at a different row on the new one.
void SettingsPanel::ShowPage(Page page) {
  page_ = page;
  focus_ = 0;
  cell_ = 0;
  capturing_ = -1;
  Refresh();
}

void SettingsPanel::Update() {
  // Under a full-screen ad the ad has the input.
  if (const ModalOverlay* owner = OverlayInput::Owner(); owner && owner != node().GetComponent<ModalOverlay>()) return;
  // During a capture all input belongs to the waiting cell, so navigation, including back, is
  // bypassed.
  if (capturing_ >= 0) {
    Capture();
    // The result is thrown away, but without the call a pad button still held after the capture
    // would count as a new navigation press.
    keys_.Read();  // keeps the pad's and stick's last state
    return;
  }
  const NavigationKeys::Pressed n = keys_.Read();
  // Comes after the read, so the pad and stick state is up to date even on a frame whose presses
  // are ignored.
  if (Time::frame == openedFrame_) return;  // the press that opened the panel is not for it
  if (n.back) {
    Close();
    return;
  }
  if (n.up) Move(-1);
  if (n.down) Move(1);
  // focus_ is read again after the moves, so a diagonal push changes the row just reached.
  if (n.left) Change(focus_, -1);
  if (n.right) Change(focus_, 1);
  if (n.choose) Activate(focus_);
}

// Wraps round both ends. Adding count undoes the negative remainder C++ gives: with 5 rows, focus
// 0 and by -1, -1 % 5 is -1, plus 5 is 4, the last row.
void SettingsPanel::Move(int by) {
  const int count = static_cast<int>(rows[static_cast<std::size_t>(page_)].size());
  if (count == 0) return;
  focus_ = ((focus_ + by) % count + count) % count;
  FocusSound();
  Refresh();
}

// What left and right do depends on the row: a setting steps to its neighbouring option, an action
// row moves between its cells, and the tabs row picks a page.
void SettingsPanel::Change(int row, int step) {
  const auto& list = rows[static_cast<std::size_t>(page_)];
  if (row < 0 || row >= static_cast<int>(list.size())) return;
  const Row& r = list[static_cast<std::size_t>(row)];
  if (r.setting >= 0) {
    const int count = static_cast<int>(Choices()[static_cast<std::size_t>(r.setting)].options.size());
    const int now = StoredOption(r.setting);
    // Ranges stop at their ends; lists go round.
    const int next = IsRange(Choices()[static_cast<std::size_t>(r.setting)].key)
                         ? std::clamp(now + step, 0, count - 1)
                         : ((now + step) % count + count) % count;
    // At the end of a range the clamp returns the same index, so there is no sound, no write and
    // no raised revision.
    if (next != now) {
      PressSound();
      Choose(r.setting, next);
      // Choose only stores the sound switch; the music and volumes are brought into line here.
      if (Choices()[static_cast<std::size_t>(r.setting)].key == keys::Sound) ApplySoundSwitch();
    }
  } else if (r.action != Action::Count) {
    // Cells 0 to 2 stop at the ends instead of wrapping; the two keys come first and the gamepad
    // input last.
    const int cell = std::clamp(cell_ + step, 0, 2);
    if (cell != cell_) FocusSound();
    cell_ = cell;
  } else if (r.extra && r.extra->name() == "SettingsTabs") {
    // Sounds only when the page really changes: a step left on General compares true with true and
    // stays silent, while a step right compares false with true and clicks.
    if ((step < 0) != (page_ == Page::General)) PressSound();
    ShowPage(step < 0 ? Page::General : Page::Controls);
    // ShowPage has already refreshed the panel.
    return;
  }
  Refresh();
}

void SettingsPanel::Activate(int row) {
  const auto& list = rows[static_cast<std::size_t>(page_)];
  if (row < 0 || row >= static_cast<int>(list.size())) return;
  const Row& r = list[static_cast<std::size_t>(row)];
  if (r.setting >= 0) {
    // Choosing a setting row equals a step to the right, so a list cycles through its options
    // while a range stops at its top. Change makes the sound itself, hence the return before
    // PressSound.
    Change(row, 1);
    return;
  }
  PressSound();
  if (r.action != Action::Count) {
    StartCapture(row, cell_);
  } else if (r.extra) {
    const std::string& name = r.extra->name();
    if (name == "SettingsTabs") {
      ShowPage(page_ == Page::General ? Page::Controls : Page::General);
    } else if (name == "SettingsReset") {
      // The working copy is replaced, saved and then made current, in step with what Capture does,
      // so its later comparison with the current bindings starts out equal.
      bindings_ = KeyBindings::Defaults();
      bindings_.Save();
      KeyBindings::Use(bindings_);
      ++gRevision;
      Log::Info("settings: controls back to their defaults");
      AnalyticsManager::BindingsReset();
      Refresh();
    } else if (name == "SettingsClose") {
      Close();
    }
  }
}

// Entry point for clicks on a row: a nonzero step changes the value in that direction, and zero
// activates the row. Clicks are ignored during a capture or when they name the page not shown. The
// row index is used unchecked, so it must exist on the page.
void SettingsPanel::ClickRow(Page page, int row, int cell, int step) {
  if (capturing_ >= 0 || page != page_) return;
  focus_ = row;
  const Row& r = rows[static_cast<std::size_t>(page_)][static_cast<std::size_t>(row)];
  if (r.action != Action::Count) {
    cell_ = std::clamp(cell, 0, 2);
    StartCapture(row, cell_);
  } else if (step != 0) {
    Change(row, step);
  } else {
    Activate(row);
  }
  Refresh();
}

// Only marks the cell as waiting; Update then calls Capture each frame until an input arrives or
// the player cancels.
void SettingsPanel::StartCapture(int row, int cell) {
  capturing_ = row;
  cell_ = cell;
  openedFrame_ = Time::frame;  // the press that started the capture is not captured
  Refresh();
}

void SettingsPanel::Capture() {
  if (Time::frame == openedFrame_) return;
  const Row& r = rows[static_cast<std::size_t>(page_)][static_cast<std::size_t>(capturing_)];
  const bool padCell = cell_ == KeyBindings::kKeySlots;
  bool done = false;
  // B cancels only while a key is awaited, because on the gamepad cell B is itself an input that
  // can be bound. Escape cancels in both cases.
  if (Input::GetKeyDown(Key::Escape) || (!padCell && Input::GetPadButtonDown(PadButton::B))) {
    done = true;  // cancelled
  } else if (!padCell) {
    const KeyPosition key = Input::KeyDownAt();
    if (key != KeyPosition::None) {
      // Backspace (scancode 42) clears the cell.
      bindings_.SetKey(r.action, cell_, key == static_cast<KeyPosition>(42) ? KeyPosition::None : key);
      done = true;
    }
  } else {
    // Buttons take precedence over triggers, and the left trigger over the right, when several go
    // down in one frame. The cast relies on PadInput numbering the buttons as PadButton does.
    PadInput pad = PadInput::None;
    if (Input::PadButtonDown() != PadButton::Count) pad = static_cast<PadInput>(Input::PadButtonDown());
    else if (Input::TriggerDown(false)) pad = PadInput::LeftTrigger;
    else if (Input::TriggerDown(true)) pad = PadInput::RightTrigger;
    if (pad != PadInput::None) {
      bindings_.SetPad(r.action, pad);
      done = true;
    }
  }
  if (!done) return;
  // A cancelled capture, or the same input bound again, leaves the copy equal to the current
  // bindings, so nothing is saved, logged or counted as a change.
  if (bindings_ != KeyBindings::Current()) {
    bindings_.Save();
    KeyBindings::Use(bindings_);
    ++gRevision;
    Log::Info("settings: {} bound to {} / {} / {}", KeyBindings::Id(r.action),
              KeyBindings::KeyName(bindings_.key(r.action, 0)), KeyBindings::KeyName(bindings_.key(r.action, 1)),
              KeyBindings::PadName(bindings_.pad(r.action)));
    AnalyticsManager::BindingChanged(bindings_, r.action, cell_);
  }
  capturing_ = -1;
  openedFrame_ = Time::frame;  // the key that ended the capture does nothing else
  Refresh();
}

// Stores one option and applies its effect. The write must come first, because ApplyLanguage and
// ApplyStored read the value back from the settings rather than taking it from here. Both indices
// are used unchecked.
void SettingsPanel::Choose(int setting, int option) {
  const Setting& s = Choices()[static_cast<std::size_t>(setting)];
  const Option& o = s.options[static_cast<std::size_t>(option)];
  if (s.textual) Settings::SetString(s.key, o.text);
  else Settings::SetInt(s.key, o.number);
  ++gRevision;
  if (s.key == keys::MusicVolume || s.key == keys::EffectsVolume) ApplySoundVolumes();
  else if (s.key == Window::kFullscreenKey) Window::SetFullscreen(o.number == 1);
  else if (s.key == keys::Language) ApplyLanguage();
  else if (s.key == keys::FrameCap || s.key == keys::VSync || s.key == keys::UiScale) ApplyStored();
  Log::Info("settings: {} = {}", s.key, s.textual ? "\"" + o.text + "\"" : std::to_string(o.number));
  AnalyticsManager::SettingChanged(s.key, s.textual ? o.text : std::to_string(o.number));
}

// Rebuilds the look of the panel from its state, so it has to run after each change to page,
// focus, cell, capture or bindings. Only the visible page's rows are updated; the other page
// catches up when ShowPage switches to it.
void SettingsPanel::Refresh() {
  for (int p = 0; p < 2; ++p) {
    if (pages[static_cast<std::size_t>(p)]) pages[static_cast<std::size_t>(p)]->SetActive(p == static_cast<int>(page_));
    if (tabs[static_cast<std::size_t>(p)]) tabs[static_cast<std::size_t>(p)]->color = p == static_cast<int>(page_) ? kTabOn : kTabOff;
  }
  const auto& list = rows[static_cast<std::size_t>(page_)];
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Row& r = list[i];
    const bool focused = static_cast<int>(i) == focus_;
    // An action row keeps its plain background when focused, since the highlight goes to the
    // selected cell instead.
    if (r.back) r.back->color = focused && r.action == Action::Count ? kFocusColor : kRowColor;
    if (r.setting >= 0) {
      const auto& s = Choices()[static_cast<std::size_t>(r.setting)];
      SetText(r.value, s.options[static_cast<std::size_t>(StoredOption(r.setting))].caption);
    }
    if (r.action == Action::Count) continue;
    if (r.name) r.name->color = bindings_.Conflicts(r.action, -1) ? kConflict : glm::vec4(1.0f);
    for (int c = 0; c < 3; ++c) {
      const auto ci = static_cast<std::size_t>(c);
      // Needs both row and cell to match, so just one cell shows "..." and the capture colour,
      // which wins over the focus colour.
      const bool capturing = capturing_ == static_cast<int>(i) && cell_ == c;
      if (r.cellBacks[ci])
        r.cellBacks[ci]->color = capturing ? kCaptureColor : focused && cell_ == c ? kFocusColor : kCellColor;
      const std::string shown = capturing ? "..."
                                : c < KeyBindings::kKeySlots ? KeyBindings::KeyName(bindings_.key(r.action, c))
                                                             : std::string(KeyBindings::PadName(bindings_.pad(r.action)));
      // Key and button names as the keyboard and the gamepad print them, in no language.
      if (r.cells[ci]) r.cells[ci]->SetText(shown);
      // Tested per cell, so the clashing key or button stands out, while the action's name is
      // coloured by the separate query with -1.
      if (r.cells[ci]) r.cells[ci]->color = bindings_.Conflicts(r.action, c) ? kConflict : glm::vec4(1.0f);
    }
  }
  if (hint) {
    // Tells which kind of input the capture awaits, as Capture itself decides it; the value only
    // matters while capturing_ is set.
    const bool padCell = cell_ == KeyBindings::kKeySlots;
    SetText(hint, capturing_ >= 0 ? (padCell ? "PRESS A GAMEPAD BUTTON (ESC CANCELS)"
                                             : "PRESS A KEY (ESC CANCELS, BACKSPACE CLEARS)")
                                  : "ARROWS / D-PAD MOVE, ENTER / A CHANGES, ESC / B CLOSES");
  }
}

void SettingsPanel::DumpState(nlohmann::json& out) const {
  out["page"] = page_ == Page::General ? "general" : "controls";
  out["focus"] = focus_;
  out["cell"] = cell_;
  out["capturing"] = capturing_ >= 0;
}

}  // namespace flycar
