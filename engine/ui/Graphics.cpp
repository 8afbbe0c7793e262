// State dumps of the interface graphics.
#include <nlohmann/json.hpp>

#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"

namespace flycar {

namespace {
nlohmann::json Color(const glm::vec4& c) { return {c.r, c.g, c.b, c.a}; }
}  // namespace

void Panel::DumpState(nlohmann::json& out) const {
  out["shown"] = enabled();
  out["color"] = Color(color);
}

void Label::DumpState(nlohmann::json& out) const {
  out["text"] = text;
  out["shown"] = enabled();
  // Half a pixel of slack for rounding; a label drawn in a box of no size is placed by its
  // alignment alone, and says nothing of fitting.
  if (drawn_ && drawn_->box.x > 0.0f && drawn_->box.y > 0.0f)
  {
    out["fits"] = drawn_->text.x <= drawn_->box.x + 0.5f && drawn_->text.y <= drawn_->box.y + 0.5f;
    out["drawnText"] = {drawn_->text.x, drawn_->text.y};
    out["drawnBox"] = {drawn_->box.x, drawn_->box.y};
  }
}

void Image::DumpState(nlohmann::json& out) const {
  out["shown"] = enabled();
  out["color"] = Color(color);
  out["texture"] = texture ? texture->name() : "";
}

}  // namespace flycar
