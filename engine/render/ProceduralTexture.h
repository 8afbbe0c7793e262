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
  // A canvas painted at its full size that keeps only its half-size picture, each pixel the
  // 2 x 2 mean of the full size's as Texture::MakeMipmaps makes its first level: a large picture
  // drawn from its half size down is never held whole (half the memory of the full canvas while
  // painting, a quarter after). Each pixel is set at most once; one never set counts as the fill.
  // Painting rows of even pairs on different threads is safe, as on a full canvas. Needs an even
  // width and height (an odd one gives a full canvas).
  static RgbaCanvas Halved(int width, int height, const glm::vec4& fill = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));

  // The size painted at (a halved canvas's picture is half of it).
  int width() const { return width_; }
  int height() const { return height_; }
  bool halved() const { return !sums_.empty(); }

  // Sets a pixel (channels clamped to 0..1); coordinates wrap around the edges.
  void Set(int x, int y, const glm::vec4& color);
  // The pixel at (x, y), packed 0xAABBGGRR as Texture::PixelAt reads it (0 on a halved canvas).
  std::uint32_t At(int x, int y) const;

  // The finished picture; the canvas gives its pixels to it and is empty afterwards.
  std::shared_ptr<Texture> ToTexture(std::string name, bool repeat) &&;
  // The finished pixels (RGBA, rows top to bottom; a halved canvas's at half the size); the
  // canvas is empty afterwards.
  std::vector<std::uint8_t> TakePixels() &&;

 private:
  int width_, height_;
  std::vector<std::uint8_t> rgba_;
  // A halved canvas: per half-size pixel the sums of its four channels (12 bits each) and the
  // count of its pixels set (bits 48 on).
  std::vector<std::uint64_t> sums_;
  std::uint8_t fill_[4] = {0, 0, 0, 0};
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
