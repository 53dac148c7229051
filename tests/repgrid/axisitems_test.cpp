// Item commands of open axes on a form with a nested list: items added,
// deleted, cleared and moved, checked against the rows of the grid XML and
// the values the cells hold, with the list extents kept current and every
// command taken back by undo to the grid XML it started from.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "grid/undoscope.h"
#include "platform/codepage.h"
#include "platform/streams.h"
#include "tests/repgrid/demogrid.h"

namespace tarq {
namespace {

class AxisItemsTest : public RepGridTest {
 protected:
  void LoadForm(const char* form) {
    grid->LoadFromXMLString(form);
    grid->SetWorkMode(wmWork);
  }
  TXBRLAxis& rows() { return grid->RowAxis(); }

  // The whole grid as its XML writes it, clones and all.
  std::string XML() {
    TMemoryStream stream;
    grid->SaveFragment(stream, TRect{1, 1, grid->GetMaxCol(), grid->GetMaxRow()}, true);
    return Cp1251ToUtf8(std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size())));
  }
  // Its rows section, one element a line.
  std::string RowsXML() {
    const std::string xml = XML();
    const size_t from = xml.find("<rows>\r\n");
    const size_t to = xml.find("</rows>");
    std::string rows = from == std::string::npos ? "" : xml.substr(from + 8, to - from - 8);
    rows.erase(std::remove(rows.begin(), rows.end(), '\r'), rows.end());
    return rows;
  }
  // Each row (column) from the first of the open axis: its oid and the
  // values of the cells that start in it, "oid:value|value" joined by
  // blanks; rows without an oid as "-".
  std::string Values(TXBRLAxis& axis, int first, int last) {
    std::string out;
    for (int i = first; i <= last; ++i) {
      if (!out.empty()) out += ' ';
      const std::string oid = axis.GetOid(i);
      out += oid.empty() ? "-" : oid;
      out += ':';
      bool any = false;
      const int count = axis.IsColumns() ? grid->GetMaxRow() : grid->GetMaxCol();
      for (int j = 1; j <= count; ++j) {
        TXBRLRepRange* cell = grid->RangeAt(axis.IsColumns() ? TPoint{i, j} : TPoint{j, i}, true);
        if (!cell || !cell->IsValueCell()) continue;
        if (any) out += '|';
        out += cell->GetText();
        any = true;
      }
    }
    return out;
  }
  std::string RowValues() { return Values(rows(), 2, grid->GetMaxRow() - 1); }
  // Sets the values of one item: key and amount of row r, and of its
  // nested row when given.
  void Fill(int r, const char* key, const char* amount) {
    Cell(1, r).SetText(key);
    Cell(2, r).SetText(amount);
  }
  // The extents kept by the commands are the ones the oids give.
  void ExpectListsCurrent(TXBRLAxis& axis) {
    auto sorted = [](std::vector<TXBRLAxis::TListExtent> lists) {
      std::vector<std::pair<int, int>> pairs;
      for (const auto& e : lists) pairs.emplace_back(e.First, e.Last);
      std::sort(pairs.begin(), pairs.end());
      return pairs;
    };
    const auto kept = sorted(axis.Extents());
    axis.ClearLists();
    axis.RegisterLists(1, axis.Count(), "");
    EXPECT_EQ(kept, sorted(axis.Extents()));
  }
  int Run(int index, int command) {
    const int result = rows().ExecuteItemCommand(index, command);
    ExpectListsCurrent(rows());
    return result;
  }
  // Undoes every step taken since the undo position was at.
  void UndoTo(int at) {
    while (grid->GetUndoLog().Position() > at) grid->Undo();
  }

  // Items 1, 2, 3 of A (rows 2-3, 4-6, 7-8); item 2 holds two items of B.
  void ThreeItems() {
    Fill(2, "a", "1");
    Fill(3, "a1", "11");
    ASSERT_EQ(Run(2, TXBRLAxis::icAddAfter), 2);
    Fill(4, "b", "2");
    Fill(5, "b1", "21");
    ASSERT_EQ(Run(5, TXBRLAxis::icAddAfter), 1);
    Fill(6, "b2", "22");
    ASSERT_EQ(Run(4, TXBRLAxis::icAddAfter), 2);
    Fill(7, "c", "3");
    Fill(8, "c1", "31");
  }
};

