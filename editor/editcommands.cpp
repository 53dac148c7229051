// The editing commands of the report window on its active page.
#include "editor/editcommands.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <regex>

#include "core/progress.h"
#include "core/rlock.h"
#include "core/uniquenames.h"
#include "editor/dialogs/commform.h"
#include "editor/editform.h"
#include "editor/reportforms.h"
#include "editor/dialogs/selectrows.h"
#include "editor/validation/statistics.h"
#include "editor/dialogs/taxiseditors.h"
#include "editor/validation/validationrun.h"
#include "editor/groups/valuedicts.h"
#include "grid/screencanvas.h"
#include "grid/style.h"
#include "grid/typededitors.h"
#include "platform/streams.h"
#include "printing/fastprinting.h"
#include "printing/gridprinter.h"
#include "repgrid/excelexport.h"
#include "repgrid/repcol.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"
#include "repgrid/wordexport.h"
#include "runtime/dictionaries.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"
#include "runtime/questionservice.h"
#include "runtime/showdocument.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

// Guards both runners. Each Set swaps under the lock and hands back the old runner. Each reader
// copies its runner under the lock and calls it after the lock is released, so a runner that
// installs another runner does not block on this non-recursive mutex.
std::mutex commandHooksMutex;
TInputBoxRunner inputBoxRunner;
TPartValidationRunner validationRunner;

// Duplicating rows or columns for a move: styles, attributes and heading
// texts come along, typed cells start empty (no 0x40).
constexpr int kMoveRowFlags = 188;
constexpr int kMoveColFlags = 179;

// One update of the grid (its view laid out once at the end), optionally
// with one undo group, closed also when the work fails.
class TPageWork {
 public:
  // Begins the update and then the undo group. The destructor closes them in reverse order, and it
  // also runs when the work throws, so the grid is never left inside an update.
  TPageWork(TXBRLRepGrid& page, bool undoGroup) : page_(page), undoGroup_(undoGroup) {
    page_.BeginUpdate();
    if (undoGroup_) page_.BeginUndoGroup();
  }
  ~TPageWork() {
    if (undoGroup_) page_.EndUndoGroup();
    page_.EndUpdate();
  }
  TPageWork(const TPageWork&) = delete;
  TPageWork& operator=(const TPageWork&) = delete;

 private:
  TXBRLRepGrid& page_;
  bool undoGroup_;
};

// Each report cell whose top-left corner lies in rect, row by row.
template <typename Visit>
void ForEachStartingCell(TXBRLRepGrid& page, const TRect& rect, Visit visit) {
  // The rect is clipped to the page. For example, Left 0 to Right 500 on a 12-column page visits
  // columns 1 to 12. A point with no range from RangeAt(…, true) is skipped.
  for (int r = std::max(1, rect.Top); r <= std::min(rect.Bottom, page.GetMaxRow()); ++r)
    for (int c = std::max(1, rect.Left); c <= std::min(rect.Right, page.GetMaxCol()); ++c)
      if (TXBRLRepRange* range = page.RangeAt(TPoint{c, r}, true)) visit(*range);
}

// Rows 1 to GetMaxRow and columns 1 to GetMaxCol, so a visit covers every cell of the page.
TRect WholePage(TXBRLRepGrid& page) { return TRect{1, 1, page.GetMaxCol(), page.GetMaxRow()}; }

// True only when the rect spans every column of the page. SetRowsColsVisible uses this to tell a
// row selection from a column selection.
bool WholeRows(TXBRLRepGrid& page, const TRect& rect) { return rect.Left == 1 && rect.Right == page.GetMaxCol(); }
bool WholeCols(TXBRLRepGrid& page, const TRect& rect) { return rect.Top == 1 && rect.Bottom == page.GetMaxRow(); }

// The part's state the commands keep between calls.
struct TCommandsState {
  // Printing is built over *measure. Members are destroyed in reverse order of declaration, so
  // printing goes before the canvas it measures with.
  std::unique_ptr<TCanvas> measure;
  std::unique_ptr<TFastPrinting> printing;
  std::unique_ptr<TStatisticsThread> statistics;
};

}  // namespace

// ---- Hooks --------------------------------------------------------------------------------

TInputBoxRunner SetInputBoxRunner(TInputBoxRunner runner) {
  // The new runner is swapped in, and the caller gets back the one it replaced (empty if there was
  // none).
  std::lock_guard lock(commandHooksMutex);
  std::swap(inputBoxRunner, runner);
  return runner;
}

// With no runner installed, the question counts as cancelled and value is left as it was.
bool InputBox(const std::string& caption, const std::string& prompt, std::string& value) {
  TInputBoxRunner runner;
  {
    std::lock_guard lock(commandHooksMutex);
    runner = inputBoxRunner;
  }
  return runner && runner(caption, prompt, value);
}

