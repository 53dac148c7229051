/*
 * Loads the lines of a text import into a report grid and reports where the loaded grid repeats
 * its open-axis values. Tab lines are split directly, and CSV lines are first rewritten as tab
 * lines. Each value is cleaned and checked against the item type of its cell before it is pasted.
 * LoadTable places lines by position and turns empty lines into new list items. LoadNumberedLines
 * places each line on the row whose prefix matches its first item, creating missing rows from the
 * previous code. Both loaders go through PutLine, which fills PositionMap; CheckDuplicates then
 * uses that map to name file lines and items. MarkXCells gives crossed-out cells kXSubstConcept,
 * which PlaceImportValue looks for, and RestoreXCells takes that concept away again.
 */
#include "app/import/importmapping.h"

#include <algorithm>
#include <set>

#include "core/hashtree.h"
#include "platform/codepage.h"
#include "platform/datetime.h"
#include "platform/sysutils.h"
#include "repgrid/axis.h"
#include "repgrid/reparea.h"
#include "repgrid/repcol.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"
#include "repgrid/repstyle.h"
#include "repgrid/taxisprops.h"

namespace tarq {

namespace {

// The Cyrillic capital letter Ha, which files use for a crossed-out cell as
// often as the Latin X.
constexpr char kCyrillicHa[] = "\xD0\xA5";
constexpr char kNoBreakSpace[] = "\xC2\xA0";
// A line's missing rows are created one after the other; a code that leads
// nowhere gives up after this many steps.
constexpr int kMaxRowSearch = 1000;

// Blank and dash values both mean "nothing to paste"; trimming first makes " - " a dash too.
bool IsBlankOrDash(const std::string& value) {
  const std::string trimmed = Trim(value);
  return trimmed.empty() || trimmed == "-";
}

// Only a value that TryStrToInt64 accepts counts, so "12.5" or "1,5" is not whole.
bool IsWholeNumber(const std::string& text) {
  int64_t value = 0;
  return TryStrToInt64(text, value);
}

// The second value of a group's name as a number (0 when it is none).
double SecondAsNumber(const std::vector<std::string>& values) {
  double number = 0;
  if (values.size() < 2 || !TryStrToFloat(values[1], number)) return 0;
  return number;
}

}  // namespace

// ---- Lines and values ----------------------------------------------------------------------

void SplitImportItems(std::string_view line, std::vector<std::string>& items) {
  // The number of items written so far. Items left over from a longer previous line are cut off by
  // the resize at the end.
  size_t count = 0;
  // Strings already in items are written over, keeping what they hold.
  const auto add = [&](std::string_view item) {
    if (count < items.size())
      items[count].assign(item);
    else
      items.emplace_back(item);
    ++count;
  };
  // Splits on every tab: "a\t\tb" gives "a", "", "b". "a\tb\t" gives only "a", "b". An empty line
  // or a lone tab gives one empty item, so the result is never empty.
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      add(line.substr(start));
      break;
    }
    add(line.substr(start, tab - start));
    start = tab + 1;
    if (start == line.size()) break;  // a last tab opens no item
  }
  items.resize(count);
}

std::vector<std::string> SplitImportItems(std::string_view line) {
  std::vector<std::string> items;
  SplitImportItems(line, items);
  return items;
}

// A line starting with "//" is a comment, and both loaders pass over it.
bool IsImportComment(std::string_view line) { return line.starts_with("//"); }

// Also true for a line with no bytes at all, since all_of holds on an empty range.
bool IsEmptyImportLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == '\t'; });
}

