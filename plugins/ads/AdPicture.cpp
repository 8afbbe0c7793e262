/*
 * Decodes the bytes of an ad picture and shrinks the result to the box it is drawn in.
 * DecodeAdPicture chains the steps: it decodes, asks FitAdPicture for a target size, and has
 * ScaleAdPicture average the source pixels into that size.
 */
#include "plugins/ads/AdPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/Picture.h"

namespace flycar {

AdPictureSize FitAdPicture(int width, int height, const AdCreativeBox& box) {
  if (width <= 0 || height <= 0) return {0, 0};
  const int boxW = std::max(1, box.width), boxH = std::max(1, box.height);
  if (!box.keepAspect) return {std::min(width, boxW), std::min(height, boxH)};
  // The tighter side decides, and the 1.0 in the list rules out enlarging: 1000 × 500 in a 320 ×
  // 50 box gives min(1, 0.32, 0.1) = 0.1, so 100 × 50.
  const double scale = std::min({1.0, static_cast<double>(boxW) / width, static_cast<double>(boxH) / height});
  if (scale >= 1.0) return {width, height};
  // A very thin picture could round to 0 on one side, so each side is held to at least 1.
  return {std::clamp(static_cast<int>(std::lround(width * scale)), 1, boxW),
          std::clamp(static_cast<int>(std::lround(height * scale)), 1, boxH)};
}

RgbaCanvas ScaleAdPicture(const Picture& picture, AdPictureSize size) {
  const int sw = picture.width, sh = picture.height;
  const int dw = std::clamp(size.width, 1, sw), dh = std::clamp(size.height, 1, sh);
  RgbaCanvas out(dw, dh);
  // The source columns of each new column: [first[x], first[x + 1]).
  std::vector<int> first(static_cast<std::size_t>(dw) + 1);
  // Borders are rounded down, so neighbouring spans neither overlap nor leave gaps: sw = 5 and dw
  // = 2 give 0, 2, 5. As dw is at most sw, each span holds at least one column.
  for (int x = 0; x <= dw; ++x) first[x] = static_cast<int>(static_cast<long long>(x) * sw / dw);
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(dw) * 4);
  for (int y = 0; y < dh; ++y) {
    const int y0 = static_cast<int>(static_cast<long long>(y) * sh / dh);
    const int y1 = static_cast<int>(static_cast<long long>(y + 1) * sh / dh);
    std::fill(sums.begin(), sums.end(), 0);
    for (int sy = y0; sy < y1; ++sy) {
      const std::uint8_t* row = picture.rgba.data() + static_cast<std::size_t>(sy) * sw * 4;
      for (int x = 0; x < dw; ++x) {
        std::uint64_t* sum = &sums[static_cast<std::size_t>(x) * 4];
        for (int sx = first[x]; sx < first[x + 1]; ++sx)
          for (int k = 0; k < 4; ++k) sum[k] += row[sx * 4 + k];
      }
    }
    for (int x = 0; x < dw; ++x) {
      // The 255 in the divisor turns byte averages into 0..1 channels.
      const double count = static_cast<double>(first[x + 1] - first[x]) * (y1 - y0) * 255.0;
      const std::uint64_t* sum = &sums[static_cast<std::size_t>(x) * 4];
      // Canvas rows run top to bottom, as the picture's do.
      out.Set(x, y, glm::vec4(sum[0] / count, sum[1] / count, sum[2] / count, sum[3] / count));
    }
  }
  return out;
}

std::unique_ptr<RgbaCanvas> DecodeAdPicture(std::string_view bytes, const AdCreativeBox& box, std::string& error) {
  PicturePtr full = DecodePngOrJpeg(bytes, error);
  if (!full) return nullptr;
  return std::make_unique<RgbaCanvas>(ScaleAdPicture(*full, FitAdPicture(full->width, full->height, box)));
}

}  // namespace flycar