TPartValidationRunner SetPartValidationRunner(TPartValidationRunner runner) {
  std::lock_guard lock(commandHooksMutex);
  std::swap(validationRunner, runner);
  return runner;
}

// ---- Commands on a page --------------------------------------------------------------------

void ClearMonetaryValues(TXBRLRepGrid& page) {
  // Each emptied range is in one undo group, so a single undo restores every cleared value.
  TPageWork work(page, true);
  ForEachStartingCell(page, WholePage(page), [](TXBRLRepRange& range) {
    const std::string unit = range.StyleUnit();
    // Cells whose style has no unit, and cells in "pure", keep their values.
    if (!unit.empty() && unit != "pure") range.Clear();
  });
}

void SetSelectionUnit(TXBRLRepGrid& page, const TRect& rect, const std::string& unit) {
  TPageWork work(page, false);
  ForEachStartingCell(page, rect, [&](TXBRLRepRange& range) {
    // Only cells whose style has a unit take the unit. An empty unit from the "Reset" command goes
    // through the same call.
    if (!range.StyleUnit().empty()) range.SetUnit(unit);
  });
}

void SetSelectionDecimals(TXBRLRepGrid& page, const TRect& rect, const std::string& decimals) {
  TPageWork work(page, false);
  // Holds the concepts already set, so each one is set once. For example, three selected cells of
  // one concept make one SetConceptDecimals call.
  std::set<std::string> done;
  ForEachStartingCell(page, rect, [&](TXBRLRepRange& range) {
    const std::string name = range.Concept();
    if (name.empty() || range.StyleUnit().empty() || !done.insert(name).second) return;
    page.SetConceptDecimals(name, decimals);
  });
}

bool ToggleCellDisabled(TXBRLRepGridEx& page, TPoint cell, bool& checked) {
  TXBRLRepRange* range = page.RangeAt(cell, true);
  if (range == nullptr) return false;
  const bool disabled = range->GetDisabled();
  // A cell that is not a value cell can only be switched back on, never off.
  if (!range->IsValueCell() && !disabled) return false;
  range->SetDisabled(!disabled);
  // Marks the page's set of switched-off cells as changed. checked then reports the state the
  // range actually holds.
  page.DisabledCellsChanged = true;
  checked = range->GetDisabled();
  page.Invalidate();
  return true;
}

std::string CaptionOverrideKey(TXBRLRepGrid& page, TPoint cell) {
  TXBRLRepRow* row = page.RepRow(cell.Y);
  TXBRLRepCol* col = page.RepCol(cell.X);
  if (row == nullptr || col == nullptr) return {};
  // A row without a design id falls back to its grid index, and a column without a node id to its
  // index. For example, row 7 and column 3 with neither give "rid7#cid3".
  const std::string rowId = "rid" + std::to_string(row->DesignId != 0 ? row->DesignId : cell.Y);
  const std::string colId = col->NodeId.empty() ? "cid" + std::to_string(cell.X) : col->NodeId;
  return rowId + "#" + colId;
}

std::string CaptionOverrideText(TXBRLRepGrid& page, TPoint cell) {
  TXBRLRepRange* range = page.RangeAt(cell, true);
  if (range == nullptr) return {};
  const std::string custom = range->CustomCaption();
  return custom.empty() ? range->GetText() : custom;
}

// The key is empty when the row or column object is missing. In that case, or when there is no
// range at the cell, nothing is stored.
void SetCaptionOverride(TXBRLRepGrid& page, TPoint cell, const std::string& text) {
  TXBRLRepRange* range = page.RangeAt(cell, true);
  const std::string key = CaptionOverrideKey(page, cell);
  if (range == nullptr || key.empty()) return;
  // The index is looked up before any change, so it is only used to drop an existing entry.
  const int at = page.Captions.IndexOfName(key);
  // Text equal to the cell's own text is not stored. Instead, any existing override is removed, so
  // the cell shows its own caption again.
  if (text != range->GetText()) {
    std::string stored;
    // Each CR LF pair is stored as the four characters backslash, r, backslash, n, which keeps the
    // stored value on one line. A lone CR or LF is copied as it is.
    for (size_t i = 0; i < text.size(); ++i) {
      if (text.compare(i, 2, "\r\n") == 0) {
        stored += "\\r\\n";
        ++i;
      } else {
        stored += text[i];
      }
    }
    page.Captions.SetValues(key, stored);
  } else if (at >= 0) {
    page.Captions.Delete(at);
  }
  page.Invalidate();
}

