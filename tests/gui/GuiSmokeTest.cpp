// Renders the "Gallery" scene in a real window under Xvfb (Mesa llvmpipe gives OpenGL 3.3 core),
// drives it with a script and checks the screenshots.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/render/Texture.h"
#include "support/TestWorld.h"

namespace flycar::test {
namespace {

struct Rgb {
  int r, g, b;
};

Rgb At(const Texture& t, int x, int y) {
  const std::uint32_t p = t.PixelAt(x, y);
  return {static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>((p >> 16) & 0xFF)};
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(GuiSmokeTest, GalleryRendersSkyMeshesAndAButtonThatClicks) {
  if (!std::filesystem::exists("/usr/bin/xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  TempDir dir;
  const auto before = dir.path() / "before.png", after = dir.path() / "after.png", last = dir.path() / "last.png";
  const auto script = dir.path() / "smoke.script";
  std::ofstream(script) << "frames 20\nscreenshot " << before.string() << "\nclick SkyButton\nframes 5\nscreenshot "
                        << after.string() << "\nquit\n";
  const auto log = dir.path() / "run.log";
  // Leak checking stays off for this child: the GL driver and D-Bus allocate inside libraries
  // that are unloaded before exit, which a sanitizer build cannot attribute. Headless runs and
  // the unit tests keep it on.
  const std::string command = std::string("SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 ") +
                              "xvfb-run -a -s '-screen 0 1032x600x24' " + FLYCAR_EXE + " --scene Gallery --stats --data-dir '" + (dir.path() / "data").string() + "' --script '" +
                              script.string() + "' --screenshot '" + last.string() + "' > '" + log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string output = ReadAll(log);
  ASSERT_EQ(status, 0) << output;
  // Sky, ground, four shapes, the jet, and the twelve buildings merged into two batches (one
  // per material): nine draw calls for the 3D view.
  EXPECT_NE(output.find(", 9 draw calls"), std::string::npos) << output;

  const auto shot = Texture::Load(before);
  ASSERT_TRUE(shot) << output;
  ASSERT_EQ(shot->width(), 1032);
  ASSERT_EQ(shot->height(), 600);
  // Not blank: a rendered scene has many colours.
  std::set<std::uint32_t> colours;
  for (int y = 0; y < shot->height(); y += 4)
    for (int x = 0; x < shot->width(); x += 4) colours.insert(shot->PixelAt(x, y) & 0xF8F8F8);
  EXPECT_GT(colours.size(), 100u);
  // The button's face (left of its caption) has the button's colour, Rgba(30, 170, 70).
  const Rgb face = At(*shot, 724, 508);
  EXPECT_NEAR(face.r, 30, 3);
  EXPECT_NEAR(face.g, 170, 3);
  EXPECT_NEAR(face.b, 70, 3);
  // A day sky above the scene: blue over red.
  const Rgb skyBefore = At(*shot, 516, 8);
  EXPECT_GT(skyBefore.b, skyBefore.r + 40);

  // The click went through the pointer path and switched to the dusk sky.
  const auto shotAfter = Texture::Load(after);
  ASSERT_TRUE(shotAfter);
  const Rgb skyAfter = At(*shotAfter, 516, 8);
  EXPECT_LT(skyAfter.r + skyAfter.g + skyAfter.b, skyBefore.r + skyBefore.g + skyBefore.b - 150);
  EXPECT_TRUE(std::filesystem::exists(last));
}

// The same scene headless: no window, but the script's click still goes through the pointer
// path, and a script error ends the run with a non-zero status.
TEST(GuiSmokeTest, HeadlessScriptDrivesTheGallery) {
  TempDir dir;
  const auto script = dir.path() / "click.script", dump = dir.path() / "state.json";
  std::ofstream(script) << "frames 3\nclick SkyButton\nframes 2\nquit\n";
  const std::string base = std::string(FLYCAR_EXE) + " --headless --scene Gallery --data-dir '" +
                           (dir.path() / "data").string() + "' > '" + (dir.path() / "run.log").string() + "' 2>&1";
  ASSERT_EQ(std::system((base + " --script '" + script.string() + "' --dump-state '" + dump.string() + "'").c_str()), 0)
      << ReadAll(dir.path() / "run.log");
  EXPECT_NE(ReadAll(dump).find("Gallery: Dusk sky"), std::string::npos);

  std::ofstream(script) << "frames 1\nclick NoSuchButton\nquit\n";
  const int status = std::system((base + " --script '" + script.string() + "'").c_str());
  EXPECT_NE(status, 0);
  EXPECT_NE(ReadAll(dir.path() / "run.log").find("no active node named 'NoSuchButton'"), std::string::npos);
}

}  // namespace
}  // namespace flycar::test
