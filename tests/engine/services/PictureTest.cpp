// Picture decoding on hostile bytes: every file here once fooled the size check or the decoder.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "engine/Log.h"
#include "engine/Picture.h"
#include "engine/render/Texture.h"
#include "engine/services/TestServer.h"

namespace flycar {
namespace {

std::filesystem::path Fixture(const char* name) {
  return std::filesystem::path(FLYCAR_SOURCE_DIR) / "tests/fixtures/pictures" / name;
}

std::string ReadFixture(const char* name) {
  std::ifstream in(Fixture(name), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(PictureDecode, ReadsRealPngAndJpeg) {
  struct Case {
    const char* file;
    int width, height;
    std::uint8_t red, green, blue;
  };
  for (const Case& c : {Case{"small.png", 3, 2, 255, 128, 0}, Case{"small.jpg", 5, 4, 0, 128, 255}}) {
    SCOPED_TRACE(c.file);
    std::string error;
    const PicturePtr picture = DecodePngOrJpeg(ReadFixture(c.file), error);
    ASSERT_NE(picture, nullptr) << error;
    EXPECT_EQ(picture->width, c.width);
    EXPECT_EQ(picture->height, c.height);
    ASSERT_EQ(picture->rgba.size(), static_cast<std::size_t>(c.width * c.height * 4));
    EXPECT_NEAR(picture->rgba[0], c.red, 3);
    EXPECT_NEAR(picture->rgba[1], c.green, 3);
    EXPECT_NEAR(picture->rgba[2], c.blue, 3);
    EXPECT_EQ(picture->rgba[3], 255);
  }
}

TEST(PictureDecode, HostileFilesFailWithAReason) {
  struct Case {
    const char* file;
    const char* errorPart;
  };
  const Case cases[] = {
      // A JPEG 4100 pixels wide whose application segment spells a 1 x 1 PNG header at bytes 12-23.
      {"jpeg-png-size-in-app-segment.jpg", "4100 x 8"},
      // A PNG whose data chunk length overflows a signed int: the old decoder failed with no reason.
      {"png-idat-length-overflow.png", "PNG"},
      // A JPEG whose Huffman table counts 2040 codes: the old decoder wrote past its tables.
      {"jpeg-huffman-too-many-codes.jpg", "JPEG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string error;
    EXPECT_EQ(DecodePngOrJpeg(ReadFixture(c.file), error), nullptr);
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
  }
}

TEST(PictureDecode, FormatComesFromTheSignatureAndSizeFromTheHeader) {
  std::string error;
  // PNG size fields without the PNG signature in front are not a picture.
  std::string png = test::PngHeader(1, 1);
  png[0] = 'X';
  EXPECT_EQ(DecodePngOrJpeg(png, error), nullptr);
  EXPECT_NE(error.find("not a PNG or JPEG"), std::string::npos) << error;
  EXPECT_EQ(DecodePngOrJpeg(test::PngHeader(4097, 16), error), nullptr);
  EXPECT_NE(error.find("4097 x 16"), std::string::npos) << error;
  EXPECT_EQ(DecodePngOrJpeg(test::PngHeader(16, 16), error), nullptr);  // header, no pixels
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(DecodePngOrJpeg("", error), nullptr);
  EXPECT_FALSE(error.empty());
  const PicturePtr edge = DecodePngOrJpeg(test::MakePng(4096, 1), error);
  ASSERT_NE(edge, nullptr) << error;
  EXPECT_EQ(edge->width, 4096);
}

TEST(PictureDecode, LocalTexturesUseTheSameDecoderAndLogItsFailures) {
  Log::StartCapture();
  Log::ClearCapture();
  EXPECT_NE(Texture::Load(Fixture("small.png")), nullptr);
  EXPECT_EQ(Texture::Load(Fixture("jpeg-png-size-in-app-segment.jpg")), nullptr);
  EXPECT_TRUE(Log::Contains("4100 x 8"));
  EXPECT_EQ(Texture::Load(Fixture("png-idat-length-overflow.png")), nullptr);
  EXPECT_TRUE(Log::Contains("png-idat-length-overflow.png"));
  Log::StopCapture();
}

}  // namespace
}  // namespace flycar
