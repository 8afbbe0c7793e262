// Noise for tiling textures: it repeats with its period, stays in range, and a canvas turns into
// a texture pixel for pixel; a picture painted on demand is painted once, when first needed.
#include <gtest/gtest.h>

#include <atomic>

#include "engine/render/ProceduralTexture.h"
#include "engine/render/Texture.h"

namespace flycar {
namespace {

TEST(ProceduralTextureTest, NoiseRepeatsWithItsPeriodAndStaysInRange) {
  struct Case {
    float x, y;
    int period;
  };
  const Case cases[] = {{0.3f, 0.7f, 4}, {3.9f, 1.2f, 4}, {-2.5f, 10.25f, 16}, {7.75f, 31.5f, 32}};
  for (const Case& c : cases) {
    const float p = static_cast<float>(c.period);
    for (auto [dx, dy] : {std::pair{p, 0.0f}, std::pair{0.0f, p}, std::pair{-p, 2 * p}}) {
      EXPECT_FLOAT_EQ(noise::Value(c.x, c.y, c.period, 9), noise::Value(c.x + dx, c.y + dy, c.period, 9));
      EXPECT_NEAR(noise::Fractal(c.x, c.y, c.period, 3, 9), noise::Fractal(c.x + dx, c.y + dy, c.period, 3, 9), 1e-5f);
    }
    const float v = noise::Fractal(c.x, c.y, c.period, 3, 9);
    EXPECT_GE(v, 0.0f);
    EXPECT_LT(v, 1.0f);
  }
  // Without a period, one cell further is other noise; another seed is other noise.
  EXPECT_NE(noise::Value(0.5f, 0.5f, 0, 9), noise::Value(4.5f, 0.5f, 0, 9));
  EXPECT_NE(noise::Value(0.5f, 0.5f, 4, 9), noise::Value(0.5f, 0.5f, 4, 10));
}

TEST(ProceduralTextureTest, CanvasClipsFillsWrapsReadsAndBecomesATexture) {
  PixelCanvas c(4, 2, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  c.Fill(-5, 1, 2, 9, glm::vec4(1.0f, 0.5f, 0.0f, 1.0f));  // clipped to columns 0..1 of row 1
  c.Blend(3, 0, 4, 1, glm::vec4(1.0f), 0.5f);
  EXPECT_EQ(c.At(-1, 0), c.At(3, 0));  // wraps like a tiling texture
  const auto t = c.ToTexture("test", true);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->repeat());
  EXPECT_EQ(t->PixelAt(0, 1), 0xFF0080FFu);
  EXPECT_EQ(t->PixelAt(2, 1), 0xFF000000u);
  EXPECT_EQ(t->PixelAt(3, 0), 0xFF808080u);
  EXPECT_EQ(Checksum(*t), Checksum(*c.ToTexture("same pixels, other name", false)));
}

// The 8-bit canvas stores each colour as the float canvas's texture would, out-of-range
// channels and wrapped coordinates included, and hands its pixels to the texture.
TEST(ProceduralTextureTest, RgbaCanvasGivesThePixelCanvasPictureAndEmptiesIntoTheTexture) {
  const glm::vec4 fill(0.2f, 0.2f, 0.22f, 1.0f);
  PixelCanvas floats(3, 2, fill);
  RgbaCanvas bytes(3, 2, fill);
  struct Case {
    int x, y;
    glm::vec4 color;
  };
  const Case cases[] = {
      {0, 0, {1.0f, 0.5f, 0.0f, 1.0f}},     // 0.5 rounds up to 128
      {4, 0, {1.7f, -0.3f, 0.25f, 0.5f}},  // clamped; x wraps to 1
      {-1, -1, {0.0011f, 0.998f, 0.3f, 0.0f}},  // wraps to (2, 1)
  };
  for (const Case& c : cases) {
    floats.At(c.x, c.y) = c.color;
    bytes.Set(c.x, c.y, c.color);
  }
  const auto expected = floats.ToTexture("floats", true);
  ASSERT_TRUE(expected);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(bytes.At(x, y), expected->PixelAt(x, y)) << x << "," << y;
  EXPECT_EQ(bytes.At(1, 0), bytes.At(4, 2));
  const auto t = std::move(bytes).ToTexture("bytes", true);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->repeat());
  EXPECT_EQ(Checksum(*t), Checksum(*expected));
  EXPECT_EQ(bytes.At(0, 0), 0u);  // NOLINT(bugprone-use-after-move): the canvas is empty now
  bytes.Set(0, 0, glm::vec4(1.0f));  // and setting into it does nothing
  EXPECT_EQ(bytes.At(0, 0), 0u);
}

TEST(ProceduralTextureTest, PaintedPictureIsPaintedOnceWhenFirstNeededOnTheCallerOrAWorker) {
  auto paint = [](std::atomic<int>& calls, std::uint8_t shade) {
    return [&calls, shade] {
      ++calls;
      RgbaCanvas c(2, 2, glm::vec4(static_cast<float>(shade) / 255.0f, 0.0f, 0.0f, 1.0f));
      return std::move(c).TakePixels();
    };
  };
  std::atomic<int> lazyCalls = 0, aheadCalls = 0;
  const auto lazy = Texture::Painted(2, 2, paint(lazyCalls, 51), "lazy");
  const auto ahead = Texture::Painted(2, 2, paint(aheadCalls, 51), "ahead");
  ASSERT_TRUE(lazy && ahead);
  EXPECT_EQ(lazy->width(), 2);
  EXPECT_EQ(lazyCalls, 0);  // made, not painted
  ahead->StartPainting();
  EXPECT_EQ(lazy->PixelAt(1, 1), 0xFF000033u);
  EXPECT_EQ(ahead->PixelAt(1, 1), 0xFF000033u);
  EXPECT_EQ(Checksum(*lazy), Checksum(*ahead));
  EXPECT_EQ(lazyCalls, 1);
  EXPECT_EQ(aheadCalls, 1);

  // A painter that gives the wrong number of bytes leaves a clear picture of the size, not a short one.
  const auto wrong = Texture::Painted(4, 4, [] { return std::vector<std::uint8_t>(12, 255); }, "wrong");
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->pixels().size(), 4u * 4u * 4u);
  EXPECT_EQ(wrong->PixelAt(3, 3), 0u);
  EXPECT_FALSE(Texture::Painted(0, 4, [] { return std::vector<std::uint8_t>{}; }, "empty"));
}

}  // namespace
}  // namespace flycar
