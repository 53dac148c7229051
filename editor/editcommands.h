// The editing commands of the report window that act on its active page and
// the pages beside it: clearing, units and decimals of cells, switched-off
// cells, caption overrides, dates, column widths and visibility, moves of
// template rows and columns, print settings and preview, the model-settings
// dialogs, the related forms, the exports to Excel and Word, the validation
// of the part with its statistics and the load of another model's data.
// Each command is model code over the part and its pages, so headless code
// and tests run it as the menus do; the window only calls it.
//
// Everything runs on the user-interface thread.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "grid/rect.h"

namespace tarq {

class TProxy;
class TStatisticsThread;
class TStringList;
class TXBRLEditForm;
class TXBRLRepGrid;
class TXBRLRepGridEx;
struct TValidationRequest;

// Asks for a text under caption with prompt, value holding the text shown
// first; true on OK (value then holds the answer). The window layer
// installs one; without it every question is cancelled. Returns the one
// before.
using TInputBoxRunner =
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)>;
TInputBoxRunner SetInputBoxRunner(TInputBoxRunner runner);
bool InputBox(const std::string& caption, const std::string& prompt, std::string& value);

// Runs a validation of the current data and returns when it has ended; the
// window layer installs the protocol window's run. Without one the part's
// check does nothing. Returns the one before.
using TPartValidationRunner = std::function<void(TProxy& proxy, const TValidationRequest& request)>;
TPartValidationRunner SetPartValidationRunner(TPartValidationRunner runner);

// Where a move of template rows or columns goes.
enum class TMoveDirection { Up, Down, Left, Right };

// ---- Commands on a page (each one undo group where it changes values) ------------------

// Every cell starting in the page whose style has a unit other than "pure"
// is emptied, as one undo group.
void ClearMonetaryValues(TXBRLRepGrid& page);
// The cells starting in rect whose style has a unit get unit as their own
// ("" returns them to the style's unit).
void SetSelectionUnit(TXBRLRepGrid& page, const TRect& rect, const std::string& unit);
// The decimals of every concept of a monetary cell starting in rect, set
// once per concept ("" drops the override).
void SetSelectionDecimals(TXBRLRepGrid& page, const TRect& rect, const std::string& decimals);
// Switches the value cell starting at cell off or on (a switched-off cell
// of any kind back on); false when there is no such cell. checked is its
// new state.
bool ToggleCellDisabled(TXBRLRepGridEx& page, TPoint cell, bool& checked);
// The key under which the caption of the heading cell starting at cell is
// overridden: the row's id, "#" and the column's id.
std::string CaptionOverrideKey(TXBRLRepGrid& page, TPoint cell);
// The text shown to edit the heading cell at cell: its override, else its
// own text.
std::string CaptionOverrideText(TXBRLRepGrid& page, TPoint cell);
// Stores text as the override of the heading cell at cell, or drops the
// override when text is the cell's own text.
void SetCaptionOverride(TXBRLRepGrid& page, TPoint cell, const std::string& text);
// The text cells starting in rect holding a date "DD.MM.YYYY" (toIso) or
// "YYYY-MM-DD" become that date alone in the other form, as one undo group.
void ConvertSelectionDates(TXBRLRepGrid& page, const TRect& rect, bool toIso);
// The text a date conversion makes of text (text itself without a date).
std::string ConvertDateText(const std::string& text, bool toIso);
// Sum of the widths of rect's columns.
int ColumnsWidth(TXBRLRepGrid& page, const TRect& rect);
// Spreads the change to the answered total width over rect's columns; an
// empty, non-numeric or zero answer changes nothing (false).
bool SetColumnsWidth(TXBRLRepGrid& page, const TRect& rect, const std::string& answer);
// Whole rows or whole columns of rect hidden (shown).
void SetRowsColsVisible(TXBRLRepGrid& page, const TRect& rect, bool visible);
// Moves the selected template rows (columns) past the block of the
// neighbouring template row (column), as one undo group; the selection
// follows them. False when there is nowhere to move.
bool MoveRowsCols(TXBRLRepGrid& page, TRect& selection, TMoveDirection direction);
// Portrait (680 x 1047) or landscape (1047 x 680) pages.
void SetPageOrientation(TXBRLRepGrid& page, bool landscape);
// The columns of rect repeated on every printed page, the others not;
// null: none repeated.
void SetRepeatedCols(TXBRLRepGrid& page, const TRect* rect);

// ---- Commands of the window ---------------------------------------------------------------

class TEditCommands {
 public:
  explicit TEditCommands(TXBRLEditForm& part);
  // Runs the command id on the active page (or the part); false when id is
  // none of these commands or there is no page.
  bool Run(const std::string& id);

  // Every page in tab order as a sheet of fileName (named by its model key
  // with modelSheetNames, else by its tab caption); pages whose model is not
  // in filter are left out (null: none).
  void ExportToExcel(const std::string& fileName, bool backgrounds, const std::set<std::string>* filter,
                     bool modelSheetNames);
  // Every page in tab order into one Word document in the local data
  // folder "export"; returns its name.
  std::string ExportToWord();
  // The open-axis values of the selection of the active page that restrict
  // the forms of the related-forms menu.
  void GetSelectionTaxisValues(TStringList& values);
  // Clears the active page and loads the facts of its source model.
  void LoadFromSourceModel();
  // The validation of the part's roles on the current data, after the
  // part's output question when it holds unsaved changes; nothing on
  // "Отмена" or a failed save.
  void Test();
  // "Получить статистику с сервера".
  void RequestStatistics();
  // The statistics loaded (or not).
  void StatisticsLoaded();

 private:
  TXBRLRepGridEx& Page();
  TRect Selection();
  void ReplaceCaption();
  void ChangeColumnsWidth();
  void Preview();
  void ValueDictionaries();
  void PartCaption();
  void Autofill();

  TXBRLEditForm& part_;
};

}  // namespace tarq
