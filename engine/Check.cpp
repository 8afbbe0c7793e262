/*
 * Reports a failed check to both the engine log and stderr, then aborts, so the caller never
 * resumes.
 */
#include "engine/Check.h"

#include <cstdio>
#include <cstdlib>

#include "engine/Log.h"

namespace flycar {

void CheckFailed(const char* message, const char* file, int line) {
  Log::Error("check failed: {} ({}:{})", message, file, line);
  std::fprintf(stderr, "flycar: check failed: %s (%s:%d)\n", message, file, line);
  std::abort();
}

}  // namespace flycar
