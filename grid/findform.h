// What the find dialog "Поиск" does (TFindFormModel): its options, search
// texts and history, kept in the settings store, and the search itself,
// which walks the cells of a grid up or down from the selection and either
// selects the next matching cell or marks every matching report cell as
// highlighted. The window (grid/qt/findform.h) shows it.
//
// The grid is borrowed: whoever binds it unbinds it before it goes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "grid/rect.h"

namespace tarq {

class TFastGrid;
class TFastRange;
class TSettingsStore;

class TFindFormModel {
 public:
  // Where the options and the history live in the user's store.
  static constexpr const char* kRegistryKey = "Software\\MorVanel\\TarqBrowser\\SearchForm";
  // History entries kept across runs.
  static constexpr int kHistoryCount = 21;
  // Dialog heights of the two modes.
  static constexpr int kSingleHeight = 260;
  static constexpr int kAnyHeight = 660;

  static constexpr const char* kFindCaption = "Найти";
  static constexpr const char* kFindAgainCaption = "Найти еще";
  static constexpr const char* kMessageCaption = "Сообщение";
  static constexpr const char* kNoMoreText = "Больше совпадений не найдено";
  static constexpr const char* kHighlightedText = "Подсвечено клеток: ";

  // gDir.
  enum TDirection { dirUp = 0, dirDown = 1 };
  // How a search run ended.
  enum TFindResult {
    // A cell was selected and the search stopped there.
    frFound,
    // The end was reached: every matching report cell highlighted.
    frHighlighted,
    // The end was reached without a match.
    frNotFound,
  };

  // text, caption, message box flags; shown when a search run ends.
  using TMessage = std::function<void(const std::string& text, const std::string& caption, unsigned flags)>;

  // Each value present sets its option; the history is refilled from the
  // values "history0" to "history20" that exist.
  void LoadOptions(const TSettingsStore& store);
  // The five options and the first kHistoryCount history entries.
  void SaveOptions(TSettingsStore& store) const;

  // Any-of mode searches the memo's lines, single mode the search text.
  void SetAnyMode(bool any);
  bool AnyMode() const { return anyMode_; }
  int FormHeight() const { return anyMode_ ? kAnyHeight : kSingleHeight; }

  // The memo's whole text, trimmed and split at separator, back into the
  // memo one trimmed part a line.
  void SplitLines(std::string_view separator);
  // Lines of the memo, split at LF (a CR before it goes too).
  std::vector<std::string> MemoLines() const;

  // The search text was edited: the find button offers a fresh search.
  void SetText(std::string_view text);
  const std::string& Text() const { return text_; }

  // One run of the find button (highlight false) or of the highlight
  // button (true) on the bound grid, which must be set. Messages go to
  // Message.
  TFindResult Find(bool highlight);
  // Clears the highlight mark of every cell of a report grid and repaints.
  void ClearHighlights();

  TFastGrid* Grid = nullptr;
  // cbWhole, cbCol, cbCase, cbValues.
  bool Whole = false;
  bool Col = false;
  bool Case = false;
  bool Values = true;
  int Direction = dirDown;
  // mLines, lines separated by LF.
  std::string Memo;
  // Most recent first.
  std::vector<std::string> History;
  std::string FindButtonCaption = kFindCaption;
  // The memo line that matched in any-of mode; -1 when none.
  int FoundLine = -1;
  // Cells highlighted by the last run.
  int HighlightCount = 0;
  TMessage Message;

 private:
  // The first search text that cellText matches, as its memo line (0 in
  // single mode); -1 for none.
  int Match(const std::string& cellText, const std::vector<std::string>& lines) const;
  // The cell is tested (and on a match selected or highlighted); true when
  // the search stops there.
  bool Visit(int col, int row, const std::vector<std::string>& lines, bool highlight);
  void PutTextInHistory();
  void ShowMessage(const std::string& text);

  bool anyMode_ = false;
  std::string text_;
};

}  // namespace tarq
