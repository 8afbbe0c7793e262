/*
 * Turns SDL window events and injected events into one shared input state that the rest of the
 * program queries. Both sources go through Apply, which compares an event with the stored state to
 * find presses, releases and focus changes. Input::BeginFrame has to run once a frame before
 * anything reads input: it clears last frame's edges, pumps SDL, then applies the injected queue.
 * Keys are tracked twice, by key code (what the layout types) and by scancode (where the key
 * sits). InputSystem ties this to a world and resets the state when it is destroyed.
 */
#include "engine/Input.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <unordered_set>
#include <variant>

#include <SDL.h>

#include "engine/InputSystem.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "engine/render/Render.h"
#include "engine/render/Window.h"
#include "engine/ui/Ui.h"

namespace flycar {

// Keys are converted to and from SDL by plain casts, so the numbers have to match; these checks
// stop the build if a sampled one drifts.
static_assert(static_cast<std::int32_t>(Key::Up) == SDLK_UP);
static_assert(static_cast<std::int32_t>(Key::Down) == SDLK_DOWN);
static_assert(static_cast<std::int32_t>(Key::Left) == SDLK_LEFT);
static_assert(static_cast<std::int32_t>(Key::Right) == SDLK_RIGHT);
static_assert(static_cast<std::int32_t>(Key::Escape) == SDLK_ESCAPE);
static_assert(static_cast<std::int32_t>(Key::LeftShift) == SDLK_LSHIFT);
// Count sizes the button arrays and bounds each index into them, so the enum must end exactly at
// SDL's DPAD_RIGHT.
static_assert(static_cast<int>(PadButton::Count) == SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1);
static_assert(static_cast<std::int32_t>(KeyPosition::W) == SDL_SCANCODE_W);
static_assert(static_cast<std::int32_t>(KeyPosition::A) == SDL_SCANCODE_A);
static_assert(static_cast<std::int32_t>(KeyPosition::S) == SDL_SCANCODE_S);
static_assert(static_cast<std::int32_t>(KeyPosition::D) == SDL_SCANCODE_D);

namespace {

struct KeyEvent { Key key; std::int32_t scancode; bool down; };
struct PointerEvt { int id; glm::vec2 position; int down; };  // down: 1 press, 0 release, -1 move
struct FocusEvent { bool focused; };
struct PadAxisEvent { int axis; float value; };
struct PadButtonEvent { PadButton button; bool down; };
using Event = std::variant<KeyEvent, PointerEvt, FocusEvent, PadAxisEvent, PadButtonEvent>;

// Holds levels (held, heldAt, padButtons, padAxes, focus), which last until an event changes them,
// beside edges (pressed, released, pressedAt, padDown, focusLost and the like), which BeginFrame
// clears. A new edge field needs clearing there too, or it stays set.
struct State {
  std::unordered_set<std::int32_t> held, pressed, released;
  std::bitset<SDL_NUM_SCANCODES> heldAt, pressedAt;  // keys held / went down this frame, by place
  KeyPosition firstPressedAt = KeyPosition::None;
  InputDevice lastDevice = InputDevice::None;
  std::vector<Pointer> pointers;
  std::vector<Event> queue;
  bool focus = true, focusLost = false, focusGained = false;
  std::array<float, SDL_CONTROLLER_AXIS_MAX> padAxes{};
  std::array<float, SDL_CONTROLLER_AXIS_MAX> padAxesBefore{};  // at the end of the last frame
  std::array<bool, static_cast<int>(PadButton::Count)> padButtons{}, padDown{};
  bool padPressed = false;  // a gamepad button went down this frame
  int padsConnected = 0;
};

// Built on first use, so input can be queried or injected before any InputSystem exists.
State& S() {
  static State state;
  return state;
}

// Finds the pointer or adds it on first sight. The reference lasts only until the list next grows
// or shrinks, so use it at once.
Pointer& PointerById(int id) {
  auto& ps = S().pointers;
  for (auto& p : ps)
    if (p.id == id) return p;
  ps.push_back(Pointer{id});
  return ps.back();
}

// Edges come from comparing the event with the old level, so each branch tests the level before
// overwriting it. A second press of something already down raises no new edge.
void Apply(const Event& e) {
  State& s = S();
  if (const auto* k = std::get_if<KeyEvent>(&e)) {
    const auto code = static_cast<std::int32_t>(k->key);
    // Scancode 0 means the place is unknown; such an event still counts by key code below, but not
    // by place.
    if (k->scancode > 0 && k->scancode < SDL_NUM_SCANCODES) {
      const auto place = static_cast<std::size_t>(k->scancode);
      if (k->down && !s.heldAt[place]) {
        s.pressedAt[place] = true;
        // Keeps the first key when several go down in one frame, which is what KeyDownAt reports.
        if (s.firstPressedAt == KeyPosition::None) s.firstPressedAt = static_cast<KeyPosition>(k->scancode);
      }
      s.heldAt[place] = k->down;
    }
    if (k->down) {
      s.lastDevice = InputDevice::Keyboard;
      // insert reports whether the code was new, so only a key that was up becomes pressed. A
      // quick tap leaves the code in both pressed and released, though no longer in held.
      if (s.held.insert(code).second) s.pressed.insert(code);
    } else if (s.held.erase(code)) {
      s.released.insert(code);
    }
  } else if (const auto* p = std::get_if<PointerEvt>(&e)) {
    Pointer& ptr = PointerById(p->id);
    // Deltas add up over the frame: moves from x 10 to 14 and then to 20 give 4 + 6 = 10.
    ptr.delta += p->position - ptr.position;
    ptr.position = p->position;
    if (p->down == 1 && !ptr.down) {
      s.lastDevice = p->id == 0 ? InputDevice::Mouse : InputDevice::Touch;
      ptr.down = true;
      ptr.pressed = true;
      // A finger may land far from the pointer's stored position; dropping that jump makes a drag
      // start from zero.
      ptr.delta = glm::vec2(0.0f);
    } else if (p->down == 0 && ptr.down) {
      ptr.down = false;
      ptr.released = true;
    }
  } else if (const auto* f = std::get_if<FocusEvent>(&e)) {
    // Minimizing can report a loss twice, once as minimized and once as focus lost; only the first
    // may raise focusLost.
    if (f->focused == s.focus) return;
    s.focus = f->focused;
    (f->focused ? s.focusGained : s.focusLost) = true;
    Log::Info("window focus {}", f->focused ? "gained" : "lost");
  } else if (const auto* a = std::get_if<PadAxisEvent>(&e)) {
    // SDL's lowest axis value, -32768, divided by 32767 falls slightly below -1, so the clamp
    // brings it back to -1.
    if (a->axis >= 0 && a->axis < SDL_CONTROLLER_AXIS_MAX) s.padAxes[a->axis] = std::clamp(a->value, -1.0f, 1.0f);
    if (std::abs(a->value) > 0.5f) s.lastDevice = InputDevice::Gamepad;  // not a resting stick's drift
  } else if (const auto* b = std::get_if<PadButtonEvent>(&e)) {
    const int i = static_cast<int>(b->button);
    if (i >= 0 && i < static_cast<int>(PadButton::Count)) {
      // Both edge flags need the old padButtons value, so the level is stored last.
      s.padPressed |= b->down && !s.padButtons[i];
      s.padDown[i] = s.padDown[i] || (b->down && !s.padButtons[i]);
      if (b->down) s.lastDevice = InputDevice::Gamepad;
      s.padButtons[i] = b->down;
    }
  }
}

// Canvas point (origin bottom-left) of a window pixel (origin top-left).
glm::vec2 ToCanvas(float x, float y) {
  // With a scale of 2 and a canvas 540 high, window pixel (200, 100) becomes (100, 540 - 50) =
  // (100, 490).
  const float scale = Window::UiScale();
  return {x / scale, Ui::CanvasSize().y - y / scale};
}

// Values past the threshold are not rescaled: 0.14 gives 0, while 0.2 stays 0.2.
float DeadZone(float v) { return std::abs(v) < 0.15f ? 0.0f : v; }

// The place of a key on a US layout (injected keys): letters, digits, Return, Escape, Backspace,
// Tab, Space, and the keys whose SDL key code is their scancode (arrows, F keys, modifiers).
std::int32_t UsPlace(Key key) {
  const auto code = static_cast<std::int32_t>(key);
  // SDL numbers letter places in alphabetical order, so 'c' is SDL_SCANCODE_A + 2.
  if (code >= 'a' && code <= 'z') return SDL_SCANCODE_A + (code - 'a');
  if (code >= '1' && code <= '9') return SDL_SCANCODE_1 + (code - '1');
  switch (code) {
    // Zero is handled apart because its place follows 9 in SDL's order, while its character
    // precedes '1'.
    case '0': return SDL_SCANCODE_0;
    case SDLK_RETURN: return SDL_SCANCODE_RETURN;
    case SDLK_ESCAPE: return SDL_SCANCODE_ESCAPE;
    case SDLK_BACKSPACE: return SDL_SCANCODE_BACKSPACE;
    case SDLK_TAB: return SDL_SCANCODE_TAB;
    case SDLK_SPACE: return SDL_SCANCODE_SPACE;
    // These key codes are the scancode with the mask bit set, so clearing the bit gives the place.
    // A key with no known place returns SDL_SCANCODE_UNKNOWN, which Apply ignores by place.
    default: return (code & SDLK_SCANCODE_MASK) ? (code & ~SDLK_SCANCODE_MASK) : SDL_SCANCODE_UNKNOWN;
  }
}

// Window events through SDL, when a window is open.
void PumpWindowEvents() {
  // Without a window SDL is not polled, and injected events are the only input.
  if (!Window::IsOpen()) return;
  State& s = S();
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    switch (ev.type) {
      case SDL_QUIT:
        if (auto* w = World::CurrentOrNull()) w->quitRequested = true;
        break;
      case SDL_KEYDOWN:
        // Auto-repeat is skipped; otherwise a key still held down after a Reset would count as
        // freshly pressed.
        if (!ev.key.repeat) Apply(KeyEvent{static_cast<Key>(ev.key.keysym.sym), ev.key.keysym.scancode, true});
        break;
      case SDL_KEYUP:
        Apply(KeyEvent{static_cast<Key>(ev.key.keysym.sym), ev.key.keysym.scancode, false});
        break;
      case SDL_MOUSEMOTION:
        // SDL also makes mouse events out of touches; skipping those keeps a finger from moving
        // pointer 0 as well.
        if (ev.motion.which != SDL_TOUCH_MOUSEID)
          Apply(PointerEvt{0, ToCanvas(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y)), -1});
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT)
          Apply(PointerEvt{0, ToCanvas(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y)),
                           ev.type == SDL_MOUSEBUTTONDOWN ? 1 : 0});
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION: {
        const glm::vec2 canvas = Ui::CanvasSize();
        // Shifted by one because id 0 belongs to the mouse: finger 0 becomes pointer 1.
        const int id = 1 + static_cast<int>(ev.tfinger.fingerId % 1000);
        const int down = ev.type == SDL_FINGERDOWN ? 1 : ev.type == SDL_FINGERUP ? 0 : -1;
        Apply(PointerEvt{id, ToCanvas(ev.tfinger.x * canvas.x, ev.tfinger.y * canvas.y), down});
        break;
      }
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) Apply(FocusEvent{true});
        else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST || ev.window.event == SDL_WINDOWEVENT_MINIMIZED)
          Apply(FocusEvent{false});
        else if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          // The canvas size is computed from Window::Size, so the refresh comes first. A 1920 x
          // 1080 window at scale 2 gives a canvas of 960 x 540.
          Window::RefreshSize();
          Ui::SetCanvasSize(glm::vec2(Window::Size()) / Window::UiScale());
        }
        break;
      case SDL_CONTROLLERDEVICEADDED:
        // For an added controller, `which` is a device index; for a removed one below, it is an
        // instance id, hence the different lookups.
        if (SDL_GameControllerOpen(ev.cdevice.which)) {
          ++s.padsConnected;
          Log::Info("game controller connected: {}", SDL_GameControllerNameForIndex(ev.cdevice.which));
        }
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        if (auto* pad = SDL_GameControllerFromInstanceID(ev.cdevice.which)) SDL_GameControllerClose(pad);
        s.padsConnected = std::max(0, s.padsConnected - 1);
        // No further events come from a removed controller, so a stick or button held at that
        // moment would otherwise stay on.
        s.padAxes.fill(0.0f);
        s.padButtons.fill(false);
        Log::Info("game controller disconnected");
        break;
      case SDL_CONTROLLERAXISMOTION:
        Apply(PadAxisEvent{ev.caxis.axis, static_cast<float>(ev.caxis.value) / 32767.0f});
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        // SDL may report buttons beyond PadButton::Count; Apply drops them by its range check.
        Apply(PadButtonEvent{static_cast<PadButton>(ev.cbutton.button), ev.type == SDL_CONTROLLERBUTTONDOWN});
        break;
      default:
        break;
    }
  }
  // The size the window really has this frame (a full screen the desktop did not grant keeps it).
  Window::RefreshSize();
}

}  // namespace

