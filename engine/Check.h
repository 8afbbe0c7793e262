#pragma once
// Loud failure for broken invariants: a clear message, then abort (never undefined behaviour).

namespace flycar {

[[noreturn]] void CheckFailed(const char* message, const char* file, int line);

}  // namespace flycar

#define FLYCAR_CHECK(condition, message)                              \
  do {                                                                \
    if (!(condition)) ::flycar::CheckFailed(message, __FILE__, __LINE__); \
  } while (false)
