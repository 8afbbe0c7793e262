#include "engine/render/Texture.h"

#include <fstream>
#include <iterator>

#include <epoxy/gl.h>

#include "engine/Picture.h"
#include "engine/Log.h"
#include "engine/render/Window.h"


namespace flycar {

Texture::Texture(int width, int height, std::vector<std::uint8_t> rgba, std::string name)
    : width_(width), height_(height), pixels_(std::move(rgba)), name_(std::move(name)) {}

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
  return std::shared_ptr<Texture>(new Texture(width, height, std::move(rgba), std::move(name)));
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

std::uint32_t Texture::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const std::size_t i = (static_cast<std::size_t>(y) * width_ + x) * 4;
  return static_cast<std::uint32_t>(pixels_[i]) | (static_cast<std::uint32_t>(pixels_[i + 1]) << 8) |
         (static_cast<std::uint32_t>(pixels_[i + 2]) << 16) | (static_cast<std::uint32_t>(pixels_[i + 3]) << 24);
}

unsigned Texture::GpuHandle() const {
  if (gpu_ || !Window::IsOpen()) return gpu_;
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const GLint wrap = repeat_ ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  gpu_ = id;
  return gpu_;
}

}  // namespace flycar
