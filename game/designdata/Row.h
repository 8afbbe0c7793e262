#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace flycar {

class Sheet;

// A read-only view of one data row of a sheet, read by column name with typed readers. Every
// reader looks its column up through the sheet (so a column the header lacks writes the
// "No column " warning and reads as an absent cell). Must not outlive its sheet.
class Row {
 public:
  // A view of data row `row` (a grid index) of the sheet.
  Row(const Sheet& sheet, std::int32_t row) : sheet(&sheet), row(row) {}
  // A copy of another row's sheet and index (Category starts from its first row this way).
  Row(const Row& other) = default;
  Row& operator=(const Row& other) = default;

  // The sheet the row belongs to.
  const Sheet& GetSheet() const { return *sheet; }
  // Zero-based data row index into the sheet's grid.
  std::int32_t Index() const { return row; }

  // The cell text; "" when absent.
  std::string ParseString(std::string_view column) const;
  // The text as a 32-bit integer in the current culture; defaultValue when absent or malformed.
  std::int32_t ParseInt(std::string_view column, std::int32_t defaultValue = 0) const;
  // The text as a float in the current culture; defaultValue when absent or malformed.
  float ParseFloat(std::string_view column, float defaultValue = 0.0f) const;
  // True for "true", "yes", "y", "1" in any letter case with white space around; else false.
  bool ParseBool(std::string_view column) const;

  // The text with every blank removed, split at any of the separator characters (UTF-8, each
  // character one separator; empty pieces kept; no separators: one piece), each piece converted.
  template <class Convert>
  auto ParseSequence(std::string_view column, Convert convert, std::string_view separators) const
      -> std::vector<std::decay_t<std::invoke_result_t<Convert&, const std::string&>>> {
    std::vector<std::decay_t<std::invoke_result_t<Convert&, const std::string&>>> result;
    for (const std::string& piece : SequencePieces(column, separators)) result.push_back(convert(piece));
    return result;
  }
  // The same with "," as the one separator.
  template <class Convert>
  auto ParseSequence(std::string_view column, Convert convert) const {
    return ParseSequence(column, std::move(convert), ",");
  }

  // The pieces ParseSequence converts (absent cell: none).
  std::vector<std::string> SequencePieces(std::string_view column, std::string_view separators) const;

 protected:
  const Sheet* sheet;  // the sheet the row belongs to (not owned)
  std::int32_t row;    // zero-based data row index into the sheet's grid
};

}  // namespace flycar
