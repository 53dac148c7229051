// Tab-separated text put into the cells of one model's report grid, the way a
// person would copy a table row by row into the form (TImportGridData). The
// import runner (app/import/dataimport.h) prepares a hidden grid for the model,
// hands it the text of a text file or of a workbook's sheets and saves the
// grid afterwards; the workbook and XML imports build on the same object.
//
// Two ways of matching: by position (lines follow the value rows of the
// form, items the value cells of a row; LoadTable) and by line numbers (the
// first item of a line names the row by its code; LoadNumberedLines). Values
// are cleaned and checked against the cell's type before they are pasted,
// and every refused value is logged with its place in the file and in the
// form. Open-axis rows and columns grow as the text needs more of them.
//
// Line format: items separated by one tab; a line beginning "//" is a
// comment; a line whose items are all empty is an empty line (it ends an
// open-axis item); "-" or an empty item leaves the value cell it falls on as
// it is; "X" stands for a crossed-out cell of the form (see MarkXCells).
//
// Ownership: the object borrows the grid and the lines; it owns only the
// map of where each filled cell came from.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "repgrid/reptypes.h"

namespace tarq {

class THashTree;
class TXBRLRepGrid;
class TXBRLRepRange;

// The concept that marks a crossed-out cell for the time of a load.
inline constexpr char kXSubstConcept[] = "morvanel__x-subst";

inline constexpr char kImportStoppedByUser[] = "--- ИМПОРТ ПРЕРВАН ПОЛЬЗОВАТЕЛЕМ ---";
inline constexpr char kModelProcessingStopped[] = "--- Обработка модели прервана ---";
// What the runner says of a model whose text was loaded but not saved.
inline constexpr char kModelNotLoaded[] = "Загрузка данных модели не выполена: ";

// The items of a tab-separated line, counted as GetWord counts them: an
// empty line has one item, and a tab that is the line's last character
// opens no further item.
std::vector<std::string> SplitImportItems(std::string_view line);
// The same into items, whose strings are reused.
void SplitImportItems(std::string_view line, std::vector<std::string>& items);
bool IsImportComment(std::string_view line);
// Every item empty.
bool IsEmptyImportLine(std::string_view line);

// A comma-separated line (values in double quotes, a doubled quote standing
// for one) as tab-separated items. Blanks end an unquoted value, empty items
// at the start of the line are lost and a trailing comma leaves one tab.
std::string CsvLineToTab(std::string_view line);

// "X" of a file: trimmed and upper-cased in the Latin range, "X" or the
// Cyrillic capital "Х".
bool IsXValue(std::string_view value);
// The value cleaned for a cell of itemType: numbers lose blanks, no-break
// spaces, quotes and line breaks and take "(" as a minus; decimals take ","
// as the point; a text's LF becomes CR LF.
std::string NormalizeImportValue(std::string value, int itemType);
// A cleaned value the cell's type cannot take (never an empty one).
bool IsBadImportValue(const std::string& value, int itemType);
// The code before code in a form's numbering: "3.4" -> "3.3", "3.1" ->
// "2.1", "1" -> "0", "0" or "x" -> "-1".
std::string PreviousRowCode(const std::string& code);

// Crossed-out caption cells (an "X" in the form) take part in the mapping
// while a file is loaded: MarkXCells makes them value cells of the concept
// kXSubstConcept (true when it marked any), RestoreXCells makes them empty
// captions again so that they yield no facts.
bool MarkXCells(TXBRLRepGrid& grid);
void RestoreXCells(TXBRLRepGrid& grid);

class TImportGridData {
 public:
  // (maximum, position) of the loader's progress; the runner also lets the
  // user interface breathe there.
  using TProgress = std::function<void(int maximum, int position)>;
  using TLog = std::function<void(const std::string& line)>;

  // Grid row <-> file line (1-based into Lines) and grid column <-> file
  // item (1-based) of every value placed.
  struct TPositions {
    std::map<int, int> RowLines;    // grid row -> file line
    std::map<int, int> ColItems;    // grid column -> file item
  };

  TImportGridData(TXBRLRepGrid& grid, const std::vector<std::string>& lines);
  TImportGridData(const TImportGridData&) = delete;
  TImportGridData& operator=(const TImportGridData&) = delete;

  TXBRLRepGrid& Grid;
  const std::vector<std::string>& Lines;
  // The grid row from which the table is looked for (1-based).
  int StartRow = 1;
  // The first line read (0-based).
  int FirstLine = 0;
  // The first and the last item of a line used (1-based; 0: not set).
  int FirstColumn = 0;
  int LastColumn = 0;
  // Either may be empty.
  TProgress Progress;
  TLog Log;
  // The runner's stop request and its "model skipped" mark; by default
  // flags of the object's own.
  bool* StopFlag = &ownStop_;
  bool* SkipFlag = &ownSkip_;
  // "tab", or "csv" (lines converted by CsvLineToTab first).
  std::string Format = "tab";
  // Texts are UTF-8 already in memory; kept for the callers that name it.
  std::string Encoding = "win1251";
  // "text", "import" or "native": how list and dictionary cells read a value.
  std::string ListProcessing = "import";
  // Set when a value was refused after pasting.
  bool RejectedValues = false;
  TPositions PositionMap;

  // Positional loading; the index of the line at which it stopped.
  int LoadTable();
  // Loading by line numbers; sets *SkipFlag when no line matched a row.
  int LoadNumberedLines();
  // The grid's onTaxisDuplicate: the duplicate open-axis value sets with
  // the file lines (columns) they came from go to Log, and the save is
  // refused.
  void CheckDuplicates(TXBRLRepGrid& grid, THashTree& xAxis, THashTree& yAxis, bool& continueSave);
  // The line a loader is at (0-based), for the message of a failure.
  int CurrentLine() const { return currentLine_; }

 private:
  // The items of line index (converted from CSV first when so formatted).
  std::vector<std::string> Items(int index) const;
  void ItemsInto(int index, std::vector<std::string>& items) const;
  bool IsValueCellAt(int col, int row);
  bool IsValueRow(int row);
  bool HasValueCellRightOf(int col, int row);
  int ValueCellsRightOf(int col, int row);
  int NextValueColumn(int col, int row);
  int LastValueColumn(int row);
  TPasteMode PasteMode() const;
  int AspectCount(int row);
  bool ColumnHasAspects(int col);
  bool SameColumnAspectNames(int a, int b);
  int ParentRow(int row);
  // The stop request (and with withSkip the skip mark) seen and logged;
  // otherwise the progress moves on. Only with a progress.
  bool Halted(int line, bool withSkip);
  void PutLine(int lineIndex, int row, bool lineNumbers);
  int PlaceImportValue(int col, int row, const std::string& value, std::string& badKind);
  std::string PasteImportValue(TXBRLRepRange& cell, const std::string& value);
  void GrowOpenColumns(int& previous, int& col, int row, const std::string& value, int itemsLeft);
  int FindOrAddRowByCode(const std::string& code, int occurrence, bool create);
  int FirstColumnOfAll();
  bool UniformWidth();

  // The items of the line PutLine is at.
  std::vector<std::string> lineItems_;
  int firstColumnOfAll_ = -1;
  int uniform_ = -1;  // -1: not decided yet
  int searchCalls_ = 0;
  int currentLine_ = 0;
  bool ownStop_ = false;
  bool ownSkip_ = false;
};

}  // namespace tarq
