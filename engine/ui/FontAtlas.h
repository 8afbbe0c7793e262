#pragma once
// The interface's font atlas (private to engine/ui, over Dear ImGui's). It holds only the faces
// and sizes the interface draws, each with the printable ASCII characters and whatever further
// characters its texts use, in a one-channel texture (no full-colour copy on either side). The
// texts to draw in a frame are told to it first; a face, size or character not yet in the atlas
// makes it built anew before that frame is drawn. The first build can run on a worker thread
// while the interface renderer starts (BuildSoon); each build is a new ImGui atlas, handed to
// ImGui in place of the one before.
#include <array>
#include <bitset>
#include <future>
#include <memory>
#include <string_view>

struct ImFont;

namespace flycar {

class FontAtlas {
 public:
  // Sizes that can be baked; text of other sizes uses the next larger one, scaled down (or the
  // largest, scaled up).
  static constexpr std::array<float, 4> kSizes{18.0f, 28.0f, 40.0f, 56.0f};

  FontAtlas();   // nothing built yet; printable ASCII wanted from the start
  ~FontAtlas();  // frees the texture
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  // A text of this pixel size and face is to be drawn: its size and characters must be in the atlas.
  void Want(float size, bool bold, std::string_view text);
  // Starts building what is wanted so far on a worker thread (glyphs are drawn on the CPU only;
  // the next Update takes the build over and uploads it). Nothing happens if nothing is missing.
  void BuildSoon();
  // Builds the atlas and its texture anew when something wanted is missing from it (between
  // frames only: the fonts handed out before are gone then), or takes over a build under way
  // when it holds all that is wanted.
  void Update();
  // The font for text of this pixel size and face (ImGui's own if the face's file is missing).
  ImFont* Font(float size, bool bold) const;

  // What the atlas holds, for the log and the tests' eyes: baked fonts and characters.
  int FontCount() const;
  std::size_t GlyphCount() const { return glyphs_.count(); }

  // Index into kSizes of the size text of this pixel size is drawn with.
  static std::size_t SizeIndex(float size);

 private:
  using Table = std::array<std::array<ImFont*, kSizes.size()>, 2>;  // [bold][size]
  using Wanted = std::array<std::array<bool, kSizes.size()>, 2>;
  using Glyphs = std::bitset<0x10000>;
  struct Build;  // one build: its atlas, fonts and pixels (FontAtlas.cpp)
  // Builds on the CPU only; touches nothing of ImGui's context, so it may run on any thread.
  static std::unique_ptr<Build> Make(const Wanted& wanted, const Glyphs& glyphs, std::array<bool, 2> missing);
  // Hands a build to ImGui and uploads its texture (the GL thread).
  void Install(Build& build);
  Wanted wanted_{};
  Table fonts_{};
  Glyphs glyphs_;                  // printable ASCII and every further character asked for once
  std::array<bool, 2> missing_{};  // a face whose file could not be read (told once)
  bool dirty_ = true;
  unsigned texture_ = 0;
  std::future<std::unique_ptr<Build>> building_;  // BuildSoon's, until Update takes it
};

}  // namespace flycar