TEST_F(AxisItemsTest, AddingAfterAnItemCopiesItsFirstNestedItemEmpty) {
  LoadForm(kRowsForm);
  const std::string start = XML();
  const int logged = grid->GetUndoLog().Position();
  ThreeItems();
  EXPECT_EQ(RowValues(), "1:a|1 1.1:a1|11 2:b|2 2.1:b1|21 2.2:b2|22 3:c|3 3.1:c1|31");
  // Only what a list offers there.
  EXPECT_EQ(rows().AvailableCommands(4), 0b0011011111111111);
  EXPECT_EQ(rows().AvailableCommands(2), 0b0010010101111111);
  EXPECT_EQ(rows().AvailableCommands(1), 0);

  EXPECT_EQ(Run(4, TXBRLAxis::icAddAfter), 2);
  EXPECT_EQ(RowValues(), "1:a|1 1.1:a1|11 2:b|2 2.1:b1|21 2.2:b2|22 3:| 3.1:| 4:c|3 4.1:c1|31");
  EXPECT_EQ(RowsXML(),
            "<row id=\"1\" height=\"24\"/>\n"
            "<row id=\"2\" height=\"24\" prefix=\"010\" oid=\"1\" depth=\"1\" aspect_1=\"A\" aspind_1=\"1\"/>\n"
            "<row id=\"3\" height=\"24\" prefix=\"011\" oid=\"1.1\" depth=\"2\" aspect_1=\"B\" aspind_1=\"1\" "
            "aspect_2=\"A\" aspind_2=\"1\"/>\n"
            "<row id=\"4\" height=\"24\" prefix=\"010\" oid=\"2\" depth=\"1\" aspect_1=\"A\" aspind_1=\"1\"/>\n"
            "<row id=\"5\" height=\"24\" prefix=\"011\" oid=\"2.1\" depth=\"2\" aspect_1=\"B\" aspind_1=\"1\" "
            "aspect_2=\"A\" aspind_2=\"1\"/>\n"
            "<row id=\"6\" height=\"24\" prefix=\"011\" oid=\"2.2\" depth=\"2\" aspect_1=\"B\" aspind_1=\"1\" "
            "aspect_2=\"A\" aspind_2=\"1\"/>\n"
            "<row id=\"7\" height=\"24\" prefix=\"010\" oid=\"3\" depth=\"1\" aspect_1=\"A\" aspind_1=\"1\"/>\n"
            "<row id=\"8\" height=\"24\" prefix=\"011\" oid=\"3.1\" depth=\"2\" aspect_1=\"B\" aspind_1=\"1\" "
            "aspect_2=\"A\" aspind_2=\"1\"/>\n"
            "<row id=\"9\" height=\"24\" prefix=\"010\" oid=\"4\" depth=\"1\" aspect_1=\"A\" aspind_1=\"1\"/>\n"
            "<row id=\"10\" height=\"24\" prefix=\"011\" oid=\"4.1\" depth=\"2\" aspect_1=\"B\" aspind_1=\"1\" "
            "aspect_2=\"A\" aspind_2=\"1\"/>\n"
            "<row id=\"11\" height=\"24\"/>\n");
  // Before the first one.
  EXPECT_EQ(Run(2, TXBRLAxis::icAddBefore), 2);
  EXPECT_EQ(RowValues(), "1:| 1.1:| 2:a|1 2.1:a1|11 3:b|2 3.1:b1|21 3.2:b2|22 4:| 4.1:| 5:c|3 5.1:c1|31");
  // A nested one before the second of its list.
  EXPECT_EQ(Run(8, TXBRLAxis::icAddBefore), 1);
  EXPECT_EQ(RowValues(), "1:| 1.1:| 2:a|1 2.1:a1|11 3:b|2 3.1:b1|21 3.2:| 3.3:b2|22 4:| 4.1:| 5:c|3 5.1:c1|31");

  // Undo goes back step by step, the oids through their renumbering records.
  grid->Undo();
  EXPECT_EQ(RowValues(), "1:| 1.1:| 2:a|1 2.1:a1|11 3:b|2 3.1:b1|21 3.2:b2|22 4:| 4.1:| 5:c|3 5.1:c1|31");
  UndoTo(logged);
  EXPECT_EQ(XML(), start);
  EXPECT_EQ(RowValues(), "1:| 1.1:|");
  ExpectListsCurrent(rows());
}

