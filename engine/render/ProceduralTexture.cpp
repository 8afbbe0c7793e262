/*
 * Paints pictures in memory and hands them to Texture, with tiling noise to paint them from and a
 * checksum to compare them by. PixelCanvas keeps float colours and rounds them only in ToTexture,
 * so it can blend; RgbaCanvas rounds each colour as it is set. A halved RgbaCanvas has no
 * full-size pixels: Set adds into packed sums, and TakePixels turns those into means. A non-empty
 * `sums_` is what marks that mode, so the steps that fill and release it also switch the canvas's
 * behaviour.
 */
#include "engine/render/ProceduralTexture.h"

#include <algorithm>
#include <cmath>

namespace flycar {

PixelCanvas::PixelCanvas(int width, int height, const glm::vec4& fill)
    : width_(std::max(1, width)), height_(std::max(1, height)),
      pixels_(static_cast<std::size_t>(width_) * height_, fill) {}

namespace {
// The remainder of a negative number is negative in C++, so it is shifted up: Wrap(-1, 8) gives -1
// + 8 = 7, the last column.
int Wrap(int v, int n) {
  const int r = v % n;
  return r < 0 ? r + n : r;
}

// A colour as 8-bit RGBA: clamped to 0..1 and rounded to the nearest step.
void Quantise(const glm::vec4& color, std::uint8_t* out) {
  const glm::vec4 c = glm::clamp(color, 0.0f, 1.0f);
  for (int k = 0; k < 4; ++k) out[k] = static_cast<std::uint8_t>(std::lround(c[k] * 255.0f));
}
}  // namespace

glm::vec4& PixelCanvas::At(int x, int y) {
  return pixels_[static_cast<std::size_t>(Wrap(y, height_)) * width_ + Wrap(x, width_)];
}

const glm::vec4& PixelCanvas::At(int x, int y) const {
  return pixels_[static_cast<std::size_t>(Wrap(y, height_)) * width_ + Wrap(x, width_)];
}

void PixelCanvas::Fill(int x0, int y0, int x1, int y1, const glm::vec4& color) { Blend(x0, y0, x1, y1, color, 1.0f); }

// Clips where At wraps: a rectangle starting at -3 loses three columns instead of painting them at
// the far edge. One that is empty or wholly outside leaves the loops with nothing to do.
void PixelCanvas::Blend(int x0, int y0, int x1, int y1, const glm::vec4& color, float amount) {
  x0 = std::max(0, x0);
  y0 = std::max(0, y0);
  x1 = std::min(width_, x1);
  y1 = std::min(height_, y1);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      glm::vec4& p = pixels_[static_cast<std::size_t>(y) * width_ + x];
      p = glm::mix(p, color, amount);
    }
}

std::shared_ptr<Texture> PixelCanvas::ToTexture(std::string name, bool repeat) const {
  std::vector<std::uint8_t> rgba(pixels_.size() * 4);
  for (std::size_t i = 0; i < pixels_.size(); ++i) Quantise(pixels_[i], &rgba[i * 4]);
  auto texture = Texture::FromPixels(width_, height_, std::move(rgba), std::move(name));
  if (texture) texture->SetRepeat(repeat);
  return texture;
}

RgbaCanvas::RgbaCanvas(int width, int height, const glm::vec4& fill)
    : width_(std::max(1, width)), height_(std::max(1, height)),
      rgba_(static_cast<std::size_t>(width_) * height_ * 4) {
  std::uint8_t px[4];
  Quantise(fill, px);
  for (std::size_t i = 0; i < rgba_.size(); i += 4) std::copy(px, px + 4, &rgba_[i]);
}

RgbaCanvas RgbaCanvas::Halved(int width, int height, const glm::vec4& fill) {
  if (width < 2 || height < 2 || width % 2 || height % 2) return RgbaCanvas(width, height, fill);
  // The constructor raises 0 x 0 to a single pixel, which is cleared below so that a halved canvas
  // holds no full-size pixels.
  RgbaCanvas c(0, 0);
  c.width_ = width;
  c.height_ = height;
  c.rgba_.clear();
  c.sums_.assign(static_cast<std::size_t>(width / 2) * (height / 2), 0);
  Quantise(fill, c.fill_);
  return c;
}

void RgbaCanvas::Set(int x, int y, const glm::vec4& color) {
  if (!sums_.empty()) {
    // The four pixels of a 2 x 2 block share one entry, found by halving the wrapped coordinates.
    // The colour is added, not stored, so setting a pixel twice would count it twice.
    std::uint8_t px[4];
    Quantise(color, px);
    // Each channel's sum stays below 4 x 256, so no channel carries into the next.
    sums_[static_cast<std::size_t>(Wrap(y, height_) / 2) * (width_ / 2) + Wrap(x, width_) / 2] +=
        std::uint64_t{px[0]} | std::uint64_t{px[1]} << 12 | std::uint64_t{px[2]} << 24 | std::uint64_t{px[3]} << 36 |
        std::uint64_t{1} << 48;
    return;
  }
  // Once its pixels are taken the canvas ignores further painting.
  if (rgba_.empty()) return;
  Quantise(color, &rgba_[(static_cast<std::size_t>(Wrap(y, height_)) * width_ + Wrap(x, width_)) * 4]);
}

