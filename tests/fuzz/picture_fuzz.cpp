// Picture decoding on arbitrary bytes: no crash, no undefined behaviour, the size cap holds and
// every failure has a reason.
#include "Fuzz.h"
#include "engine/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace flycar;
  std::string error;
  const PicturePtr picture = DecodePngOrJpeg(fuzz::Text(data, size), error);
  if (!picture) {
    fuzz::Require(!error.empty(), "a failed decode says why");
    return 0;
  }
  fuzz::Require(picture->width > 0 && picture->height > 0, "a picture has pixels");
  fuzz::Require(picture->width <= Picture::kMaxSide && picture->height <= Picture::kMaxSide, "the size cap");
  fuzz::Require(picture->rgba.size() == static_cast<std::size_t>(picture->width) * picture->height * 4,
                "four bytes per pixel");
  return 0;
}
