/*
 * Creates interface nodes of two kinds. Pixel elements are placed directly by anchor, offset and
 * size. Design elements hand a Design from parent to child: DesignArea or CardArea starts the
 * chain, At places further elements, and the box, text and button builders add their components to
 * what At returns. Whether a Design carries a layout decides how At places its children: through
 * the screen's DesignScale if it does, by proportional anchors if not. Sizes at the design
 * resolution are kept in the scaling components, apart from the scaled result.
 */
#include "game/ui/UiKit.h"

#include "engine/Node.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Label.h"
#include "engine/ui/Panel.h"
#include "engine/ui/TextStyle.h"
#include "engine/ui/UiRect.h"
#include "game/ui/BTScale.h"
#include "game/ui/DesignScale.h"
#include "game/ui/TranslatedText.h"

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
  auto& label = n.AddComponent<Label>();
  TextStyle::Outlined(fontSize, color).ApplyTo(label);
  TranslatedText::On(label, std::move(text));
  return label;
}

Button& PushButton(Node* parent, std::string name, std::string caption, glm::vec2 anchor, glm::vec2 offset,
                   glm::vec2 size, glm::vec4 color, std::function<void()> onClick) {
  Panel& face = Box(parent, std::move(name), anchor, offset, size, color, 12.0f);
  face.borderWidth = 2.0f;
  face.borderColor = glm::vec4(1.0f, 1.0f, 1.0f, 0.8f);
  Node& n = face.node();
  auto& button = n.AddComponent<Button>();
  if (onClick) button.OnClick(std::move(onClick));
  if (!caption.empty()) {
    Node& text = n.CreateChild("Caption");
    text.AddComponent<UiRect>().Stretch();
    auto& label = text.AddComponent<Label>();
    // Only heights above 60 get the larger caption: 64 gives 24, exactly 60 gives 18.
    TextStyle::Caption(size.y > 60.0f ? 24.0f : 18.0f).ApplyTo(label);
    TranslatedText::On(label, std::move(caption));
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

namespace {

// Sizes the element at the design resolution against the screen.
void Scale(Node& n, const Ref<UiRect>& screen, glm::vec2 size) {
  auto& scale = n.AddComponent<BTScale>();
  scale.parentsize = screen;
  scale.realwidth = size.x;
  scale.realheight = size.y;
  // The first layout, before the first frame's update.
  if (screen) n.GetComponent<UiRect>()->sizeDelta = BTScale::Factor(*screen) * size;
}

// Scales a label's font, or a panel's corner and border, with the layout.
PixelScale& ScaleDetails(Node& n, const Ref<UiRect>& screen) {
  auto& scale = n.AddComponent<PixelScale>();
  scale.parentsize = screen;
  return scale;
}

void ScaleText(Label& label, const Ref<UiRect>& screen, float fontSize) {
  auto& scale = ScaleDetails(label.node(), screen);
  scale.realfontsize = fontSize;
  if (screen) scale.Apply(BTScale::Factor(*screen));
}

void ScalePanel(Panel& panel, const Ref<UiRect>& screen) {
  auto& scale = ScaleDetails(panel.node(), screen);
  // Copies the radius and border the panel has at this moment, so callers set them first; a later
  // change on the panel does not reach these two values.
  scale.realcornerradius = panel.cornerRadius;
  scale.realborderwidth = panel.borderWidth;
  if (screen) scale.Apply(BTScale::Factor(*screen));
}

}  // namespace

Design DesignArea(Node& screenRoot, std::string name, UiRect* reference) {
  Node& n = screenRoot.CreateChild(std::move(name));
  n.AddComponent<UiRect>().Stretch();
  auto& layout = n.AddComponent<DesignScale>();
  layout.kind = DesignScale::Kind::Screen;
  layout.reference = Ref<UiRect>(reference ? reference : screenRoot.GetComponent<UiRect>());
  layout.Apply();
  // The layout in the result is what sends At down its screen branch for this area's children.
  return Design{&n, {BTScale::kDesignWidth, BTScale::kDesignHeight}, Ref<UiRect>(*n.GetComponent<UiRect>()),
                Ref<DesignScale>(layout)};
}

Design CardArea(Node& screenRoot, std::string name, glm::vec2 size, bool clearBanner, UiRect* reference) {
  Node& n = screenRoot.CreateChild(std::move(name));
  n.AddComponent<UiRect>();
  auto& layout = n.AddComponent<DesignScale>();
  layout.reference = Ref<UiRect>(reference ? reference : screenRoot.GetComponent<UiRect>());
  layout.size = size;
  layout.clearBanner = clearBanner;
  layout.Apply();
  // The layout stays empty, so At places children by proportion, and the scale reference is the
  // card's own rectangle, so they scale with the card.
  return Design{&n, size, Ref<UiRect>(*n.GetComponent<UiRect>()), {}};
}

void Narrow(const Design& element, glm::vec2 anchor, glm::vec2 offset, float size, float below) {
  auto* layout = element.node->GetComponent<DesignScale>();
  // An element inside a card gets no DesignScale from At, so the call leaves it as it is.
  if (!layout || layout->kind != DesignScale::Kind::Element) return;
  layout->hasNarrowPlace = true;
  layout->narrowAnchor = anchor;
  layout->narrowOffset = offset;
  layout->narrowSize = size;
  layout->narrowBelow = below;
  // At has already laid the screen out without the narrow values, so it is laid out again with
  // them.
  if (layout->screen) layout->screen->Apply();
}

void FullWidth(const Design& element) {
  auto* layout = element.node->GetComponent<DesignScale>();
  if (!layout || layout->kind != DesignScale::Kind::Element) return;
  layout->fullWidth = true;
  if (layout->screen) layout->screen->Apply();
}

Design At(const Design& parent, std::string name, glm::vec2 center, glm::vec2 size) {
  Node& n = parent.node->CreateChild(std::move(name));
  auto& rect = n.AddComponent<UiRect>();
  if (parent.layout) {
    // An element of a screen: the screen places it and sets its scale.
    auto& element = n.AddComponent<DesignScale>();
    // Reference, size and centre are filled in before the element is registered, because the Apply
    // that follows needs them. Each element added this way lays the screen out anew.
    element.reference = parent.layout->reference;
    element.size = size;
    element.center = center;
    parent.layout->AddElement(element);
    parent.layout->Apply();
    // The element's own rectangle becomes the scale reference and the layout is dropped, so its
    // children take the branch below and stay in proportion to it.
    return Design{&n, size, Ref<UiRect>(rect), {}};
  }
  // Both anchors meet at the centre as a fraction of the parent, whose size must not be zero in
  // either direction: {448, 570} in a 660 × 600 card gives about (0.68, 0.95).
  rect.anchorMin = rect.anchorMax = center / parent.size;
  rect.pivot = {0.5f, 0.5f};
  Scale(n, parent.screen, size);
  // Passes on the parent's reference and not this rectangle, so nested elements at any depth scale
  // against the same one.
  return Design{&n, size, parent.screen, {}};
}

Design FillOf(const Design& parent, std::string name) {
  Node& n = parent.node->CreateChild(std::move(name));
  n.AddComponent<UiRect>().Stretch();
  // Unlike At, this hands the layout on, so children of a part filling a screen are still placed
  // by that screen.
  return Design{&n, parent.size, parent.screen, parent.layout};
}

Design DBox(const Design& parent, std::string name, glm::vec2 center, glm::vec2 size, glm::vec4 color,
            float cornerRadius) {
  Design d = At(parent, std::move(name), center, size);
  auto& panel = d.node->AddComponent<Panel>(color);
  panel.cornerRadius = cornerRadius;
  ScalePanel(panel, d.screen);
  return d;
}

Design DText(const Design& parent, std::string name, std::string text, glm::vec2 center, glm::vec2 size,
             float fontSize, glm::vec4 color) {
  Design d = At(parent, std::move(name), center, size);
  auto& label = d.node->AddComponent<Label>();
  TextStyle::Outlined(fontSize, color).ApplyTo(label);
  TranslatedText::On(label, std::move(text));
  ScaleText(label, d.screen, fontSize);
  return d;
}

Design DButton(const Design& parent, std::string name, std::string caption, glm::vec2 center, glm::vec2 size,
               glm::vec4 color, std::function<void()> onClick, float fontSize) {
  Design d = DBox(parent, std::move(name), center, size, color, 14.0f);
  auto& face = d.Get<Panel>();
  face.borderColor = glm::vec4(1.0f, 1.0f, 1.0f, 0.85f);
  // DBox has already run ScalePanel, which copied the border width as it was then, so the 2 units
  // are set on the PixelScale, which holds the design value.
  d.Get<PixelScale>().realborderwidth = 2.0f;
  auto& button = d.node->AddComponent<Button>();
  if (onClick) button.OnClick(std::move(onClick));
  if (!caption.empty()) {
    // The caption stretches with the button and needs no BTScale; only its font is scaled.
    Node& text = d.node->CreateChild("Caption");
    text.AddComponent<UiRect>().Stretch();
    auto& label = text.AddComponent<Label>();
    TextStyle::Caption(fontSize).ApplyTo(label);
    TranslatedText::On(label, std::move(caption));
    ScaleText(label, d.screen, fontSize);
  }
  return d;
}

Design DPictureButton(const Design& parent, std::string name, std::shared_ptr<const Texture> picture,
                      glm::vec2 center, glm::vec2 size, glm::vec4 tint, std::function<void()> onClick) {
  // No PixelScale is added, since no font, corner or border is set here; the sizing done by At is
  // enough.
  Design d = At(parent, std::move(name), center, size);
  auto& face = d.node->AddComponent<Image>(std::move(picture));
  face.color = tint;
  auto& button = d.node->AddComponent<Button>();
  if (onClick) button.OnClick(std::move(onClick));
  return d;
}

}  // namespace flycar::ui
