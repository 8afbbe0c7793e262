#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flycar {

// How the device reaches the network.
enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

// Services of the running program: the system browser, quitting, network reachability.
class Application {
 public:
  // Opens an http or https address in the desktop's browser: the opener is spawned without a
  // shell with the address as one argument. Anything else is refused with a warning line.
  // In headless runs and tests the call is recorded instead. True when accepted.
  static bool OpenUrl(std::string_view url);
  // Whether an address may be handed to the browser.
  static bool IsOpenableUrl(std::string_view url);
  // Addresses accepted by OpenUrl while recording.
  static const std::vector<std::string>& OpenedUrls();
  // Record instead of spawning (headless runs and tests).
  static void SetRecordOnly(bool record);
  static void ClearOpenedUrls();
  // The program the address is handed to (default "xdg-open").
  static void SetOpener(std::string program);

  // Ends the program after the current frame.
  static void Quit();

  // From the OS network interfaces, unless overridden (--offline, tests).
  static NetworkReachability Reachability();
  static void SetReachabilityOverride(std::optional<NetworkReachability> value);
};

}  // namespace flycar
