// The settings store opened on arbitrary file bytes: it opens (restoring or starting empty) or
// keeps working in memory, a value written afterwards reads back, and one it says it saved is
// there after reopening.
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "Fuzz.h"
#include "engine/SettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace flycar;
  namespace fs = std::filesystem;
  fuzz::QuietLog();
  // One folder per fuzzing process, removed when the process ends.
  struct Folder {
    fs::path path;
    ~Folder() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  };
  static const Folder scratch{(fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                              ("flycar-settings-fuzz-" + std::to_string(getpid()))};
  const fs::path& folder = scratch.path;
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  std::ofstream(folder / SettingsStore::kFileName, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  bool saved = false;
  {
    SettingsStore store;
    store.Open(folder);
    for (const auto& [key, value] : store.All()) (void)store.Get(key);
    saved = store.SetInt("VireoTotal_Money", 12345);
    fuzz::Require(saved || !store.LastError().empty(), "a write that was not saved says why");
    fuzz::Require(store.GetInt("VireoTotal_Money") == 12345, "a written value reads back");
  }
  SettingsStore again;
  if (saved && again.Open(folder))
    fuzz::Require(again.GetInt("VireoTotal_Money") == 12345, "a saved value survives reopening");
  return 0;
}