std::string ConvertDateText(const std::string& text, bool toIso) {
  // Both patterns are built once. regex_search takes the first date found anywhere in the text.
  static const std::regex rus(R"((\d\d)\.(\d\d)\.(\d\d\d\d))");
  static const std::regex iso(R"((\d\d\d\d)\-(\d\d)\-(\d\d))");
  std::smatch match;
  if (!std::regex_search(text, match, toIso ? rus : iso)) return text;
  // The result is only the matched date with its three groups in reverse order. Any text around
  // the date is dropped.
  if (toIso) return match.str(3) + "-" + match.str(2) + "-" + match.str(1);
  return match.str(3) + "." + match.str(2) + "." + match.str(1);
}

// The inner block ends the undo group and the update before the invalidate below.
void ConvertSelectionDates(TXBRLRepGrid& page, const TRect& rect, bool toIso) {
  {
    TPageWork work(page, true);
    ForEachStartingCell(page, rect, [&](TXBRLRepRange& range) {
      if (range.ItemType() != itText) return;
      const std::string text = range.GetText();
      const std::string converted = ConvertDateText(text, toIso);
      if (converted != text) range.SetText(converted);
    });
  }
  // Only the conversion back from ISO repaints the page explicitly.
  if (!toIso) page.Invalidate();
}

// Columns are summed as given, without clipping to the page.
int ColumnsWidth(TXBRLRepGrid& page, const TRect& rect) {
  int sum = 0;
  for (int c = rect.Left; c <= rect.Right; ++c) sum += page.GetColWidth(c);
  return sum;
}

// Returns false and changes no width when the answer is not an integer.
bool SetColumnsWidth(TXBRLRepGrid& page, const TRect& rect, const std::string& answer) {
  int total = 0;
  try {
    size_t used = 0;
    total = std::stoi(answer, &used);
    // Trailing characters reject the answer, so "300px" fails. std::stoi still skips leading
    // whitespace.
    if (used != answer.size()) return false;
  } catch (const std::exception&) {
    return false;
  }
  const int count = rect.Right - rect.Left + 1;
  // A zero total or an empty column range changes nothing.
  if (total == 0 || count <= 0) return false;
  // The change is split evenly with integer division, so the remainder is lost. For example, three
  // columns of 100 with an answer of 310 each gain 3, for a total of 309.
  const int change = (total - ColumnsWidth(page, rect)) / count;
  for (int c = rect.Left; c <= rect.Right; ++c) page.SetColWidth(c, page.GetColWidth(c) + change);
  return true;
}

// A selection that is neither whole rows nor whole columns changes nothing. Whole rows are checked
// first, so a whole-page selection hides or shows rows.
void SetRowsColsVisible(TXBRLRepGrid& page, const TRect& rect, bool visible) {
  TPageWork work(page, false);
  if (WholeRows(page, rect)) {
    for (int r = rect.Top; r <= rect.Bottom; ++r) page.SetRowVisibility(r, visible ? "1" : "0");
  } else if (WholeCols(page, rect)) {
    for (int c = rect.Left; c <= rect.Right; ++c) page.SetColVisible(c, visible);
  }
}