bool Input::GetKey(Key key) { return S().held.count(static_cast<std::int32_t>(key)) > 0; }
// Stays true for the whole frame even if the key was released again within it, when GetKey is
// already false.
bool Input::GetKeyDown(Key key) { return S().pressed.count(static_cast<std::int32_t>(key)) > 0; }
bool Input::GetKeyUp(Key key) { return S().released.count(static_cast<std::int32_t>(key)) > 0; }
bool Input::AnyKeyDown() { return !S().pressed.empty(); }
bool Input::AnyPadButtonDown() { return S().padPressed; }

Key Input::KeyFromName(std::string_view name) {
  if (name.empty()) return Key::None;
  // A string_view need not end in a null character, which SDL's C functions require, so the name
  // is copied.
  const std::string text(name);
  const SDL_Keycode code = SDL_GetKeyFromName(text.c_str());
  return code == SDLK_UNKNOWN ? Key::None : static_cast<Key>(code);
}

std::string Input::KeyName(Key key) { return SDL_GetKeyName(static_cast<SDL_Keycode>(key)); }

// On an unknown name, or a button SDL knows but PadButton does not cover, returns false and leaves
// `button` untouched.
bool Input::PadButtonFromName(std::string_view name, PadButton& button) {
  const std::string text(name);
  const SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(text.c_str());
  if (b == SDL_CONTROLLER_BUTTON_INVALID || b >= static_cast<int>(PadButton::Count)) return false;
  button = static_cast<PadButton>(b);
  return true;
}

