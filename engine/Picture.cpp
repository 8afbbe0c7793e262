// The one picture decoder of the game (downloads and textures): stb_image limited to PNG and
// JPEG, compiled here with internal linkage so no other user of stb in the program collides with it.
#include <string>
#include <string_view>

#include "engine/Picture.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace flycar {

PicturePtr DecodePngOrJpeg(std::string_view bytes, std::string& error) {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    error = "the picture is too large";
    return nullptr;
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  long long width = 0, height = 0;
  int channels = 0;
  // Read the size first: a huge picture is refused before any pixel memory is taken. A PNG
  // names it in its first chunk; stb reads a JPEG's.
  if (bytes.size() >= 24 && bytes.substr(12, 4) == "IHDR") {
    auto be32 = [&](std::size_t at) {
      long long v = 0;
      for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
      return v;
    };
    width = be32(16);
    height = be32(20);
  } else if (int w = 0, h = 0; stbi_info_from_memory(data, length, &w, &h, &channels)) {
    width = w;
    height = h;
  } else {
    error = std::string("not a readable picture: ") + stbi_failure_reason();
    return nullptr;
  }
  if (width <= 0 || height <= 0 || width > Picture::kMaxSide || height > Picture::kMaxSide) {
    error = "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
            ", larger than " + std::to_string(Picture::kMaxSide) + " x " +
            std::to_string(Picture::kMaxSide);
    return nullptr;
  }
  int w = 0, h = 0;
  stbi_uc* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
  if (!pixels) {
    error = std::string("cannot decode the picture: ") + stbi_failure_reason();
    return nullptr;
  }
  auto picture = std::make_shared<Picture>();
  picture->width = w;
  picture->height = h;
  picture->rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
  stbi_image_free(pixels);
  return picture;
}

}  // namespace flycar
