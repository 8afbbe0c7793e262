#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/Picture.h"

namespace flycar {

// A picture in memory (RGBA, 8 bits a channel, rows top to bottom), uploaded to the GPU the
// first time a windowed run draws it; the upload frees the CPU copy of the pixels (pixels() is
// then empty and PixelAt reads 0). Headless runs never upload. Shared by std::shared_ptr.
class Texture {
 public:
  // Largest width or height a decoded picture may have.
  static constexpr int kMaxDimension = 4096;

  // From raw RGBA pixels; null (with an error line) if the size does not match the bytes.
  static std::shared_ptr<Texture> FromPixels(int width, int height, std::vector<std::uint8_t> rgba,
                                             std::string name = "pixels");
  // A width × height picture of one colour (channels 0..255).
  static std::shared_ptr<Texture> Solid(int width, int height, std::uint8_t r, std::uint8_t g,
                                        std::uint8_t b, std::uint8_t a = 255);
  // Decodes PNG or JPEG bytes; null with an error line for anything else, a damaged picture or
  // one larger than kMaxDimension on a side.
  static std::shared_ptr<Texture> Decode(std::span<const std::uint8_t> bytes, std::string name = "picture");
  // From a decoded picture (a download); null for an empty one.
  static std::shared_ptr<Texture> FromPicture(const Picture& picture, std::string name = "download");
  // Reads and decodes a picture file; null with an error line on failure.
  static std::shared_ptr<Texture> Load(const std::filesystem::path& file);
  // A width × height picture painted when it is first needed (drawn, or its pixels read), by
  // `paint` returning its RGBA bytes: a large picture a run may never show is neither painted
  // nor held. Null for a size out of range.
  static std::shared_ptr<Texture> Painted(int width, int height, std::function<std::vector<std::uint8_t>()> paint,
                                          std::string name);
  // Starts painting a painted picture on a worker now, for one sure to be drawn soon: it is
  // ready by then (its mipmap chain too). Nothing for other pictures or one painted already.
  void StartPainting() const;

  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& name() const { return name_; }
  // RGBA bytes, width × height × 4.
  const std::vector<std::uint8_t>& pixels() const;
  // The pixel at (x, y), y from the top row, as 0..255 RGBA packed 0xAABBGGRR.
  std::uint32_t PixelAt(int x, int y) const;

  // Tiles when sampled outside 0..1 (ground, facades, the minimap's city); set before the
  // first draw. Pictures clamp to their edges by default.
  void SetRepeat(bool repeat) { repeat_ = repeat; }
  bool repeat() const { return repeat_; }
  // Whether every pixel is fully opaque: known once the pixels exist (made from pixels, or
  // painted), false before.
  bool opaque() const { return opaque_; }
  // A painted picture seen mostly from afar (the city's tiling atlases): at the low preset its
  // full-size level is almost never sampled, so the GPU keeps it from the half-size level down, a
  // quarter of the memory. `paintHalf` paints that level alone (max(1, width / 2) x max(1,
  // height / 2), each pixel the 2 x 2 mean of the full picture's, as MakeMipmaps makes it), so at
  // low the full size is neither painted nor held. Set before the first draw; other presets paint
  // the full size. When the preset goes up from low, the full size is painted on a worker and
  // drawn once it is done. Reading the pixels paints the full size. Nothing for pictures made
  // from pixels.
  void SetHalfSizeAtLow(std::function<std::vector<std::uint8_t>()> paintHalf);
  // A picture drawn at about its own size (an ad fitted to its box): the GPU holds the full size
  // alone, with no smaller levels, and none are made. Set before the first draw; a picture made
  // from pixels starts its chain at once, so this is for painted pictures.
  void SetSingleLevel() { singleLevel_ = true; }

  // GPU texture name for the renderer (0 when not uploaded); uploads on first use.
  unsigned GpuHandle() const;

  // One level of a mipmap chain.
  struct Level {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
  };
  // The levels below the full size, each half the one above (a 2 × 2 mean), down to 1 × 1.
  static std::vector<Level> MakeMipmaps(const std::vector<std::uint8_t>& rgba, int width, int height);

 private:
  Texture(int width, int height, std::vector<std::uint8_t> rgba, std::string name);
  void PrepareMipmaps();
  // Uploads the pixels (and their chain) as a new GPU texture, freeing the CPU copies.
  void Upload() const;
  // A picture held from half size while the preset is no longer low: painted again on a worker,
  // and uploaded at full size in place of the half-size one when that is done.
  void GrowToFullSize() const;
  bool PaintsHalf() const;  // whether a painting now paints the half-size level alone
  // A painted picture's pixels, made if not yet (at full size if `fullSize`, or if painted
  // at half size before, anew).
  void PaintNow(bool fullSize) const;
  int width_;
  int height_;
  mutable std::vector<std::uint8_t> pixels_;  // freed once the GPU holds every level
  std::string name_;
  bool repeat_ = false;
  bool singleLevel_ = false;
  mutable bool opaque_ = false;
  mutable bool halfPixels_ = false;  // the pixels are the half-size level
  mutable bool halfOnGpu_ = false;   // the GPU holds it from the half-size level down
  mutable unsigned gpu_ = 0;
  mutable std::future<std::vector<Level>> mipmaps_;  // a large picture's chain, made on a worker
  // A painted picture's painter: kept while the picture may have to be painted (again).
  mutable std::function<std::vector<std::uint8_t>()> paint_, paintHalf_;
  mutable bool unpainted_ = false;  // painted picture neither painted nor being painted
  struct Painting {
    std::vector<std::uint8_t> rgba;
    std::vector<Level> levels;
    bool half = false;
    bool opaque = false;
  };
  mutable std::future<Painting> painting_;  // or being painted on a worker, with its chain
};

}  // namespace flycar
