// The interface's font atlas on a real GL context (SDL's offscreen driver, Mesa llvmpipe): a
// build begun on a worker is taken over only when it holds all that is wanted by then.
#include <cstdlib>

#include <gtest/gtest.h>
#include <imgui.h>

#include "engine/render/Window.h"
#include "engine/ui/FontAtlas.h"

namespace flycar {
namespace {

class FontAtlasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!Window::Open(1032, 600, "test")) GTEST_SKIP() << "no OpenGL 3.3 context here";
    ImGui::CreateContext();
  }
  void TearDown() override {
    if (!Window::IsOpen()) return;
    ImGui::DestroyContext();
    Window::Close();
  }
  // The font's own glyph for the character, not the fallback.
  static bool Has(ImFont* font, ImWchar c) { return font && font->FindGlyphNoFallback(c) != nullptr; }
};

TEST_F(FontAtlasTest, AWorkersBuildIsTakenOverOnlyWithEverythingWantedSinceItBegan) {
  struct Case {
    const char* name;
    bool laterWant;  // a face, size and character told after the worker began
  };
  for (const Case c : {Case{"nothing wanted later", false}, Case{"a face and a character wanted later", true}}) {
    SCOPED_TRACE(c.name);
    FontAtlas atlas;
    atlas.Want(18.0f, false, "Grüße");
    atlas.BuildSoon();
    if (c.laterWant) atlas.Want(40.0f, true, "Año");
    atlas.Update();
    EXPECT_EQ(atlas.FontCount(), c.laterWant ? 2 : 1);
    EXPECT_TRUE(Has(atlas.Font(18.0f, false), 'G'));
    EXPECT_TRUE(Has(atlas.Font(18.0f, false), 0xFC));  // ü
    if (c.laterWant) {
      EXPECT_TRUE(Has(atlas.Font(40.0f, true), 0xF1));  // ñ
    }
    // ImGui draws with the atlas just built, and nothing more is built while nothing new is wanted.
    const ImFontAtlas* installed = ImGui::GetIO().Fonts;
    EXPECT_EQ(atlas.Font(18.0f, false)->ContainerAtlas, installed);
    EXPECT_NE(installed->TexID, ImTextureID{});
    atlas.BuildSoon();
    atlas.Update();
    EXPECT_EQ(ImGui::GetIO().Fonts, installed);
  }
  // An atlas dropped with a build still under way waits for it and frees it.
  FontAtlas dropped;
  dropped.Want(56.0f, true, "Über");
  dropped.BuildSoon();
}

}  // namespace
}  // namespace flycar
