#include "engine/ui/Gui.h"

#include <algorithm>

namespace flycar {

void Gui::DrawTexture(const Rect& rect, std::shared_ptr<const Texture> texture) {
  commands_.push_back(Command{rect, std::move(texture), color, depth, sequence_++});
}

void Gui::DrawRect(const Rect& rect) { commands_.push_back(Command{rect, nullptr, color, depth, sequence_++}); }

std::vector<Gui::Command> Gui::SortedCommands() const {
  std::vector<Command> sorted = commands_;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Command& a, const Command& b) { return a.depth > b.depth; });
  return sorted;
}

void Gui::BeginFrame(const glm::vec2& screen) {
  screen_ = screen;
  commands_.clear();
  sequence_ = 0;
  BeginComponent();
}

void Gui::BeginComponent() {
  color = glm::vec4(1.0f);
  depth = 0;
}

}  // namespace flycar
