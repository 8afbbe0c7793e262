#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Picture.h"
#include "engine/render/Texture.h"
#include "plugins/ads/AdCreativeSource.h"
#include "plugins/ads/AdInventory.h"
#include "plugins/ads/AdOverlayView.h"
#include "plugins/ads/AdPicture.h"
#include "plugins/ads/AdPictureCache.h"
#include "plugins/ads/EmbeddedAdContent.h"

namespace flycar::test {
namespace {

std::shared_ptr<const Texture> PictureOf(int width, int height) { return Texture::Solid(width, height, 10, 20, 30); }

// Each step adds a picture of a size (KiB = side² × 4 / 1024) to a 1 MiB cache, holding it (in
// use) or not; the keys left, most recent first, and whether it was kept.
TEST(AdPictureCache, EvictsLeastRecentlyUsedFirstNeverPicturesInUseAndNeverExceedsItsBudget) {
  struct Step {
    const char* key;
    int side;       // a side × side picture
    bool hold;      // the caller keeps it (an overlay shows it)
    const char* touch;  // a key looked up before this step ("" for none)
    bool kept;
    std::vector<std::string> keys;
  };
  const Step steps[] = {
      {"a", 256, false, "", true, {"a"}},                                   // 256 KiB
      {"b", 256, true, "", true, {"b", "a"}},                               // 512 KiB, b in use
      {"c", 256, false, "", true, {"c", "b", "a"}},                         // 768 KiB
      {"d", 256, false, "a", true, {"d", "a", "c", "b"}},                   // 1 MiB exactly: a used again
      {"e", 256, false, "", true, {"e", "d", "a", "b"}},                    // c is the oldest not in use
      {"f", 362, false, "", true, {"f", "e", "b"}},                         // 512 KiB: a, then d go
      {"g", 443, false, "", true, {"g", "b"}},                              // 767 KiB: all but b go
      {"h", 600, false, "", false, {"g", "b"}},                             // 1.37 MiB: never fits
      {"i", 512, true, "", false, {"g", "b"}},                              // b in use leaves 768 KiB
  };
  AdPictureCache cache(1u << 20);
  std::vector<std::shared_ptr<const Texture>> held;
  for (const Step& s : steps) {
    if (*s.touch) {
      EXPECT_NE(cache.Find(s.touch), nullptr) << s.key;
    }
    auto picture = PictureOf(s.side, s.side);
    if (s.hold) held.push_back(picture);
    EXPECT_EQ(cache.Insert(s.key, std::move(picture)), s.kept) << s.key;
    EXPECT_EQ(cache.Keys(), s.keys) << s.key;
    EXPECT_LE(cache.bytes(), cache.budget()) << s.key;
  }
  // Once nothing holds it, the oldest picture, which was in use until now, goes first.
  held.clear();
  EXPECT_TRUE(cache.Insert("j", PictureOf(256, 256)));
  EXPECT_EQ(cache.Keys(), (std::vector<std::string>{"j", "g"}));
  EXPECT_EQ(cache.bytes(), (256u * 256u + 443u * 443u) * 4u);
}

TEST(AdPicture, ACreativeIsKeptAtTheSizeItIsDrawnAtNeverLarger) {
  const glm::vec2 screen{1032.0f, 600.0f};
  struct Case {
    AdFormat format;
    int width, height;
    int keptWidth, keptHeight;
  };
  for (const Case& c : {
           Case{AdFormat::Interstitial, 4096, 4096, 520, 520},   // fits 952 × 520, proportions kept
           Case{AdFormat::Interstitial, 4096, 1024, 952, 238},
           Case{AdFormat::Interstitial, 600, 400, 600, 400},     // smaller than its box: as it is
           Case{AdFormat::Rewarded, 4096, 4096, 1032, 600},      // stretched over the screen
           Case{AdFormat::Rewarded, 800, 4096, 800, 600},
           Case{AdFormat::Banner, 4096, 640, 320, 50},
       }) {
    const AdCreativeBox box = AdOverlayView::CreativeBox(c.format, screen);
    const AdPictureSize kept = FitAdPicture(c.width, c.height, box);
    EXPECT_EQ(kept.width, c.keptWidth) << AdFormatName(c.format) << " " << c.width << "x" << c.height;
    EXPECT_EQ(kept.height, c.keptHeight) << AdFormatName(c.format) << " " << c.width << "x" << c.height;
    EXPECT_LE(kept.width, static_cast<int>(screen.x));
    EXPECT_LE(kept.height, static_cast<int>(screen.y));
  }
}

TEST(AdPicture, ScalingDownAveragesThePixelsEachNewPixelCovers) {
  // 4 × 2: a white and a black column pair on the left half, red on the right half.
  Picture p;
  p.width = 4;
  p.height = 2;
  const std::uint8_t px[2][4][4] = {{{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}},
                                    {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}}};
  p.rgba.assign(&px[0][0][0], &px[0][0][0] + sizeof(px));
  RgbaCanvas half = ScaleAdPicture(p, {2, 1});
  ASSERT_EQ(half.width(), 2);
  ASSERT_EQ(half.height(), 1);
  EXPECT_EQ(half.At(0, 0), 0xFF808080u);  // the mean of white and black (127.5 rounds up)
  EXPECT_EQ(half.At(1, 0), 0xFF0000FFu);  // red stays red
}

// A creative's picture is kept as its encoded bytes at the size of its box and decoded when its
// pixels are first wanted: each built-in creative's picture, for each format's box, is the
// picture decoded and scaled directly.
TEST(AdPicture, APictureKeptEncodedIsTheSamePictureWhenDecoded) {
  AdCreativeSource source;
  source.SetSource("");
  source.StartInventory(0.0);
  ASSERT_TRUE(source.PollInventory(true));
  ASSERT_EQ(source.state(), AdCreativeSource::State::Ready);
  const auto& creatives = source.inventory().creatives;
  ASSERT_FALSE(creatives.empty());
  for (std::size_t i = 0; i < creatives.size(); ++i) {
    const AdCreative& c = creatives[i];
    SCOPED_TRACE(c.id);
    const AdCreativeBox box = AdOverlayView::CreativeBox(c.format, {1032.0f, 600.0f});
    std::shared_ptr<const Texture> picture;
    std::string error;
    ASSERT_EQ(source.Picture(static_cast<int>(i), box, true, picture, error), AdCreativeSource::PictureState::Done)
        << error;
    const EmbeddedFile* file = FindEmbeddedAdFile(c.picture);
    ASSERT_NE(file, nullptr);
    std::unique_ptr<RgbaCanvas> direct = DecodeAdPicture(file->bytes, box, error);
    ASSERT_TRUE(direct);
    ASSERT_EQ(picture->width(), direct->width());
    ASSERT_EQ(picture->height(), direct->height());
    EXPECT_EQ(picture->pixels(), std::move(*direct).TakePixels());
  }
}

TEST(AdInventory, DeepOrHugeDocumentsAreRefusedBeforeTheyAreParsed) {
  const std::string huge(8u << 20, '[');  // the HTTP client's whole body cap of brackets
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const std::string nested33 = R"({"creatives": [], "x": )" + std::string(32, '[') + std::string(32, ']') + "}";
  const std::string nested32 = R"({"creatives": [], "x": )" + std::string(31, '[') + std::string(31, ']') + "}";
  const std::string quotedBrackets = R"({"creatives": [], "x": ")" + std::string(100, '[') + R"(\""})";
  struct Case {
    const char* name;
    const std::string& text;
    bool parsed;
    const char* error;
  };
  for (const Case& c : {Case{"8 MiB of [", huge, false, "more than the 1048576 allowed"},
                        Case{"100 000 levels", deep, false, "nests deeper than 32 levels"},
                        Case{"33 levels", nested33, false, "nests deeper than 32 levels"},
                        Case{"32 levels", nested32, true, ""},
                        Case{"brackets inside a string", quotedBrackets, true, ""}}) {
    AdInventory inventory;
    std::string error;
    std::vector<std::string> warnings;
    EXPECT_EQ(AdInventory::Parse(c.text, inventory, error, warnings), c.parsed) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
}  // namespace flycar::test
