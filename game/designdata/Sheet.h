#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/designdata/Category.h"
#include "game/designdata/Row.h"
#include "plugins/sheets/SheetsService.h"

namespace flycar {

// One worksheet of the published spreadsheet: the header (normalised column name → column),
// a grid of cell texts (data rows × columns, absent where no cell was listed) and the rows that
// hold any non-empty text. The grid keeps only the listed cells, so its memory follows the cells
// received, however far apart they lie. Complete when constructed; never changes afterwards.
class Sheet {
 public:
  // Queries the entry's cell feed and builds the sheet (raises the feed client's errors).
  explicit Sheet(const sheets::WorksheetEntry& entry);
  // Builds the sheet from cell entries already fetched (titled `title`); their texts move in.
  Sheet(std::string title, std::vector<sheets::CellEntry> cells);
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  // The worksheet's title.
  const std::string& Title() const { return title; }
  // The cell text of data row `row` in the named column; absent when the cell was not listed or
  // the header lacks the column (that case writes the "No column " warning).
  std::optional<std::string_view> GetCell(std::int32_t row, std::string_view columnName) const;
  // Groups the rows into categories by the column (see Category).
  std::vector<Category> GetCategories(std::string_view column) const;

  // The valid data rows, in ascending order.
  auto begin() const { return rows.begin(); }
  auto end() const { return rows.end(); }
  std::size_t size() const { return rows.size(); }
  // Cells the feed listed (header included).
  std::size_t ListedCells() const { return listed; }
  // Data rows × columns of the grid.
  std::int32_t RowCount() const { return rowCount; }
  std::int32_t ColumnCount() const { return columnCount; }
  // The header: normalised column name → zero-based column index.
  const std::map<std::string, std::int32_t, std::less<>>& Header() const { return header; }

  // Column-name normalisation: lower-cased with the current culture, every blank removed.
  static std::string Normalise(std::string_view name);
  // Writes "[{title}] {message}" to the warning log.
  void Warn(std::string_view message) const;
  // Writes "[{title}] {message}: {cellTitle}" to the warning log.
  void Warn(std::string_view message, std::string_view cellTitle) const;

 private:
  // One listed data cell of the grid.
  struct GridCell {
    std::int32_t row;                  // data row
    std::int32_t column;               // column
    std::optional<std::string> value;  // the value text as listed
  };

  void Build(std::vector<sheets::CellEntry>& cells);
  // The listed cell at (row, column); null when none was listed there.
  const GridCell* Find(std::int32_t row, std::int32_t column) const;

  std::string title;                                    // the worksheet's title
  std::map<std::string, std::int32_t, std::less<>> header;  // normalised name → column index
  std::vector<GridCell> cells;                          // listed data cells by row, then column
  std::vector<std::uint32_t> dense;                     // row-major index + 1 into cells (0: none),
                                                        // kept only when the grid is small
  std::vector<Row> rows;                                // the valid data rows, ascending
  std::size_t listed = 0;                               // cells the feed listed
  std::int32_t rowCount = 0;                            // data rows of the grid
  std::int32_t columnCount = 0;                         // columns of the grid
};

}  // namespace flycar