// The selection is exchanged with the block of the nearest template item on the side it moves to.
// The selection rect is updated to its new place.
bool MoveRowsCols(TXBRLRepGrid& page, TRect& selection, TMoveDirection direction) {
  const bool rows = direction == TMoveDirection::Up || direction == TMoveDirection::Down;
  TXBRLAxis& axis = rows ? page.RowAxis() : page.ColAxis();
  const int first = rows ? selection.Top : selection.Left;
  const int last = rows ? selection.Bottom : selection.Right;
  const int limit = rows ? page.GetMaxRow() : page.GetMaxCol();
  const bool back = direction == TMoveDirection::Up || direction == TMoveDirection::Left;
  // The neighbouring template row (column).
  int neighbour = 0;
  if (back) {
    // Each search stops at the first template item found, scanning away from the selection.
    for (int i = first - 1; i >= 1 && neighbour == 0; --i)
      if (axis.IsTemplateItem(i)) neighbour = i;
  } else {
    for (int i = last + 1; i <= limit && neighbour == 0; ++i)
      if (axis.IsTemplateItem(i)) neighbour = i;
  }
  if (neighbour == 0) return false;
  // The block of that neighbour: from the ranges listed in it that end
  // (start) there, the one reaching furthest away.
  int blockEdge = 0;
  // Moving back, the block's far edge is the smallest start among ranges ending at the neighbour.
  // Moving forward, it is the largest end among ranges starting at the neighbour.
  const auto consider = [&](TXBRLRepRange& range) {
    const int start = rows ? range.Rect.Top : range.Rect.Left;
    const int end = rows ? range.Rect.Bottom : range.Rect.Right;
    if (back && end == neighbour && (blockEdge == 0 || start < blockEdge)) blockEdge = start;
    if (!back && start == neighbour && end > blockEdge) blockEdge = end;
  };
  if (rows) {
    // For rows, the ranges listed in the neighbour row are used. For columns, every row is probed
    // at the neighbour column with RangeAt(…, false).
    for (TFastRangeBase* base : page.RepRow(neighbour)->Ranges)
      if (auto* range = dynamic_cast<TXBRLRepRange*>(base)) consider(*range);
  } else {
    for (int r = 1; r <= page.GetMaxRow(); ++r)
      if (TXBRLRepRange* range = page.RangeAt(TPoint{neighbour, r}, false)) consider(*range);
  }
  // The undo group is only opened after both lookups succeed, so a move that finds nowhere to go
  // leaves no empty group.
  if (blockEdge == 0) return false;
  TPageWork work(page, true);
  const int count = last - first + 1;
  if (back) {
    // The selection goes before the block, leaving its old place below.
    if (rows) {
      // The copies go in at blockEdge and push the originals down by count. For example, rows
      // 10–12 with a block at 6–8 are copied to 6–8, their originals end up at 13–15 and are
      // deleted, and the selection becomes 6–8.
      page.DuplicateRows(blockEdge, first, last, kMoveRowFlags);
      page.DeleteRows(first + count, last + count);
      selection.Top = blockEdge;
      selection.Bottom = blockEdge + count - 1;
    } else {
      page.DuplicateCols(blockEdge, first, last, kMoveColFlags);
      page.DeleteCols(first + count, last + count);
      selection.Left = blockEdge;
      selection.Right = blockEdge + count - 1;
    }
  } else {
    // The block goes before the selection.
    const int height = blockEdge - neighbour + 1;
    if (rows) {
      // The block is copied in front of the selection and its originals are deleted. For example,
      // a selection of 5–6 with a block at 7–9 (height 3) gets copies at 5–7, the originals land
      // at 10–12 and are deleted, and the selection becomes 8–9.
      page.DuplicateRows(first, neighbour, blockEdge, kMoveRowFlags);
      page.DeleteRows(neighbour + height, blockEdge + height);
      selection.Top += height;
      selection.Bottom += height;
    } else {
      page.DuplicateCols(first, neighbour, blockEdge, kMoveColFlags);
      page.DeleteCols(neighbour + height, blockEdge + height);
      selection.Left += height;
      selection.Right += height;
    }
  }
  // The grid's selection is moved onto the moved items. Moved rows then recompute their automatic
  // heights.
  page.SetSelection(selection, true);
  if (rows)
    for (int r = selection.Top; r <= selection.Bottom; ++r)
      if (TXBRLRepRow* row = page.RepRow(r)) row->UpdateAutoHeight(true);
  return true;
}

void SetPageOrientation(TXBRLRepGrid& page, bool landscape) {
  TPageWork work(page, false);
  // Width and height swap between the two orientations.
  page.SetPageWidth(landscape ? 1047 : 680);
  page.SetPageHeight(landscape ? 680 : 1047);
}

void SetRepeatedCols(TXBRLRepGrid& page, const TRect* rect) {
  // Every column is set on each call, so columns repeated before but outside rect stop repeating.
  for (int c = 1; c <= page.GetMaxCol(); ++c)
    page.RepCol(c)->SetRepeated(rect != nullptr && c >= rect->Left && c <= rect->Right);
}

// ---- Commands of the window -----------------------------------------------------------------

TEditCommands::TEditCommands(TXBRLEditForm& part) : part_(part) {}

// Dereferences the active grid without checking it, so every caller needs an active page. Run
// checks this before using it.
TXBRLRepGridEx& TEditCommands::Page() { return *part_.ActiveGrid(); }

TRect TEditCommands::Selection() { return Page().GetSelectionRect(); }

