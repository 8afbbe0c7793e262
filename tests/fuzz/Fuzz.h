#pragma once
// Shared by the fuzz targets: the bytes as text, and a quiet log.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/Log.h"

namespace flycar::fuzz {

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Keeps the log off standard error (the targets write a line for every refused input).
inline void QuietLog() {
  static const bool once = [] {
    Log::SetStderr(false);
    Log::SetLevel(Log::Level::Error);
    return true;
  }();
  (void)once;
}

// A property that must hold for every input: breaking it is a finding.
inline void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

}  // namespace flycar::fuzz