bool Input::PadAxisFromName(std::string_view name, int& axis) {
  const std::string text(name);
  const SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(text.c_str());
  if (a == SDL_CONTROLLER_AXIS_INVALID) return false;
  axis = a;
  return true;
}

bool Input::GetKeyAt(KeyPosition position) {
  // As an unsigned value, a negative position would become huge and fail the upper bound, so one
  // comparison covers both ends.
  const auto place = static_cast<std::size_t>(position);
  return place > 0 && place < SDL_NUM_SCANCODES && S().heldAt[place];
}
bool Input::GetKeyDownAt(KeyPosition position) {
  const auto place = static_cast<std::size_t>(position);
  return place > 0 && place < SDL_NUM_SCANCODES && S().pressedAt[place];
}
KeyPosition Input::KeyDownAt() { return S().firstPressedAt; }

// Names the key as the player's layout labels it: on a French AZERTY keyboard the place W reads
// "Z". Without a local name it falls back to SDL's scancode name.
std::string Input::KeyNameAt(KeyPosition position) {
  const auto place = static_cast<SDL_Scancode>(position);
  if (place <= SDL_SCANCODE_UNKNOWN || place >= SDL_NUM_SCANCODES) return "";
  // SDL's keymap is filled once its video starts; before that every place reads unknown.
  const SDL_Keycode local = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyFromScancode(place) : SDLK_UNKNOWN;
  if (local != SDLK_UNKNOWN) return SDL_GetKeyName(local);
  const char* us = SDL_GetScancodeName(place);
  return us ? us : "";
}

