#pragma once
// The interface's font atlas (private to engine/ui, over Dear ImGui's). It holds only the faces
// and sizes the interface draws, each with the printable ASCII characters and whatever further
// characters its texts use, in a one-channel texture (no full-colour copy on either side). The
// texts to draw in a frame are told to it first; a face, size or character not yet in the atlas
// makes it built anew before that frame is drawn.
#include <array>
#include <bitset>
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
  // Builds the atlas and its texture anew when something wanted is missing from it (between
  // frames only: the fonts handed out before are gone then).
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
  std::array<std::array<bool, kSizes.size()>, 2> wanted_{};
  Table fonts_{};
  std::bitset<0x10000> glyphs_;  // printable ASCII and every further character asked for once
  std::array<bool, 2> missing_{};  // a face whose file could not be read (told once)
  bool dirty_ = true;
  unsigned texture_ = 0;
};

}  // namespace flycar
