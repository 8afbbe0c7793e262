#include <gtest/gtest.h>

#include "engine/Culture.h"
#include "engine/Log.h"
#include "game/designdata/Sheet.h"
#include "plugins/sheets/FeedWriter.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

using sheets::Cell;
using sheets::CellEntry;

class SheetTest : public test::WorldTest {
 protected:
  SheetTest() { Culture::SetCurrent("en_US"); }
  ~SheetTest() override { Culture::SetCurrent(""); }

  // The grid indices of the sheet's rows.
  static std::vector<int> RowIndices(const Sheet& sheet) {
    std::vector<int> out;
    for (const Row& row : sheet) out.push_back(row.Index());
    return out;
  }
};

TEST_F(SheetTest, HeaderIsTheTopmostListedRowAndColumnZeroTheLeftmost) {
  // Header in spreadsheet row 3, columns B..D; data in column A below it.
  const Sheet sheet("Cars", {Cell(3, 2, "Name"), Cell(3, 3, "Price"), Cell(3, 4, "Fast"),
                             Cell(4, 1, "left"), Cell(4, 2, "Hopper"), Cell(4, 3, "250"),
                             Cell(6, 2, "Glider"), Cell(6, 4, "yes"),
                             Cell(7, 2, ""), Cell(7, 3, "")});
  EXPECT_EQ(sheet.Title(), "Cars");
  EXPECT_EQ(sheet.ColumnCount(), 4);
  EXPECT_EQ(sheet.RowCount(), 4);  // spreadsheet rows 4..7
  EXPECT_EQ(sheet.Header().at("name"), 1);
  EXPECT_EQ(sheet.Header().at("price"), 2);
  EXPECT_FALSE(sheet.Header().contains(""));  // column 0 has no name
  // Row 5 has no listed cells and row 7 only empty texts: neither is iterated, indices skip.
  EXPECT_EQ(RowIndices(sheet), (std::vector<int>{0, 2}));
  EXPECT_EQ(sheet.GetCell(0, "Name"), "Hopper");       // data row 0 = spreadsheet row 4
  EXPECT_EQ(sheet.GetCell(2, "Fast"), "yes");
  EXPECT_EQ(sheet.GetCell(3, "Name"), "");             // stored although the row is not valid
  EXPECT_EQ(sheet.GetCell(2, "Price"), std::nullopt);  // not listed: absent
  EXPECT_EQ(sheet.GetCell(0, " P R I C E "), "250");   // letter case and blanks do not matter
  EXPECT_EQ(Log::Count("No column"), 0);
}

TEST_F(SheetTest, HeaderProblemsAreWarningsWithTheCellTitle) {
  const Sheet sheet("Cars", {Cell(1, 1, "Game Name"), Cell(1, 2, "   "), Cell(1, 3, "GAMENAME"),
                             Cell(1, 4, "\tTab"), Cell(2, 1, "first"), Cell(2, 3, "second")});
  EXPECT_TRUE(Log::Contains("[Cars] Empty column name: B1"));
  EXPECT_TRUE(Log::Contains("[Cars] Duplicate column name: C1"));
  EXPECT_EQ(sheet.GetCell(0, "game name"), "first");  // the first column keeps the name
  EXPECT_EQ(sheet.Header().count("\ttab"), 1u);       // other white space stays in the name

  EXPECT_EQ(sheet.GetCell(0, "Missing Column"), std::nullopt);
  EXPECT_TRUE(Log::Contains("[Cars] No column missingcolumn"));
}

TEST_F(SheetTest, EmptyAndHeaderOnlyWorksheets) {
  const Sheet empty("Nothing", std::vector<CellEntry>{});
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_TRUE(empty.Header().empty());
  EXPECT_TRUE(empty.GetCategories("Name").empty());

  const Sheet headerOnly("Head", {Cell(2, 2, "Name")});
  EXPECT_EQ(headerOnly.size(), 0u);
  EXPECT_EQ(headerOnly.Header().at("name"), 0);
  EXPECT_TRUE(headerOnly.GetCategories("Name").empty());
}

