#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <glm/vec2.hpp>
#include <nlohmann/json_fwd.hpp>

namespace flycar {

// How much the 3D view costs to draw. A software rasteriser (no GPU) shades every pixel on the
// CPU, so its preset draws fewer pixels and cheaper ones; a GPU draws the full picture.
enum class QualityPreset { Low, Medium, High };

// What a preset draws. The interface is always drawn at the window's full size.
struct QualityLook {
  float renderScale = 1.0f;     // the 3D view's size against the window's (upscaled with filtering)
  bool pixelLighting = true;    // sun light and fog worked out per pixel (false: per vertex)
  float fogScale = 1.0f;        // the fog's start and end distances times this (nearer: less drawn)
  float particleShare = 1.0f;   // share of each effect's particles drawn
  float detailScale = 1.0f;     // distances at which meshes change to their far look, times this
  // At most this many pixels in the 3D view (0: no cap), so a large window at a cheap preset
  // shades about what a small one does and only the upscale grows with the window.
  int maxViewPixels = 0;
  // Pictures sampled from one mipmap level a fetch, the nearer (bilinear), instead of blending
  // two (trilinear): about half the texel work on a software rasteriser, the look nearly the same.
  bool oneMipLevel = false;
  // The smaller view scaled up by giving each window pixel its nearest view pixel instead of a
  // blend of four: crisper, a little stepped on slanted edges; on a software rasteriser the
  // upscale then costs about 40 % less.
  bool nearestUpscale = false;

  // The 3D view's size for a window: the render scale, lowered further to keep within the
  // pixel cap, at least 1 x 1.
  glm::ivec2 ViewSize(glm::ivec2 window) const;
};

// The preset in use: chosen by the command line (`--quality`), the setting "Quality", or by the
// renderer when either says "auto". The command line holds for the run until the setting is
// applied anew (the settings screen).
class Quality {
 public:
  static constexpr const char* kSettingsKey = "Quality";

  enum class Choice { Auto, Low, Medium, High };
  // "auto", "low", "medium", "high"; anything else is no choice.
  static std::optional<Choice> Parse(std::string_view text);
  static const char* Name(QualityPreset preset);
  static QualityLook LookOf(QualityPreset preset);

  // The preset "auto" gives for a renderer (GL_RENDERER): low on a software rasteriser
  // (llvmpipe, softpipe, SWR, SwiftShader), medium when the renderer is unknown (empty), high
  // on a GPU; `reason` says why.
  static QualityPreset AutoFor(std::string_view renderer, std::string& reason);
  // The name of the software rasteriser a renderer is (llvmpipe, softpipe, SWR, SwiftShader),
  // or null for a GPU or an unknown renderer.
  static const char* SoftwareRasteriser(std::string_view renderer);

  // The command line's choice (wins over the stored setting at start).
  static void SetCommandLine(Choice choice);
  // Reads the setting at start (a damaged value logs a line and counts as auto).
  static void ReadSetting();
  // A new value of the setting, applied from the next frame on (the settings screen calls it
  // after storing the value). Returns false, changing nothing, for a value that is no choice.
  static bool ApplySetting(std::string_view value);
  // The renderer's name, once a window has a GL context (empty before and in headless runs).
  static void SetRenderer(std::string_view renderer);

  static QualityPreset Current();
  static const std::string& Reason();
  static QualityLook Look() { return LookOf(Current()); }
  // {"preset": ..., "reason": ...} for the state dump's globals.
  static void Dump(nlohmann::json& globals);
  // Back to no choice and no renderer (tests, a new run).
  static void Reset();
};

}  // namespace flycar
