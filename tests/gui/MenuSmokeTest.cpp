// The menu "Splash" in a real window under Xvfb: the title screen over the turning showcase car,
// and a click on play that shows the car selection.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/render/Texture.h"
#include "support/TestWorld.h"

namespace flycar::test {
namespace {

struct Colour {
  int r, g, b;
};

Colour Pixel(const Texture& t, int x, int y) {
  const std::uint32_t p = t.PixelAt(x, y);
  return {static_cast<int>(p & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>((p >> 16) & 0xFF)};
}

// Pixels of the red showcase car in a box of the screen (top-left origin).
int RedPixels(const Texture& t, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y += 2)
    for (int x = x0; x < x1; x += 2) {
      const Colour c = Pixel(t, x, y);
      n += c.r > 150 && c.g < 80 && c.b < 80;
    }
  return n;
}

TEST(MenuSmokeTest, TitleOverTheShowcaseThenTheCarSelection) {
  if (!std::filesystem::exists("/usr/bin/xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  TempDir dir;
  const auto title = dir.path() / "title.png", cars = dir.path() / "cars.png";
  const auto script = dir.path() / "menu.script";
  // The fade clears in 1.25 s.
  std::ofstream(script) << "frames 100\nscreenshot " << title.string() << "\nclick BT_Play_Click\nframes 10\nscreenshot "
                        << cars.string() << "\nquit\n";
  const auto log = dir.path() / "run.log";
  const std::string command = std::string("SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 ") +
                              "xvfb-run -a -s '-screen 0 1032x600x24' " + FLYCAR_EXE + " --scene Splash --data-dir '" +
                              (dir.path() / "data").string() + "' --script '" + script.string() + "' > '" +
                              log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::stringstream output;
  output << std::ifstream(log).rdbuf();
  ASSERT_EQ(status, 0) << output.str();

  const auto shot = Texture::Load(title);
  ASSERT_TRUE(shot) << output.str();
  ASSERT_EQ(shot->width(), 1032);
  // The play button's green face left of its caption (its centre is 150 px above the bottom).
  const Colour play = Pixel(*shot, 420, 450);
  EXPECT_NEAR(play.r, 40, 6);
  EXPECT_NEAR(play.g, 180, 6);
  EXPECT_NEAR(play.b, 90, 6);
  // Car 0, red, in the middle of the screen.
  EXPECT_GT(RedPixels(*shot, 300, 150, 732, 420), 500);

  const auto next = Texture::Load(cars);
  ASSERT_TRUE(next);
  // The car selection's next button, green, bottom right; the play button is gone.
  const Colour nextFace = Pixel(*next, 860, 540);
  EXPECT_NEAR(nextFace.g, 180, 6);
  const Colour where = Pixel(*next, 420, 450);
  EXPECT_FALSE(std::abs(where.r - 40) < 6 && std::abs(where.g - 180) < 6);
}

}  // namespace
}  // namespace flycar::test
