// The title art is kept only while something holds it, and painted again, the same picture,
// when asked for after it went.
#include <gtest/gtest.h>

#include "engine/render/ProceduralTexture.h"
#include "game/models/MenuArt.h"

namespace flycar::art {
namespace {

TEST(MenuArtTest, TheTitleArtIsSharedWhileHeldAndPaintedAgainTheSameAfterItWent) {
  auto first = TitleArt();
  ASSERT_TRUE(first);
  EXPECT_EQ(TitleArt(), first);  // held: the same picture
  const std::uint64_t sum = Checksum(*first);
  const std::weak_ptr<const Texture> gone = first;
  first.reset();
  EXPECT_TRUE(gone.expired());  // nothing keeps it once no one holds it
  const auto again = TitleArt();
  ASSERT_TRUE(again);
  EXPECT_EQ(Checksum(*again), sum);
  EXPECT_GT(again->width(), 0);
}

}  // namespace
}  // namespace flycar::art
