#pragma once
#include <string>
#include <vector>

namespace flycar {

// The promotion record is one line of text, its pieces separated by commas: the picture's
// address, the promoted game's address, the game's name.

// Every comma separates; empty pieces count, so "a,,b" has three pieces.
std::vector<std::string> SplitPromotionRecord(const std::string& text);

// A piece without white space (spaces, tabs, line breaks) at either end.
std::string TrimmedPromotionPiece(const std::string& piece);

}  // namespace flycar