TEST_F(SheetTest, FarApartCellsKeepOnlyWhatWasListed) {
  // A grid of two billion rows by three thousand columns, five cells listed: it is built (in
  // memory that follows the five cells) and reads like any other sheet.
  const Sheet far("Far", {Cell(1, 1, "Name"), Cell(1, 3000, "Far"), Cell(3, 1, "x"),
                          Cell(2000000000, 3000, "b"), Cell(2000000000, 3000, "c")});
  EXPECT_EQ(far.RowCount(), 1999999999);
  EXPECT_EQ(far.ColumnCount(), 3000);
  EXPECT_EQ(far.ListedCells(), 5u);
  EXPECT_EQ(RowIndices(far), (std::vector<int>{1, 1999999998}));
  EXPECT_EQ(far.GetCell(1, "Name"), "x");
  EXPECT_EQ(far.GetCell(1999999998, "Far"), "c");  // listed twice: the last text holds
  EXPECT_EQ(far.GetCell(1999999998, "Name"), std::nullopt);
  EXPECT_EQ(far.GetCell(0, "Far"), std::nullopt);

  // One stray far cell in a notes worksheet (A1 and ALL5001) is no reason to refuse it.
  const Sheet notes("Notes", {Cell(1, 1, "Note"), Cell(5001, 1000, "later")});
  EXPECT_EQ(notes.RowCount(), 5000);
  EXPECT_EQ(RowIndices(notes), (std::vector<int>{4999}));

  EXPECT_THROW(Sheet("Big", {Cell(1, 1, "a"), Cell(4000000000u, 1, "b")}), std::out_of_range);
}

TEST_F(SheetTest, TurkishCultureLowerCasesHeadersItsOwnWay) {
  Culture::SetCurrent("tr_TR");
  const Sheet sheet("Oyun", {Cell(1, 1, "TITLE"), Cell(1, 2, "İsim"), Cell(2, 1, "a"), Cell(2, 2, "b")});
  EXPECT_EQ(sheet.Header().count("tıtle"), 1u);  // dotless ı
  EXPECT_EQ(sheet.GetCell(0, "TITLE"), "a");
  EXPECT_EQ(sheet.GetCell(0, "isim"), "b");
  EXPECT_EQ(sheet.GetCell(0, "title"), std::nullopt);  // "title" and "TITLE" differ in Turkish
  EXPECT_TRUE(Log::Contains("[Oyun] No column title"));
}

class RowTest : public SheetTest {
 protected:
  RowTest()
      : sheet("Data", {Cell(1, 1, "Key"), Cell(1, 2, "Value"), Cell(2, 1, "k"),
                       // row 0 (spreadsheet row 2): Value absent
                       Cell(3, 1, "k"), Cell(3, 2, " 12 "),  // row 1
                       Cell(4, 1, "k"), Cell(4, 2, "twelve"),  // row 2
                       Cell(5, 1, "k"), Cell(5, 2, "1, 2,,3"),  // row 3
                       Cell(6, 1, "k"), Cell(6, 2, "-1.5e2")}) {}  // row 4
  Row RowAt(int i) const { return Row(sheet, i); }
  Sheet sheet;
};

TEST_F(RowTest, IntAndFloatReaders) {
  EXPECT_EQ(RowAt(0).ParseInt("Value", 7), 7);  // absent
  EXPECT_EQ(RowAt(1).ParseInt("Value", 7), 12);
  EXPECT_EQ(RowAt(2).ParseInt("Value", 7), 7);  // not a number
  EXPECT_EQ(RowAt(1).ParseInt("Value"), 12);
  EXPECT_EQ(RowAt(2).ParseInt("Value"), 0);
  EXPECT_EQ(RowAt(4).ParseFloat("Value"), -150.0f);
  EXPECT_EQ(RowAt(0).ParseFloat("Value", 2.5f), 2.5f);
  EXPECT_EQ(RowAt(2).ParseFloat("Value", 2.5f), 2.5f);
  EXPECT_EQ(RowAt(1).ParseInt("Nope", 3), 3);
  EXPECT_TRUE(Log::Contains("[Data] No column nope"));
  EXPECT_EQ(RowAt(0).ParseString("Value"), "");
  EXPECT_EQ(RowAt(3).ParseString("value"), "1, 2,,3");
}

