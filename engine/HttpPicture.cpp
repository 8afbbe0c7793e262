// The picture decoder of downloads: stb_image limited to PNG and JPEG, compiled here with
// internal linkage so no other user of stb in the program collides with it.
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
#define STBI_MAX_DIMENSIONS 4096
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
  int width = 0, height = 0, channels = 0;
  // Read the size first: a huge picture is refused before any pixel memory is taken.
  if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
    error = std::string("not a readable picture: ") + stbi_failure_reason();
    return nullptr;
  }
  if (width <= 0 || height <= 0 || width > Picture::kMaxSide || height > Picture::kMaxSide) {
    error = "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
            ", larger than " + std::to_string(Picture::kMaxSide) + " x " +
            std::to_string(Picture::kMaxSide);
    return nullptr;
  }
  stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
  if (!pixels) {
    error = std::string("cannot decode the picture: ") + stbi_failure_reason();
    return nullptr;
  }
  auto picture = std::make_shared<Picture>();
  picture->width = width;
  picture->height = height;
  picture->rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
  stbi_image_free(pixels);
  return picture;
}

}  // namespace flycar