bool TEditCommands::Run(const std::string& id) {
  if (part_.ActiveGrid() == nullptr) return false;
  TXBRLRepGridEx& page = Page();
  const TRect selection = Selection();
  // rfind(prefix, 0) is a starts-with test. For example, an id made of kCurrency followed by a
  // code leaves just the code in rest.
  const auto suffixOf = [&](const char* prefix, std::string& rest) {
    if (id.rfind(prefix, 0) != 0) return false;
    rest = id.substr(std::string(prefix).size());
    return true;
  };
  std::string rest;
  if (id == cmd::kClearAll) {
    // The data is cleared only after the user confirms with Yes.
    if (MessageHook(nullptr, "Все данные будут удалены. Продолжить?", "Подтверждение", kMbYesNo | kMbIconQuestion) ==
        kIdYes)
      page.ClearData();
  } else if (id == cmd::kClearMonetary) {
    ClearMonetaryValues(page);
  } else if (suffixOf(cmd::kCurrency, rest)) {
    // The suffix "Reset" becomes an empty unit, which returns the cells to their style's unit.
    SetSelectionUnit(page, selection, rest == "Reset" ? std::string() : rest);
  } else if (suffixOf(cmd::kDecimals, rest)) {
    SetSelectionDecimals(page, selection, rest == "Reset" ? std::string() : rest);
  } else if (id == cmd::kCellDisabled) {
    bool checked = false;
    // Acts on the range at the top-left cell of the selection. The menu check mark is only updated
    // when a toggle happened.
    if (ToggleCellDisabled(page, TPoint{selection.Left, selection.Top}, checked))
      part_.CommandState(cmd::kCellDisabled).Checked = checked;
  } else if (id == cmd::kReplaceText) {
    ReplaceCaption();
  } else if (id == cmd::kAutofill) {
    Autofill();
  } else if (id == cmd::kStopBtn) {
    // Autofill polls this flag between cells and stops at the next check.
    part_.commandsStop_ = true;
  } else if (id == cmd::kDatesToIso || id == cmd::kDatesFromIso) {
    ConvertSelectionDates(page, selection, id == cmd::kDatesToIso);
  } else if (id == cmd::kColWidths) {
    ChangeColumnsWidth();
  } else if (id == cmd::kHideRowsCols || id == cmd::kShowHidden) {
    SetRowsColsVisible(page, selection, id == cmd::kShowHidden);
  } else if (id == cmd::kSelectVisibleRows) {
    // The rows offered are the span of the axis item under the selection's top row.
    const TPoint span = page.RowAxis().ItemSpan(selection.Top);
    ChooseVisibleRows(page, span.X, span.Y);
  } else if (suffixOf(cmd::kMoveRowsCols, rest)) {
    TRect moved = selection;
    const TMoveDirection direction = rest == "Up"     ? TMoveDirection::Up
                                     : rest == "Down" ? TMoveDirection::Down
                                     : rest == "Left" ? TMoveDirection::Left
                                                      : TMoveDirection::Right;
    // The move works on a copy of the selection. Its result and the updated rect are not used
    // here, since MoveRowsCols sets the grid's selection itself.
    MoveRowsCols(page, moved, direction);
  } else if (id == cmd::kPortrait || id == cmd::kLandscape) {
    SetPageOrientation(page, id == cmd::kLandscape);
    // Both states are set on each call, so exactly one of portrait and landscape stays checked.
    part_.CommandState(cmd::kPortrait).Checked = id == cmd::kPortrait;
    part_.CommandState(cmd::kLandscape).Checked = id == cmd::kLandscape;
  } else if (id == cmd::kRepeatCols) {
    SetRepeatedCols(page, &selection);
  } else if (id == cmd::kResetRepeatCols) {
    SetRepeatedCols(page, nullptr);
  } else if (id == cmd::kDontPrintEmpty) {
    TCommandState& state = part_.CommandState(id);
    state.Checked = !state.Checked;
    page.DontPrintEmptyRows = state.Checked;
  } else if (suffixOf(cmd::kPrintScale, rest)) {
    // Every print-scale menu item is re-checked against the parsed scale, so only the one whose
    // Value matches stays checked.
    const int scale = std::stoi(rest);
    page.SetPrintScale(scale);
    for (const TEditMenuItem& item : TXBRLEditForm::MenuItems())
      if (item.Id.rfind(cmd::kPrintScale, 0) == 0) part_.CommandState(item.Id).Checked = item.Value == scale;
  } else if (id == cmd::kPreview) {
    Preview();
  } else if (id == cmd::kExportExcel) {
    const std::string file = MakeTempFileName("excel", "xls");
    // Backgrounds follow the kBackground command's check mark. There is no filter, so every page
    // is exported, and sheets take their tab captions.
    ExportToExcel(file, part_.Command(cmd::kBackground).Checked, nullptr, false);
    ShowDocument(file, true);
  } else if (id == cmd::kHtmlBtn) {
    ShowDocument(ExportToWord(), false);
  } else if (id == cmd::kValueDicts) {
    ValueDictionaries();
  } else if (id == cmd::kTaxisEditors) {
    EditTaxisEditors();
  } else if (id == cmd::kPartCaption) {
    PartCaption();
  } else if (id == cmd::kLoadOtherModel) {
    LoadFromSourceModel();
  } else if (id == cmd::kImportFormBtn) {
    // The pages are reloaded with what the alternative window stored: their
    // unsaved changes are saved first, or given up, as at a close.
    if (!part_.SaveQuery()) return true;
    // Opens the model key with "_imp" appended under the part's restrictions, then reloads the
    // pages with LoadData.
    part_.Registry().OpenForm(page.modelId + "_imp", part_.Restrictions());
    part_.LoadData();
  } else if (id == cmd::kTest) {
    Test();
  } else if (id == cmd::kStatisticsBtn) {
    RequestStatistics();
  } else {
    // Only ids that none of the branches above recognise return false.
    return false;
  }
  return true;
}