TEST_F(AxisItemsTest, MovingAnItemTakesItsNestedItemsAlong) {
  LoadForm(kRowsForm);
  ThreeItems();
  ASSERT_EQ(Run(7, TXBRLAxis::icAddAfter), 2);
  Fill(9, "d", "4");
  const std::string start = XML();
  const int logged = grid->GetUndoLog().Position();
  const struct {
    int index;
    int command;
    const char* after;
  } cases[] = {
      // The third to the start: 3, 1, 2, 4 renumbered 1 to 4.
      {7, TXBRLAxis::icMoveFirst, "1:c|3 1.1:c1|31 2:a|1 2.1:a1|11 3:b|2 3.1:b1|21 3.2:b2|22 4:d|4 4.1:|"},
      // The second (a, with one nested item) one back and one forward again.
      {4, TXBRLAxis::icMoveBack, "1:a|1 1.1:a1|11 2:c|3 2.1:c1|31 3:b|2 3.1:b1|21 3.2:b2|22 4:d|4 4.1:|"},
      {2, TXBRLAxis::icMoveForward, "1:c|3 1.1:c1|31 2:a|1 2.1:a1|11 3:b|2 3.1:b1|21 3.2:b2|22 4:d|4 4.1:|"},
      // The one with two nested items to the end.
      {6, TXBRLAxis::icMoveLast, "1:c|3 1.1:c1|31 2:a|1 2.1:a1|11 3:d|4 3.1:| 4:b|2 4.1:b1|21 4.2:b2|22"},
      // A nested item within its list.
      {10, TXBRLAxis::icMoveBack, "1:c|3 1.1:c1|31 2:a|1 2.1:a1|11 3:d|4 3.1:| 4:b|2 4.1:b2|22 4.2:b1|21"},
      {9, TXBRLAxis::icMoveLast, "1:c|3 1.1:c1|31 2:a|1 2.1:a1|11 3:d|4 3.1:| 4:b|2 4.1:b1|21 4.2:b2|22"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.index, c.command), 0);
    EXPECT_EQ(RowValues(), c.after) << c.command << " at " << c.index;
  }
  // At the list's edge nothing moves.
  const std::string edge = RowValues();
  EXPECT_EQ(rows().ExecuteItemCommand(2, TXBRLAxis::icMoveBack), 0);
  {
    TUndoSuspension<TFastGrid> quiet(*grid);
    EXPECT_EQ(rows().ExecuteItemCommand(2, TXBRLAxis::icMoveFirst), 0);
    EXPECT_EQ(rows().ExecuteItemCommand(8, TXBRLAxis::icMoveForward), 0);
  }
  EXPECT_EQ(RowValues(), edge);
  UndoTo(logged);
  EXPECT_EQ(XML(), start);
}

TEST_F(AxisItemsTest, DeletingAndClearingKeepOneItemOfEachList) {
  LoadForm(kRowsForm);
  ThreeItems();
  const std::string start = XML();
  const int logged = grid->GetUndoLog().Position();
  // The middle item goes with its nested items; the rest move up.
  EXPECT_EQ(Run(4, TXBRLAxis::icDelete), -3);
  EXPECT_EQ(RowValues(), "1:a|1 1.1:a1|11 2:c|3 2.1:c1|31");
  // Clearing an item empties it and keeps only the first of its nested items.
  UndoTo(logged);
  EXPECT_EQ(Run(4, TXBRLAxis::icClear), -1);
  EXPECT_EQ(RowValues(), "1:a|1 1.1:a1|11 2:| 2.1:| 3:c|3 3.1:c1|31");
  // Clearing the list keeps its first item, emptied.
  EXPECT_EQ(Run(6, TXBRLAxis::icClearList), -4);
  EXPECT_EQ(RowValues(), "1:| 1.1:|");
  EXPECT_EQ(grid->GetMaxRow(), 4);
  // The only item of a list is not offered for deleting; asked without the
  // check it is cleared and stays.
  Fill(2, "z", "9");
  EXPECT_EQ(rows().AvailableCommands(2) & (1 << TXBRLAxis::icDelete), 0);
  EXPECT_EQ(rows().AvailableCommands(2) & (1 << TXBRLAxis::icClearList), 0);
  EXPECT_EQ(Run(2, TXBRLAxis::icDelete), 0);
  EXPECT_EQ(RowValues(), "1:z|9 1.1:|");
  {
    TUndoSuspension<TFastGrid> quiet(*grid);
    EXPECT_EQ(Run(2, TXBRLAxis::icDelete), 0);
  }
  EXPECT_EQ(RowValues(), "1:| 1.1:|");
  UndoTo(logged);
  EXPECT_EQ(XML(), start);
}

