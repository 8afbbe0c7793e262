#pragma once
// A hostile but valid ad inventory for the benchmarks and the soak: interstitials and rewarded
// videos whose pictures are all 4096 × 4096 (64 MiB each when decoded), in an ad folder that a
// deployment's adServer names or that an HTTP server on this machine publishes.
#include <filesystem>
#include <fstream>
#include <string>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <glm/glm.hpp>

#include "engine/render/ProceduralTexture.h"
#include "engine/render/Texture.h"

namespace flycar::bench {

// A 4096 × 4096 picture with detail everywhere (bands and a grid of tiles), as a JPEG; `shade`
// makes each one its own picture.
inline std::string LargeCreative(float shade = 0.0f) {
  constexpr int kSide = 4096;
  RgbaCanvas canvas(kSide, kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const float tile = ((x / 64 + y / 64) % 2) ? 0.8f : 0.3f;
      canvas.Set(x, y, glm::vec4(static_cast<float>(x) / kSide, tile, shade + (1.0f - shade) * y / kSide, 1.0f));
    }
  const auto texture = std::move(canvas).ToTexture("creative", false);
  std::string jpeg;
  stbi_write_jpg_to_func(
      [](void* out, void* data, int size) { static_cast<std::string*>(out)->append(static_cast<char*>(data), size); },
      &jpeg, kSide, kSide, 4, texture->pixels().data(), 85);
  return jpeg;
}

// An ad folder of `interstitials` interstitials and as many rewarded videos, all of the large
// picture (one encode, many names: each creative is its own download and decode).
inline void WriteHostileAdFolder(const std::filesystem::path& dir, int interstitials, bool rewarded = false) {
  std::filesystem::create_directories(dir);
  const std::string jpeg = LargeCreative();
  std::string inventory = R"({"creatives": [)";
  bool first = true;
  for (const char* format : {"interstitial", "rewarded"}) {
    if (std::string(format) == "rewarded" && !rewarded) continue;
    for (int i = 0; i < interstitials; ++i) {
      const std::string name = std::string(format) + "-" + std::to_string(i) + ".jpg";
      std::ofstream(dir / name, std::ios::binary) << jpeg;
      const std::string video = std::string(format) == "rewarded"
                                    ? R"(, "seconds": 5, "reward": {"name": "Continue", "amount": 1})"
                                    : "";
      inventory += std::string(first ? "" : ",") + R"({"format": ")" + format + R"(", "id": "big-)" + format +
                   std::to_string(i) + R"(", "title": "Big", "picture": ")" + name +
                   R"(", "click": "https://flycar.city/")" + video + "}";
      first = false;
    }
  }
  std::ofstream(dir / "inventory.json") << inventory << "]}";
}

}  // namespace flycar::bench
