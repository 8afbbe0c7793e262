/*
 * Cuts a promotion record at its commas and trims single pieces; splitting keeps white space.
 */
#include "game/ads/PromotionRecord.h"

namespace flycar {

std::vector<std::string> SplitPromotionRecord(const std::string& text) {
  // Starting with one piece keeps back() valid and turns empty text into one empty piece.
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == ',') pieces.emplace_back();
    else pieces.back().push_back(c);
  }
  return pieces;
}

std::string TrimmedPromotionPiece(const std::string& piece) {
  constexpr const char* kSpace = " \t\r\n\v\f";
  const auto first = piece.find_first_not_of(kSpace);
  if (first == std::string::npos) return "";
  return piece.substr(first, piece.find_last_not_of(kSpace) - first + 1);
}

}  // namespace flycar
