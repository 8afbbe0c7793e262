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
}

void Image::DumpState(nlohmann::json& out) const {
  out["shown"] = enabled();
  out["color"] = Color(color);
  out["texture"] = texture ? texture->name() : "";
}

}  // namespace flycar
