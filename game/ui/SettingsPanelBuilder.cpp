// The settings screen's layout: a card over a veil that takes every tap, narrow enough for a
// portrait window and kept above the banner's strip, with a title, the page tabs, the rows of
// the page shown, and the close, reset and hint line.
#include <string>

#include "engine/Node.h"
#include "engine/render/Color.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"
#include "engine/ui/UiRect.h"
#include "game/ui/BTScale.h"
#include "game/ui/ModalOverlay.h"
#include "game/ui/SettingsPanel.h"
#include "game/ui/UiKit.h"

namespace flycar {
namespace {

const glm::vec4 kVeil{0.0f, 0.0f, 0.0f, 0.6f};
const glm::vec4 kCard{0.05f, 0.07f, 0.13f, 0.96f};
const glm::vec4 kGrey = Rgba(90, 96, 110);
const glm::vec4 kBlue = Rgba(40, 130, 230);
const glm::vec4 kClear{0.0f};
const glm::vec4 kGold = Rgba(255, 211, 0);

// Card space (660 × 600): rows from the top down.
constexpr glm::vec2 kCardSize{660.0f, 600.0f};
// Centre of the first row under the tabs. At 34 units a step the 13th row is centred at 528 - 12 ×
// 34 = 120 and ends at 104.5, just above the hint line, whose top is at 95; a 14th would run into
// it.
constexpr float kFirstRowY = 528.0f;
constexpr float kRowStep = 34.0f;
constexpr glm::vec2 kRowSize{640.0f, 31.0f};
constexpr float kRowX = 330.0f;
constexpr float kFont = 19.0f;

using Page = SettingsPanel::Page;
using Row = SettingsPanel::Row;

// Working state for filling one page. The list is the panel's own, and its length gives both the
// index and the height of the next row, so next and y must be read before that row is pushed.
struct PageBuild {
  SettingsPanel& panel;
  Page page;
  ui::Design area;
  std::vector<Row>& rows;

