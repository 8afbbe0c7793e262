#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Input.h"
#include "engine/System.h"

namespace flycar {

class World;

// Runs an automation script against the live game, one command a line, in order:
//   wait SECONDS · frames N · click NODE · press KEY · release KEY · hold KEY SECONDS ·
//   drag NODE DX DY SECONDS · pad BUTTON SECONDS · axis AXIS VALUE SECONDS · screenshot FILE ·
//   dump FILE · quit
// Blank lines and lines starting with '#' are skipped. KEY is SDL's key name ("Up", "Space",
// "F"). click and drag go through the same pointer path a finger takes, at the centre of the
// named interface element; drag moves by (DX, DY) canvas pixels (y up) over SECONDS. pad holds a
// gamepad button and axis holds a stick or trigger at VALUE (-1..1), both by SDL's game controller
// names ("a", "start", "dpdown"; "leftx", "righttrigger") for SECONDS (0: one frame). Waits
// count real frame time, so a paused game (time scale 0) does not stall a script. A command
// that cannot be read, or a node that does not exist, stops the script with an error line;
// the run then ends with a non-zero status.
class ScriptRunner : public System {
 public:
  struct Command {
    enum class Kind { Wait, Frames, Click, Press, Release, Hold, Pad, Axis, Drag, Screenshot, Dump, Resize, Quit };
    Kind kind = Kind::Quit;
    int line = 0;
    std::string text;     // node name or file
    Key key = Key::None;
    PadButton button = PadButton::A;
    int axis = 0;         // SDL's axis index
    float value = 0.0f;   // the axis's position while held
    double seconds = 0.0;
    long frames = 0;
    glm::vec2 delta{0.0f};
  };

  // Reads and checks the whole script; false with an error line for the first bad line.
  bool Load(const std::filesystem::path& file);
  bool LoadText(std::string_view text, std::string name = "script");

  // Called with the file of a `screenshot` command; the frame loop writes it after the frame
  // is drawn (headless runs warn and go on); the next command runs in the next frame.
  std::function<void(const std::filesystem::path&)> onScreenshot;

  bool failed() const { return failed_; }
  bool finished() const { return next_ >= commands_.size() && step_ == 0; }
  const std::vector<Command>& commands() const { return commands_; }

  void BeginFrame() override;
  int Order() const override { return -200; }  // before the input system applies its queue

 private:
  // Runs the current command; true when it is done and the next may start this frame.
  bool Run(const Command& c);
  void Fail(const Command& c, const std::string& message);

  std::string name_;
  std::vector<Command> commands_;
  std::size_t next_ = 0;
  int step_ = 0;            // progress inside a multi-frame command (0: not begun)
  double clock_ = 0.0;      // real seconds since the script began
  double until_ = 0.0;      // end of the current wait
  long framesLeft_ = 0;
  glm::vec2 dragFrom_{0.0f};
  double dragStart_ = 0.0;
  bool failed_ = false;
};

}  // namespace flycar
