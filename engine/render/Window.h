#pragma once
#include <filesystem>
#include <string>

#include <glm/glm.hpp>

namespace flycar {

// The game's one window with its OpenGL 3.3 core context (SDL2 + libepoxy). Only windowed runs
// open it; everything else in the engine asks IsOpen() before touching the GPU. The window comes
// back at the size and mode the player left it in (settings "WindowWidth", "WindowHeight",
// "WindowFullscreen"); F11 and Alt+Enter switch full screen on and off.
class Window {
 public:
  // Settings keys of the remembered window.
  static constexpr const char* kWidthKey = "WindowWidth";
  static constexpr const char* kHeightKey = "WindowHeight";
  static constexpr const char* kFullscreenKey = "WindowFullscreen";

  // Opens a resizable window with vsync, at the remembered size or else the size given; false
  // with an error line on failure.
  static bool Open(int width, int height, const std::string& title);
  // Remembers the window's size and mode, then closes it. With processExiting, the GL context,
  // the window and the SDL libraries are left for the process's end to take back (the
  // display server closes the window when the program's connection goes).
  static void Close(bool processExiting = false);
  static bool IsOpen();
  // Drawable size in pixels: the window's real size, taken again each frame (as its events are
  // read), after a switch of full screen and after SetSize.
  static glm::ivec2 Size();
  static void RefreshSize();
  // Asks for a new window size (the player may also drag the window's border).
  static void SetSize(int width, int height);
  // Full screen (the desktop's resolution) or windowed. Headless runs keep the wish only, so
  // it is there when a window opens.
  static bool IsFullscreen();
  static void SetFullscreen(bool on);
  static void ToggleFullscreen() { SetFullscreen(!IsFullscreen()); }
  // How many window pixels one interface pixel takes: the interface is laid out for 1032 × 600
  // and scaled to fit the window, times the player's interface scale as far as the canvas keeps
  // room for the level's display (Ui::CanvasScale; 1 headless).
  static float UiScale();
  // The player's interface scale, 0.75..1.5 (1 until set); the canvas takes the new size at once.
  static void SetInterfaceScale(float scale);
  static float InterfaceScale();
  // Shows the frame drawn so far, now (a frame whose showing was put off goes first).
  static void Swap();
  // Ends the frame drawn so far. On a software rasteriser the frame is handed to the driver
  // (glFlush, so its threads start shading it) and shown by the next ShowPending(), which the
  // renderer calls before it draws the next frame: the next frame's update and physics run on
  // this thread while the rasteriser's threads shade this one. Elsewhere it is Swap().
  static void Present();
  // Shows a frame Present() put off, if any; whether one waits.
  static void ShowPending();
  static bool HasPendingFrame();
  // Whether Present() puts the showing off (chosen by the renderer as the window opens).
  static bool DefersPresent();
  static void SetDefersPresent(bool on);
  // Milliseconds spent waiting in the buffer swap since the last call.
  static double TakeSwapMs();
  // Answers the desktop's events (its "are you alive" checks among them) without taking them
  // from the queue, for the rare moments the game itself waits.
  static void PumpEvents();
  // Whether the swap waits for the display (vsync); the frame loop paces itself otherwise.
  static bool HasVsync();
  // Asks for vsync on or off (the player's choice); headless runs keep the wish for the window.
  static void SetVsync(bool on);
  // Writes the frame drawn so far (before Swap) as a PNG; false with an error line on failure.
  static bool SaveScreenshot(const std::filesystem::path& file);
};

}  // namespace flycar