  int next() const { return static_cast<int>(rows.size()); }
  // With only the tabs in the list this gives 528, with one more row 494.
  float y() const { return kFirstRowY - kRowStep * static_cast<float>(next() - 1); }  // row 0 is the tabs
  std::function<void()> Click(int row, int cell, int step) const {
    // Captures copies and not the PageBuild, which lives only for one pass of the loop in Build;
    // an empty Ref makes the click do nothing.
    return [p = Ref<SettingsPanel>(panel), page = page, row, cell, step] {
      if (p) p->ClickRow(page, row, cell, step);
    };
  }
};

Label& LeftText(const ui::Design& row, std::string name, std::string text, float width) {
  // The centre lies half the width past 10, so the left edge stays at 10 for any width: 270 gives
  // a centre of 145 and a span of 10 to 280.
  auto& label = ui::DText(row, std::move(name), std::move(text), {10.0f + width / 2, kRowSize.y / 2}, {width, 28.0f},
                          kFont)
                    .Get<Label>();
  label.alignment = TextAlign::Left;
  return label;
}

void SettingRow(PageBuild& b, int setting) {
  const auto& s = SettingsPanel::Choices()[static_cast<std::size_t>(setting)];
  const int index = b.next();
  const ui::Design row = ui::DBox(b.area, "Setting_" + std::string(s.key), {kRowX, b.y()}, kRowSize, kClear, 6.0f);
  row.node->AddComponent<Button>().OnClick(b.Click(index, 0, 1));
  Row r;
  r.node = *row.node;
  r.back = row.Get<Panel>();
  r.setting = setting;
  r.name = LeftText(row, "Name", std::string(s.label), 270.0f);
  r.value = ui::DText(row, "Value", "", {455.0f, kRowSize.y / 2}, {230.0f, 28.0f}, kFont, kGold).Get<Label>();
  // Less spans 292 to 332, the value 340 to 570 and More 578 to 618, so widening one means moving
  // its neighbours.
  ui::DButton(row, "Less", "<", {312.0f, kRowSize.y / 2}, {40.0f, 27.0f}, kGrey, b.Click(index, 0, -1), kFont);
  ui::DButton(row, "More", ">", {598.0f, kRowSize.y / 2}, {40.0f, 27.0f}, kGrey, b.Click(index, 0, 1), kFont);
  b.rows.push_back(r);
}

void BindingRow(PageBuild& b, Action action) {
  const std::string id(KeyBindings::Id(action));
  const int index = b.next();
  const ui::Design row = ui::DBox(b.area, "Bind_" + id, {kRowX, b.y()}, kRowSize, kClear, 6.0f);
  Row r;
  r.node = *row.node;
  r.back = row.Get<Panel>();
  r.action = action;
  r.name = LeftText(row, "Name", std::string(KeyBindings::Label(action)), 220.0f);
  const char* cells[3] = {"_Key1", "_Key2", "_Pad"};
  // Cells are 112 wide and 120 apart, centred at 300, 420 and 540, which leaves 8 between them.
  // The row has no button of its own, and its cells pass a step of 0 where a setting passes -1 or
  // 1.
  for (int c = 0; c < 3; ++c) {
    const auto ci = static_cast<std::size_t>(c);
    const ui::Design cell = ui::DBox(row, "Bind_" + id + cells[c], {300.0f + 120.0f * static_cast<float>(c), kRowSize.y / 2},
                                     {112.0f, 27.0f}, kClear, 6.0f);
    cell.node->AddComponent<Button>().OnClick(b.Click(index, c, 0));
    r.cellBacks[ci] = cell.Get<Panel>();
    r.cells[ci] = ui::DText(cell, "Text", "", {56.0f, 13.5f}, {108.0f, 26.0f}, kFont - 2.0f).Get<Label>();
  }
  b.rows.push_back(r);
}

// A button that is a row of its own (the tabs, reset, close): its focus shows on a frame made
// before it, so drawn behind it.
Ref<Panel> FocusFrame(const ui::Design& parent, glm::vec2 center, glm::vec2 size) {
  const ui::Design frame = ui::DBox(parent, "Focus", center, size + glm::vec2(10.0f), kClear, 12.0f);
  // The frame reaches 5 units past the button on each side; without this it could take taps around
  // the button.
  frame.Get<Panel>().raycastTarget = false;
  return frame.Get<Panel>();
}
Row ButtonRow(Node& button, const Ref<Panel>& frame) {
  // The fields setting and action keep their defaults, -1 and Count, which mark the row as neither
  // a setting nor a binding.
  Row r;
  r.node = button;
  r.back = frame;
  r.extra = button;
  return r;
}

}  // namespace

SettingsPanel& SettingsPanel::Build() {
  Node& root = ui::Fill(nullptr, "SettingsPanel");
  root.AddComponent<Panel>(kVeil);  // takes every tap outside the card
  // A modal overlay that reads its own keys: the pause panel or the menu beneath get none.
  root.AddComponent<ModalOverlay>().ownKeys = true;
  auto& panel = root.AddComponent<SettingsPanel>();
  const Ref<SettingsPanel> self(panel);
  // The card: as large as the interface scale asks, as the window allows, above the banner.
  const ui::Design card = ui::CardArea(root, "SettingsCard", kCardSize, true);
  auto& face = card.node->AddComponent<Panel>(kCard);
  face.cornerRadius = 16.0f;
  // CardArea adds no PixelScale, unlike DBox, so the card's corner gets one here that follows the
  // card's own rectangle.
  auto& corners = card.node->AddComponent<PixelScale>();
  corners.parentsize = card.screen;
  corners.realcornerradius = 16.0f;
  ui::DText(card, "SettingsTitle", "SETTINGS", {122.0f, 570.0f}, {224.0f, 40.0f}, 28.0f, kGold);

  // The tabs: one row on both pages.
  const Ref<Panel> tabsFrame = FocusFrame(card, {448.0f, 570.0f}, {404.0f, 40.0f});
  const ui::Design tabs = ui::At(card, "SettingsTabs", {448.0f, 570.0f}, {404.0f, 40.0f});
  // Both pages receive a copy of this row whose Refs point at the same nodes, so index 0 is the
  // tabs on either page.
  const Row tabsRow = ButtonRow(*tabs.node, tabsFrame);
  const ui::Design general = ui::DButton(tabs, "SettingsTabGeneral", "GENERAL", {100.0f, 20.0f}, {194.0f, 36.0f}, kGrey,
                                         [self] { if (self) self->ShowPage(Page::General); }, 20.0f);
  const ui::Design controls = ui::DButton(tabs, "SettingsTabControls", "CONTROLS", {304.0f, 20.0f}, {194.0f, 36.0f},
                                          kGrey, [self] { if (self) self->ShowPage(Page::Controls); }, 20.0f);
  panel.tabs = {general.Get<Panel>(), controls.Get<Panel>()};

  const Ref<Panel> closeFrame = FocusFrame(card, {560.0f, 36.0f}, {180.0f, 44.0f});
  const ui::Design close = ui::DButton(card, "SettingsClose", "CLOSE", {560.0f, 36.0f}, {180.0f, 44.0f}, kGrey,
                                       [self] { if (self) self->Close(); }, 22.0f);
  const Row closeRow = ButtonRow(*close.node, closeFrame);
  panel.hint = ui::DText(card, "SettingsHint", "", {330.0f, 84.0f}, {640.0f, 22.0f}, 18.0f).Get<Label>();

  // The index doubles as the Page value, so it relies on the enum's order. Rows are pushed in
  // focus order: tabs, the page's own rows, close.
  for (int p = 0; p < 2; ++p) {
    const auto pi = static_cast<std::size_t>(p);
    // Filling the card keeps its 660 × 600 space, so the rows use card coordinates.
    const ui::Design page = ui::FillOf(card, p == 0 ? "SettingsGeneral" : "SettingsControls");
    panel.pages[pi] = *page.node;
    PageBuild b{panel, static_cast<Page>(p), page, panel.rows[pi]};
    b.rows.push_back(tabsRow);
    if (p == 0) {
      for (int s = 0; s < static_cast<int>(Choices().size()); ++s) SettingRow(b, s);
    } else {
      for (int a = 0; a < KeyBindings::kActions; ++a) BindingRow(b, static_cast<Action>(a));
      const Ref<Panel> frame = FocusFrame(page, {120.0f, 36.0f}, {220.0f, 44.0f});
      // The index is read before the push below, so the handler gets the one the reset row is
      // about to take, right after the last action's.
      const ui::Design reset = ui::DButton(page, "SettingsReset", "RESET TO DEFAULTS", {120.0f, 36.0f}, {220.0f, 44.0f},
                                           kBlue, b.Click(b.next(), 0, 0), 17.0f);
      b.rows.push_back(ButtonRow(*reset.node, frame));
    }
    b.rows.push_back(closeRow);
  }
  root.SetActive(false);
  return panel;
}

}  // namespace flycar
