#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "engine/render/ProceduralTexture.h"
#include "plugins/ads/AdOverlayView.h"

namespace flycar {

struct Picture;

// The size a width × height picture is kept at for a box it is drawn in: scaled down to the box
// (uniformly when the box keeps proportions, each side on its own when it stretches), never up.
struct AdPictureSize {
  int width = 0;
  int height = 0;
};
AdPictureSize FitAdPicture(int width, int height, const AdCreativeBox& box);

// A decoded picture scaled down to `size` by averaging the pixels each new pixel covers.
RgbaCanvas ScaleAdPicture(const Picture& picture, AdPictureSize size);

// Decodes PNG or JPEG bytes (the engine's decoder and its caps) and scales the picture down to
// its size for the box. Null with the reason in `error`. Runs on the ad worker: the full-size
// picture lives only inside this call.
std::unique_ptr<RgbaCanvas> DecodeAdPicture(std::string_view bytes, const AdCreativeBox& box, std::string& error);

}  // namespace flycar