void TEditCommands::ReplaceCaption() {
  TXBRLRepGridEx& page = Page();
  const TRect selection = Selection();
  const TPoint cell{selection.Left, selection.Top};
  std::string text = CaptionOverrideText(page, cell);
  // Cancelling the edit leaves the caption untouched. The editor starts from the current override,
  // or else the cell's own text.
  if (!EditText("Задайте альтернативное описание", text)) return;
  SetCaptionOverride(page, cell, text);
}

void TEditCommands::ChangeColumnsWidth() {
  TXBRLRepGridEx& page = Page();
  const TRect selection = Selection();
  std::string answer = std::to_string(ColumnsWidth(page, selection));
  // The box starts with the current total width. Cancelling or clearing the answer changes
  // nothing.
  if (!InputBox("Ширина колонок", "Ширина отмеченных колонок", answer) || answer.empty()) return;
  SetColumnsWidth(page, selection, answer);
}

void TEditCommands::Autofill() {
  TXBRLRepGridEx& page = Page();
  const TRect selection = Selection();
  TCommandState& stop = part_.CommandState(cmd::kStopBtn);
  // The Stop command is shown and the flag is reset before the loop. TStopHidden hides Stop again
  // on every way out, early returns included.
  stop.Visible = stop.Enabled = true;
  part_.commandsStop_ = false;
  part_.Notify();
  struct TStopHidden {
    TXBRLEditForm& part;
    TCommandState& stop;
    ~TStopHidden() {
      stop.Visible = stop.Enabled = false;
      part.Notify();
    }
  } hidden{part_, stop};
  for (int r = selection.Top; r <= selection.Bottom; ++r) {
    for (int c = selection.Left; c <= selection.Right; ++c) {
      TXBRLRepRange* range = page.RangeAt(TPoint{c, r}, false);
      // Only dictionary-button cells that already hold text are filled again.
      if (range == nullptr || range->ItemType() != itDictButton || range->GetText().empty()) continue;
      IFastInplaceEditor* editor = page.ShowEditor(c, r);
      if (auto* button = dynamic_cast<IFastButtonEditor*>(editor)) button->ClickButton();
      page.HideEditor();
      // Pumping messages lets a click on Stop set commandsStop_, which the following checks see.
      part_.Pump().ProcessMessages();
      if (part_.commandsStop_) return;
    }
    if (part_.commandsStop_) return;
  }
}

void TEditCommands::Preview() {
  auto& state = part_.commandsState_;
  // The shared per-part state is created on first use. It is held untyped by the part and cast
  // back here, and RequestStatistics shares it.
  if (!state) state = std::make_shared<TCommandsState>();
  auto& own = *std::static_pointer_cast<TCommandsState>(state);
  // The printer is set up once per part, on A4 paper with margins in millimetres, and kept for
  // later previews.
  if (!own.printing) {
    own.measure = CreateScreenCanvas();
    own.printing = std::make_unique<TFastPrinting>(*own.measure);
    TFastPrinting& printing = *own.printing;
    printing.SetWidthMM(210);
    printing.SetHeightMM(297);
    printing.SetMarginLeftMM(20);
    printing.SetMarginTopMM(5);
    printing.SetMarginRightMM(5);
    printing.SetMarginBottomMM(5);
    printing.SetPageNumbers(pnBottomRight);
    printing.SetNumberOnFirstPage(true);
    printing.SetMirrowMargins(false);
    printing.SetShowPreview(true);
  }
  TFastPrinting& printing = *own.printing;
  // Old tasks are dropped, so each preview holds exactly one task per page in tab order.
  printing.ClearTasks();
  for (int i = 0; i < part_.PageCount(); ++i)
    printing.AddComponentTask(std::make_shared<TGridPrinter>(part_.Page(i)), 0, true);
  printing.Start(1);
}

void TEditCommands::ExportToExcel(const std::string& fileName, bool backgrounds,
                                  const std::set<std::string>* filter, bool modelSheetNames) {
  std::vector<TXBRLRepGridEx*> pages;
  for (int i = 0; i < part_.PageCount(); ++i) {
    TXBRLRepGridEx& page = part_.Page(i);
    if (filter == nullptr || filter->count(page.modelId) != 0) pages.push_back(&page);
  }
  TFastGridExcel excel;
  // With no matching page, one ExportSheet call without a grid is still made and flagged as the
  // last sheet.
  if (pages.empty()) {
    excel.ExportSheet(fileName, std::string(), backgrounds, true, nullptr);
  } else {
    for (size_t i = 0; i < pages.size(); ++i)
      excel.ExportSheet(fileName, modelSheetNames ? pages[i]->modelId : pages[i]->Caption, backgrounds,
                        i + 1 == pages.size(), pages[i]);
  }
  part_.Pump().ProcessMessages();
}

