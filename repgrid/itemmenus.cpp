// The item commands of open axes as the user reaches them: the popup menus
// of row and column items with their confirmations, where the selection
// goes afterwards, the collapse of long items, and the item keys.
#include <string>

#include "grid/gridinput.h"
#include "grid/undoscope.h"
#include "repgrid/axis.h"
#include "repgrid/repcol.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprow.h"
#include "runtime/messagehook.h"

namespace tarq {

namespace {

constexpr char kConfirmCaption[] = "Подтверждение";
constexpr char kCollapseCaption[] = "Схлопнуть";
constexpr char kExpandCaption[] = "Развернуть";

// Only an answer of kIdYes counts as consent; any other answer declines.
bool Confirmed(const char* question) {
  return MessageHook(nullptr, question, kConfirmCaption, kMbYesNo | kMbIconQuestion) == kIdYes;
}

// Command n is bit n of the 16-bit mask: a mask of 4 (bit 2) allows only command 2, and any number
// outside 0..15 is refused.
bool Allowed(uint16_t commands, int command) { return command >= 0 && command <= 15 && (commands >> command) & 1; }

// The questions of one direction.
struct TQuestions {
  const char* Delete;
  const char* Clear;
  const char* DeleteEmpty;
  const char* DeleteWithoutNumbers;
};

constexpr TQuestions kRowQuestions{"Вы действительно хотите удалить строку?", "Вы действительно хотите очистить строку?",
                                   "Вы действительно хотите удалить пустые строки?",
                                   "Вы действительно хотите удалить строки без числовых значений?"};
constexpr TQuestions kColQuestions{"Вы действительно хотите удалить столбец?",
                                   "Вы действительно хотите очистить столбец?",
                                   "Вы действительно хотите удалить пустые столбцы?",
                                   "Вы действительно хотите удалить столбцы без числовых значений?"};
// The letter "c" of "очиcтить" is Latin in the system's own text.
constexpr char kClearListQuestion[] = "Вы действительно хотите очиcтить список?";

}  // namespace

// ---- Menus --------------------------------------------------------------------------------

void TXBRLRepGrid::AddMenuItem(TItemMenu& menu, int tag, const std::string& caption, const std::string& shortCut) {
  TItemMenuItem item;
  item.Caption = caption;
  item.Tag = tag;
  item.ShortCut = shortCut;
  menu.Items.push_back(item);
}

// The row menu starts with a hidden collapse entry; MouseUp relies on it being front() and uses
// its Tag to carry the row. The other Tags are axis command numbers checked by Allowed, and "-"
// entries are separators that EnableItems leaves alone.
void TXBRLRepGrid::MakeItemMenus() {
  RowItemMenu.Items.clear();
  RowItemMenu.Columns = false;
  AddMenuItem(RowItemMenu, 4, "Открыть", "");
  RowItemMenu.Items.back().Collapse = true;
  RowItemMenu.Items.back().Visible = false;
  const struct {
    int Tag;
    const char* Caption;
    const char* ShortCut;
  } rows[] = {{3, "Добавить выше", ""},
              {4, "Добавить ниже", "CTRL+INS"},
              {4, "-", ""},
              {2, "Удалить", "CTRL+DEL"},
              {0, "Очистить", ""},
              {4, "-", ""},
              {1, "Очистить список", ""},
              {5, "Удалить пустые элементы", ""},
              {6, "Удалить элементы без чисел", ""},
              {4, "-", ""},
              {7, "Переместить выше", ""},
              {8, "Переместить ниже", ""},
              {9, "Переместить вверх", ""},
              {10, "Переместить вниз", ""},
              {4, "-", ""},
              {12, "Перейти к предыдущему", "CTRL+UP"},
              {13, "Перейти к следующему", "CTRL+DOWN"}};
  for (const auto& item : rows) AddMenuItem(RowItemMenu, item.Tag, item.Caption, item.ShortCut);

  ColItemMenu.Items.clear();
  ColItemMenu.Columns = true;
  // Columns have no sibling moves, so their menu stops at command 10 and has no shortcuts.
  const struct {
    int Tag;
    const char* Caption;
  } cols[] = {{4, "Добавить правее"},
              {3, "Добавить левее"},
              {4, "-"},
              {2, "Удалить"},
              {0, "Очистить"},
              {4, "-"},
              {1, "Очистить список"},
              {5, "Удалить пустые элементы"},
              {6, "Удалить элементы без чисел"},
              {4, "-"},
              {7, "Переместить левее"},
              {8, "Переместить правее"},
              {9, "Переместить налево"},
              {10, "Переместить направо"}};
  for (const auto& item : cols) AddMenuItem(ColItemMenu, item.Tag, item.Caption, "");
}

// ---- Commands --------------------------------------------------------------------------------

namespace {

// Whether command may run: false when the grid does not know it for the
// direction or the user declines.
bool MayRun(int command, bool columns, const TQuestions& questions, TFastRepGridOptions options) {
  // Deleting and clearing one item ask only under their confirm options. Clearing a list and the
  // two bulk deletes always ask. Adding never asks. Other commands pass without a question in
  // 7..11 for columns or 7..13 for rows, so 12 is refused for columns. Anything else is refused.
  switch (command) {
    case TXBRLAxis::icDelete:
      return !HasOption(options, goConfirmItemDelete) || Confirmed(questions.Delete);
    case TXBRLAxis::icClear:
      return !HasOption(options, goConfirmItemClear) || Confirmed(questions.Clear);
    case TXBRLAxis::icClearList: return Confirmed(kClearListQuestion);
    case TXBRLAxis::icDeleteEmpty: return Confirmed(questions.DeleteEmpty);
    case TXBRLAxis::icDeleteWithoutNumbers: return Confirmed(questions.DeleteWithoutNumbers);
    case TXBRLAxis::icAddBefore:
    case TXBRLAxis::icAddAfter: return true;
    default: return command >= 7 && command <= (columns ? 11 : 13);
  }
}

// One undo step of the axis's command; the owner hears of the change and the
// grid repaints also when the command fails.
bool RunItemCommand(TXBRLRepGrid& grid, TXBRLAxis& axis, int index, int command) {
  {
    TUndoGroup<TFastGrid> group(grid);
    // The editor is hidden before the command changes the rows or columns it may stand on.
    grid.HideEditor();
    try {
      // On success the undo group has closed before the owner hears of the change. On failure the
      // owner hears while it is still open, and the group closes as the exception leaves the
      // block.
      axis.ExecuteItemCommand(index, command);
    } catch (...) {
      grid.DoDataChange(nullptr);
      grid.Invalidate();
      throw;
    }
  }
  grid.DoDataChange(nullptr);
  grid.Invalidate();
  // Always true: a failing command leaves by its exception, not by the result.
  return true;
}

}  // namespace

bool TXBRLRepGrid::RowItemCommand(int row, int command, bool confirm) {
  if (confirm && !MayRun(command, false, kRowQuestions, GetOptions())) return false;
  // The sibling moves change no data; the caller moves the cursor afterwards through
  // SelectAfterItemCommand.
  if (command == TXBRLAxis::icGoPrevious || command == TXBRLAxis::icGoNext) return true;
  return RunItemCommand(*this, RowAxis(), row, command);
}

bool TXBRLRepGrid::ColItemCommand(int col, int command) {
  // Column commands always go through MayRun; the row path can skip it with confirm.
  if (!MayRun(command, true, kColQuestions, GetOptions())) return false;
  return RunItemCommand(*this, ColAxis(), col, command);
}

void TXBRLRepGrid::GoToSiblingRow(int row, bool next) {
  TXBRLAxis& axis = RowAxis();
  // A sibling of 0 means there is none, and nothing moves. Otherwise the sibling's first row goes
  // to the top and takes the cursor, in the same column.
  const int sibling = next ? axis.NextSibling(row) : axis.PrevSibling(row);
  if (sibling == 0) return;
  const int first = axis.ItemFirst(sibling);
  SetTopRow(first);
  SetCursorCell(TPoint{GetCursorCell().X, first});
}

void TXBRLRepGrid::SelectAfterItemCommand(TXBRLAxis& axis, int index, int command, TPoint span, TPoint list,
                                          TPoint before) {
  int target = 0;
  // span, list and before were taken before the command ran; ItemLast is read after it. With a
  // list of 10..30 and an item of 12..14, MoveLast gives 30 - 3 + 1 = 28. MoveForward gives the
  // row after the item that now starts at 12, which is where the moved item begins.
  switch (command) {
    case TXBRLAxis::icClearList:
    case TXBRLAxis::icDeleteEmpty:
    case TXBRLAxis::icDeleteWithoutNumbers:
    case TXBRLAxis::icMoveFirst: target = list.X; break;
    case TXBRLAxis::icDelete:
      // Deleting the last item of a list selects the item before it. Otherwise the selection stays
      // where it was, and the next item moves up into it.
      if (span.Y == list.Y && before.X != 0) target = before.X;
      break;
    case TXBRLAxis::icAddAfter: target = span.Y + 1; break;
    case TXBRLAxis::icMoveBack: target = before.X; break;
    case TXBRLAxis::icMoveForward: target = axis.ItemLast(span.X) + 1; break;
    case TXBRLAxis::icMoveLast: target = list.Y - (span.Y - span.X + 1) + 1; break;
    case TXBRLAxis::icGoPrevious:
    case TXBRLAxis::icGoNext: GoToSiblingRow(index, command == TXBRLAxis::icGoNext); return;
    // Adding before, clearing and any other command leave the selection as it is.
    default: return;
  }
  // Below 1 there is no target, for example when the list's first item was moved back.
  if (target < 1) return;
  // The cursor goes along, so that the keys act on the item selected.
  const TRect selection = GetSelectionRect();
  const TPoint cursor = GetCursorCell();
  // A column keeps the cursor's row and the selected rows; a row keeps the column and the selected
  // columns. Either way a single line is selected.
  if (axis.IsColumns()) {
    SetCursorCell(TPoint{target, cursor.Y});
    SetSelection(TRect{target, selection.Top, target, selection.Bottom}, true);
  } else {
    SetCursorCell(TPoint{cursor.X, target});
    SetSelection(TRect{selection.Left, target, selection.Right, target}, true);
  }
}

namespace {

// What the selection moves by: the item's span, its list and the item
// just before it, all taken before the command.
struct TItemPlace {
  TPoint Span;
  TPoint List;
  TPoint Before;
};

TItemPlace PlaceOf(const TXBRLAxis& axis, int index) {
  TItemPlace place;
  place.Span = axis.ItemSpan(index);
  place.List = axis.ListExtent(index);
  // Before is filled only when the item does not start at index 1.
  if (place.Span.X > 1) place.Before = axis.ItemSpan(place.Span.X - 1);
  return place;
}

}  // namespace

void TXBRLRepGrid::RowItemMenuClick(const TItemMenuItem& item) {
  const int row = GetCursorCell().Y;
  if (!Allowed(RowAxis().AvailableCommands(row), item.Tag)) return;
  // The place is taken before the command, because the command changes the spans it is read from.
  const TItemPlace place = PlaceOf(RowAxis(), row);
  if (!RowItemCommand(row, item.Tag)) return;
  SelectAfterItemCommand(RowAxis(), row, item.Tag, place.Span, place.List, place.Before);
}

void TXBRLRepGrid::ColItemMenuClick(const TItemMenuItem& item) {
  const int col = GetCursorCell().X;
  if (!Allowed(ColAxis().AvailableCommands(col), item.Tag)) return;
  const TItemPlace place = PlaceOf(ColAxis(), col);
  if (!ColItemCommand(col, item.Tag)) return;
  SelectAfterItemCommand(ColAxis(), col, item.Tag, place.Span, place.List, place.Before);
}

void TXBRLRepGrid::ToggleCollapse(const TItemMenuItem& item) {
  // item.Tag carries the row that MouseUp put there, not a command.
  TXBRLRepRow* first = RepRow(RowAxis().ItemFirst(item.Tag));
  if (!first) return;
  // BeginUpdate and EndUpdate wrap the whole change, so the rows are repainted once.
  BeginUpdate();
  first->Collapsed = !first->Collapsed;
  const TPoint span = RowAxis().ItemSpan(first->Index);
  for (int r = span.X + 1; r <= span.Y; ++r) {
    TXBRLRepRow& row = *RepRow(r);
    // Deeper rows of the item, and rows at its own depth without taxis key cells, are hidden or
    // shown with it; rows at its depth that have key cells stay.
    if (row.Depth() > first->Depth() || (row.Depth() == first->Depth() && !row.HasTaxisKeyCells()))
      row.VisibleText = first->Collapsed ? "0" : "1";
  }
  EndUpdate();
}

// ---- Mouse and keys --------------------------------------------------------------------------

namespace {

// Whether an item's menu may pop up at index: it has aspects, index is its
// first row (column), and one of its open axes is not fixed.
bool HasItemMenu(TXBRLRepGrid& grid, TXBRLAxis& axis, int index) {
  const THashTree& aspects = axis.Aspects(index);
  // Only an item's first row or column opens the menu.
  if (aspects.Count() == 0 || axis.ItemFirst(index) != index) return false;
  return !aspects.ForEach(
      [&](THashNode& node, bool& go) { go = grid.FixedTaxisValues.IndexOfName(node.GetName()) >= 0; });
}

void EnableItems(TItemMenu& menu, uint16_t commands) {
  for (TItemMenuItem& item : menu.Items)
    if (!item.Collapse && !item.IsSeparator()) item.Enabled = Allowed(commands, item.Tag);
}

}  // namespace

void TXBRLRepGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TFastGrid::MouseUp(button, shift, x, y);
  // Item menus open only in work mode and without goPrefixes.
  if (GetWorkMode() != wmWork || HasOption(GetOptions(), goPrefixes)) return;
  const TRect selection = GetSelectionRect();
  const int zoom = GetZoomFactor();
  // Selecting exactly one whole row (columns 1..MaxCol) opens the row menu; selecting one whole
  // column (rows 1..MaxRow) opens the column menu.
  if (selection.Left == 1 && selection.Right == GetMaxCol() && selection.Top == selection.Bottom &&
      HasItemMenu(*this, RowAxis(), selection.Top)) {
    const int row = selection.Top;
    EnableItems(RowItemMenu, RowAxis().AvailableCommands(row));
    TItemMenuItem& collapse = RowItemMenu.Items.front();
    const TPoint span = RowAxis().ItemSpan(row);
    // The same more-than-three-rows rule as the collapse box in DrawHeaderCell.
    collapse.Visible = span.Y - span.X + 1 > 3;
    collapse.Tag = row;
    collapse.Caption = RepRow(row)->Collapsed ? kExpandCaption : kCollapseCaption;
    const TPixelRect cell = CellClientRect(TPoint{1, row}, 0);
    // The menu opens 10 pixels into the row's first cell, zoomed: a Top of 40 at zoom 150 gives
    // 75.
    if (OnItemMenu) OnItemMenu(*this, RowItemMenu, 0, (cell.Top + 10) * zoom / 100);
  } else if (selection.Top == 1 && selection.Bottom == GetMaxRow() && selection.Left == selection.Right &&
             HasItemMenu(*this, ColAxis(), selection.Left)) {
    const int col = selection.Left;
    EnableItems(ColItemMenu, ColAxis().AvailableCommands(col));
    const TPixelRect cell = CellClientRect(TPoint{col, 1}, 0);
    if (OnItemMenu) OnItemMenu(*this, ColItemMenu, cell.Left * zoom / 100, 10 * zoom / 100);
  }
}

void TXBRLRepGrid::KeyDown(uint16_t& key, TShiftState shift) {
  // With its cell gone, the cursor stands on no row: the row keys find none,
  // not the row that took its place, and the grid takes the keys as any
  // others while lost.
  if (GetWorkMode() == wmWork && (shift & ssCtrl) && !CursorLost()) {
    const int row = GetCursorCell().Y;
    // These match the row menu's shortcuts. The key is zeroed so the base grid does not act on it
    // too, and the commands' results are not looked at.
    switch (key) {
      case VK_UP:
      case VK_DOWN:
        GoToSiblingRow(row, key == VK_DOWN);
        key = 0;
        return;
      case VK_INSERT:
        RowItemCommand(row, TXBRLAxis::icAddAfter);
        key = 0;
        return;
      case VK_DELETE:
        RowItemCommand(row, TXBRLAxis::icDelete);
        key = 0;
        return;
      default: break;
    }
  }
  TFastGrid::KeyDown(key, shift);
}

}  // namespace tarq
