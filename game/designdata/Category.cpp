/*
 * Builds a group of rows that also reads as its first row.
 */
#include "game/designdata/Category.h"

#include <stdexcept>

namespace flycar {

namespace {
// Checks for emptiness before the Row base is copied from the front, which an empty vector lacks.
const Row& First(const std::vector<Row>& rows) {
  if (rows.empty()) throw std::invalid_argument("a category needs at least one row");
  return rows.front();
}
}  // namespace

Category::Category(const std::vector<Row>& rows) : Row(First(rows)), rows(rows) {}

}  // namespace flycar
