// The pick list "Выбор из списка": the user picks one of a list of lines
// "key=value", grouped under header lines (lines without "=") shown as tabs,
// sorted by value on request and searched; optionally types a value of their
// own or merges lines loaded from a text file. The result is the chosen key.
//
// TDictForm is the dialog's model: the lines, tabs, rows, selection, sort
// flag and find state with every rule of the dialog. Its window (the Qt view
// in dicts/qt/) only shows it and turns clicks into calls; SelectFromList
// runs whichever window is installed for the process.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/stringlist.h"

namespace tarq {

constexpr char kDictFormCaption[] = "Выбор из списка";
// The settings-store key of the dialog's placement and sort option.
constexpr char kDictFormKey[] = "Software\\MorVanel\\TarqBrowser\\Dict";

// A row as shown: the key column and the value, the value cut at its first
// tab. ValueOnly rows show the value alone across the row.
struct TDictRow {
  std::string Key;
  std::string Value;
  bool ValueOnly = false;
};

class TDictForm {
 public:
  TDictForm();
  TDictForm(const TDictForm&) = delete;
  TDictForm& operator=(const TDictForm&) = delete;

  std::string Caption = kDictFormCaption;
  bool AllowAdd = false;
  std::string Info;

  // Takes a copy of list and value as the result key, builds the tabs and
  // opens the tab and row of value (else the first tab).
  void Fill(const TStringList& list, const std::string& value);

  const TStringList& Lines() const { return lines_; }
  const std::string& ResultKey() const { return result_; }

  // Tab captions; a single empty one when the lines have no headers.
  const std::vector<std::string>& Tabs() const { return tabs_; }
  bool TabsVisible() const { return tabs_.size() >= 2; }
  int TabIndex() const { return tabIndex_; }
  // Shows the rows of tab index (nothing for an index out of range).
  void SetTabIndex(int index);

  // The lines of the current tab, in shown order.
  const std::vector<std::string>& Rows() const { return rows_; }
  TDictRow RowAt(int index) const { return ShownRow(rows_.at(index)); }
  // -1 when none.
  int Selected() const { return selected_; }
  // A click: selects the row and takes its key as the result.
  void Click(int row);
  // The longest key (in characters) of the rows shown: sizes the key column.
  const std::string& WidestKey() const { return widestKey_; }

  bool Sorted() const { return sorted_; }
  // Rebuilds the rows when the flag changes; the selected row stays so.
  void SetSorted(bool sorted);

  // The typed value of "Добавить": true (close with OK) when not empty.
  bool AddValue(const std::string& value);
  // Merges loaded lines into the list: a tab in a loaded line becomes "=",
  // a line without "=" its own key and value; lines of the list whose key
  // the loaded lines lack follow them. Then fills the dialog again.
  void MergeLines(const TStringList& loaded);
  // MergeLines of a text file: windows-1251, or UTF-8 after a byte-order
  // mark. Raises Exception when the file cannot be read.
  void LoadFile(const std::string& fileName);

  // Find. Each change of the text selects the first row containing it
  // (without regard to case) or none.
  void SetFindText(const std::string& text);
  const std::string& FindText() const { return findText_; }
  // The next or previous row containing the find text; false (and the
  // button disabled) when there is none.
  bool FindNext();
  bool FindPrev();
  bool FindNextEnabled() const { return findNextEnabled_; }
  bool FindPrevEnabled() const { return findPrevEnabled_; }

  // The key of a line: its text before the first "=".
  static std::string KeyOf(const std::string& line);
  static TDictRow ShownRow(const std::string& line);
  // The width the value of a row wraps in.
  static int ValueWidth(int listWidth, int keyWidth);

 private:
  void FillTab();
  void SortRows();
  void SelectKey();
  bool Matches(int row) const;
  void SelectFound(int row);

  TStringList lines_;
  std::string result_;
  std::vector<std::string> tabs_;
  int tabIndex_ = 0;
  std::vector<std::string> rows_;
  int selected_ = -1;
  std::string widestKey_;
  bool sorted_ = false;
  std::string findText_;
  bool findNextEnabled_ = false;
  bool findPrevEnabled_ = false;
};

// Shows the form modally; true when closed with OK.
using TDictFormRunner = std::function<bool(TDictForm& form)>;
// The window SelectFromList shows; the program installs its Qt dialog at
// start. Without one SelectFromList answers as if cancelled.
void SetDictFormRunner(TDictFormRunner runner);

// Lets the user pick a line of list. result starts as value; on OK it is
// the chosen key and list takes the dialog's lines (they differ only after
// a load). The add and load buttons show with allowAdd; info, when not
// blank, shows above the list; a non-empty caption replaces the dialog's.
// True on OK.
bool SelectFromList(TStringList& list, const std::string& value, bool allowAdd,
                    std::string& result, const std::string& info = {},
                    const std::string& caption = {});

}  // namespace tarq
