/*
 * Hands web addresses to a desktop program, reports how the machine reaches the network and asks
 * the current world to quit. The settings and the record of opened addresses sit in one shared
 * AppState, so a setter affects the calls made after it. OpenUrl first filters through
 * IsOpenableUrl, then either records the address or spawns the opener. Reachability reads the
 * interfaces anew on each call unless an override is set.
 */
#include "engine/Application.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstring>
#include <thread>

#include "engine/Log.h"
#include "engine/World.h"

extern char** environ;

namespace flycar {
namespace {

struct AppState {
  bool recordOnly = false;
  std::vector<std::string> opened;
  std::string opener = "xdg-open";
  std::optional<NetworkReachability> reachability;
};

AppState& State() {
  static AppState s;
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

bool Application::IsOpenableUrl(std::string_view url) {
  std::size_t rest;
  if (StartsWithNoCase(url, "https://"))
    rest = 8;
  else if (StartsWithNoCase(url, "http://"))
    rest = 7;
  else
    return false;
  if (url.size() <= rest || url.size() > 4096) return false;
  // No white space or control characters anywhere; a host must follow the scheme.
  for (unsigned char ch : url)
    if (ch <= 0x20 || ch == 0x7f) return false;
  const char first = url[rest];
  return first != '/' && first != '?' && first != '#' && first != '@' && first != ':';
}

bool Application::OpenUrl(std::string_view url) {
  auto& s = State();
  if (!IsOpenableUrl(url)) {
    Log::Warning("refused to open '{}': only http and https addresses are opened", url);
    return false;
  }
  if (s.recordOnly) {
    s.opened.emplace_back(url);
    Log::Info("open address {}", url);
    return true;
  }
  // A string_view need not end in a null and argv wants writable text, so both strings are copied.
  std::string arg(url);
  std::string program = s.opener;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  // posix_spawnp returns the error number itself, so rc, not errno, goes to strerror.
  if (rc != 0) {
    Log::Warning("cannot start {} to open {}: {}", program, url, std::strerror(rc));
    return false;
  }
  // Reap the opener off the main thread so no zombie is left behind.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  s.opened.emplace_back(url);
  return true;
}

const std::vector<std::string>& Application::OpenedUrls() { return State().opened; }
void Application::SetRecordOnly(bool record) { State().recordOnly = record; }
void Application::ClearOpenedUrls() { State().opened.clear(); }
void Application::SetOpener(std::string program) { State().opener = std::move(program); }

// Without a current world this does nothing.
void Application::Quit() {
  if (World* w = World::CurrentOrNull()) w->quitRequested = true;
}

NetworkReachability Application::Reachability() {
  auto& s = State();
  if (s.reachability) return *s.reachability;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
  NetworkReachability result = NetworkReachability::NotReachable;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || !(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_RUNNING) || (i->ifa_flags & IFF_LOOPBACK))
      continue;
    const int family = i->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    const std::string_view name = i->ifa_name ? i->ifa_name : "";
    const bool carrier = name.starts_with("wwan") || name.starts_with("ppp") || name.starts_with("rmnet");
    // A non-carrier interface outranks a carrier one and ends the search: with wwan0 listed before
    // eth0 the result is still the local network.
    if (!carrier) {
      result = NetworkReachability::ReachableViaLocalAreaNetwork;
      break;
    }
    result = NetworkReachability::ReachableViaCarrierDataNetwork;
  }
  freeifaddrs(list);
  return result;
}

void Application::SetReachabilityOverride(std::optional<NetworkReachability> value) {
  State().reachability = value;
}

}  // namespace flycar