InputDevice Input::LastDevice() { return S().lastDevice; }

float Input::GetAxis(Axis axis) {
  // Arrows are matched by key code and letters by place, so WASD keeps its shape on other layouts.
  // Two keys for the same direction count once, and opposite directions cancel to 0.
  auto keys = [](Key neg1, KeyPosition neg2, Key pos1, KeyPosition pos2) {
    float v = 0.0f;
    if (GetKey(pos1) || GetKeyAt(pos2)) v += 1.0f;
    if (GetKey(neg1) || GetKeyAt(neg2)) v -= 1.0f;
    return v;
  };
  const State& s = S();
  float v = 0.0f;
  switch (axis) {
    case Axis::Horizontal:
      v = keys(Key::Left, KeyPosition::A, Key::Right, KeyPosition::D) + DeadZone(s.padAxes[SDL_CONTROLLER_AXIS_LEFTX]);
      break;
    case Axis::Vertical:
      // SDL's stick Y grows downwards, so it is subtracted to make up positive.
      v = keys(Key::Down, KeyPosition::S, Key::Up, KeyPosition::W) - DeadZone(s.padAxes[SDL_CONTROLLER_AXIS_LEFTY]);
      break;
    case Axis::Throttle:
      // Right trigger fully pulled gives 1, left gives -1, and both together give 0.
      v = s.padAxes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] - s.padAxes[SDL_CONTROLLER_AXIS_TRIGGERLEFT];
      break;
    default:
      break;
  }
  // Keys and stick add up, so D with the stick at 0.6 makes 1.6, which is cut to 1.
  return std::clamp(v, -1.0f, 1.0f);
}

