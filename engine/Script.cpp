/*
 * Parses a text script into a list of commands, then plays them one after another against the
 * running game by injecting input, waiting, and writing output. LoadText checks every line up
 * front, so a bad line stops the script before any command has run. Each frame BeginFrame advances
 * the real-time clock and calls Run until a command reports that it needs another frame. Commands
 * that span frames keep their progress in step_ and share until_, framesLeft_ and dragFrom_, which
 * works because only one command is active at a time.
 */
#include "engine/Script.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/Log.h"
#include "engine/StateDump.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/render/Window.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiRect.h"

namespace flycar {

namespace {
constexpr int kFinger = 1;  // scripts press as a finger does

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Accepts the text only if all of it is a number from 0 up to, but not including, 1e7: "1.5s"
// fails because parsing stops before the end, and NaN fails the range comparisons. The upper limit
// also keeps later casts to integers in range.
bool Number(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && out >= 0.0 && out < 1e7;
}

bool Signed(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && std::abs(out) < 1e6;
}

// Words from the second on, joined by single spaces (node names may contain spaces).
std::string Rest(const std::vector<std::string>& w, std::size_t from, std::size_t dropLast = 0) {
  std::string s;
  // For "drag Big Red 10 -5 2" there are six words; from = 1 and dropLast = 3 take words 1 and 2,
  // giving "Big Red".
  for (std::size_t i = from; i + dropLast < w.size(); ++i) s += (s.empty() ? "" : " ") + w[i];
  return s;
}
}  // namespace

// An unreadable file also sets failed_, so the run counts as failed even though no command was
// parsed.
bool ScriptRunner::Load(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) {
    Log::Error("cannot read the script {}", file.string());
    failed_ = true;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return LoadText(text.str(), file.filename().string());
}

// On a bad line the commands read so far stay in the list, but failed_ keeps BeginFrame from
// running them. Nothing here clears failed_, so a runner that has failed stays stopped.
bool ScriptRunner::LoadText(std::string_view text, std::string name) {
  using K = Command::Kind;
  name_ = std::move(name);
  commands_.clear();
  next_ = 0;
  step_ = 0;
  std::istringstream in{std::string(text)};
  int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    const auto w = Split(line);
    // Split never yields an empty word, so w[0][0] exists once w is not empty.
    if (w.empty() || w[0][0] == '#') continue;
    Command c;
    c.kind = K::Quit;
    c.line = lineNo;
    auto bad = [&](const char* usage) {
      Log::Error("script {}:{}: '{}' — expected {}", name_, lineNo, line, usage);
      failed_ = true;
      return false;
    };
    const std::string& op = w[0];
    if (op == "wait") {
      if (w.size() != 2 || !Number(w[1], c.seconds)) return bad("wait SECONDS");
      c.kind = K::Wait;
    } else if (op == "frames") {
      double n = 0;
      if (w.size() != 2 || !Number(w[1], n) || n != std::floor(n)) return bad("frames N");
      c.kind = K::Frames;
      c.frames = static_cast<long>(n);
    } else if (op == "click") {
      if (w.size() < 2) return bad("click NODE");
      c.kind = K::Click;
      c.text = Rest(w, 1);
    } else if (op == "press" || op == "release" || op == "hold") {
      const bool hold = op == "hold";
      // hold needs exactly three words and a valid time; press and release need exactly two.
      if (w.size() != (hold ? 3u : 2u) || (hold && !Number(w[2], c.seconds)))
        return bad(hold ? "hold KEY SECONDS" : "press KEY / release KEY");
      c.key = Input::KeyFromName(w[1]);
      if (c.key == Key::None) {
        Log::Error("script {}:{}: unknown key '{}' (use SDL key names: Up, Space, F, ...)", name_, lineNo, w[1]);
        failed_ = true;
        return false;
      }
      c.kind = hold ? K::Hold : op == "press" ? K::Press : K::Release;
    } else if (op == "pad") {
      if (w.size() != 3 || !Number(w[2], c.seconds)) return bad("pad BUTTON SECONDS");
      if (!Input::PadButtonFromName(w[1], c.button)) {
        Log::Error("script {}:{}: unknown gamepad button '{}' (use SDL names: a, b, x, y, start, back, dpup, dpdown, "
                   "dpleft, dpright, leftshoulder, rightshoulder)", name_, lineNo, w[1]);
        failed_ = true;
        return false;
      }
      c.kind = K::Pad;
    } else if (op == "axis") {
      double value = 0;
      // Signed lets through values up to a million, so the stick range is checked separately.
      if (w.size() != 4 || !Signed(w[2], value) || std::abs(value) > 1.0 || !Number(w[3], c.seconds))
        return bad("axis AXIS VALUE SECONDS (VALUE from -1 to 1)");
      if (!Input::PadAxisFromName(w[1], c.axis)) {
        Log::Error("script {}:{}: unknown gamepad axis '{}' (use SDL names: leftx, lefty, rightx, righty, lefttrigger, "
                   "righttrigger)", name_, lineNo, w[1]);
        failed_ = true;
        return false;
      }
      c.value = static_cast<float>(value);
      c.kind = K::Axis;
    } else if (op == "drag") {
      double dx = 0, dy = 0;
      // The three numbers are taken from the end because the node name may hold spaces; five words
      // is the least that leaves one for the name.
      if (w.size() < 5 || !Signed(w[w.size() - 3], dx) || !Signed(w[w.size() - 2], dy) || !Number(w.back(), c.seconds))
        return bad("drag NODE DX DY SECONDS");
      c.kind = K::Drag;
      c.text = Rest(w, 1, 3);
      c.delta = glm::vec2(static_cast<float>(dx), static_cast<float>(dy));
    } else if (op == "screenshot" || op == "dump") {
      if (w.size() < 2) return bad(op == "dump" ? "dump FILE" : "screenshot FILE");
      c.kind = op == "dump" ? K::Dump : K::Screenshot;
      c.text = Rest(w, 1);
    } else if (op == "resize") {
      double width = 0, height = 0;
      if (w.size() != 3 || !Number(w[1], width) || !Number(w[2], height) || width < 1 || height < 1)
        return bad("resize WIDTH HEIGHT");
      c.kind = K::Resize;
      c.delta = glm::vec2(static_cast<float>(width), static_cast<float>(height));
    } else if (op == "quit") {
      if (w.size() != 1) return bad("quit");
      c.kind = K::Quit;
    } else {
      Log::Error("script {}:{}: unknown command '{}' (wait, frames, click, press, release, hold, pad, axis, drag, "
                 "screenshot, dump, resize, quit)", name_, lineNo, op);
      failed_ = true;
      return false;
    }
    commands_.push_back(std::move(c));
  }
  return true;
}