std::string TEditCommands::ExportToWord() {
  // The tables go to a file of their own first, then into the document
  // with the head that names their styles.
  const std::string tables = MakeUniqueFileName("export", ".doc");
  const std::string document = MakeUniqueFileName("export", ".doc");
  TFastStyles styles;
  try {
    {
      TFileStream body(tables, fmCreate);
      bool first = true;
      int orientation = 0;
      for (int i = 0; i < part_.PageCount(); ++i)
        WriteGridHtml(body, part_.Page(i), first, orientation, styles, false, true, nullptr);
    }
    TFileStream body(tables, fmOpenRead);
    SaveHtmlFile(body, document, styles);
  } catch (...) {
    // On any failure both files are removed and the exception goes on to the caller.
    std::error_code ignored;
    std::filesystem::remove(tables, ignored);
    std::filesystem::remove(document, ignored);
    throw;
  }
  std::error_code ignored;
  // Only the intermediate file of tables is removed. The document belongs to the caller, who gets
  // its name.
  std::filesystem::remove(tables, ignored);
  return document;
}

void TEditCommands::ValueDictionaries() {
  TXBRLRepGridEx& page = Page();
  // The grid update covers the dictionary dialog and the reload, without an undo group.
  TPageWork work(page, false);
  EditValueDictionaries(".fdicts", page.modelId);
  const TStructure& configuration = part_.Facade().Configuration();
  TMHashTree* values = Dictionaries();
  TMHashTree* keys = DictionaryKeys();
  if (values == nullptr || keys == nullptr) return;
  // Both trees stay held for writing from the clear through the reload, so no reader sees them
  // half loaded.
  TWriteHold<THashTree> holdValues(*values);
  TWriteHold<THashTree> holdKeys(*keys);
  values->Clear();
  keys->Clear();
  configuration.LoadDictionaryFiles(values, keys, configuration.GetUserFDictsFileName(),
                                    configuration.GetFDictsFileName());
}

void TEditCommands::PartCaption() {
  TXBRLRepGridEx& page = Page();
  std::string text = page.GetXbrlRole();
  if (!EditText("Новый заголовок части отчета", text)) return;
  // An emptied caption falls back to the role the page was loaded with.
  if (text.empty()) text = page.LoadedRole;
  page.SetXbrlRole(text);
}

void TEditCommands::LoadFromSourceModel() {
  TXBRLRepGridEx& page = Page();
  // A page without a source model is left untouched, not cleared.
  if (page.SourceModel.empty()) return;
  TProxy& facade = part_.Facade();
  // The page is cleared before loading. The source model's periods are fetched for the load, then
  // the page's own model periods are fetched again into the same tree afterwards.
  page.ClearData();
  facade.EnsureModel(page.SourceModel, false);
  facade.GetModelPeriods(page.SourceModel, page.PeriodTree);
  const bool placed = part_.Registry().LoadModelData(page, page.SourceModel);
  facade.GetModelPeriods(page.modelId, page.PeriodTree);
  // Loading is silent: values that reached the page are its edit, saved
  // (and locked) as typed ones are.
  if (placed) part_.GridDataChange(page);
}

void TEditCommands::GetSelectionTaxisValues(TStringList& values) {
  TXBRLRepGridEx& page = Page();
  const TRect selection = Selection();
  // The aspect values of every row and column are rebuilt from scratch, each range starting in the
  // page pushing its own value.
  for (int r = 1; r <= page.GetMaxRow(); ++r) page.RepRow(r)->ClearAspectValues();
  for (int c = 1; c <= page.GetMaxCol(); ++c) page.RepCol(c)->ClearAspectValues();
  ForEachStartingCell(page, WholePage(page), [](TXBRLRepRange& range) { range.PushTaxisValue(); });
  TXBRLRepRange* range = page.RangeAt(TPoint{selection.Left, selection.Top}, true);
  // Only the first taxis of the top-left range counts. A range without one yields no values.
  if (range == nullptr || range->TaxisCount() == 0) return;
  const std::string axis = range->GetTaxisName(0);
  const auto list = [&](const THashTree& aspects) {
    // A tree is listed only when it holds that axis, and then every node is listed as "name=value"
    // in ascending order.
    if (aspects.FindNode(axis) == nullptr) return;
    aspects.ForEachAscending([&](THashNode& node, bool&) { values.Add(node.GetName() + "=" + node.GetValue()); });
  };
  if (TXBRLRepRow* row = range->RepRow()) list(row->Aspects());
  if (TXBRLRepCol* col = range->RepCol()) list(col->Aspects());
}