bool Input::GamepadConnected() { return S().padsConnected > 0; }
bool Input::GetPadButton(PadButton button) {
  const int i = static_cast<int>(button);
  return i >= 0 && i < static_cast<int>(PadButton::Count) && S().padButtons[i];
}
bool Input::GetPadButtonDown(PadButton button) {
  const int i = static_cast<int>(button);
  return i >= 0 && i < static_cast<int>(PadButton::Count) && S().padDown[i];
}
PadButton Input::PadButtonDown() {
  const auto& down = S().padDown;
  // If several buttons went down this frame, the lowest-numbered one is returned.
  const auto i = std::find(down.begin(), down.end(), true) - down.begin();
  return static_cast<PadButton>(i);  // Count when none
}
float Input::Trigger(bool right) {
  return std::max(0.0f, S().padAxes[right ? SDL_CONTROLLER_AXIS_TRIGGERRIGHT : SDL_CONTROLLER_AXIS_TRIGGERLEFT]);
}
bool Input::TriggerDown(bool right) {
  const int axis = right ? SDL_CONTROLLER_AXIS_TRIGGERRIGHT : SDL_CONTROLLER_AXIS_TRIGGERLEFT;
  // True only in the frame the value crosses one half: going from 0.3 to 0.7 fires, and holding at
  // 0.7 does not fire again.
  return S().padAxes[axis] > 0.5f && S().padAxesBefore[axis] <= 0.5f;
}
glm::vec2 Input::LeftStick() {
  return {DeadZone(S().padAxes[SDL_CONTROLLER_AXIS_LEFTX]), -DeadZone(S().padAxes[SDL_CONTROLLER_AXIS_LEFTY])};
}
glm::vec2 Input::RightStick() {
  return {DeadZone(S().padAxes[SDL_CONTROLLER_AXIS_RIGHTX]), -DeadZone(S().padAxes[SDL_CONTROLLER_AXIS_RIGHTY])};
}

