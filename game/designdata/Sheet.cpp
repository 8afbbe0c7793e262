/*
 * Turns the listed cells of a worksheet into a grid that is read by column name. Build takes the
 * topmost listed row as the header and stores the other cells sorted by position, with a direct
 * index when the grid is small or well filled. Row readers come back through GetCell, which
 * resolves the name in the header and lets Find locate the cell. GetCategories groups the rows
 * that hold text. Rows and returned text views point into the sheet, so they depend on it staying
 * alive.
 */
#include "game/designdata/Sheet.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "engine/Culture.h"
#include "engine/Log.h"

namespace flycar {

namespace {
constexpr std::uint32_t kMaxIndex = std::numeric_limits<std::int32_t>::max();
// A direct index over the whole grid is kept when it costs no more than a few slots per listed
// cell; a sparse grid is searched instead.
constexpr std::int64_t kDenseSlotsPerCell = 4;
constexpr std::int64_t kDenseSlotsAlways = 4096;
}  // namespace

Sheet::Sheet(const sheets::WorksheetEntry& entry) : title(entry.Title()) {
  std::vector<sheets::CellEntry> cells = entry.QueryCells();
  Build(cells);
}

Sheet::Sheet(std::string title, std::vector<sheets::CellEntry> cells) : title(std::move(title)) {
  Build(cells);
}

// Applied both to header cells and to looked-up names, so "Game Name" and "gamename" find the same
// column.
std::string Sheet::Normalise(std::string_view name) {
  std::string lower = Culture::ToLower(name);
  std::erase(lower, ' ');
  return lower;
}

void Sheet::Warn(std::string_view message) const { Log::Warning("[{}] {}", title, message); }

void Sheet::Warn(std::string_view message, std::string_view cellTitle) const {
  Log::Warning("[{}] {}: {}", title, message, cellTitle);
}

void Sheet::Build(std::vector<sheets::CellEntry>& feedCells) {
  // A worksheet without listed cells is an empty sheet: no header, no rows.
  if (feedCells.empty()) return;

  std::uint32_t minRow = kMaxIndex, minCol = kMaxIndex, maxRow = 0, maxCol = 0;
  for (const sheets::CellEntry& cell : feedCells) {
    // Checked for every cell before the grid is filled, so the casts to signed 32-bit values below
    // cannot overflow. Even columns 1 to 2147483647 give a count of 2147483647, which still fits.
    if (cell.row > kMaxIndex || cell.column > kMaxIndex || cell.row == 0 || cell.column == 0)
      throw std::out_of_range("[" + title + "] the cell " + cell.title +
                              " lies outside the rows and columns a sheet can have");
    minRow = std::min(minRow, cell.row);
    minCol = std::min(minCol, cell.column);
    maxRow = std::max(maxRow, cell.row);
    maxCol = std::max(maxCol, cell.column);
  }
  // The header row is not counted: cells in rows 3 to 7 give 4 data rows, numbered 0 to 3.
  rowCount = static_cast<std::int32_t>(maxRow - minRow);
  columnCount = static_cast<std::int32_t>(maxCol - minCol + 1);
  listed = feedCells.size();

  cells.reserve(feedCells.size());
  for (sheets::CellEntry& cell : feedCells) {
    const std::int32_t r = static_cast<std::int32_t>(cell.row - minRow);
    const std::int32_t c = static_cast<std::int32_t>(cell.column - minCol);
    if (r == 0) {
      std::string name = Normalise(cell.value.value_or(std::string()));
      if (name.empty()) {
        Warn("Empty column name", cell.title);
      } else if (header.contains(name)) {
        Warn("Duplicate column name", cell.title);
      } else {
        header.emplace(std::move(name), c);
      }
    } else {
      cells.push_back({r - 1, c, std::move(cell.value)});
    }
  }
  // Order by position; a cell listed twice keeps its last text, as a later write would. A feed
  // lists its cells row by row, so they are usually in order already, each once: then there is
  // nothing to sort or merge.
  const auto before = [](const GridCell& a, const GridCell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  };
  // Looks for a neighbouring pair that is not strictly ascending, so a repeated position also
  // counts as unordered and reaches the merge.
  const bool ordered = std::adjacent_find(cells.begin(), cells.end(), [&](const GridCell& a, const GridCell& b) {
                         return !before(a, b);
                       }) == cells.end();
  if (!ordered) {
    // The sort has to be stable: equal positions keep their feed order, so the merge ends with the
    // last one listed.
    std::stable_sort(cells.begin(), cells.end(), before);
    std::vector<GridCell> unique;
    unique.reserve(cells.size());
    for (GridCell& cell : cells) {
      if (!unique.empty() && unique.back().row == cell.row && unique.back().column == cell.column)
        unique.back() = std::move(cell);
      else
        unique.push_back(std::move(cell));
    }
    cells = std::move(unique);
  }

  const std::int64_t slots = std::int64_t{rowCount} * columnCount;
  // With 10 rows and 500 columns there are 5000 slots: 300 cells allow 5296 and get the index, 200
  // allow 4896 and do not.
  if (slots <= kDenseSlotsAlways + kDenseSlotsPerCell * static_cast<std::int64_t>(cells.size())) {
    dense.assign(static_cast<std::size_t>(slots), 0);
    // Slots hold the cell's position plus one, because 0 marks an empty slot.
    for (std::size_t i = 0; i < cells.size(); ++i)
      dense[static_cast<std::size_t>(cells[i].row) * columnCount + cells[i].column] =
          static_cast<std::uint32_t>(i + 1);
  }
  // The cells are sorted, so the inner loop consumes one whole row at a time. A row without text
  // is left out of the row list, but the others keep their grid index.
  for (std::size_t i = 0; i < cells.size();) {
    const std::int32_t row = cells[i].row;
    bool valid = false;
    for (; i < cells.size() && cells[i].row == row; ++i)
      valid = valid || (cells[i].value && !cells[i].value->empty());
    if (valid) rows.emplace_back(*this, row);
  }
}

// Expects a row and column inside the grid: GetCell checks the row, and header columns are inside
// by construction.
const Sheet::GridCell* Sheet::Find(std::int32_t row, std::int32_t column) const {
  if (!dense.empty()) {
    const std::uint32_t at = dense[static_cast<std::size_t>(row) * columnCount + column];
    return at == 0 ? nullptr : &cells[at - 1];
  }
  const auto it = std::lower_bound(cells.begin(), cells.end(), std::pair(row, column),
                                   [](const GridCell& cell, const std::pair<std::int32_t, std::int32_t>& at) {
                                     return cell.row != at.first ? cell.row < at.first : cell.column < at.second;
                                   });
  if (it == cells.end() || it->row != row || it->column != column) return nullptr;
  return &*it;
}

std::optional<std::string_view> Sheet::GetCell(std::int32_t row, std::string_view columnName) const {
  const std::string key = Normalise(columnName);
  const auto it = header.find(key);
  if (it == header.end()) {
    Warn("No column " + key);
    return std::nullopt;
  }
  if (row < 0 || row >= rowCount)
    throw std::out_of_range("[" + title + "] no data row " + std::to_string(row));
  const GridCell* cell = Find(row, it->second);
  if (!cell || !cell->value) return std::nullopt;
  return std::string_view(*cell->value);
}

// Rows before the first filled cell of the column are dropped. With "A", "", "B" the result is two
// categories, of two rows and one.
std::vector<Category> Sheet::GetCategories(std::string_view column) const {
  std::vector<Category> result;
  std::vector<Row> pending;
  for (const Row& row : rows) {
    if (!row.ParseString(column).empty()) {
      if (!pending.empty()) {
        result.emplace_back(pending);
        pending.clear();
      }
      pending.push_back(row);
    } else if (!pending.empty()) {
      pending.push_back(row);
    }
  }
  if (!pending.empty()) result.emplace_back(pending);
  return result;
}

}  // namespace flycar
