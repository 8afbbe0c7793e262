#include "engine/ui/FontAtlas.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "engine/Log.h"

namespace flycar {

namespace {

constexpr const char* kFaceFiles[2] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};

// The whole file in one read (a face is about 700 KB); empty if it cannot be read.
std::vector<char> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  if (size <= 0) return {};
  std::vector<char> data(static_cast<std::size_t>(size));
  in.seekg(0);
  if (!in.read(data.data(), size)) return {};
  return data;
}

}  // namespace

struct FontAtlas::Build {
  ImFontAtlas* atlas = IM_NEW(ImFontAtlas)();  // ImGui's own once installed
  Table fonts{};
  std::array<bool, 2> missing{};
  std::vector<char> files[2];  // the faces' files, read by the atlas until it is uploaded
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  ~Build() {
    if (atlas) IM_DELETE(atlas);
  }
};

FontAtlas::FontAtlas() {
  for (unsigned c = 0x20; c < 0x7F; ++c) glyphs_.set(c);
}

FontAtlas::~FontAtlas() {
  if (building_.valid()) building_.get();  // the worker's build is dropped with its atlas
  if (texture_) {
    GLuint id = texture_;
    glDeleteTextures(1, &id);
  }
}

std::size_t FontAtlas::SizeIndex(float size) {
  for (std::size_t i = 0; i < kSizes.size(); ++i)
    if (kSizes[i] >= size) return i;
  return kSizes.size() - 1;
}

void FontAtlas::Want(float size, bool bold, std::string_view text) {
  bool& face = wanted_[bold ? 1 : 0][SizeIndex(size)];
  if (!face) dirty_ = true;
  face = true;
  const char* at = text.data();
  const char* end = at + text.size();
  while (at < end) {
    if (static_cast<unsigned char>(*at) < 0x80) {  // ASCII: in the atlas from the start (or a control)
      ++at;
      continue;
    }
    unsigned int c = 0;
    at += std::max(1, ImTextCharFromUtf8(&c, at, end));
    if (c > 0 && c < glyphs_.size() && !glyphs_[c]) {
      glyphs_.set(c);
      dirty_ = true;
    }
  }
}

ImFont* FontAtlas::Font(float size, bool bold) const {
  const auto& face = fonts_[bold ? 1 : 0];
  const std::size_t want = SizeIndex(size);
  if (face[want]) return face[want];
  // Not baked (the frame's texts were not all told first): the nearest size that is.
  for (std::size_t d = 1; d < kSizes.size(); ++d) {
    if (want + d < kSizes.size() && face[want + d]) return face[want + d];
    if (want >= d && face[want - d]) return face[want - d];
  }
  return ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().Fonts->Fonts[0];
}

int FontAtlas::FontCount() const {
  int n = 0;
  for (const auto& face : fonts_)
    for (const ImFont* f : face) n += f ? 1 : 0;
  return n;
}

std::unique_ptr<FontAtlas::Build> FontAtlas::Make(const Wanted& wanted, const Glyphs& glyphs,
                                                 std::array<bool, 2> missing) {
  auto build = std::make_unique<Build>();
  build->missing = missing;
  ImFontAtlas& atlas = *build->atlas;
  ImFontGlyphRangesBuilder builder;
  for (std::size_t c = 0; c < glyphs.size(); ++c)
    if (glyphs[c]) builder.AddChar(static_cast<ImWchar>(c));
  ImVector<ImWchar> ranges;
  builder.BuildRanges(&ranges);
  // Each face's file is read for the build and freed after the upload; its sizes share the one copy.
  const std::filesystem::path dir = FLYCAR_FONT_DIR;
  for (int bold = 0; bold < 2; ++bold) {
    bool any = false;
    for (bool w : wanted[bold]) any = any || w;
    if (!any) continue;
    const auto path = dir / kFaceFiles[bold];
    std::vector<char>& data = build->files[bold];
    data = ReadFile(path);
    if (data.empty()) {
      if (!build->missing[bold]) Log::Warning("font {} is missing; text uses the built-in font", path.string());
      build->missing[bold] = true;
      continue;
    }
    for (std::size_t i = 0; i < kSizes.size(); ++i) {
      if (!wanted[bold][i]) continue;
      ImFontConfig config;
      config.OversampleH = kSizes[i] < 24.0f ? 2 : 1;  // large glyphs need no oversampling
      config.GlyphRanges = ranges.Data;
      config.FontDataOwnedByAtlas = false;
      build->fonts[bold][i] =
          atlas.AddFontFromMemoryTTF(data.data(), static_cast<int>(data.size()), kSizes[i], &config);
      // The atlas took a copy of the file for this size: it reads the shared one instead.
      ImFontConfig& added = atlas.ConfigData.back();
      IM_FREE(added.FontData);
      added.FontData = data.data();
      added.FontDataOwnedByAtlas = false;
    }
  }
  if (atlas.Fonts.empty()) atlas.AddFontDefault();
  atlas.GetTexDataAsAlpha8(&build->pixels, &build->width, &build->height);
  return build;
}

void FontAtlas::BuildSoon() {
  if (!dirty_ || building_.valid()) return;
  dirty_ = false;
  building_ = std::async(std::launch::async, &FontAtlas::Make, wanted_, glyphs_, missing_);
}

void FontAtlas::Update() {
  std::unique_ptr<Build> build;
  if (building_.valid()) build = building_.get();
  if (dirty_) build.reset();  // something was wanted after the worker began: built again whole
  if (!build && !dirty_) return;
  dirty_ = false;
  if (!build) build = Make(wanted_, glyphs_, missing_);
  Install(*build);
}

void FontAtlas::Install(Build& build) {
  missing_ = build.missing;
  fonts_ = build.fonts;
  // ImGui's context owns its atlas: the new one takes the old one's place (and is freed with
  // the context); fonts from the old one are not used past this point.
  ImGuiIO& io = ImGui::GetIO();
  IM_DELETE(io.Fonts);
  io.Fonts = std::exchange(build.atlas, nullptr);
  ImFontAtlas& atlas = *io.Fonts;
  // One channel on the GPU too: the coverage is read as alpha under a white colour.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  if (!texture_) {
    GLuint id = 0;
    glGenTextures(1, &id);
    texture_ = id;
  }
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, build.width, build.height, 0, GL_RED, GL_UNSIGNED_BYTE, build.pixels);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture_)));
  // The GPU holds the atlas now: the pixels and the build's input go on the CPU side.
  atlas.ClearInputData();
  atlas.ClearTexData();
  Log::Debug("font atlas: {} fonts, {} characters, {}x{}", FontCount(), glyphs_.count(), build.width, build.height);
}

}  // namespace flycar
