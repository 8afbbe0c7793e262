// The settings store opened on arbitrary file bytes: it opens (restoring or starting empty) or
// keeps working in memory, and a value written afterwards reads back.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "Fuzz.h"
#include "engine/SettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace flycar;
  namespace fs = std::filesystem;
  fuzz::QuietLog();
  static const fs::path folder = [] {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    return base / ("flycar-settings-fuzz-" + std::to_string(getpid()));
  }();
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  std::ofstream(folder / SettingsStore::kFileName, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  {
    SettingsStore store;
    store.Open(folder);
    for (const auto& [key, value] : store.All()) (void)store.Get(key);
    store.SetInt("VireoTotal_Money", 12345);
    fuzz::Require(store.GetInt("VireoTotal_Money") == 12345, "a written value reads back");
  }
  SettingsStore again;
  if (again.Open(folder)) fuzz::Require(again.GetInt("VireoTotal_Money") == 12345, "a saved value survives reopening");
  return 0;
}
