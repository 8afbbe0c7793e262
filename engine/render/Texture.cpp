#include "engine/render/Texture.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <utility>

#include <epoxy/gl.h>

#include "engine/Picture.h"
#include "engine/Log.h"
#include "engine/render/Quality.h"
#include "engine/render/Window.h"


namespace flycar {

namespace {
// Whether every pixel of RGBA data is fully opaque (and there is at least one).
bool AllOpaque(const std::vector<std::uint8_t>& rgba) {
  if (rgba.size() < 4) return false;
  for (std::size_t i = 3; i < rgba.size(); i += 4)
    if (rgba[i] != 255) return false;
  return true;
}
}  // namespace

Texture::Texture(int width, int height, std::vector<std::uint8_t> rgba, std::string name)
    : width_(width), height_(height), pixels_(std::move(rgba)), name_(std::move(name)), opaque_(AllOpaque(pixels_)) {}

Texture::~Texture() {
  if (gpu_ && Window::IsOpen()) {
    GLuint id = gpu_;
    glDeleteTextures(1, &id);
  }
}

std::shared_ptr<Texture> Texture::FromPixels(int width, int height, std::vector<std::uint8_t> rgba, std::string name) {
  if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension ||
      rgba.size() != static_cast<std::size_t>(width) * height * 4) {
    Log::Error("texture '{}': {}x{} does not match {} bytes of RGBA", name, width, height, rgba.size());
    return nullptr;
  }
  std::shared_ptr<Texture> texture(new Texture(width, height, std::move(rgba), std::move(name)));
  texture->PrepareMipmaps();
  return texture;
}

std::shared_ptr<Texture> Texture::Solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                        std::uint8_t a) {
  if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) return nullptr;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = a;
  }
  return FromPixels(width, height, std::move(px), "solid");
}

std::shared_ptr<Texture> Texture::FromPicture(const Picture& picture, std::string name) {
  if (picture.width <= 0 || picture.height <= 0) return nullptr;
  return FromPixels(picture.width, picture.height, picture.rgba, std::move(name));
}

std::shared_ptr<Texture> Texture::Decode(std::span<const std::uint8_t> bytes, std::string name) {
  std::string error;
  const PicturePtr picture =
      DecodePngOrJpeg(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
  if (!picture) {
    Log::Error("picture '{}': {}", name, error);
    return nullptr;
  }
  return FromPicture(*picture, std::move(name));
}

std::shared_ptr<Texture> Texture::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Log::Error("cannot open the picture {}", file.string());
    return nullptr;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Decode(bytes, file.filename().string());
}

std::shared_ptr<Texture> Texture::Painted(int width, int height, std::function<std::vector<std::uint8_t>()> paint,
                                          std::string name) {
  if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension || !paint) return nullptr;
  std::shared_ptr<Texture> texture(new Texture(width, height, {}, std::move(name)));
  texture->paint_ = std::move(paint);
  texture->unpainted_ = true;
  return texture;
}

void Texture::SetHalfSizeAtLow(std::function<std::vector<std::uint8_t>()> paintHalf) {
  paintHalf_ = std::move(paintHalf);
}

bool Texture::PaintsHalf() const {
  // Once on the GPU, a picture is painted again only to grow to its full size.
  return paintHalf_ && !gpu_ && Quality::Current() == QualityPreset::Low;
}

void Texture::StartPainting() const {
  if (!unpainted_) return;
  unpainted_ = false;
  const bool half = PaintsHalf();
  const int w = half ? std::max(1, width_ / 2) : width_, h = half ? std::max(1, height_ / 2) : height_;
  painting_ = std::async(std::launch::async, [paint = half ? paintHalf_ : paint_, w, h, half, chain = !singleLevel_] {
    Painting p;
    p.rgba = paint();
    p.half = half;
    p.opaque = AllOpaque(p.rgba);
    if (chain && p.rgba.size() == static_cast<std::size_t>(w) * h * 4) p.levels = MakeMipmaps(p.rgba, w, h);
    return p;
  });
}

void Texture::PaintNow(bool fullSize) const {
  if (unpainted_) {
    unpainted_ = false;
    halfPixels_ = !fullSize && PaintsHalf();
    pixels_ = halfPixels_ ? paintHalf_() : paint_();
    opaque_ = AllOpaque(pixels_);
  } else if (painting_.valid()) {
    Painting p = painting_.get();
    pixels_ = std::move(p.rgba);
    halfPixels_ = p.half;
    opaque_ = p.opaque;
    if (!p.levels.empty()) {
      std::promise<std::vector<Level>> made;
      made.set_value(std::move(p.levels));
      mipmaps_ = made.get_future();
    }
  } else if (!(fullSize && halfPixels_)) {
    return;
  }
  if (fullSize && halfPixels_) {  // the full size is asked for: painted anew
    mipmaps_ = {};
    halfPixels_ = false;
    pixels_ = paint_();
    opaque_ = AllOpaque(pixels_);
  }
  const std::size_t bytes = halfPixels_ ? static_cast<std::size_t>(std::max(1, width_ / 2)) * std::max(1, height_ / 2) * 4
                                        : static_cast<std::size_t>(width_) * height_ * 4;
  if (pixels_.size() != bytes) {
    Log::Error("texture '{}': painted {} bytes for {}x{}{}; drawn clear", name_, pixels_.size(), width_, height_,
               halfPixels_ ? " at half size" : "");
    pixels_.assign(bytes, 0);
    mipmaps_ = {};
    opaque_ = false;
  }
}