TEST_F(RowTest, BoolReaderAcceptsFourWordsInAnyCase) {
  struct Case {
    std::optional<std::string> text;
    bool value;
  };
  const Case cases[] = {{"true", true}, {" TRUE ", true}, {"Yes", true}, {"y", true},
                        {"\t1\n", true}, {"\u00A0yes\u00A0", true}, {"no", false}, {"0", false},
                        {"2", false},   {"", false},       {"truey", false}, {std::nullopt, false}};
  for (const Case& c : cases) {
    const Sheet one("B", {Cell(1, 1, "Flag"), Cell(2, 2, "x"), c.text ? Cell(2, 1, *c.text) : Cell(2, 3, "y")});
    EXPECT_EQ(Row(one, 0).ParseBool("Flag"), c.value) << c.text.value_or("(absent)");
  }
  Culture::SetCurrent("tr_TR");
  const Sheet turkish("B", {Cell(1, 1, "Flag"), Cell(2, 1, "YES")});
  EXPECT_TRUE(Row(turkish, 0).ParseBool("Flag"));  // no dotted-I trouble in YES
}

TEST_F(RowTest, SequencesKeepEmptyPieces) {
  std::vector<std::string> seen;
  const auto values = RowAt(3).ParseSequence("Value", [&](const std::string& piece) {
    seen.push_back(piece);
    return piece.empty() ? -1 : std::stoi(piece);
  });
  EXPECT_EQ(values, (std::vector<int>{1, 2, -1, 3}));
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "", "3"}));  // four calls, one with ""

  auto identity = [](const std::string& s) { return s; };
  EXPECT_EQ(RowAt(3).ParseSequence("Value", identity, ""), (std::vector<std::string>{"1,2,,3"}));
  EXPECT_EQ(RowAt(3).ParseSequence("Value", identity, ";"), (std::vector<std::string>{"1,2,,3"}));
  EXPECT_EQ(RowAt(4).ParseSequence("Value", identity, ".e"), (std::vector<std::string>{"-1", "5", "2"}));
  EXPECT_TRUE(RowAt(0).ParseSequence("Value", identity).empty());  // absent: no pieces
  const Sheet multi("M", {Cell(1, 1, "V"), Cell(2, 1, "a→b|c")});
  EXPECT_EQ(Row(multi, 0).ParseSequence("V", identity, "→|"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(SheetTest, CategoriesStartAtNonEmptyCells) {
  // Category cells: empty, x, empty, y, empty.
  const Sheet sheet("Cat", {Cell(1, 1, "Group"), Cell(1, 2, "Item"), Cell(2, 2, "a"), Cell(3, 1, "x"),
                            Cell(3, 2, "b"), Cell(4, 2, "c"), Cell(5, 1, "y"), Cell(5, 2, "d"),
                            Cell(6, 2, "e")});
  const auto categories = sheet.GetCategories("Group");
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_EQ(categories[0].Index(), 1);
  EXPECT_EQ(categories[0].ParseString("Group"), "x");
  ASSERT_EQ(categories[0].size(), 2u);
  EXPECT_EQ(categories[0].Rows()[1].ParseString("Item"), "c");
  EXPECT_EQ(categories[1].ParseString("Item"), "d");
  std::vector<std::string> items;
  for (const Row& row : categories[1]) items.push_back(row.ParseString("Item"));
  EXPECT_EQ(items, (std::vector<std::string>{"d", "e"}));

  Log::ClearCapture();
  EXPECT_TRUE(sheet.GetCategories("Missing").empty());
  EXPECT_EQ(Log::Count("[Cat] No column missing"), 5);  // one per row
  EXPECT_THROW(Category(std::vector<Row>{}), std::invalid_argument);
}

}  // namespace
}  // namespace flycar
