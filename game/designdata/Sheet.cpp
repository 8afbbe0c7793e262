#include "game/designdata/Sheet.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "engine/Culture.h"
#include "engine/Log.h"

namespace flycar {

namespace {
// The most cells a sheet's grid may hold: the grid is dense, so a feed listing two far-apart
// cells must not make it take all memory.
constexpr std::int64_t kMaxGridCells = std::int64_t{1} << 22;
constexpr std::uint32_t kMaxIndex = std::numeric_limits<std::int32_t>::max();
}  // namespace

Sheet::Sheet(const sheets::WorksheetEntry& entry) : title(entry.Title()) {
  std::vector<sheets::CellEntry> cells = entry.QueryCells();
  Build(cells);
}

Sheet::Sheet(std::string title, std::vector<sheets::CellEntry> cells) : title(std::move(title)) {
  Build(cells);
}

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
    if (cell.row > kMaxIndex || cell.column > kMaxIndex || cell.row == 0 || cell.column == 0)
      throw std::out_of_range("[" + title + "] the cell " + cell.title +
                              " lies outside the rows and columns a sheet can have");
    minRow = std::min(minRow, cell.row);
    minCol = std::min(minCol, cell.column);
    maxRow = std::max(maxRow, cell.row);
    maxCol = std::max(maxCol, cell.column);
  }
  rowCount = static_cast<std::int32_t>(maxRow - minRow);
  columnCount = static_cast<std::int32_t>(maxCol - minCol + 1);
  if (std::int64_t{rowCount} * columnCount > kMaxGridCells)
    throw std::length_error("[" + title + "] the listed cells span " + std::to_string(rowCount) +
                            " rows by " + std::to_string(columnCount) +
                            " columns, more than a sheet may hold");
  cells.assign(static_cast<std::size_t>(rowCount) * columnCount, std::nullopt);
  validRows.assign(static_cast<std::size_t>(rowCount), false);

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
      if (cell.value && !cell.value->empty()) validRows[r - 1] = true;
      cells[static_cast<std::size_t>(r - 1) * columnCount + c] = std::move(cell.value);
    }
  }
  for (std::int32_t i = 0; i < rowCount; ++i)
    if (validRows[i]) rows.emplace_back(*this, i);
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
  const auto& cell = cells[static_cast<std::size_t>(row) * columnCount + it->second];
  if (!cell) return std::nullopt;
  return std::string_view(*cell);
}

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