const std::vector<std::uint8_t>& Texture::pixels() const {
  PaintNow(true);
  return pixels_;
}

std::uint32_t Texture::PixelAt(int x, int y) const {
  PaintNow(true);
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || pixels_.empty()) return 0;
  const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 4;
  return static_cast<std::uint32_t>(pixels_[i]) | (static_cast<std::uint32_t>(pixels_[i + 1]) << 8) |
         (static_cast<std::uint32_t>(pixels_[i + 2]) << 16) | (static_cast<std::uint32_t>(pixels_[i + 3]) << 24);
}

namespace {

// The next smaller level of a mipmap chain: each texel the mean of (up to) 2 × 2 texels above.
std::vector<std::uint8_t> HalfSize(const std::vector<std::uint8_t>& src, int w, int h, int& outW, int& outH) {
  outW = std::max(1, w / 2);
  outH = std::max(1, h / 2);
  std::vector<std::uint8_t> dst(static_cast<std::size_t>(outW) * outH * 4);
  for (int y = 0; y < outH; ++y) {
    const int y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
    for (int x = 0; x < outW; ++x) {
      const int x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
      const std::size_t a = (static_cast<std::size_t>(y0) * w + x0) * 4, b = (static_cast<std::size_t>(y0) * w + x1) * 4,
                        c = (static_cast<std::size_t>(y1) * w + x0) * 4, d = (static_cast<std::size_t>(y1) * w + x1) * 4;
      std::uint8_t* out = &dst[(static_cast<std::size_t>(y) * outW + x) * 4];
      for (int k = 0; k < 4; ++k) out[k] = static_cast<std::uint8_t>((src[a + k] + src[b + k] + src[c + k] + src[d + k] + 2) / 4);
    }
  }
  return dst;
}

}  // namespace

// The smaller levels of the mipmap chain, level 1 first.
std::vector<Texture::Level> Texture::MakeMipmaps(const std::vector<std::uint8_t>& pixels, int width, int height) {
  std::vector<Level> levels;
  int w = width, h = height;
  const std::vector<std::uint8_t>* above = &pixels;
  while (w > 1 || h > 1) {
    Level next;
    next.rgba = HalfSize(*above, w, h, next.width, next.height);
    w = next.width;
    h = next.height;
    levels.push_back(std::move(next));
    above = &levels.back().rgba;
  }
  return levels;
}

unsigned Texture::GpuHandle() const {
  if (gpu_) {
    if (halfOnGpu_ && Quality::Current() != QualityPreset::Low) GrowToFullSize();
    return gpu_;
  }
  if (!Window::IsOpen()) return 0;
  PaintNow(false);
  Upload();
  return gpu_;
}

void Texture::Upload() const {
  // A picture painted at half size (a far-seen one at the low preset) is uploaded as it is,
  // with its painter kept to grow to the full size should the preset go up.
  const int w = halfPixels_ ? std::max(1, width_ / 2) : width_, h = halfPixels_ ? std::max(1, height_ / 2) : height_;
  std::vector<Level> levels;
  if (mipmaps_.valid()) levels = mipmaps_.get();  // made on a worker (dropped for a single level)
  if (!singleLevel_ && levels.empty()) levels = MakeMipmaps(pixels_, w, h);
  if (singleLevel_) levels.clear();
  halfOnGpu_ = halfPixels_;
  if (!halfOnGpu_) paint_ = paintHalf_ = nullptr;
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  // The number of levels and the filter are told before the first level: the driver then
  // makes room for the whole chain at once. Told after, a software driver keeps the full size
  // alone first and copies it into a second block when the next level comes, both held until
  // the first draw (4 MiB more for the city ground at the level's first frame).
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels.size()));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, levels.empty() ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const GLint wrap = repeat_ ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Each CPU copy goes as soon as the GPU holds it (width and height stay).
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
  std::vector<std::uint8_t>().swap(pixels_);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i + 1), GL_RGBA8, levels[i].width, levels[i].height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, levels[i].rgba.data());
    std::vector<std::uint8_t>().swap(levels[i].rgba);
  }
  gpu_ = id;
}

void Texture::GrowToFullSize() const {
  if (!painting_.valid()) {
    unpainted_ = true;
    StartPainting();
    return;
  }
  if (painting_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  PaintNow(true);
  GLuint old = gpu_;
  glDeleteTextures(1, &old);
  Upload();
}

void Texture::PrepareMipmaps() {
  // The mipmap chain is made by the CPU rather than by glGenerateMipmap: a software GL driver
  // builds a shader for each new size to do it, which stalls the frame the picture first shows
  // in. A large picture made while a window is open has its chain made at once on a worker
  // thread, so by the time it is first drawn the upload is a copy.
  constexpr std::size_t kWorkerTexels = 256 * 256;
  if (singleLevel_) return;
  if (Window::IsOpen() && static_cast<std::size_t>(width_) * height_ >= kWorkerTexels)
    mipmaps_ = std::async(std::launch::async, [this] { return MakeMipmaps(pixels_, width_, height_); });
}

}  // namespace flycar
