// The city's procedural pictures: the same seed paints the same pixels, and the pictures hold
// what the city's geometry maps onto them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/ProceduralTexture.h"
#include "game/models/CityTextures.h"

namespace flycar::city {
namespace {

struct Painted {
  const char* name;
  std::function<std::shared_ptr<Texture>(std::uint32_t)> paint;
  std::uint64_t checksum;  // for kLookSeed
};

const Painted kTextures[] = {
    {"ground", [](std::uint32_t s) { return PaintGround(s); }, 0xa76fedda5802e247ull},
    {"facades by day", [](std::uint32_t s) { return PaintFacades(s, false); }, 0x0f40830e90b22fffull},
    {"facades by night", [](std::uint32_t s) { return PaintFacades(s, true); }, 0x4f0590d3f56527e3ull},
};

TEST(CityTexturesTest, EachTextureHasItsChecksumForTheSeedAndChangesWithIt) {
  for (const Painted& t : kTextures) {
    const auto a = t.paint(kLookSeed), again = t.paint(kLookSeed), other = t.paint(kLookSeed + 1);
    ASSERT_TRUE(a && again && other) << t.name;
    EXPECT_TRUE(a->repeat()) << t.name << " tiles";
    EXPECT_EQ(Checksum(*a), Checksum(*again)) << t.name;
    EXPECT_EQ(Checksum(*a), t.checksum) << t.name << ": 0x" << std::hex << Checksum(*a);
    EXPECT_NE(Checksum(*a), Checksum(*other)) << t.name;
  }
}

// The atlases kept from half size at the low preset (the facades) are painted at half size
// without the full picture, and are exactly the full picture's first mipmap level (no look of
// their own).
TEST(CityTexturesTest, TheHalfSizeAtlasesAreTheFullOnesFirstMipmapLevel) {
  for (const bool night : {false, true}) {
    SCOPED_TRACE(night ? "facades by night" : "facades by day");
    const auto full = PaintFacades(kLookSeed, night), half = PaintFacades(kLookSeed, night, true);
    ASSERT_TRUE(full && half);
    ASSERT_EQ(half->width(), full->width() / 2);
    ASSERT_EQ(half->height(), full->height() / 2);
    const std::vector<Texture::Level> chain = Texture::MakeMipmaps(full->pixels(), full->width(), full->height());
    EXPECT_TRUE(half->pixels() == chain.at(0).rgba);
  }
}

// A halved canvas counts a pixel never set as its fill, as a full canvas shows it.
TEST(CityTexturesTest, AHalvedCanvasCountsPixelsNeverSetAsItsFill) {
  const glm::vec4 fill(0.2f, 0.4f, 0.6f, 1.0f);
  RgbaCanvas full(4, 2, fill), half = RgbaCanvas::Halved(4, 2, fill);
  for (RgbaCanvas* c : {&full, &half}) {
    c->Set(0, 0, glm::vec4(1.0f));
    c->Set(3, 1, glm::vec4(0.0f, 0.0f, 0.0f, 0.5f));
    c->Set(5, 0, glm::vec4(0.9f, 0.1f, 0.3f, 1.0f));  // wraps to (1, 0)
  }
  EXPECT_TRUE(half.halved());
  const std::vector<std::uint8_t> fullPixels = std::move(full).TakePixels();
  EXPECT_EQ(std::move(half).TakePixels(), Texture::MakeMipmaps(fullPixels, 4, 2).at(0).rgba);
}

float Brightness(const Texture& t, int x, int y) {
  const std::uint32_t p = t.PixelAt(x, y);
  return ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) / (3.0f * 255.0f);
}

// The ground atlas: the lane markings sit where the street's mapping puts them.
TEST(CityTexturesTest, GroundCarriesMarkingsWhereStreetsMapThem) {
  const auto ground = PaintGround(kLookSeed);
  ASSERT_TRUE(ground);
  const float perMetre = (kStreetBand.x1 - kStreetBand.x0) / kStreetBand.across;
  auto column = [&](float metresFromCentre) {
    return static_cast<int>((kStreetBand.x0 + kStreetBand.x1) * 0.5f + metresFromCentre * perMetre);
  };
  // Down the whole tile: the edge line is painted, the middle of a lane is asphalt.
  float edge = 0.0f, lane = 0.0f;
  for (int y = 0; y < kGroundRows; ++y) {
    edge += Brightness(*ground, column(8.05f), y);
    lane += Brightness(*ground, column(6.4f), y);
  }
  EXPECT_GT(edge / kGroundRows, 0.6f);
  EXPECT_LT(lane / kGroundRows, 0.3f);
  // The centre line is yellow: more red than blue.
  const std::uint32_t centre = ground->PixelAt(column(0.12f), 10);
  EXPECT_GT(static_cast<int>(centre & 0xFF), static_cast<int>((centre >> 16) & 0xFF) + 60);

}

// By night some windows are lit and the walls are dark; by day no wall glows.
TEST(CityTexturesTest, NightFacadesLightSomeWindowsAndDarkenTheWalls) {
  const auto day = PaintFacades(kLookSeed, false), night = PaintFacades(kLookSeed, true);
  ASSERT_TRUE(day && night);
  ASSERT_EQ(day->height(), kFacadeHeight);
  for (int style = 0; style < kFacadeStyles; ++style) {
    const int top = style * kFacadeWidth;
    int lit = 0, cells = 0;
    for (int row = 0; row < kFacadeTileCells; ++row)
      for (int col = 0; col < kFacadeTileCells; ++col, ++cells) {
        // The middle of the cell is glass in every style.
        const int x = col * kFacadeCell + kFacadeCell / 2 + 6, y = top + row * kFacadeCell + kFacadeCell / 2 + 6;
        if (Brightness(*night, x, y) > 0.5f) ++lit;
      }
    EXPECT_GT(lit, cells / 6) << "style " << style;
    EXPECT_LT(lit, cells * 2 / 3) << "style " << style;
    // The wall at a cell's corner: light by day, dark by night.
    EXPECT_GT(Brightness(*day, 1, top + 1), 0.6f) << "style " << style;
    EXPECT_LT(Brightness(*night, 1, top + 1), 0.1f) << "style " << style;
  }
}

}  // namespace
}  // namespace flycar::city