// Commas separate items. Bytes 1 to 32 around items are dropped, and such a blank also ends an
// unquoted item. A quoted item keeps commas and blanks, and "" inside it stands for one quote. For
// example ` a , "b,""c" ,` becomes "a", tab, b,"c, tab: the trailing comma adds a last tab.
std::string CsvLineToTab(std::string_view line) {
  const auto isBlank = [](char c) { return c >= 1 && c <= 32; };
  std::string result;
  size_t pos = 0;
  while (pos < line.size() && isBlank(line[pos])) ++pos;
  while (pos < line.size()) {
    std::string item;
    // Quoted item: reads up to the closing quote, or to the end of the line when no closing quote
    // comes.
    if (line[pos] == '"') {
      ++pos;
      while (pos < line.size()) {
        if (line[pos] == '"') {
          if (pos + 1 < line.size() && line[pos + 1] == '"') {
            item += '"';
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        item += line[pos++];
      }
    } else {
      while (pos < line.size() && !isBlank(line[pos]) && line[pos] != ',' && line[pos] != '\0') item += line[pos++];
    }
    if (!result.empty()) result += '\t';
    result += item;
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    if (pos < line.size() && line[pos] == ',') {
      // A comma at the very end opens one more, empty, item, but only when something came before
      // it.
      if (pos + 1 == line.size() && !result.empty()) result += '\t';
      ++pos;
      while (pos < line.size() && isBlank(line[pos])) ++pos;
    } else if (pos < line.size() && line[pos] == '\0') {
      ++pos;
    }
  }
  return result;
}

bool IsXValue(std::string_view value) {
  // One letter of at most two bytes between blanks: most values are longer.
  size_t first = 0;
  size_t last = value.size();
  while (first < last && static_cast<unsigned char>(value[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(value[last - 1]) <= ' ') --last;
  // For example " x " trims to "x", which uppercases to "X", so it is true. "XX" passes the length
  // test but fails the comparison.
  if (last - first > 2) return false;
  const std::string text = UpperCase(value.substr(first, last - first));
  return text == "X" || text == kCyrillicHa;
}

// Numbers lose spaces, no-break spaces, apostrophes, closing parentheses and line breaks, and "("
// becomes a minus sign. For example, decimal "(1 234,5)" becomes "-1234.5". Integers keep their
// comma, so "1,5" later fails the whole-number check. In text, a lone line feed becomes empty, and
// other line feeds become CR LF.
std::string NormalizeImportValue(std::string value, int itemType) {
  switch (itemType) {
    case itInteger:
    case itDecimal:
      value = StringReplaceAll(std::move(value), " ", "");
      value = StringReplaceAll(std::move(value), kNoBreakSpace, "");
      value = StringReplaceAll(std::move(value), "(", "-");
      value = StringReplaceAll(std::move(value), ")", "");
      value = StringReplaceAll(std::move(value), "'", "");
      value = StringReplaceAll(std::move(value), "\r\n", "");
      value = StringReplaceAll(std::move(value), "\n", "");
      if (itemType == itDecimal) value = StringReplaceAll(std::move(value), ",", ".");
      return value;
    case itText:
      if (value == "\n") return {};
      return StringReplaceAll(std::move(value), "\n", "\r\n");
    default:
      return value;
  }
}

// Empty values are never refused. A date is refused when it does not parse or when it falls on day
// zero. Types other than integer, decimal and date are never refused here.
bool IsBadImportValue(const std::string& value, int itemType) {
  if (value.empty()) return false;
  switch (itemType) {
    case itInteger:
      return !IsWholeNumber(value);
    case itDecimal: {
      double number = 0;
      return !TryStrToFloat(value, number);
    }
    case itDate: {
      TDateTime date = 0;
      return !TryStrToDate(value, date) || static_cast<int64_t>(date) == 0;
    }
    default:
      return false;
  }
}

// Steps a row code back by one: "3.2" gives "3.1". A last part of 1 borrows from the part before
// it: "3.1" gives "2.1", and "1" gives "0". "0" gives "-1", which ends the chain in
// FindOrAddRowByCode.
std::string PreviousRowCode(const std::string& code) {
  const size_t dot = code.rfind('.');
  if (dot != std::string::npos) {
    const std::string before = code.substr(0, dot);
    const std::string after = code.substr(dot + 1);
    int number = 0;
    if (TryStrToInt(after, number) && number != 1) return before + "." + std::to_string(number - 1);
    return PreviousRowCode(before) + "." + after;
  }
  int number = 0;
  // A code that is not a number counts as 0, so its previous code is "-1".
  if (!TryStrToInt(code, number)) number = 0;
  return std::to_string(number - 1);
}

// ---- Crossed-out cells -------------------------------------------------------------------

namespace {

// The cell's own attributes: a report cell of work mode passes them to the
// area it shares with its clones, and refuses a new concept there.
TXBRLARange& AreaOf(TXBRLRepRange& cell) { return *static_cast<TXBRLARange*>(cell.Area); }

}  // namespace

// Every cell whose style has no item type and whose stored text is X or Ha is made a text cell
// carrying kXSubstConcept. The change is made on its area, so the clones that share the area
// change too. Returns whether any cell was marked.
bool MarkXCells(TXBRLRepGrid& grid) {
  bool marked = false;
  for (int col = 1; col <= grid.GetMaxCol(); ++col)
    for (int row = 1; row <= grid.GetMaxRow(); ++row) {
      TXBRLRepRange* cell = grid.RangeAt(TPoint{col, row}, true);
      // The style's own type and the stored text: a disabled value cell
      // also reads as type 0 and "x", and must stay what it is.
      if (!cell || static_cast<TXBRLRepStyle&>(cell->GetStyle()).ItemType != itNone) continue;
      const std::string text = UpperCase(cell->TFastRange::GetText());
      if (text != "X" && text != kCyrillicHa) continue;
      TXBRLARange& area = AreaOf(*cell);
      area.GetRepStyle()->SetItemType(itText);
      area.SetConcept(kXSubstConcept);
      marked = true;
    }
  return marked;
}

// Undoes MarkXCells for every cell that carries kXSubstConcept. It also empties the cell's value
// and stored text.
void RestoreXCells(TXBRLRepGrid& grid) {
  for (int col = 1; col <= grid.GetMaxCol(); ++col)
    for (int row = 1; row <= grid.GetMaxRow(); ++row) {
      TXBRLRepRange* cell = grid.RangeAt(TPoint{col, row}, true);
      if (!cell || cell->GetConcept() != kXSubstConcept) continue;
      TXBRLARange& area = AreaOf(*cell);
      area.GetRepStyle()->SetItemType(itNone);
      area.SetConcept("");
      cell->Value = TInternHandle();
      cell->SetStoredText("");
    }
}

// ---- The loader ----------------------------------------------------------------------------

TImportGridData::TImportGridData(TXBRLRepGrid& grid, const std::vector<std::string>& lines)
    : Grid(grid), Lines(lines) {}

std::vector<std::string> TImportGridData::Items(int index) const {
  std::vector<std::string> items;
  ItemsInto(index, items);
  return items;
}

// CSV lines are converted to tab form first, so both formats share one splitter. Any Format other
// than "tab" is read as CSV.
void TImportGridData::ItemsInto(int index, std::vector<std::string>& items) const {
  const std::string& line = Lines[static_cast<size_t>(index)];
  if (Format == "tab")
    SplitImportItems(line, items);
  else
    SplitImportItems(CsvLineToTab(line), items);
}

// A hidden column never counts, unlike IsValueRow and LastValueColumn, which ignore visibility.
bool TImportGridData::IsValueCellAt(int col, int row) {
  if (!Grid.IsColVisible(col)) return false;
  TXBRLRepRange* cell = Grid.RangeAt(TPoint{col, row}, true);
  return cell && cell->IsValueCell();
}

bool TImportGridData::IsValueRow(int row) {
  for (int col = 1; col <= Grid.GetMaxCol(); ++col) {
    TXBRLRepRange* cell = Grid.RangeAt(TPoint{col, row}, true);
    if (cell && cell->IsValueCell()) return true;
  }
  return false;
}

// Returns 0 when no visible value cell lies to the right.
int TImportGridData::NextValueColumn(int col, int row) {
  for (int c = col + 1; c <= Grid.GetMaxCol(); ++c)
    if (IsValueCellAt(c, row)) return c;
  return 0;
}

bool TImportGridData::HasValueCellRightOf(int col, int row) { return NextValueColumn(col, row) != 0; }

int TImportGridData::ValueCellsRightOf(int col, int row) {
  int count = 0;
  for (int c = col + 1; c <= Grid.GetMaxCol(); ++c)
    if (IsValueCellAt(c, row)) ++count;
  return count;
}

int TImportGridData::LastValueColumn(int row) {
  for (int c = Grid.GetMaxCol(); c >= 1; --c) {
    TXBRLRepRange* cell = Grid.RangeAt(TPoint{c, row}, true);
    if (cell && cell->IsValueCell()) return c;
  }
  return 0;
}

// Any ListProcessing other than "text" or "native", the empty value included, pastes in import
// mode.
TPasteMode TImportGridData::PasteMode() const {
  if (ListProcessing == "text") return pmText;
  if (ListProcessing == "native") return pmNative;
  return pmImport;
}

// The loaders treat a row with aspects as a list row that can grow. A table whose value rows have
// none is fixed.
int TImportGridData::AspectCount(int row) { return Grid.RowAxis().Aspects(row).Count(); }

bool TImportGridData::ColumnHasAspects(int col) {
  return col >= 1 && col <= Grid.GetMaxCol() && Grid.ColAxis().Aspects(col).Count() > 0;
}

// Compares the aspect names of two columns in iteration order. Columns out of range give empty
// lists, so two such columns compare equal.
bool TImportGridData::SameColumnAspectNames(int a, int b) {
  const auto names = [&](int col) {
    std::vector<std::string> list;
    if (col < 1 || col > Grid.GetMaxCol()) return list;
    Grid.ColAxis().Aspects(col).ForEach([&](THashNode& node, bool&) { list.push_back(node.GetName()); });
    return list;
  };
  return names(a) == names(b);
}

// A row whose oid has no dot has no owner. Otherwise the owner is the nearest row above with the
// parent oid, and 0 when no such row exists.
int TImportGridData::ParentRow(int row) {
  const std::string oid = Grid.RowAxis().GetOid(row);
  if (oid.find('.') == std::string::npos) return 0;
  const std::string parent = TXBRLAxis::ParentOid(oid, false);
  // The owner of a nested list lies above it.
  for (int r = row - 1; r >= 1; --r)
    if (Grid.RowAxis().GetOid(r) == parent) return r;
  return 0;
}

// Cached after the first call (a value of 0 or more). The result is the leftmost visible value
// column over the rows that have a value cell with a concept. For example, rows starting at
// columns 3 and 2 give 2, and no such row gives 0.
int TImportGridData::FirstColumnOfAll() {
  if (firstColumnOfAll_ >= 0) return firstColumnOfAll_;
  firstColumnOfAll_ = 0;
  for (int row = 1; row <= Grid.GetMaxRow(); ++row) {
    bool withConcept = false;
    int leftmost = 0;
    for (int col = 1; col <= Grid.GetMaxCol(); ++col) {
      TXBRLRepRange* cell = Grid.RangeAt(TPoint{col, row}, true);
      if (!cell || !cell->IsValueCell()) continue;
      if (!cell->GetConcept().empty()) withConcept = true;
      // The leftmost column is taken from any visible value cell of the row, not only from the one
      // with a concept.
      if (leftmost == 0 && Grid.IsColVisible(col)) leftmost = col;
    }
    if (withConcept && leftmost != 0 && (firstColumnOfAll_ == 0 || leftmost < firstColumnOfAll_))
      firstColumnOfAll_ = leftmost;
  }
  return firstColumnOfAll_;
}

// Cached after the first call. True when every line from FirstLine on, comments and empty lines
// aside, has the same item count: counts 5, 5, 4 give false. With no such lines it is true.
bool TImportGridData::UniformWidth() {
  if (uniform_ >= 0) return uniform_ != 0;
  int width = -1;
  uniform_ = 1;
  for (int i = std::max(FirstLine, 0); i < static_cast<int>(Lines.size()); ++i) {
    const std::string& line = Lines[static_cast<size_t>(i)];
    if (IsImportComment(line) || IsEmptyImportLine(line)) continue;
    const int count = static_cast<int>(Items(i).size());
    if (width < 0) width = count;
    if (count != width) {
      uniform_ = 0;
      break;
    }
  }
  return uniform_ != 0;
}

// Without a Progress callback nothing is polled and nothing stops. A stop request is checked
// before the skip flag, and the skip flag is checked only when withSkip is set. Otherwise progress
// is reported as (line count, line).
bool TImportGridData::Halted(int line, bool withSkip) {
  if (!Progress) return false;
  if (*StopFlag) {
    if (Log) Log(kImportStoppedByUser);
    return true;
  }
  if (withSkip && *SkipFlag) {
    if (Log) Log(kModelProcessingStopped);
    return true;
  }
  Progress(static_cast<int>(Lines.size()), line);
  return false;
}

// Returns empty on success, or else the Russian name of the kind of value the cell needed, which
// PutLine puts into its log line.
std::string TImportGridData::PasteImportValue(TXBRLRepRange& cell, const std::string& value) {
  const int type = cell.ItemType();
  const std::string clean = NormalizeImportValue(value, type);
  if (IsBadImportValue(clean, type)) {
    if (type == itInteger) return "точное число";
    if (type == itDecimal) return "число";
    return "дата";
  }
  {
    TXBRLRepGrid::TLoadingGuard loading(Grid);
    // Text and number cells always paste as plain text. Other types paste in the mode set by
    // ListProcessing.
    const TPasteMode mode = type == itText || type == itInteger || type == itDecimal ? pmText : PasteMode();
    std::string result;
    cell.PasteValue(clean, mode, result);
  }
  // A value the cell marks invalid after pasting is cleared rather than kept, and RejectedValues
  // records that this happened.
  if (cell.IsInvalid()) {
    RejectedValues = true;
    cell.Clear();
    return "справочное значение";
  }
  return {};
}

// Walks right from col to the cell that takes the value. It returns the column where the next
// item's walk begins, or a column past GetMaxCol when nothing took it. A merged cell whose columns
// are all hidden is skipped whole, and so are computed key cells. An X value on a marked
// crossed-out cell is used up without pasting.
int TImportGridData::PlaceImportValue(int col, int row, const std::string& value, std::string& badKind) {
  badKind.clear();
  while (col <= Grid.GetMaxCol()) {
    TXBRLRepRange* cell = Grid.RangeAt(TPoint{col, row}, true);
    if (cell) {
      const TRect& rect = cell->Rect;
      bool visible = false;
      for (int c = col; c <= rect.Right && !visible; ++c) visible = Grid.IsColVisible(c);
      if (!visible) {
        col = rect.Right + 1;
        continue;
      }
      if (cell->TaxisCount() > 0) {
        // Computed key cells are never filled from a file.
        const TTaxisProp* prop = Grid.taxisProps.Find(cell->GetTaxisName(0));
        if (prop && (prop->Source == tsAutoNumber || prop->Source == tsAutoConcepts || prop->Source == tsAutoFormula)) {
          col = rect.Right + 1;
          continue;
        }
      }
      if (IsXValue(value) && cell->GetConcept() == kXSubstConcept) return rect.Right;
      if (cell->IsValueCell()) {
        // A blank value on a value cell pastes nothing and returns col itself, not the cell's last
        // column.
        if (IsBlankOrDash(value)) return col;
        badKind = PasteImportValue(*cell, value);
        return rect.Right;
      }
      // On a cell that is not a value cell, a dash jumps to the next value column of the row, and
      // a blank ends at this cell. Any other text keeps walking to the right.
      if (IsBlankOrDash(value)) {
        if (value == "-") {
          const int next = NextValueColumn(col, row);
          return next != 0 ? next : col;
        }
        return rect.Right;
      }
    } else if (IsBlankOrDash(value)) {
      return col + 1;
    }
    ++col;
  }
  return col;
}

// Runs before each item after the first. At the row's last value column, or where the aspect names
// change after an open column: if the value cells to the right match the items left, it steps
// right. Otherwise a non-blank value on an aspect column adds a column after previous and moves
// past the list. In every other case it steps one column right.
void TImportGridData::GrowOpenColumns(int& previous, int& col, int row, const std::string& value, int itemsLeft) {
  if (col == LastValueColumn(row) || (!SameColumnAspectNames(col, col + 1) && ColumnHasAspects(previous))) {
    const int remaining = ValueCellsRightOf(col, row);
    if (remaining > 0 && remaining == itemsLeft) {
      ++col;
    } else if (!IsBlankOrDash(value)) {
      previous = col;
      if (ColumnHasAspects(col)) {
        TXBRLAxis& cols = Grid.ColAxis();
        // Computed before the column is added, so col moves just past the list's last column as it
        // stood.
        const int next = std::max(cols.ListLast(col, false), col) + 1;
        cols.ExecuteItemCommand(previous, TXBRLAxis::icAddAfter);
        col = next;
      }
    }
    return;
  }
  ++col;
}

void TImportGridData::PutLine(int lineIndex, int row, bool lineNumbers) {
  // The strings of the line before are reused: a line's items cost no
  // allocation when they are no longer than those before.
  std::vector<std::string>& items = lineItems_;
  ItemsInto(lineIndex, items);
  // Item numbers are 1-based. With line numbers, item 1 holds the row code and is not placed.
  // FirstColumn can start later, and LastColumn caps the count.
  int item = std::max(FirstColumn, lineNumbers ? 2 : 1);
  int count = static_cast<int>(items.size());
  if (LastColumn > 0) count = std::min(count, LastColumn);

  int col = 0;
  for (int c = 1; c <= Grid.GetMaxCol() && col == 0; ++c)
    if (IsValueCellAt(c, row)) col = c;
  const int all = FirstColumnOfAll();
  // For example, if the row's first visible value column is 5 but the table-wide one is 3, the
  // line starts at 3, so items line up with the table's columns.
  if (col == 0 || (all != 0 && all < col)) col = all;
  if (col == 0) return;
  int previous = 0;
  while (item <= count) {
    const std::string& value = items[static_cast<size_t>(item - 1)];
    if (previous != 0) GrowOpenColumns(previous, col, row, value, count - item + 1);
    std::string badKind;
    col = PlaceImportValue(col, row, value, badKind);
    if (!badKind.empty() && Log) {
      Log("Значение \"" + value + "\" в текстовом файле (стр. " + std::to_string(lineIndex + 1) + ", кол. " +
          std::to_string(item) + ") недопустимо для модели (требуется: " + badKind + "; строка в форме " +
          Grid.RowAxis().ItemPrefix(row) + ", графа " + Grid.ColAxis().ItemPrefix(col) + ") и пропущено при импорте");
    }
    // Once the walk runs past the last column, the remaining items of the line are dropped without
    // a log line.
    if (col > Grid.GetMaxCol()) return;
    // The 1-based file line and item number kept here are what CheckDuplicates reports.
    PositionMap.RowLines[row] = lineIndex + 1;
    PositionMap.ColItems[col] = item;
    previous = col;
    // In a uniform file, a run of empty items starting at this item is skipped up to the number of
    // visible columns before the next value column. For example, with empty items 2 and 3 and two
    // visible columns to the next value cell, item jumps from 2 to 4.
    if (UniformWidth()) {
      int empties = 0;
      while (item + empties <= count && items[static_cast<size_t>(item + empties - 1)].empty()) ++empties;
      int distance = 0;
      const int next = NextValueColumn(col, row);
      if (next == 0) {
        distance = empties;
      } else {
        for (int c = col + 1; c <= next; ++c)
          if (Grid.IsColVisible(c)) ++distance;
      }
      item += std::max(1, std::min(empties, distance));
    } else {
      ++item;
    }
    // The line ends when no value cell lies to the right, unless the column just filled has
    // aspects and can grow.
    if (!HasValueCellRightOf(col, row) && !ColumnHasAspects(previous)) return;
  }
}

// Positional load. The value rows are the rows from StartRow on whose VisibleText is "1" and that
// have value cells. One line goes to each row, and empty lines shape the lists. Returns the index
// of the line it stopped at.
int TImportGridData::LoadTable() {
  TXBRLRepGrid::TLoadingGuard loading(Grid);
  TXBRLAxis& rows = Grid.RowAxis();
  int first = 0;
  int last = 0;
  bool fixed = true;
  for (int r = std::max(StartRow, 1); r <= Grid.GetMaxRow(); ++r) {
    if (Grid.RepRow(r)->VisibleText != "1" || !IsValueRow(r)) continue;
    if (first == 0) first = r;
    last = r;
    if (AspectCount(r) > 0) fixed = false;
  }
  // With no visible value row, no line is read.
  if (first == 0) return FirstLine;
  const int size = last - first + 1;

  int row = first;
  int used = 0;
  int mark = FirstLine;
  const int lineCount = static_cast<int>(Lines.size());
  int k = FirstLine;
  for (; k < lineCount; ++k) {
    currentLine_ = k;
    if (Halted(k, true)) return k;
    const std::string& line = Lines[static_cast<size_t>(k)];
    if (IsImportComment(line)) continue;
    if (IsEmptyImportLine(line)) {
      if (k + 1 >= lineCount) continue;  // an empty last line changes nothing
      // Two or more empty lines close nested lists. Each extra empty line climbs one owner higher,
      // then an item is added after that owner and filling resumes below its list.
      if (IsEmptyImportLine(Lines[static_cast<size_t>(k + 1)])) {
        int owner = ParentRow(row);
        ++k;  // the second empty line
        while (k + 1 < lineCount && IsEmptyImportLine(Lines[static_cast<size_t>(k + 1)])) {
          const int higher = owner != 0 ? ParentRow(owner) : 0;
          if (higher == 0) break;
          owner = higher;
          ++k;
        }
        if (owner != 0) {
          rows.ExecuteItemCommand(owner, TXBRLAxis::icAddAfter);
          mark = k;
          row = std::max(rows.ListLast(row, false), row) + 1;
          used = 0;
        }
      } else if (rows.ItemFirst(row) == rows.ItemLast(row)) {
        const int owner = ParentRow(row);
        if (owner != 0) {
          row = owner;
          rows.ExecuteItemCommand(row, TXBRLAxis::icAddAfter);
          row = std::max(rows.ListLast(row, false), row);
        } else {
          ++row;
          used = 0;
        }
      } else if (row == rows.ItemFirst(row)) {
        ++row;
      } else {
        rows.ExecuteItemCommand(row, TXBRLAxis::icAddAfter);
        row = rows.ItemLast(row);
      }
      continue;
    }
    // After a filled row: move down when the next row has at least as many aspects. Otherwise add
    // an item after the row and move into it.
    if (used != 0) {
      if (used >= Grid.GetMaxRow()) break;
      if (row != Grid.GetMaxRow() && AspectCount(row + 1) >= AspectCount(row)) {
        ++row;
      } else {
        used = row;
        rows.ExecuteItemCommand(row, TXBRLAxis::icAddAfter);
        ++row;
      }
    }
    while (row <= Grid.GetMaxRow() && !IsValueRow(row)) ++row;
    if (row > Grid.GetMaxRow()) break;
    used = row;
    PutLine(k, row, false);
    // A fixed table stops once it has read as many lines past the mark as it has value rows;
    // comment lines are counted too.
    if (fixed && k - mark == size) {
      mark = k;
      break;
    }
  }
  return k;
}

// Finds the row whose prefix is code, taking the occurrence-th match (0-based), or the last match
// when there are fewer. For example, with code "3" on rows 5 and 9, occurrence 2 gives 9. When
// create is set and nothing matches, it builds the previous code's row, adds an item after it if
// it has aspects, and searches again.
int TImportGridData::FindOrAddRowByCode(const std::string& code, int occurrence, bool create) {
  // searchCalls_ counts row creations and is reset for each line, so the recursion on a code that
  // never reaches "-1" stops after kMaxRowSearch steps.
  if (searchCalls_ >= kMaxRowSearch) return 0;
  TXBRLAxis& rows = Grid.RowAxis();
  const auto find = [&] {
    int found = 0;
    int seen = 0;
    for (int r = 1; r <= Grid.GetMaxRow(); ++r) {
      if (rows.ItemPrefix(r) != code) continue;
      found = r;
      if (seen++ == occurrence) break;
    }
    return found;
  };
  int row = find();
  if (row != 0 || !create) return row;
  ++searchCalls_;
  const std::string previous = PreviousRowCode(code);
  if (previous == "-1") return 0;
  const int before = FindOrAddRowByCode(previous, occurrence, true);
  if (before != 0 && searchCalls_ < kMaxRowSearch && AspectCount(before) > 0) {
    rows.ExecuteItemCommand(before, TXBRLAxis::icAddAfter);
    row = find();
  }
  return row;
}

// Numbered load: the first item of each line names its row, and the other items are placed from
// item 2 on. A line whose code is "MODEL", in any case, is skipped. The skip flag is not polled
// here.
int TImportGridData::LoadNumberedLines() {
  TXBRLRepGrid::TLoadingGuard loading(Grid);
  bool matched = false;
  std::string previousCode = "-1";
  int occurrence = 0;
  const int lineCount = static_cast<int>(Lines.size());
  int i = FirstLine;
  for (; i < lineCount; ++i) {
    currentLine_ = i;
    if (Halted(i, false)) break;
    const std::string& line = Lines[static_cast<size_t>(i)];
    if (IsImportComment(line) || IsEmptyImportLine(line)) continue;
    const std::vector<std::string> items = Items(i);
    const std::string code = items.front();
    if (UpperCase(code) == "MODEL") continue;
    // The same code on consecutive lines moves to the next row with that prefix: two lines with
    // code "5" fill the first and the second such row.
    occurrence = code == previousCode ? occurrence + 1 : 0;
    searchCalls_ = 0;
    int row = FindOrAddRowByCode(code, occurrence, true);
    // An empty code, or a row without value cells, moves on to later occurrences until a row with
    // a visible value cell turns up. The search gives up once the occurrence passes the row count.
    if (code.empty() || (row != 0 && !IsValueRow(row))) {
      while (row != 0 && row < Grid.GetMaxRow()) {
        bool visibleValue = false;
        for (int c = 1; c <= Grid.GetMaxCol() && !visibleValue; ++c) visibleValue = IsValueCellAt(c, row);
        if (visibleValue) break;
        ++occurrence;
        if (occurrence > Grid.GetMaxRow()) {
          row = 0;
          break;
        }
        row = FindOrAddRowByCode(code, occurrence, true);
      }
    }
    if (!code.empty() || row != 0) {
      previousCode = code;
      if (row != 0) {
        matched = true;
        PutLine(i, row, true);
      } else if (Log) {
        Log("В строке " + std::to_string(i + 1) + " данных модели указан недопустимый для модели номер строки: " + code);
      }
    }
    if (code.empty() && row == 0 && Log)
      Log("В строке " + std::to_string(i + 1) + " данных модели указан пустой номер строки. Строка исключена");
  }
  *SkipFlag = !matched;
  return i;
}

// ---- Duplicates ----------------------------------------------------------------------------

void TImportGridData::CheckDuplicates(TXBRLRepGrid& grid, THashTree&, THashTree&, bool& continueSave) {
  continueSave = false;
  // A group: the aspect values it is named by, and the file places
  // (lines or items) of its duplicated rows or columns.
  using TGroups = std::map<std::string, std::set<int>>;
  // For each row, or column, with aspect values, keys are built from its own aspect text, the
  // crossing item's aspect text and the fact key of each filled cell with a concept. A key met at
  // two or more indexes is a duplicate. Its indexes become file lines, or items, through
  // PositionMap, and indexes missing from the map are left out.
  const auto collect = [&](bool columns, TGroups& groups) {
    const int count = columns ? grid.GetMaxCol() : grid.GetMaxRow();
    const int across = columns ? grid.GetMaxRow() : grid.GetMaxCol();
    // key -> the first index met with it.
    std::map<std::string, std::vector<int>> byKey;
    for (int i = 1; i <= count; ++i) {
      const THashTree& own = columns ? grid.ColAxis().Aspects(i) : grid.RowAxis().Aspects(i);
      if (own.Count() == 0 || !HasAspectValues(own)) continue;
      const std::string ownValues = AspectText(own);
      for (int j = 1; j <= across; ++j) {
        TXBRLRepRange* cell = grid.RangeAt(columns ? TPoint{i, j} : TPoint{j, i}, true);
        if (!cell || cell->GetText().empty() || cell->GetConcept().empty()) continue;
        const THashTree& other = columns ? grid.RowAxis().Aspects(j) : grid.ColAxis().Aspects(j);
        const std::string key = ownValues + "__" + AspectText(other) + " :: " + cell->GetFactKey();
        std::vector<int>& at = byKey[key];
        // One index crossing several cells with the same key is counted once.
        if (std::find(at.begin(), at.end(), i) == at.end()) at.push_back(i);
      }
    }
    for (const auto& [key, indexes] : byKey) {
      if (indexes.size() < 2) continue;
      const std::string values = key.substr(0, key.find("__"));
      std::set<int>& places = groups[values];
      for (int index : indexes) {
        const auto& map = columns ? PositionMap.ColItems : PositionMap.RowLines;
        const auto found = map.find(index);
        if (found != map.end()) places.insert(found->second);
      }
    }
  };
  TGroups rowGroups;
  TGroups colGroups;
  collect(false, rowGroups);
  collect(true, colGroups);
  // Nothing is logged when no group repeats.
  if (rowGroups.empty() && colGroups.empty()) return;

  std::vector<std::string> report = {"", "Обнаружено дублирование наборов открытых осей."};
  const auto addGroups = [&](const TGroups& groups, bool columns) {
    std::vector<std::pair<std::vector<std::string>, const std::set<int>*>> ordered;
    for (const auto& [values, places] : groups) ordered.emplace_back(SplitImportItems(values), &places);
    // Groups sort by their first value as text and then by their second value as a number, so
    // ("A","9") comes before ("A","10"). A group name always splits into at least one value, so
    // [0] exists.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
      const std::string& a1 = a.first[0];
      const std::string& b1 = b.first[0];
      if (a1 != b1) return a1 < b1;
      return SecondAsNumber(a.first) < SecondAsNumber(b.first);
    });
    for (const auto& [values, places] : ordered) {
      report.push_back("Значения осей:");
      for (const std::string& value : values) report.push_back("\t\"" + value + "\"");
      report.push_back(columns ? "дублируются для показателей в следующих колонках:"
                               : "дублируются для показателей в следующих строках:");
      for (int place : *places) report.push_back(std::to_string(place));
      report.push_back("");
    }
  };
  // Column groups are reported before row groups.
  if (!colGroups.empty()) {
    report.insert(report.end(), {"", "По группам колонок:", ""});
    addGroups(colGroups, true);
  }
  if (!rowGroups.empty()) {
    report.insert(report.end(), {"", "По группам строк:", ""});
    addGroups(rowGroups, false);
  }
  report.push_back(
      "Внимание! Данные будут загружены в форму, но их повторяющаяся часть будет потеряна. Для полной загрузки "
      "исправьте ошибки в файле и повторите импорт.");
  // The report goes only to Log; with no Log it is lost.
  if (Log)
    for (const std::string& line : report) Log(line);
}

}  // namespace tarq
