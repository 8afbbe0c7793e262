#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "game/state/KeyBindings.h"
#include "game/ui/NavigationKeys.h"

namespace flycar {

class Label;
class Node;
class Panel;

// The settings screen, an overlay over the menu or the paused level (its root node
// "SettingsPanel"; "SettingsClose" closes it). Two pages: GENERAL (music and effects volume,
// full screen, frame cap, vsync, quality, interface scale, minimap, touch controls, language,
// sharing statistics) and CONTROLS (each action's two keys and gamepad input, conflicts in red,
// reset to defaults). Every choice is stored and applied at once. While it is open it owns keys
// and pad (the menu's and the level's controls ask IsOpen): arrows or d-pad move the focus over
// the rows, Left / Right change a value (or pick a binding's cell), Enter or A activates, Esc or
// B closes. Activating a binding cell captures the next key (Esc or B cancels, Backspace clears)
// or, on the gamepad cell, the next gamepad button or trigger (Esc cancels).
class SettingsPanel : public Component {
 public:
  FLYCAR_COMPONENT(SettingsPanel)

  enum class Page { General, Controls };

  // Builds the panel, closed, as a root node over everything built before it.
  static SettingsPanel& Build();
  // Applies every stored display and interface choice to the running game (at start-up and
  // after a change): frame cap, vsync, interface scale.
  static void ApplyStored();
  // Whether a settings screen is open; bumped on every change, for parts that follow a setting.
  static bool IsOpen();
  static int Revision();
  // The stored "TouchControls" choice: "auto", "always" or "never".
  static std::string TouchControlsChoice();

  void Open();
  void Close();
  void ShowPage(Page page);
  Page page() const { return page_; }

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void DumpState(nlohmann::json& out) const override;

  // --- for the builder ---
  // A row of a page: a choice (a setting with its options) or a binding (an action's cells).
  struct Row {
    Ref<Node> node;
    Ref<Panel> back;
    Ref<Label> name;
    int setting = -1;                    // index of the setting, or -1
    Action action = Action::Count;       // the action of a binding row, or Count
    Ref<Label> value;                    // a setting's value
    std::array<Ref<Label>, 3> cells;     // a binding's key 1, key 2, pad
    std::array<Ref<Panel>, 3> cellBacks;
    Ref<Node> extra;                     // a button row's own node (tabs, reset, close)
  };
  std::array<std::vector<Row>, 2> rows;  // per page, in focus order
  std::array<Ref<Node>, 2> pages;
  std::array<Ref<Panel>, 2> tabs;
  Ref<Label> hint;

  // Settings of the general page.
  struct Option {
    int number = 0;
    std::string text;     // stored text (text settings) ...
    std::string caption;  // ... and what the row shows
  };
  struct Setting {
    std::string_view key, label;
    std::vector<Option> options;
    bool textual = false;  // stored as text, else as a number
    int fallback = 0;      // index of the default option
  };
  static const std::vector<Setting>& Choices();
  // The option index stored for a setting (the default when absent or out of range).
  static int StoredOption(int setting);

  // Pointer handlers the builder wires up.
  void ClickRow(Page page, int row, int cell, int step);

 private:
  void Move(int by);
  void Change(int row, int step);  // a setting's option, a binding's cell
  void Activate(int row);
  void StartCapture(int row, int cell);
  void Capture();
  void Choose(int setting, int option);
  void Refresh();

  Page page_ = Page::General;
  int focus_ = 0;   // row of the page
  int cell_ = 0;    // cell of a binding row
  int capturing_ = -1;  // the row whose cell_ waits for a key or button, or -1
  KeyBindings bindings_;
  std::uint64_t openedFrame_ = 0;
  NavigationKeys keys_;
};

}  // namespace flycar
