#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace flycar {

// A decoded picture in main memory: rows top to bottom, 4 bytes (R, G, B, A) per pixel.
// Downloads produce it; the renderer uploads it to a GPU texture when it is shown.
struct Picture {
  int width = 0;                    // pixels per row
  int height = 0;                   // rows
  std::vector<std::uint8_t> rgba;   // width × height × 4 bytes

  // The largest width and height a decoded picture may have.
  static constexpr int kMaxSide = 4096;
};

// Pictures are shared read-only between the download that made them and whatever shows them.
using PicturePtr = std::shared_ptr<const Picture>;

// Decodes PNG or JPEG bytes (hostile input: the size is read first and must be at most
// kMaxSide on each side). On failure returns nullptr and says why in `error`.
PicturePtr DecodePngOrJpeg(std::string_view bytes, std::string& error);

}  // namespace flycar
