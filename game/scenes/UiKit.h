#pragma once
#include <functional>
#include <memory>
#include <string>

#include <glm/glm.hpp>

namespace flycar {

class Button;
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

}  // namespace ui
}  // namespace flycar
