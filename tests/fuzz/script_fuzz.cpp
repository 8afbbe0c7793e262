// The automation script parser on arbitrary text: commands or a refusal, never a fault.
#include "Fuzz.h"
#include "engine/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace flycar;
  fuzz::QuietLog();
  ScriptRunner runner;
  if (runner.LoadText(fuzz::Text(data, size), "fuzz"))
    for (const ScriptRunner::Command& command : runner.commands())
      fuzz::Require(command.line > 0, "every command knows its line");
  return 0;
}
