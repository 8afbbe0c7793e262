#pragma once
#include <array>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/Texture.h"
#include "engine/ui/Rect.h"

namespace flycar {

// The immediate-mode pass handed to OnGui(Gui&) once per frame, after the interface. Its space
// is screen pixels with the origin at the top-left corner and y down. Each component starts
// with colour white and depth 0; what it draws keeps the colour and depth current at the call.
// Commands of lower depth are drawn on top of those of higher depth (equal depths in call order).
class Gui {
 public:
  // A recorded drawing command.
  struct Command {
    Rect rect;
    std::shared_ptr<const Texture> texture;  // null: a filled rectangle
    glm::vec4 color;
    int depth;
    int sequence;  // call order within the frame
    // Texture coordinates at the corners: top-left, top-right, bottom-right, bottom-left.
    std::array<glm::vec2, 4> uv{glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(1, 1), glm::vec2(0, 1)};
  };

  glm::vec4 color{1.0f};  // current colour (multiplies textures), RGBA 0..1
  int depth = 0;          // current drawing depth: lower draws on top

  float ScreenWidth() const { return screen_.x; }
  float ScreenHeight() const { return screen_.y; }

  // Draws a texture stretched over a rectangle, tinted by the current colour.
  void DrawTexture(const Rect& rect, std::shared_ptr<const Texture> texture);
  // Draws the part of a texture given by the texture coordinates at the rectangle's corners
  // (top-left, top-right, bottom-right, bottom-left): turned, zoomed or tiled pictures inside an
  // upright rectangle (a map that turns with the car).
  void DrawTexture(const Rect& rect, std::shared_ptr<const Texture> texture, const std::array<glm::vec2, 4>& uv);
  // Fills a rectangle with the current colour.
  void DrawRect(const Rect& rect);

  // The frame's commands in drawing order (highest depth first; lower depths later, on top).
  std::vector<Command> SortedCommands() const;
  const std::vector<Command>& commands() const { return commands_; }

  // Used by the interface system: a new frame of a given screen size, and per component.
  void BeginFrame(const glm::vec2& screen);
  void BeginComponent();

 private:
  glm::vec2 screen_{0.0f};
  std::vector<Command> commands_;
  int sequence_ = 0;
};

}  // namespace flycar
