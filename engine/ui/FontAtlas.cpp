#include "engine/ui/FontAtlas.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "engine/Log.h"

namespace flycar {

namespace {

constexpr const char* kFaceFiles[2] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};

std::vector<char> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

FontAtlas::FontAtlas() {
  for (unsigned c = 0x20; c < 0x7F; ++c) glyphs_.set(c);
}

FontAtlas::~FontAtlas() {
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

void FontAtlas::Update() {
  if (!dirty_) return;
  dirty_ = false;
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  atlas.Clear();
  fonts_ = {};
  ImFontGlyphRangesBuilder builder;
  for (std::size_t c = 0; c < glyphs_.size(); ++c)
    if (glyphs_[c]) builder.AddChar(static_cast<ImWchar>(c));
  ImVector<ImWchar> ranges;
  builder.BuildRanges(&ranges);
  // Each face's file is read for the build and freed after it; its sizes share the one copy.
  std::vector<char> files[2];
  const std::filesystem::path dir = FLYCAR_FONT_DIR;
  for (int bold = 0; bold < 2; ++bold) {
    bool any = false;
    for (bool w : wanted_[bold]) any = any || w;
    if (!any) continue;
    const auto path = dir / kFaceFiles[bold];
    files[bold] = std::filesystem::exists(path) ? ReadFile(path) : std::vector<char>{};
    if (files[bold].empty()) {
      if (!missing_[bold]) Log::Warning("font {} is missing; text uses the built-in font", path.string());
      missing_[bold] = true;
      continue;
    }
    for (std::size_t i = 0; i < kSizes.size(); ++i) {
      if (!wanted_[bold][i]) continue;
      ImFontConfig config;
      config.OversampleH = kSizes[i] < 24.0f ? 2 : 1;  // large glyphs need no oversampling
      config.GlyphRanges = ranges.Data;
      config.FontDataOwnedByAtlas = false;
      std::vector<char>& data = files[bold];
      fonts_[bold][i] = atlas.AddFontFromMemoryTTF(data.data(), static_cast<int>(data.size()), kSizes[i], &config);
      // The atlas took a copy of the file for this size: it reads the shared one instead.
      ImFontConfig& added = atlas.ConfigData.back();
      IM_FREE(added.FontData);
      added.FontData = data.data();
      added.FontDataOwnedByAtlas = false;
    }
  }
  if (atlas.Fonts.empty()) atlas.AddFontDefault();
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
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
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture_)));
  // The GPU holds the atlas now: the pixels and the build's input go on the CPU side.
  atlas.ClearInputData();
  atlas.ClearTexData();
  Log::Debug("font atlas: {} fonts, {} characters, {}x{}", FontCount(), glyphs_.count(), width, height);
}

}  // namespace flycar