// Moving next_ to the end and clearing step_ makes finished() true as well as failed(). The
// command list itself is left alone, since c refers to an element of it.
void ScriptRunner::Fail(const Command& c, const std::string& message) {
  Log::Error("script {}:{}: {}; the script stops", name_, c.line, message);
  failed_ = true;
  next_ = commands_.size();
  step_ = 0;
  if (auto* w = World::CurrentOrNull()) w->quitRequested = true;
}

void ScriptRunner::BeginFrame() {
  if (failed_) return;
  clock_ += Time::unscaledDelta;
  // Commands that finish at once run together in one frame: "press Up" followed by "wait 1"
  // presses the key and starts the wait in the same frame. step_ must return to 0 between
  // commands, or the next one would skip its first step.
  while (next_ < commands_.size() && !failed_) {
    if (!Run(commands_[next_])) return;
    ++next_;
    step_ = 0;
  }
}

bool ScriptRunner::Run(const Command& c) {
  using K = Command::Kind;
  World& world = World::Current();
  // Writes the position only on success. On false the script has already been failed, so the
  // caller just returns false.
  auto centreOf = [&](glm::vec2& out) {
    Node* n = world.Find(c.text);
    if (!n) {
      Fail(c, "no active node named '" + c.text + "'");
      return false;
    }
    const UiRect* r = n->GetComponent<UiRect>();
    if (!r) {
      Fail(c, "'" + c.text + "' is not an interface element");
      return false;
    }
    out = r->ScreenRect().center();
    return true;
  };
  switch (c.kind) {
    case K::Wait:
      if (step_ == 0) {
        until_ = clock_ + c.seconds;
        step_ = 1;
      }
      // The small tolerance absorbs rounding in the summed frame times: ten steps of 0.1 from zero
      // add up to slightly less than 1. A wait of 0 finishes in the frame it starts.
      return clock_ + 1e-9 >= until_;
    case K::Frames:
      if (step_ == 0) {
        framesLeft_ = c.frames;
        step_ = 1;
      }
      // With "frames 2" the counter reads 2, then 1, then 0 on successive frames, so the next
      // command starts two frames later; "frames 0" passes at once.
      return framesLeft_-- <= 0;
    case K::Click: {
      if (step_ == 0) {
        glm::vec2 at;
        if (!centreOf(at)) return false;
        Input::InjectPointer(kFinger, at, true);
        // Kept so that the release lands where the press did, even if the node moves or disappears
        // in between.
        dragFrom_ = at;
        step_ = 1;
        return false;  // released next frame
      }
      Input::InjectPointer(kFinger, dragFrom_, false);
      return true;
    }
    case K::Press:
      Input::InjectKey(c.key, true);
      return true;
    case K::Release:
      Input::InjectKey(c.key, false);
      return true;
    case K::Hold:
      if (step_ == 0) {
        Input::InjectKey(c.key, true);
        until_ = clock_ + c.seconds;
        step_ = 1;
        // Returning here even for a zero time keeps the key down for at least one frame before its
        // release.
        return false;
      }
      if (clock_ + 1e-9 < until_) return false;
      Input::InjectKey(c.key, false);
      return true;
    case K::Pad:
    case K::Axis: {
      // Held from this frame for the given time, and at least one frame.
      const bool pad = c.kind == K::Pad;
      if (step_ == 0) {
        if (pad) Input::InjectPadButton(c.button, true);
        else Input::InjectPadAxis(c.axis, c.value);
        until_ = clock_ + c.seconds;
        step_ = 1;
        return false;
      }
      if (clock_ + 1e-9 < until_) return false;
      if (pad) Input::InjectPadButton(c.button, false);
      else Input::InjectPadAxis(c.axis, 0.0f);
      return true;
    }
    case K::Drag: {
      if (step_ == 0) {
        if (!centreOf(dragFrom_)) return false;
        Input::InjectPointer(kFinger, dragFrom_, true);
        dragStart_ = clock_;
        step_ = 1;
        return false;
      }
      // Share of the drag completed, capped at 1; a zero time jumps to 1 and avoids dividing by
      // zero. For a delta of (100, 0) over 2 seconds, half a second in gives t = 0.25 and a point
      // 25 pixels right of the start.
      const double t = c.seconds > 0.0 ? std::min(1.0, (clock_ - dragStart_) / c.seconds) : 1.0;
      const glm::vec2 at = dragFrom_ + c.delta * static_cast<float>(t);
      if (step_ == 1) {
        Input::InjectPointerMove(kFinger, at);
        // The release waits for the frame after the move that reaches the end point, so the full
        // movement is sent while the finger is still down.
        if (t >= 1.0) step_ = 2;
        return false;
      }
      Input::InjectPointer(kFinger, at, false);
      return true;
    }
    case K::Screenshot:
      // The picture is of this frame, so the next command waits for the next frame.
      if (step_ == 0) {
        if (onScreenshot) onScreenshot(c.text);
        else Log::Warning("script {}:{}: no screenshot {} without a window", name_, c.line, c.text);
        step_ = 1;
        return false;
      }
      return true;
    case K::Dump: {
      std::ofstream out(c.text);
      out << DumpWorldAndSettings(world).dump(2) << "\n";
      // A file that could not be opened leaves the stream in a failed state, so this one test
      // after writing covers that case too.
      if (!out) Fail(c, "cannot write the state dump " + c.text);
      return !failed_;
    }
    case K::Resize:
      // The window follows at once; a headless canvas takes the size itself.
      if (Window::IsOpen()) Window::SetSize(static_cast<int>(c.delta.x), static_cast<int>(c.delta.y));
      else Ui::SetCanvasSize(c.delta);
      return true;
    case K::Quit:
      // Only raises a flag, so commands after this one can still run in the same frame.
      world.quitRequested = true;
      return true;
  }
  return true;
}

}  // namespace flycar
