#pragma once
#include <functional>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/Node.h"
#include "engine/Ref.h"
#include "engine/ui/UiRect.h"

namespace flycar {

class Button;
class DesignScale;
class Label;
class Node;
class Panel;
class Texture;
class UiRect;

// Small builders for the level's interface: every element is a node with a UiRect placed at an
// anchor of its parent (anchor (0,0) bottom-left .. (1,1) top-right, offset and size in pixels).
namespace ui {

// A bare element (a container).
Node& Element(Node* parent, std::string name, glm::vec2 anchor, glm::vec2 offset, glm::vec2 size);
// An element filling its parent.
Node& Fill(Node* parent, std::string name, float inset = 0.0f);
// A filled rectangle.
Panel& Box(Node* parent, std::string name, glm::vec2 anchor, glm::vec2 offset, glm::vec2 size,
           glm::vec4 color, float cornerRadius = 8.0f);
// A line of text with an outline so it reads over the 3D view.
Label& Text(Node* parent, std::string name, std::string text, glm::vec2 anchor, glm::vec2 offset,
            glm::vec2 size, float fontSize, glm::vec4 color = glm::vec4(1.0f));
// A rounded button with a caption; `onClick` runs on a click.
Button& PushButton(Node* parent, std::string name, std::string caption, glm::vec2 anchor, glm::vec2 offset,
                   glm::vec2 size, glm::vec4 color, std::function<void()> onClick);

// A button whose face is a picture tinted with `tint` (the face is the Image on the button's node).
Button& PictureButton(Node* parent, std::string name, std::shared_ptr<const Texture> picture, glm::vec2 anchor,
                      glm::vec2 offset, glm::vec2 size, glm::vec4 tint, std::function<void()> onClick);

// --- Interface drawn at the design resolution (1032 × 600) ---
// Elements are placed by their centre in their parent's design space (origin bottom-left, y up).
// On a screen (DesignArea) each element keeps to the nearest edge of the window and is sized by
// the player's interface scale as far as the window allows (DesignScale); inside an element or a
// card (CardArea) elements sit in proportion through anchors and are sized by BTScale against
// it; fonts, corners and borders scale with PixelScale.

// An element of the design layout: its node, its size at the design resolution, the rectangle
// whose scale it and its children follow, and on a screen the screen that places its children.
struct Design {
  Node* node = nullptr;
  glm::vec2 size{0.0f};
  Ref<UiRect> screen;
  Ref<DesignScale> layout;  // a screen (or a part filling it): its children keep to the edges
  template <class T>
  T& Get() const {
    return *node->GetComponent<T>();
  }
};

// A screen laid out at the design resolution (1032 × 600 design units) filling a screen-filling
// element, scaled against `reference` (the element itself when null).
Design DesignArea(Node& screenRoot, std::string name, UiRect* reference = nullptr);
// A card of a design size centred in a screen-filling element, as large as the interface scale
// asks and the window allows; above the banner's strip when `clearBanner`.
Design CardArea(Node& screenRoot, std::string name, glm::vec2 size, bool clearBanner, UiRect* reference = nullptr);
// A screen's element in a window narrower than `below` (width over height; 1: portrait): at a
// point of the window (0..1) and an offset from it in design units, its size times `size`,
// where the wide arrangement would crowd it.
void Narrow(const Design& element, glm::vec2 anchor, glm::vec2 offset, float size = 1.0f, float below = 1.0f);
// A screen's element as wide as the window (a band across it).
void FullWidth(const Design& element);
// A bare element centred at a point of the parent's design space.
Design At(const Design& parent, std::string name, glm::vec2 center, glm::vec2 size);
// An element filling its parent.
Design FillOf(const Design& parent, std::string name);
// A filled rounded rectangle.
Design DBox(const Design& parent, std::string name, glm::vec2 center, glm::vec2 size, glm::vec4 color,
            float cornerRadius = 10.0f);
// A line of text with an outline, its font size given at the design resolution.
Design DText(const Design& parent, std::string name, std::string text, glm::vec2 center, glm::vec2 size,
             float fontSize, glm::vec4 color = glm::vec4(1.0f));
// A rounded button with a caption ("" for none).
Design DButton(const Design& parent, std::string name, std::string caption, glm::vec2 center, glm::vec2 size,
               glm::vec4 color, std::function<void()> onClick, float fontSize = 26.0f);
// A button whose face is a picture.
Design DPictureButton(const Design& parent, std::string name, std::shared_ptr<const Texture> picture,
                      glm::vec2 center, glm::vec2 size, glm::vec4 tint, std::function<void()> onClick);

}  // namespace ui
}  // namespace flycar
