#include "engine/render/Window.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include <SDL.h>
#include <SDL_syswm.h>
#include <epoxy/gl.h>

#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/SettingsStore.h"
#include "engine/SettingsTransaction.h"
#include "engine/render/Quality.h"
#include "engine/ui/Ui.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace flycar {

namespace {
struct WindowState {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool vsync = false;
  glm::ivec2 windowed{0, 0};  // the size to come back to from full screen
  glm::ivec2 size{0, 0};      // the drawable size, as the display server has it
  bool toldKeptSize = false;  // the log line about a full screen that kept the window's size
};
WindowState g;
bool g_fullscreen = false;
bool g_vsyncWanted = true;
float g_interfaceScale = 1.0f;
bool g_defersPresent = false;  // Present() puts the swap off to the next frame's drawing
bool g_pending = false;        // a frame waits to be shown
double g_swapMs = 0.0;         // time in the swap since TakeSwapMs()

void SwapNow(SDL_Window* window) {
  const auto start = std::chrono::steady_clock::now();
  SDL_GL_SwapWindow(window);
  g_swapMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A remembered size the desktop can show; zero when none is stored or it is out of range.
glm::ivec2 RememberedSize() {
  const glm::ivec2 size(Settings::GetInt(Window::kWidthKey), Settings::GetInt(Window::kHeightKey));
  if (size.x < 320 || size.y < 200 || size.x > 16384 || size.y > 16384) return {0, 0};
  return size;
}
// The window's size as the X server has it, or nothing off X. Without a window manager a
// switch to full screen leaves the window as it was, while SDL takes it for the desktop's size
// and would have the frame laid out for a screen the player does not see.
std::optional<glm::ivec2> ServerSize() {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(g.window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) return std::nullopt;
  if (attributes.width <= 0 || attributes.height <= 0) return std::nullopt;
  return glm::ivec2(attributes.width, attributes.height);
#else
  return std::nullopt;
#endif
}
}  // namespace

void Window::RefreshSize() {
  if (!g.window) return;
  glm::ivec2 size(0, 0);
  SDL_GL_GetDrawableSize(g.window, &size.x, &size.y);
  if (const auto server = ServerSize(); server && *server != size) {
    if (!std::exchange(g.toldKeptSize, true))
      Log::Info("the window is {}x{}, not the {}x{} asked for (no window manager took the request); laid out for {}x{}",
                server->x, server->y, size.x, size.y, server->x, server->y);
    size = *server;
  }
  g.size = size;
}

bool Window::Open(int width, int height, const std::string& title) {
  if (g.window) return true;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
    Log::Error("cannot start SDL video: {}", SDL_GetError());
    return false;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // No depth buffer: the 3D view is drawn into a framebuffer of its own, with its own depth, at
  // every preset, and the interface draws without depth. A software GL driver would hold a
  // window-sized depth buffer (2.4 MiB at 1032 x 600) that nothing reads.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  if (const glm::ivec2 remembered = RememberedSize(); remembered.x > 0) {
    width = remembered.x;
    height = remembered.y;
  }
  if (Settings::GetInt(kFullscreenKey) != 0) g_fullscreen = true;
  g.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  if (!g.window) {
    Log::Error("cannot open the window: {}", SDL_GetError());
    SDL_Quit();
    return false;
  }
  g.context = SDL_GL_CreateContext(g.window);
  if (!g.context) {
    Log::Error("cannot create an OpenGL 3.3 core context: {}", SDL_GetError());
    SDL_DestroyWindow(g.window);
    g.window = nullptr;
    SDL_Quit();
    return false;
  }
  SDL_GL_MakeCurrent(g.window, g.context);
  g.windowed = {width, height};
  if (g_fullscreen && SDL_SetWindowFullscreen(g.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
    Log::Warning("cannot switch to full screen: {}", SDL_GetError());
  g.vsync = g_vsyncWanted && SDL_GL_SetSwapInterval(1) == 0;
  if (!g_vsyncWanted) SDL_GL_SetSwapInterval(0);
  RefreshSize();
  const glm::ivec2 size = Size();
  Ui::SetCanvasSize(glm::vec2(size) / UiScale());
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  Quality::SetRenderer(renderer ? renderer : "");
  g_defersPresent = Quality::SoftwareRasteriser(renderer ? renderer : "") != nullptr;
  g_pending = false;
  Log::Info("window {}x{}, OpenGL {} on {}{}; quality {} ({})", size.x, size.y,
            reinterpret_cast<const char*>(glGetString(GL_VERSION)),
            renderer ? renderer : "?", g.vsync ? ", vsync" : "", Quality::Name(Quality::Current()), Quality::Reason());
  return true;
}

void Window::Close(bool processExiting) {
  if (!g.window) return;
  glm::ivec2 size = g.windowed;
  if (!g_fullscreen) SDL_GetWindowSize(g.window, &size.x, &size.y);
  // Only what changed is written, in one transaction: each write of the store waits for the
  // disk, and most runs end at the size and mode they started with.
  SettingsTransaction changes;
  auto remember = [&changes](const char* key, std::int32_t value) {
    const SettingsStore* store = Settings::Current();
    const auto stored = store ? store->Get(key) : std::nullopt;
    if (!stored || *stored != SettingsStore::Value(value)) changes.SetInt(key, value);
  };
  if (size.x > 0 && size.y > 0) {
    remember(kWidthKey, size.x);
    remember(kHeightKey, size.y);
  }
  remember(kFullscreenKey, g_fullscreen ? 1 : 0);
  if (!changes.empty()) (void)changes.Commit();  // a failure has its error line from the store
  if (!processExiting) {
    SDL_GL_DeleteContext(g.context);
    SDL_DestroyWindow(g.window);
  }
  g = WindowState{};
  g_pending = false;
  if (!processExiting) SDL_Quit();
}

bool Window::IsOpen() { return g.window != nullptr; }

glm::ivec2 Window::Size() { return g.window ? g.size : glm::ivec2(0, 0); }

void Window::SetSize(int width, int height) {
  if (!g.window || width <= 0 || height <= 0) return;
  SDL_SetWindowSize(g.window, width, height);
  RefreshSize();
}

bool Window::IsFullscreen() { return g_fullscreen; }

void Window::SetFullscreen(bool on) {
  if (on == g_fullscreen) return;
  if (g.window) {
    if (on) SDL_GetWindowSize(g.window, &g.windowed.x, &g.windowed.y);
    if (SDL_SetWindowFullscreen(g.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
      Log::Warning("cannot switch full screen {}: {}", on ? "on" : "off", SDL_GetError());
      return;
    }
  }
  g_fullscreen = on;
  RefreshSize();
  Ui::SetCanvasSize(glm::vec2(Size()) / UiScale());
  Log::Info("full screen {} ({}x{})", on ? "on" : "off", Size().x, Size().y);
}

float Window::UiScale() {
  const glm::ivec2 size = Size();
  if (size.x <= 0 || size.y <= 0) return 1.0f;
  return Ui::CanvasScale(glm::vec2(size), g_interfaceScale);
}

float Window::InterfaceScale() { return g_interfaceScale; }

void Window::SetInterfaceScale(float scale) {
  scale = std::clamp(scale, 0.75f, 1.5f);
  if (scale == g_interfaceScale) return;  // the canvas already has its size
  g_interfaceScale = scale;
  if (g.window) Ui::SetCanvasSize(glm::vec2(Size()) / UiScale());
}

void Window::Swap() {
  g_pending = false;
  if (g.window) SwapNow(g.window);
}

void Window::Present() {
  if (!g.window) return;
  if (!g_defersPresent) return Swap();
  glFlush();
  g_pending = true;
}

void Window::ShowPending() {
  if (g_pending) Swap();
}

bool Window::HasPendingFrame() { return g_pending; }

bool Window::DefersPresent() { return g_defersPresent; }

void Window::SetDefersPresent(bool on) {
  if (!on) ShowPending();
  g_defersPresent = on;
}

double Window::TakeSwapMs() {
  const double ms = g_swapMs;
  g_swapMs = 0.0;
  return ms;
}

void Window::PumpEvents() {
  if (g.window) SDL_PumpEvents();
}

bool Window::HasVsync() { return g.vsync; }

void Window::SetVsync(bool on) {
  if (on == g_vsyncWanted) return;  // as asked already (the window tried it as it opened)
  g_vsyncWanted = on;
  if (!g.window) return;
  if (SDL_GL_SetSwapInterval(on ? 1 : 0) != 0) Log::Warning("cannot switch vsync {}: {}", on ? "on" : "off", SDL_GetError());
  g.vsync = on && SDL_GL_GetSwapInterval() != 0;
  Log::Info("vsync {}", g.vsync ? "on" : "off");
}

bool Window::SaveScreenshot(const std::filesystem::path& file) {
  if (!g.window) {
    Log::Warning("no screenshot {}: there is no window in a headless run", file.string());
    return false;
  }
  const glm::ivec2 size = Size();
  std::vector<unsigned char> pixels(static_cast<std::size_t>(size.x) * size.y * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // OpenGL rows run bottom to top; a PNG's top to bottom.
  const std::size_t row = static_cast<std::size_t>(size.x) * 4;
  std::vector<unsigned char> flipped(pixels.size());
  for (int y = 0; y < size.y; ++y)
    std::copy_n(pixels.data() + row * (size.y - 1 - y), row, flipped.data() + row * y);
  for (std::size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
  if (!stbi_write_png(file.string().c_str(), size.x, size.y, 4, flipped.data(), static_cast<int>(row))) {
    Log::Error("cannot write the screenshot {}", file.string());
    return false;
  }
  Log::Info("screenshot {} ({}x{})", file.string(), size.x, size.y);
  return true;
}

}  // namespace flycar
