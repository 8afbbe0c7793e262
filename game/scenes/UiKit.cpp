/*
 * Builds interface elements in layers: Element makes a node with a placed UiRect, Box and Text put
 * a Panel or a Label on such a node, and PushButton puts a Button on a Box. Each builder returns a
 * reference to what it made, so the caller can go on adjusting it. With a null parent the node is
 * created directly in the current world instead of under another node.
 */
#include "game/scenes/UiKit.h"

#include "engine/Node.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"
#include "engine/ui/UiRect.h"

namespace flycar::ui {

Node& Element(Node* parent, std::string name, glm::vec2 anchor, glm::vec2 offset, glm::vec2 size) {
  Node& n = parent ? parent->CreateChild(std::move(name)) : World::Current().CreateNode(std::move(name));
  n.AddComponent<UiRect>().Place(anchor, offset, size);
  return n;
}

Node& Fill(Node* parent, std::string name, float inset) {
  Node& n = parent ? parent->CreateChild(std::move(name)) : World::Current().CreateNode(std::move(name));
  n.AddComponent<UiRect>().Stretch(inset);
  return n;
}

Panel& Box(Node* parent, std::string name, glm::vec2 anchor, glm::vec2 offset, glm::vec2 size, glm::vec4 color,
           float cornerRadius) {
  Node& n = Element(parent, std::move(name), anchor, offset, size);
  auto& panel = n.AddComponent<Panel>(color);
  panel.cornerRadius = cornerRadius;
  return panel;
}

Label& Text(Node* parent, std::string name, std::string text, glm::vec2 anchor, glm::vec2 offset, glm::vec2 size,
            float fontSize, glm::vec4 color) {
  Node& n = Element(parent, std::move(name), anchor, offset, size);
  auto& label = n.AddComponent<Label>(std::move(text), fontSize);
  label.color = color;
  label.bold = true;
  label.outlineWidth = 2.0f;
  label.outlineColor = glm::vec4(0.0f, 0.0f, 0.0f, 0.85f);
  return label;
}

Button& PushButton(Node* parent, std::string name, std::string caption, glm::vec2 anchor, glm::vec2 offset,
                   glm::vec2 size, glm::vec4 color, std::function<void()> onClick) {
  Panel& face = Box(parent, std::move(name), anchor, offset, size, color, 12.0f);
  face.borderWidth = 2.0f;
  face.borderColor = glm::vec4(1.0f, 1.0f, 1.0f, 0.8f);
  // The Button joins the panel's own node, so the face and the button share one UiRect.
  Node& n = face.node();
  auto& button = n.AddComponent<Button>();
  // An empty function is not registered, so a caller may pass nullptr and attach the click through
  // the returned button.
  if (onClick) button.OnClick(std::move(onClick));
  // An empty caption makes no child node and leaves a plain face.
  if (!caption.empty()) {
    Node& text = n.CreateChild("Caption");
    text.AddComponent<UiRect>().Stretch();
    // The font size follows the button's height: 80 gives 24, while exactly 60 still gives 18.
    auto& label = text.AddComponent<Label>(std::move(caption), size.y > 60.0f ? 24.0f : 18.0f);
    label.bold = true;
    label.outlineWidth = 1.5f;
  }
  return button;
}

Button& PictureButton(Node* parent, std::string name, std::shared_ptr<const Texture> picture, glm::vec2 anchor,
                      glm::vec2 offset, glm::vec2 size, glm::vec4 tint, std::function<void()> onClick) {
  Node& n = Element(parent, std::move(name), anchor, offset, size);
  auto& face = n.AddComponent<Image>(std::move(picture));
  face.color = tint;
  auto& button = n.AddComponent<Button>();
  if (onClick) button.OnClick(std::move(onClick));
  return button;
}

}  // namespace flycar::ui