void TEditCommands::Test() {
  // The runtime checks what is stored: what the window holds unsaved is
  // saved first, or left out and the protocol says so, as the user answers.
  if (!part_.OutputQuery()) return;
  std::vector<std::string> unsaved;
  // Modified is read after the question, so the caption is only listed when changes were left
  // unsaved.
  if (part_.Modified()) unsaved.push_back(part_.Caption());
  // A check started while another operation waits (a recalculation polls
  // with the window live) hands that operation its name back: cleared, the
  // window could close under the operation still on the stack.
  struct TIdle {
    TXBRLEditForm& part;
    ~TIdle() { part.SetBusyOperation({}); }
  } idle{part_};
  part_.SetBusyOperation(kBusyTesting);
  std::string selection;
  for (int i = 0; i < part_.PageCount(); ++i) {
    // The roles of all pages are joined with CR LF in tab order.
    if (i > 0) selection += "\r\n";
    selection += part_.Page(i).LoadedRole;
  }
  TValidationRequest request = PartValidationRequest(selection);
  request.UnsavedWindows = std::move(unsaved);
  const std::shared_ptr<TStatisticsDocument>& statistics = part_.StatisticsDocument;
  // Statistics are attached only when the document's state is 4 and it has a root.
  if (statistics && statistics->ReadyState() == 4 && statistics->HasRoot()) {
    request.StatisticsDocument = statistics;
    request.StatisticsUrl = part_.StatisticsUrl;
    // A weak pointer, so a pending run does not keep a replaced document alive.
    std::weak_ptr<TStatisticsDocument> held = statistics;
    const std::string url = part_.StatisticsUrl;
    // Posts the marks of this run; the document may have been replaced
    // since, in which case the marks went with the old one.
    request.OnDone = [held, url](TxbrlHTMLProtocolForm&) {
      const std::shared_ptr<TStatisticsDocument> document = held.lock();
      if (document && document->ReadyState() == 4) PostStatistics(document->Xml(), url);
    };
  }
  // Copied under the lock and called outside it. With no runner installed the check does nothing,
  // and the busy name is still reset by TIdle.
  TPartValidationRunner runner;
  {
    std::lock_guard lock(commandHooksMutex);
    runner = validationRunner;
  }
  if (runner) runner(part_.Facade(), request);
}

void TEditCommands::RequestStatistics() {
  TStructure& configuration = part_.Facade().Configuration();
  const std::string address = configuration.GetTestsStatistics();
  // Without a configured statistics address the command does nothing.
  if (address.empty()) return;
  const std::shared_ptr<TStatisticsDocument>& held = part_.StatisticsDocument;
  // A document whose state is already 4 is replaced only when the user answers Yes.
  if (held && held->ReadyState() == 4 &&
      MessageHook(nullptr, "Статистика уже была получена ранее.\r\nХотите обновить?", "Запрос",
                  kMbYesNo | kMbIconQuestion) != kIdYes)
    return;
  auto& state = part_.commandsState_;
  if (!state) state = std::make_shared<TCommandsState>();
  auto& own = *std::static_pointer_cast<TCommandsState>(state);
  // The previous thread is destroyed before the document it was filling is replaced.
  own.statistics.reset();
  part_.StatisticsDocument = std::make_shared<TStatisticsDocument>();
  part_.StatisticsUrl =
      StatisticsRequestUrl(address, configuration.GetPrefix(), configuration.GetLastVersionId(),
                           std::filesystem::path(configuration.GetLibrary()).stem().string(),
                           configuration.GetPeriodValue(), configuration.Ogrn());
  // The button stays disabled until StatisticsLoaded enables it again.
  part_.CommandState(cmd::kStatisticsBtn).Enabled = false;
  part_.ShowStatus("Запущена операция получения статистики с сервера");
  // The callback captures the part by pointer and builds a temporary TEditCommands to report the
  // result.
  TXBRLEditForm* part = &part_;
  own.statistics = std::make_unique<TStatisticsThread>(
      part_.StatisticsDocument, [part](TStatisticsThread&) { TEditCommands(*part).StatisticsLoaded(); },
      part_.StatisticsUrl, part_.Pump());
}

void TEditCommands::StatisticsLoaded() {
  part_.CommandState(cmd::kStatisticsBtn).Enabled = true;
  const std::shared_ptr<TStatisticsDocument>& document = part_.StatisticsDocument;
  // Success requires state 4 and a root element. Anything else is reported as unavailable.
  part_.ShowStatus(document && document->ReadyState() == 4 && document->HasRoot() ? "Статистика успешно получена"
                                                                                   : "Статистика недоступна");
  part_.Notify();
}

}  // namespace tarq
