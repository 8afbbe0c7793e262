/*
 * Checks how a quality preset is picked and what it does to the picture. The first three tests go
 * straight from renderer string to preset, from preset to look and from window size to view size,
 * so they need no world. The last two go through the static state of Quality: a renderer name, a
 * stored setting and perhaps a command-line choice are put in place first, then ReadSetting or
 * ApplySetting turns them into the current preset and a reason.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/StateDump.h"
#include "engine/render/Quality.h"
#include "support/TestWorld.h"

namespace flycar::test {
namespace {

TEST(QualityTest, AutoIsLowOnASoftwareRasteriserHighOnAGpuMediumWhenUnknown) {
  const struct {
    const char* renderer;
    QualityPreset preset;
    const char* reason;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", QualityPreset::Low, "software rasteriser llvmpipe"},
      {"softpipe", QualityPreset::Low, "software rasteriser softpipe"},
      {"SWR (LLVM 12.0.0, 256 bits)", QualityPreset::Low, "software rasteriser SWR"},
      {"Google SwiftShader", QualityPreset::Low, "software rasteriser SwiftShader"},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", QualityPreset::High, "GPU Mesa Intel(R) UHD Graphics 620 (KBL GT2)"},
      {"NVIDIA GeForce GTX 1060/PCIe/SSE2", QualityPreset::High, "GPU NVIDIA GeForce GTX 1060/PCIe/SSE2"},
      {"", QualityPreset::Medium, "renderer unknown"},
  };
  for (const auto& c : cases) {
    std::string reason;
    // AutoFor returns the preset and writes its explanation into the string passed in. For a
    // software rasteriser that text holds only the matched name, for a GPU the whole renderer
    // string.
    EXPECT_EQ(Quality::AutoFor(c.renderer, reason), c.preset) << c.renderer;
    EXPECT_EQ(reason, c.reason);
  }
}

// Low draws fewer and cheaper pixels than medium, medium than high.
TEST(QualityTest, PresetsStepDownFromHighToLow) {
  const QualityLook low = Quality::LookOf(QualityPreset::Low), medium = Quality::LookOf(QualityPreset::Medium),
                    high = Quality::LookOf(QualityPreset::High);
  EXPECT_EQ(high.renderScale, 1.0f);
  EXPECT_LT(medium.renderScale, high.renderScale);
  EXPECT_LT(low.renderScale, medium.renderScale);
  EXPECT_GT(low.renderScale, 0.5f);  // still the same city, not a blur
  EXPECT_TRUE(high.pixelLighting);
  EXPECT_FALSE(low.pixelLighting);
  EXPECT_FALSE(high.oneMipLevel);  // trilinear wherever the rasteriser can afford it
  EXPECT_TRUE(low.oneMipLevel);
  EXPECT_FALSE(medium.nearestUpscale);
  // Neighbouring presets may share a fog scale, so these two checks allow equality, while the
  // particle share must really drop from high to low.
  EXPECT_LE(low.fogScale, medium.fogScale);
  EXPECT_LE(medium.fogScale, high.fogScale);
  EXPECT_LT(low.particleShare, high.particleShare);
  // Names match exactly: a capital letter or a trailing space is enough to be refused.
  for (const char* name : {"auto", "low", "medium", "high"}) EXPECT_TRUE(Quality::Parse(name)) << name;
  for (const char* name : {"", "Low", "ultra", "low "}) EXPECT_FALSE(Quality::Parse(name)) << name;
}

// The view's size: the preset's scale, and at low no more pixels than its view of the design-size
// window, whatever the window, with the window's shape kept.
TEST(QualityTest, TheViewKeepsWithinTheLowPresetsPixelCapAtAnyWindowSize) {
  const QualityLook low = Quality::LookOf(QualityPreset::Low), high = Quality::LookOf(QualityPreset::High);
  // The low scale is 0.6: 1032 x 0.6 = 619.2, kept as 619, and 600 x 0.6 = 360.
  const glm::ivec2 design = low.ViewSize({1032, 600});
  EXPECT_EQ(design, glm::ivec2(619, 360));  // the plain scale: within the cap
  // The design view has 619 x 360 = 222840 pixels, so the lower bound in the loop is 97% of that,
  // 216154. Together with maxViewPixels it leaves a narrow band.
  const long long cap = static_cast<long long>(design.x) * design.y;
  // At the plain 0.6 scale all three windows would shade far more than the design view; 1920 x
  // 1080 would give 1152 x 648 = 746496 pixels.
  for (const glm::ivec2 window : {glm::ivec2(1920, 1080), glm::ivec2(3840, 2160), glm::ivec2(2560, 600)}) {
    const glm::ivec2 view = low.ViewSize(window);
    const long long pixels = static_cast<long long>(view.x) * view.y;
    EXPECT_LE(pixels, low.maxViewPixels) << window.x << "x" << window.y;
    EXPECT_GT(pixels, cap * 97 / 100) << window.x << "x" << window.y;  // about what the design size shades
    // Rounding both sides to whole pixels shifts the shape slightly, hence a tolerance instead of
    // equality.
    EXPECT_NEAR(static_cast<double>(view.x) / view.y, static_cast<double>(window.x) / window.y, 0.01);
  }
  EXPECT_EQ(low.ViewSize({800, 400}), glm::ivec2(480, 240));  // a small window: the scale alone
  // Scaling must not shrink a side to zero pixels.
  EXPECT_EQ(low.ViewSize({1, 1}), glm::ivec2(1, 1));
  EXPECT_EQ(high.ViewSize({3840, 2160}), glm::ivec2(3840, 2160));  // no cap
}

// Quality keeps its choice in static state, so it is reset on both sides of each test; otherwise a
// renderer or command-line choice would leak into the next one.
class QualitySettingTest : public WorldTest {
 protected:
  QualitySettingTest() { Quality::Reset(); }
  ~QualitySettingTest() override { Quality::Reset(); }
};

TEST_F(QualitySettingTest, TheSettingChoosesAndADamagedValueFallsBackToAutoWithALogLine) {
  Quality::SetRenderer("llvmpipe (LLVM 15.0.6, 256 bits)");
  // Storing the setting is not enough; ReadSetting has to run before Current reflects it. High
  // differs from what llvmpipe would get by itself, which shows that the setting won.
  Settings::SetString(Quality::kSettingsKey, "high");
  Quality::ReadSetting();
  EXPECT_EQ(Quality::Current(), QualityPreset::High);
  EXPECT_EQ(Quality::Reason(), "chosen in the settings");

  Settings::SetString(Quality::kSettingsKey, "ultra");
  // Emptying the capture first means the log check below sees only what this read wrote.
  Log::ClearCapture();
  Quality::ReadSetting();
  EXPECT_EQ(Quality::Current(), QualityPreset::Low);
  EXPECT_EQ(Quality::Reason(), "software rasteriser llvmpipe");
  EXPECT_TRUE(Log::Contains("'ultra'"));

  Settings::SetString(Quality::kSettingsKey, "");  // never set: auto, quietly
  Log::ClearCapture();
  Quality::ReadSetting();
  EXPECT_EQ(Quality::Current(), QualityPreset::Low);
  EXPECT_FALSE(Log::Contains("Quality"));
}

TEST_F(QualitySettingTest, TheCommandLineWinsAtStartAndANewSettingAppliesAtOnce) {
  // The three sources point to three different presets, high from the GPU, medium from the setting
  // and low from the command line, so the result tells which one was used.
  Quality::SetRenderer("NVIDIA GeForce GTX 1060/PCIe/SSE2");
  Settings::SetString(Quality::kSettingsKey, "medium");
  Quality::SetCommandLine(Quality::Choice::Low);
  Quality::ReadSetting();
  EXPECT_EQ(Quality::Current(), QualityPreset::Low);
  EXPECT_EQ(Quality::Reason(), "chosen by --quality");

  // No ReadSetting is needed here, and the command-line choice made above no longer holds: auto
  // goes back to the renderer and gives high.
  EXPECT_TRUE(Quality::ApplySetting("auto"));
  EXPECT_EQ(Quality::Current(), QualityPreset::High);
  EXPECT_EQ(Quality::Reason(), "GPU NVIDIA GeForce GTX 1060/PCIe/SSE2");

  EXPECT_FALSE(Quality::ApplySetting("best"));  // no choice: nothing changes
  EXPECT_EQ(Quality::Current(), QualityPreset::High);

  const nlohmann::json globals = DumpGlobals();
  EXPECT_EQ(globals["quality"]["preset"], "high");
  EXPECT_EQ(globals["quality"]["reason"], "GPU NVIDIA GeForce GTX 1060/PCIe/SSE2");
}

}  // namespace
}  // namespace flycar::test
