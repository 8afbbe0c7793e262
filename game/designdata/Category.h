#pragma once
#include <vector>

#include "game/designdata/Row.h"

namespace flycar {

// Consecutive rows of a sheet that belong together: the first starts the category (its cell in
// the grouping column is not empty), the rest continue it. Reads like its first row, iterates
// over all of them. Must not outlive its sheet.
class Category : public Row {
 public:
  // A category of the rows (non-empty; copied, so the caller may reuse the list).
  explicit Category(const std::vector<Row>& rows);

  // The rows, the first included, in sheet order.
  const std::vector<Row>& Rows() const { return rows; }
  auto begin() const { return rows.begin(); }
  auto end() const { return rows.end(); }
  std::size_t size() const { return rows.size(); }

 private:
  std::vector<Row> rows;  // the category's rows, its first row included, in sheet order
};

}  // namespace flycar
