#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/Texture.h"

namespace flycar {

// A picture painted by code (RGBA in 0..1, rows top to bottom), turned into a Texture when it is
// done. The noise helpers are pure functions of their arguments and a seed, so a generator that
// uses only them paints the same pixels on every run for the same seed.
class PixelCanvas {
 public:
  PixelCanvas(int width, int height, const glm::vec4& fill = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));

  int width() const { return width_; }
  int height() const { return height_; }

  // Pixel access; coordinates wrap around the edges, as a tiling texture samples.
  glm::vec4& At(int x, int y);
  const glm::vec4& At(int x, int y) const;
  // Fills the pixels [x0, x1) × [y0, y1), clipped to the canvas.
  void Fill(int x0, int y0, int x1, int y1, const glm::vec4& color);
  // Mixes a colour into [x0, x1) × [y0, y1) by `amount` (0..1), clipped to the canvas.
  void Blend(int x0, int y0, int x1, int y1, const glm::vec4& color, float amount);

  // The finished picture, 8 bits a channel; `repeat` makes it tile when sampled.
  std::shared_ptr<Texture> ToTexture(std::string name, bool repeat) const;

 private:
  int width_, height_;
  std::vector<glm::vec4> pixels_;
};

// A picture painted by code straight into 8 bits a channel, for pictures that set each pixel
// once and never mix into what is already there: a quarter of PixelCanvas's memory, and its
// pixels become the texture's without a copy. A colour is stored exactly as PixelCanvas's
// ToTexture would store it, so both canvases give the same picture for the same colours.
class RgbaCanvas {
 public:
  RgbaCanvas(int width, int height, const glm::vec4& fill = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));

  int width() const { return width_; }
  int height() const { return height_; }

  // Sets a pixel (channels clamped to 0..1); coordinates wrap around the edges.
  void Set(int x, int y, const glm::vec4& color);
  // The pixel at (x, y), packed 0xAABBGGRR as Texture::PixelAt reads it.
  std::uint32_t At(int x, int y) const;

  // The finished picture; the canvas gives its pixels to it and is empty afterwards.
  std::shared_ptr<Texture> ToTexture(std::string name, bool repeat) &&;
  // The finished pixels (RGBA, rows top to bottom); the canvas is empty afterwards.
  std::vector<std::uint8_t> TakePixels() && { return std::move(rgba_); }

 private:
  int width_, height_;
  std::vector<std::uint8_t> rgba_;
};

namespace noise {
// A value in [0, 1) for integer coordinates and a seed.
float Hash(int x, int y, std::uint32_t seed);
// Smooth value noise in [0, 1) at (x, y) in lattice units, repeating every `period` lattice cells
// along both axes (period <= 0: no repetition).
float Value(float x, float y, int period, std::uint32_t seed);
// Octaves of value noise, each twice as fine and half as strong; tiles like Value.
float Fractal(float x, float y, int period, int octaves, std::uint32_t seed);
}  // namespace noise

// FNV-1a of a texture's size and pixels: equal pictures give equal sums.
std::uint64_t Checksum(const Texture& texture);

}  // namespace flycar
