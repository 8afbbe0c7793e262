#pragma once
#include <string>
#include <string_view>

namespace flycar {

// The interface's language: the stored "Language" ("en", "de", "es", or "" for the system's),
// or `override` when given (a command line's choice, "xx" the translators' pseudo-language). A
// stored value outside those falls back to the system's with a line in the log. Every label on
// screen changes at once. Returns the language now spoken.
std::string ApplyLanguage(std::string_view override = {});

}  // namespace flycar