std::vector<std::uint8_t> RgbaCanvas::TakePixels() && {
  if (sums_.empty()) return std::move(rgba_);
  std::vector<std::uint8_t> out(sums_.size() * 4);
  for (std::size_t i = 0; i < sums_.size(); ++i) {
    const std::uint64_t s = sums_[i];
    // Pixels never set are made up from the fill. With 200 and 103 set in a channel and a fill of
    // 10, the sum is 303 + 2 * 10 = 323, and (323 + 2) / 4 gives 81.
    const unsigned unset = 4 - std::min<unsigned>(4, static_cast<unsigned>(s >> 48));
    for (int k = 0; k < 4; ++k)  // rounded as the mipmap chain rounds
      out[i * 4 + k] = static_cast<std::uint8_t>((((s >> (12 * k)) & 0xFFF) + unset * fill_[k] + 2) / 4);
  }
  // Swapping with an empty vector releases the memory, which clear() would keep, and makes
  // halved() false from here on.
  std::vector<std::uint64_t>().swap(sums_);
  return out;
}

std::uint32_t RgbaCanvas::At(int x, int y) const {
  if (rgba_.empty()) return 0;
  const std::uint8_t* p = &rgba_[(static_cast<std::size_t>(Wrap(y, height_)) * width_ + Wrap(x, width_)) * 4];
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::shared_ptr<Texture> RgbaCanvas::ToTexture(std::string name, bool repeat) && {
  // Read before the call below, because TakePixels empties the sums that halved() looks at.
  const bool half = halved();
  auto texture = Texture::FromPixels(half ? width_ / 2 : width_, half ? height_ / 2 : height_,
                                     std::move(*this).TakePixels(), std::move(name));
  rgba_.clear();
  if (texture) texture->SetRepeat(repeat);
  return texture;
}

namespace noise {

// Works in unsigned arithmetic, where overflow wraps and negative coordinates are well defined.
// The low 24 bits fit a float exactly, so the result cannot round up to 1.
float Hash(int x, int y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8DA6B343u ^ static_cast<std::uint32_t>(y) * 0xD8163841u ^
                    (seed + 0x9E3779B9u) * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  h *= 0x27D4EB2Du;
  h ^= h >> 16;
  return static_cast<float>(h & 0xFFFFFFu) / 16777216.0f;
}

float Value(float x, float y, int period, std::uint32_t seed) {
  const float fx = std::floor(x), fy = std::floor(y);
  int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  int x1 = x0 + 1, y1 = y0 + 1;
  // Wrapping the corners, not the position, closes the seam: with period 4, x = 3.5 blends corners
  // 3 and 0, so the noise runs smoothly into its next repeat.
  if (period > 0) {
    x0 = Wrap(x0, period);
    y0 = Wrap(y0, period);
    x1 = Wrap(x1, period);
    y1 = Wrap(y1, period);
  }
  float tx = x - fx, ty = y - fy;
  // Smoothstep flattens the blend at both ends of a cell, so no creases show along the lattice
  // lines; 0.25 becomes about 0.16.
  tx = tx * tx * (3.0f - 2.0f * tx);
  ty = ty * ty * (3.0f - 2.0f * ty);
  const float a = Hash(x0, y0, seed), b = Hash(x1, y0, seed), c = Hash(x0, y1, seed), d = Hash(x1, y1, seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

float Fractal(float x, float y, int period, int octaves, std::uint32_t seed) {
  float sum = 0.0f, weight = 0.0f, amplitude = 1.0f;
  for (int o = 0; o < octaves; ++o) {
    sum += Value(x, y, period, seed + static_cast<std::uint32_t>(o) * 101u) * amplitude;
    weight += amplitude;
    amplitude *= 0.5f;
    x *= 2.0f;
    y *= 2.0f;
    // The period doubles with the coordinates, so each octave still repeats over the same stretch
    // of the caller's x and y. Dividing by the summed weights (1.75 for three octaves) keeps the
    // range of a single octave.
    if (period > 0) period *= 2;
  }
  return weight > 0.0f ? sum / weight : 0.0f;
}

}  // namespace noise

std::uint64_t Checksum(const Texture& texture) {
  std::uint64_t h = 14695981039346656037ull;
  auto mix = [&](std::uint64_t byte) {
    h ^= byte;
    h *= 1099511628211ull;
  };
  // The size goes in first, low byte first whatever the machine's byte order, so the same bytes
  // laid out as 2 x 8 and 4 x 4 feed different input.
  for (int v : {texture.width(), texture.height()})
    for (int k = 0; k < 4; ++k) mix(static_cast<std::uint64_t>((v >> (8 * k)) & 0xFF));
  for (std::uint8_t b : texture.pixels()) mix(b);
  return h;
}

}  // namespace flycar
