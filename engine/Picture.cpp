// The one picture decoder of the game (downloads and textures). Pictures come from the network, so
// the bytes are hostile: the format is chosen by its real signature, each format's own decoder
// (libspng for PNG, libjpeg-turbo's TurboJPEG for JPEG) parses the header first, the size cap is
// applied to that parse before any pixel memory is taken, and every failure has a reason.
#include "engine/Picture.h"

#include <memory>
#include <string>
#include <string_view>

#include <spng.h>
#include <turbojpeg.h>

namespace flycar {
namespace {

// Ancillary PNG chunks (text, profiles) are read into memory by libspng: bound them.
constexpr std::size_t kMaxChunkBytes = 1u << 20;
constexpr std::size_t kMaxChunkCache = 8u << 20;

bool HasPngSignature(std::string_view bytes) {
  return bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8);
}

bool HasJpegSignature(std::string_view bytes) {
  return bytes.size() >= 3 && bytes.substr(0, 3) == std::string_view("\xff\xd8\xff", 3);
}

// True when the size is within the cap; otherwise says so in `error`.
bool WithinCap(long long width, long long height, std::string& error) {
  if (width <= 0 || height <= 0) {
    error = "the picture has no pixels";
    return false;
  }
  if (width <= Picture::kMaxSide && height <= Picture::kMaxSide) return true;
  error = "the picture is " + std::to_string(width) + " x " + std::to_string(height) + ", larger than " +
          std::to_string(Picture::kMaxSide) + " x " + std::to_string(Picture::kMaxSide);
  return false;
}

PicturePtr DecodePng(std::string_view bytes, std::string& error) {
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
  if (!ctx) {
    error = "cannot start the PNG decoder";
    return nullptr;
  }
  spng_set_chunk_limits(ctx.get(), kMaxChunkBytes, kMaxChunkCache);
  auto failed = [&](const char* what, int code) {
    const char* reason = spng_strerror(code);
    error = std::string(what) + ": " + (reason ? reason : "unknown PNG error");
    return nullptr;
  };
  if (int code = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) return failed("not a readable PNG", code);
  spng_ihdr ihdr{};
  if (int code = spng_get_ihdr(ctx.get(), &ihdr)) return failed("not a readable PNG", code);
  if (!WithinCap(ihdr.width, ihdr.height, error)) return nullptr;
  std::size_t size = 0;
  if (int code = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) return failed("cannot decode the PNG", code);
  auto picture = std::make_shared<Picture>();
  picture->width = static_cast<int>(ihdr.width);
  picture->height = static_cast<int>(ihdr.height);
  picture->rgba.resize(size);
  if (size != static_cast<std::size_t>(picture->width) * picture->height * 4) {
    error = "the PNG decoder reported an unexpected size";
    return nullptr;
  }
  if (int code = spng_decode_image(ctx.get(), picture->rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS))
    return failed("cannot decode the PNG", code);
  return picture;
}

PicturePtr DecodeJpeg(std::string_view bytes, std::string& error) {
  std::unique_ptr<void, decltype(&tjDestroy)> handle(tjInitDecompress(), &tjDestroy);
  if (!handle) {
    error = "cannot start the JPEG decoder";
    return nullptr;
  }
  auto failed = [&](const char* what) {
    const char* reason = tjGetErrorStr2(handle.get());
    error = std::string(what) + ": " + (reason && *reason ? reason : "unknown JPEG error");
    return nullptr;
  };
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto length = static_cast<unsigned long>(bytes.size());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle.get(), data, length, &width, &height, &subsampling, &colorspace) != 0)
    return failed("not a readable JPEG");
  if (!WithinCap(width, height, error)) return nullptr;
  auto picture = std::make_shared<Picture>();
  picture->width = width;
  picture->height = height;
  picture->rgba.resize(static_cast<std::size_t>(width) * height * 4);
  // A damaged file stops at its first warning, and a progressive file may not spin through
  // thousands of scans.
  const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
  if (tjDecompress2(handle.get(), data, length, picture->rgba.data(), width, 0, height, TJPF_RGBA, flags) != 0)
    return failed("cannot decode the JPEG");
  return picture;
}

}  // namespace

PicturePtr DecodePngOrJpeg(std::string_view bytes, std::string& error) {
  // TurboJPEG takes the length as an unsigned long and libspng as a size_t; a download is far
  // below either limit, but a local file could be anything.
  if (bytes.size() > (std::size_t{1} << 30)) {
    error = "the picture file is too large";
    return nullptr;
  }
  if (HasPngSignature(bytes)) return DecodePng(bytes, error);
  if (HasJpegSignature(bytes)) return DecodeJpeg(bytes, error);
  error = "not a PNG or JPEG picture";
  return nullptr;
}

}  // namespace flycar
