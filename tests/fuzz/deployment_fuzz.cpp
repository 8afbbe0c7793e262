// The deployment loader on arbitrary text: loaded or refused with a reason, never a fault.
#include "Fuzz.h"
#include "game/deployment/Deployment.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace flycar;
  fuzz::QuietLog();
  Deployment deployment;
  std::string error;
  if (!deployment.LoadTomlText(fuzz::Text(data, size), "/fuzz/deployment.toml", error))
    fuzz::Require(!error.empty(), "a refused deployment file says why");
  else
    (void)deployment.Describe();
  return 0;
}