// Refers to the live list, which BeginFrame edits; copy what must outlast the frame.
const std::vector<Pointer>& Input::Pointers() { return S().pointers; }
glm::vec2 Input::MousePosition() {
  for (const auto& p : S().pointers)
    if (p.id == 0) return p.position;
  // No pointer 0 exists until the first mouse or injected event for it.
  return glm::vec2(0.0f);
}

bool Input::HasFocus() { return S().focus; }
bool Input::FocusLost() { return S().focusLost; }
bool Input::FocusGained() { return S().focusGained; }

// Injected events wait in the queue until the next BeginFrame, so a query made right after
// injecting still sees the old state.
void Input::InjectKey(Key key, bool down) { S().queue.push_back(KeyEvent{key, UsPlace(key), down}); }
// For layouts where code and place differ, such as a Z typed at the place of W.
void Input::InjectKey(Key key, KeyPosition at, bool down) {
  S().queue.push_back(KeyEvent{key, static_cast<std::int32_t>(at), down});
}
void Input::InjectPointer(int id, const glm::vec2& position, bool down) {
  S().queue.push_back(PointerEvt{id, position, down ? 1 : 0});
}
void Input::InjectPointerMove(int id, const glm::vec2& position) { S().queue.push_back(PointerEvt{id, position, -1}); }
void Input::InjectFocus(bool focused) { S().queue.push_back(FocusEvent{focused}); }
void Input::InjectPadAxis(int axis, float value) { S().queue.push_back(PadAxisEvent{axis, value}); }
void Input::InjectPadButton(PadButton button, bool down) { S().queue.push_back(PadButtonEvent{button, down}); }

// Restores State's defaults, so focus reads true again without FocusGained being raised.
void Input::Reset() { S() = State{}; }

void Input::BeginFrame() {
  State& s = S();
  s.pressed.clear();
  s.released.clear();
  s.focusLost = s.focusGained = false;
  s.padPressed = false;
  s.pressedAt.reset();
  s.firstPressedAt = KeyPosition::None;
  s.padDown.fill(false);
  // Has to be copied before events are pumped, or TriggerDown would compare the new values with
  // themselves.
  s.padAxesBefore = s.padAxes;
  // Pointers released last frame are gone; the others start the frame still.
  std::erase_if(s.pointers, [](const Pointer& p) { return !p.down && p.id != 0; });
  for (auto& p : s.pointers) {
    p.pressed = p.released = false;
    p.delta = glm::vec2(0.0f);
  }
  PumpWindowEvents();
  // Injected events, in order. A press and its release in one frame both count.
  std::vector<Event> queue;
  // Swapping empties the shared queue, so each injected event is applied once and later ones wait
  // for the next frame.
  queue.swap(s.queue);
  for (const auto& e : queue) Apply(e);
  // Desktop keys of the window itself, from the player or a script.
  const bool alt = GetKey(Key::LeftAlt) || GetKey(Key::RightAlt);
  // Tests the press edge, so holding the keys toggles once. It runs after both event sources have
  // been applied.
  if (GetKeyDown(Key::F11) || (alt && GetKeyDown(Key::Return))) Window::ToggleFullscreen();
}

// ---- system ----------------------------------------------------------------------------

InputSystem::InputSystem() = default;

// The next world starts with no key held and nothing queued.
InputSystem::~InputSystem() { Input::Reset(); }

void InputSystem::BeginFrame() { Input::BeginFrame(); }

// Reuses the world's existing InputSystem, so repeated calls do not add a second one.
InputSystem& InputSystem::Ensure(World& world) {
  if (auto* s = world.GetSystem<InputSystem>()) return *s;
  return world.AddSystem<InputSystem>();
}

}  // namespace flycar
