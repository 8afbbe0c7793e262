// The promotion record split on arbitrary text: the pieces put back together with their commas
// give the text again, and a trimmed piece is a piece of it with no white space at its ends.
#include "Fuzz.h"
#include "game/ads/PromotionRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace flycar;
  const std::string text(fuzz::Text(data, size));
  const std::vector<std::string> pieces = SplitPromotionRecord(text);
  fuzz::Require(!pieces.empty(), "a record always has a first piece");
  std::string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i) joined += ',';
    joined += pieces[i];
    const std::string trimmed = TrimmedPromotionPiece(pieces[i]);
    fuzz::Require(pieces[i].find(trimmed) != std::string::npos, "a trimmed piece lies inside its piece");
    if (!trimmed.empty()) {
      const std::string_view space = " \t\r\n\v\f";
      fuzz::Require(space.find(trimmed.front()) == std::string_view::npos &&
                        space.find(trimmed.back()) == std::string_view::npos,
                    "no white space at a trimmed piece's ends");
    }
  }
  fuzz::Require(joined == text, "the pieces and their commas give the record again");
  return 0;
}