TEST_F(AxisItemsTest, EmptyItemsAndItemsWithoutNumbersGo) {
  LoadForm(kRowsForm);
  ThreeItems();
  ASSERT_EQ(Run(7, TXBRLAxis::icAddAfter), 2);
  // a: numbers; b: a text that is no number; c: zeros; d: nothing.
  Fill(4, "b", "x");
  Fill(5, "", "");
  Fill(6, "", "");
  Fill(7, "c", "0");
  Fill(8, "", "0.00");
  const std::string start = XML();
  const int logged = grid->GetUndoLog().Position();
  EXPECT_EQ(Run(2, TXBRLAxis::icDeleteEmpty), -2);
  EXPECT_EQ(RowValues(), "1:a|1 1.1:a1|11 2:b|x 2.1:| 2.2:| 3:c|0 3.1:|0.00");
  EXPECT_EQ(Run(2, TXBRLAxis::icDeleteWithoutNumbers), -5);
  EXPECT_EQ(RowValues(), "1:a|1 1.1:a1|11");
  UndoTo(logged);
  EXPECT_EQ(XML(), start);
  // When every item is empty one stays, cleared and numbered 1.
  for (int r = 2; r <= 3; ++r) Fill(r, "", "0");
  EXPECT_EQ(Run(4, TXBRLAxis::icDeleteWithoutNumbers), -7);
  EXPECT_EQ(RowValues(), "1:| 1.1:|");
  EXPECT_EQ(Run(2, TXBRLAxis::icAddAfter), 2);
  EXPECT_EQ(Run(4, TXBRLAxis::icDeleteEmpty), -2);
  EXPECT_EQ(RowValues(), "1:| 1.1:|");
}

TEST_F(AxisItemsTest, ColumnItemsAndWhatAColumnAxisOffers) {
  LoadForm(kOpenColumnsForm);
  TXBRLAxis& cols = grid->ColAxis();
  const std::string start = XML();
  const int logged = grid->GetUndoLog().Position();
  Cell(2, 1).SetText("x");
  Cell(2, 2).SetText("5");
  EXPECT_EQ(cols.ExecuteItemCommand(2, TXBRLAxis::icAddAfter), 1);
  EXPECT_EQ(cols.ExecuteItemCommand(3, TXBRLAxis::icAddAfter), 1);
  Cell(4, 1).SetText("z");
  EXPECT_EQ(Values(cols, 2, 4), "1:x|5 2:| 3:z|");
  // Never stepped through by item.
  const uint16_t middle = cols.AvailableCommands(3);
  EXPECT_EQ(middle & (1 << TXBRLAxis::icGoPrevious | 1 << TXBRLAxis::icGoNext), 0);
  EXPECT_EQ(middle & (1 << TXBRLAxis::icMoveBack | 1 << TXBRLAxis::icMoveForward),
            1 << TXBRLAxis::icMoveBack | 1 << TXBRLAxis::icMoveForward);
  EXPECT_EQ(cols.ExecuteItemCommand(4, TXBRLAxis::icMoveFirst), 0);
  EXPECT_EQ(Values(cols, 2, 4), "1:z| 2:x|5 3:|");
  EXPECT_EQ(cols.ExecuteItemCommand(3, TXBRLAxis::icDelete), -1);
  EXPECT_EQ(Values(cols, 2, 3), "1:z| 2:|");
  EXPECT_EQ(Cell(4, 1).GetText(), "Total");
  ExpectListsCurrent(cols);
  UndoTo(logged);
  EXPECT_EQ(XML(), start);
}

TEST_F(AxisItemsTest, WhatIsNotACommandDoesNothing) {
  LoadForm(kRowsForm);
  ThreeItems();
  const std::string start = XML();
  for (const auto& [index, command] : std::vector<std::pair<int, int>>{
           {0, 4}, {99, 4}, {4, 11}, {4, 14}, {4, 16}, {4, -1}, {1, 4}, {4, TXBRLAxis::icGoNext}})
    EXPECT_EQ(rows().ExecuteItemCommand(index, command), 0) << index << " " << command;
  EXPECT_EQ(XML(), start);
  // A read-only grid offers nothing.
  grid->ReadOnly = true;
  EXPECT_EQ(rows().AvailableCommands(4), 0);
  EXPECT_EQ(rows().ExecuteItemCommand(4, TXBRLAxis::icAddAfter), 0);
  EXPECT_EQ(XML(), start);
}

TEST_F(AxisItemsTest, ListsAndOwnersOfNestedItems) {
  LoadForm(kRowsForm);
  ThreeItems();
  EXPECT_EQ(rows().ListFirst(6, true), 5);
  EXPECT_EQ(rows().ListLast(5, true), 6);
  EXPECT_EQ(rows().ListFirst(6, false), 5);
  EXPECT_EQ(rows().ListLast(2, false), 8);
  EXPECT_EQ(rows().FirstItemSpan(7), (TPoint{2, 3}));
  EXPECT_EQ(rows().OwnerItem(6), 4);
  EXPECT_EQ(rows().OwnerItem(4), 0);
  EXPECT_TRUE(rows().IsSameItem(4, 5, false));
  EXPECT_FALSE(rows().IsSameItem(5, 4, false));
  EXPECT_TRUE(rows().IsSameItem(5, 6, false));
  EXPECT_FALSE(rows().IsSameItem(5, 6, true));
}

}  // namespace
}  // namespace tarq
