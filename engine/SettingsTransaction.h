#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/SettingsStore.h"

namespace flycar {

// Several writes to the settings store (the one Settings uses) that land all together or not at
// all: collect them, then Commit. Nothing is written, and reads see no change, before Commit.
//   SettingsTransaction tx;
//   tx.SetInt("VireoTotal_Money", balance - price);
//   tx.SetInt("CarLock1", 1);
//   if (!tx.Commit()) { /* nothing changed */ }
class SettingsTransaction {
 public:
  SettingsTransaction& SetInt(std::string_view key, std::int32_t value);
  SettingsTransaction& SetString(std::string_view key, std::string_view value);
  // Writes every key in one committed transaction. False (with an error line) when it could not
  // be saved or no store is open: then no key changed. The collected writes are cleared either way.
  [[nodiscard]] bool Commit();
  bool empty() const { return changes_.empty(); }

 private:
  std::vector<SettingsStore::Change> changes_;
};

}  // namespace flycar
