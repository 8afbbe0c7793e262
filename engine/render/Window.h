#pragma once
#include <filesystem>
#include <string>

#include <glm/glm.hpp>

namespace flycar {

// The game's one window with its OpenGL 3.3 core context (SDL2 + libepoxy). Only windowed runs
// open it; everything else in the engine asks IsOpen() before touching the GPU.
class Window {
 public:
  // Opens a resizable window of the size with vsync; false with an error line on failure.
  static bool Open(int width, int height, const std::string& title);
  static void Close();
  static bool IsOpen();
  // Drawable size in pixels.
  static glm::ivec2 Size();
  // Asks for a new window size (the player may also drag the window's border).
  static void SetSize(int width, int height);
  // Shows the frame drawn so far.
  static void Swap();
  // Answers the desktop's events (its "are you alive" checks among them) without taking them
  // from the queue, for the rare moments the game itself waits.
  static void PumpEvents();
  // Whether the swap waits for the display (vsync); the frame loop paces itself otherwise.
  static bool HasVsync();
  // Writes the frame drawn so far (before Swap) as a PNG; false with an error line on failure.
  static bool SaveScreenshot(const std::filesystem::path& file);
};

}  // namespace flycar
