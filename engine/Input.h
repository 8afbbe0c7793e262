#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace flycar {

// A keyboard key: SDL's key code (letters are their lower-case character). Names are SDL's
// key names ("Up", "Space", "F", "Escape", ...).
enum class Key : std::int32_t {
  None = 0,
  Return = '\r',
  Escape = 27,
  Space = ' ',
  A = 'a', B = 'b', C = 'c', D = 'd', E = 'e', F = 'f', G = 'g', H = 'h', I = 'i', J = 'j',
  K = 'k', L = 'l', M = 'm', N = 'n', O = 'o', P = 'p', Q = 'q', R = 'r', S = 's', T = 't',
  U = 'u', V = 'v', W = 'w', X = 'x', Y = 'y', Z = 'z',
  Right = 0x4000004F,
  Left = 0x40000050,
  Down = 0x40000051,
  Up = 0x40000052,
  F1 = 0x4000003A,
  F11 = 0x40000044,
  LeftShift = 0x400000E1,
  LeftAlt = 0x400000E2,
  RightAlt = 0x400000E6,
};

// A key's place on the keyboard (SDL's scancode), named after the key a US layout has there.
// The driving keys and the player's bindings are read by place, so they stay on the same keys
// whatever the layout prints on them (Z/Q/S/D on AZERTY); any scancode may be cast to it.
enum class KeyPosition : std::int32_t { None = 0, A = 4, D = 7, S = 22, W = 26 };

// The device the player used last.
enum class InputDevice { None, Keyboard, Gamepad, Mouse, Touch };

// Gamepad buttons (SDL game controller layout).
enum class PadButton { A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
                       DpadUp, DpadDown, DpadLeft, DpadRight, Count };

// Named axes in -1..1, from the arrow keys and the keys at the places of W/A/S/D, or the
// gamepad's left stick and triggers.
enum class Axis { Horizontal, Vertical, Throttle, Count };

// A pointer: the mouse (id 0) or a finger (id 1 and up), in canvas pixels (origin bottom-left).
struct Pointer {
  int id = 0;
  glm::vec2 position{0.0f};
  glm::vec2 delta{0.0f};  // movement this frame
  bool down = false;      // held
  bool pressed = false;   // went down this frame
  bool released = false;  // went up this frame
};

// One input state for the frame, filled by the input system at the start of each frame from
// the window's events (keyboard, mouse, touch, hot-plugged game controllers) or from injected
// events (automation scripts, tests). Components read it; nothing else.
class Input {
 public:
  // Keys held / went down this frame / went up this frame.
  static bool GetKey(Key key);
  static bool GetKeyDown(Key key);
  static bool GetKeyUp(Key key);
  // The key of an SDL key name ("Up", "Space", "F"); Key::None if unknown.
  static Key KeyFromName(std::string_view name);
  static std::string KeyName(Key key);
  // A gamepad button or axis by SDL's game controller name ("a", "start", "dpdown"; "leftx",
  // "righttrigger"); false if unknown. Axes are SDL's indices, as InjectPadAxis takes them.
  static bool PadButtonFromName(std::string_view name, PadButton& button);
  static bool PadAxisFromName(std::string_view name, int& axis);
  // A key held / went down this frame by its place on the keyboard, whatever the layout.
  static bool GetKeyAt(KeyPosition position);
  static bool GetKeyDownAt(KeyPosition position);
  // The place of a key that went down this frame (None if none), for capturing a binding.
  static KeyPosition KeyDownAt();
  // What the player's layout prints on the key at that place ("Z" at W on AZERTY); the US
  // layout's name while no keyboard layout is known (headless).
  static std::string KeyNameAt(KeyPosition position);
  // Some key / some gamepad button went down this frame.
  static bool AnyKeyDown();
  static bool AnyPadButtonDown();

  // A named axis, -1..1.
  static float GetAxis(Axis axis);
  // Gamepad state (the first connected controller).
  static bool GamepadConnected();
  static bool GetPadButton(PadButton button);
  // A gamepad button that went down this frame; the first such button (Count if none).
  static bool GetPadButtonDown(PadButton button);
  static PadButton PadButtonDown();
  // A trigger's pull, 0..1, and whether it passed half way this frame.
  static float Trigger(bool right);
  static bool TriggerDown(bool right);
  static glm::vec2 LeftStick();
  static glm::vec2 RightStick();

  // Pointers seen this frame (held, pressed or released).
  static const std::vector<Pointer>& Pointers();
  // The mouse position (canvas pixels).
  static glm::vec2 MousePosition();

  // The device of the last press (a key, a gamepad button or a stick or trigger pushed well
  // off centre, a mouse button, a finger); None before the first. Mouse moves do not count.
  static InputDevice LastDevice();

  // Window focus: whether the window has it, and whether it changed this frame. Losing focus
  // pauses nothing by itself; the game decides.
  static bool HasFocus();
  static bool FocusLost();    // lost this frame
  static bool FocusGained();  // gained this frame

  // Injected events, applied at the start of the next frame in the order given (scripts, tests).
  // A key is injected at its place on a US layout, or at the place given.
  static void InjectKey(Key key, bool down);
  static void InjectKey(Key key, KeyPosition at, bool down);
  static void InjectPointer(int id, const glm::vec2& position, bool down);
  static void InjectPointerMove(int id, const glm::vec2& position);
  static void InjectFocus(bool focused);
  static void InjectPadAxis(int axis, float value);  // SDL axis index, -1..1
  static void InjectPadButton(PadButton button, bool down);

  // Forgets every held key, pointer and queued event (a new world).
  static void Reset();
  // Applies queued events; the input system calls it once at the start of each frame.
  static void BeginFrame();
};

}  // namespace flycar
