/*
 * Implements the pick-list dialog model. Fill copies the lines, gathers header lines into tabs and
 * opens the tab that holds the result key; FillTab takes the lines under the tab's header as rows,
 * sorts them on request, reselects the result key and finds the widest key. Click and the find
 * calls move selected_ and result_ together, while SetSorted and MergeLines rebuild through
 * FillTab or Fill and keep the selection or result. SelectFromList fills a fresh form, hands it to
 * the process-wide runner and copies the result and lines back only on OK.
 */
#include "dicts/dictform.h"

#include <algorithm>
#include <utility>

#include "platform/codepage.h"
#include "platform/streams.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

// A function-local static, so the runner exists on first use; it stays empty until
// SetDictFormRunner installs one.
TDictFormRunner& Runner() {
  static TDictFormRunner runner;
  return runner;
}

bool IsHeader(const std::string& line) { return line.find('=') == std::string::npos; }

std::string ValueOf(const std::string& line) {
  const size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

// Without a tab, find gives npos and the whole text is kept.
std::string CutAtTab(const std::string& text) { return text.substr(0, text.find('\t')); }

}  // namespace

TDictForm::TDictForm() { tabs_.emplace_back(); }

std::string TDictForm::KeyOf(const std::string& line) { return line.substr(0, line.find('=')); }

TDictRow TDictForm::ShownRow(const std::string& line) {
  const std::string key = KeyOf(line);
  const std::string value = ValueOf(line);
  const bool keyHasColon = key.find(':') != std::string::npos;
  const bool valueHasEq = value.find('=') != std::string::npos;
  TDictRow row;
  // E.g. "grp:7=7a=text\tmore" shows key "7a" and value "text".
  if (keyHasColon && valueHasEq) {
    // "group:code=shown code=text" lines show the code the value names.
    row.Key = CutAtTab(KeyOf(value));
    row.Value = CutAtTab(ValueOf(value));
  } else {
    row.Key = key;
    row.Value = CutAtTab(value);
  }
  // E.g. "X=X" is value-only, as is "grp:7=text", whose key has a colon and whose value has no
  // "=".
  row.ValueOnly = key == value || (keyHasColon && !valueHasEq);
  return row;
}

int TDictForm::ValueWidth(int listWidth, int keyWidth) {
  const int width = listWidth - keyWidth - 10;
  // E.g. list 500 and key 100 give 390; list 300 and key 150 give 140, under 200, so half the
  // list, 150.
  return width < 200 ? listWidth / 2 : width;
}

void TDictForm::Fill(const TStringList& list, const std::string& value) {
  lines_.Assign(list);
  result_ = value;
  // Resets the tabs to a single empty caption, which the first header then takes.
  tabs_.assign(1, std::string());
  int valueTab = -1;
  const std::string prefix = value + "=";
  for (int i = 0; i < lines_.Count(); ++i) {
    const std::string& line = lines_[i];
    if (IsHeader(line)) {
      // A blank header leaves the single empty tab for the next one.
      if (tabs_.size() == 1 && tabs_[0].empty())
        tabs_[0] = line;
      else
        tabs_.push_back(line);
    } else if (line.compare(0, prefix.size(), prefix) == 0) {
      // The last line starting with "value=" wins; its tab is the header most recently added.
      valueTab = static_cast<int>(tabs_.size()) - 1;
    }
  }
  selected_ = -1;
  if (valueTab >= 0) SetTabIndex(valueTab);
  // Falls back to the first tab when no tab held the value or its row was not found there.
  if (selected_ < 0) SetTabIndex(0);
}

void TDictForm::SetTabIndex(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
  tabIndex_ = index;
  FillTab();
}

void TDictForm::FillTab() {
  rows_.clear();
  const std::string& caption = tabs_[tabIndex_];
  int i = 0;
  // Only a lone empty caption takes rows from the first line; otherwise rows follow the first line
  // equal to the caption, and a missing header gives no rows.
  if (!caption.empty() || tabs_.size() > 1) {
    // The rows follow the header of the tab's caption.
    i = lines_.IndexOf(caption);
    i = i < 0 ? lines_.Count() : i + 1;
  }
  // Rows stop at the next header line.
  for (; i < lines_.Count() && !IsHeader(lines_[i]); ++i) rows_.push_back(lines_[i]);
  if (sorted_) SortRows();
  SelectKey();
  widestKey_.clear();
  size_t widest = 0;
  for (const std::string& line : rows_) {
    std::string key = ShownRow(line).Key;
    const size_t length = Utf8Length(key);
    // Lengths count characters, not bytes; on a tie the first key stays.
    if (length > widest) {
      widest = length;
      widestKey_ = std::move(key);
    }
  }
}

void TDictForm::SortRows() {
  // Ordinal order of the windows-1251 form, as the lists were made for.
  auto sortKey = [](const std::string& line) {
    // Lines with a colon anywhere sort by their value, others by the whole line.
    return Utf8ToCp1251(line.find(':') != std::string::npos ? ValueOf(line) : line);
  };
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(rows_.size());
  for (std::string& line : rows_) keyed.emplace_back(sortKey(line), std::move(line));
  // Bytes compare unsigned, so windows-1251 letters above 127 sort after ASCII; the stable sort
  // keeps file order among equal keys.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return std::lexicographical_compare(
        a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
        [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
  });
  for (size_t i = 0; i < keyed.size(); ++i) rows_[i] = std::move(keyed[i].second);
}

void TDictForm::SelectKey() {
  selected_ = -1;
  // Matches on key plus "=", so a result "7" selects "7=..." but not "70=...".
  const std::string prefix = result_ + "=";
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].compare(0, prefix.size(), prefix) == 0) {
      selected_ = static_cast<int>(i);
      return;
    }
}

void TDictForm::Click(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  selected_ = row;
  result_ = KeyOf(rows_[row]);
}

void TDictForm::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  sorted_ = sorted;
  // The selected line's text is kept and looked up again after the refill; with duplicate lines
  // the first equal one is selected.
  const std::string kept = selected_ >= 0 ? rows_[selected_] : std::string();
  const bool hadSelection = selected_ >= 0;
  FillTab();
  if (hadSelection) {
    auto found = std::find(rows_.begin(), rows_.end(), kept);
    selected_ = found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
  }
}

bool TDictForm::AddValue(const std::string& value) {
  // An empty value leaves the result unchanged.
  if (value.empty()) return false;
  result_ = value;
  return true;
}

void TDictForm::MergeLines(const TStringList& loaded) {
  TStringList merged;
  for (int i = 0; i < loaded.Count(); ++i) {
    std::string line = loaded[i];
    std::replace(line.begin(), line.end(), '\t', '=');
    // E.g. "7\tSteel" becomes "7=Steel", and a header "Metals" becomes "Metals=Metals", so loaded
    // lines never form tabs.
    if (IsHeader(line)) line = line + "=" + line;
    merged.Add(line);
  }
  const int loadedCount = merged.Count();
  for (int i = 0; i < lines_.Count(); ++i) {
    const std::string key = KeyOf(lines_[i]);
    bool known = false;
    // Each kept line is checked against every loaded key, loaded lines only, so duplicates within
    // the old list all stay.
    for (int j = 0; j < loadedCount && !known; ++j) known = KeyOf(merged[j]) == key;
    if (!known) merged.Add(lines_[i]);
  }
  const std::string value = result_;
  Fill(merged, value);
}

void TDictForm::LoadFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  // A negative size reads as empty.
  std::string bytes(static_cast<size_t>(std::max<int64_t>(file.Size(), 0)), '\0');
  if (!bytes.empty()) file.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  TStringList loaded;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    loaded.SetText(Utf8Sanitize(std::string_view(bytes).substr(3)));
  else
    loaded.SetText(Cp1251ToUtf8(bytes));
  MergeLines(loaded);
}

bool TDictForm::Matches(int row) const {
  // An empty text is in no row.
  return !findText_.empty() &&
         AnsiUpperCase(rows_[row]).find(AnsiUpperCase(findText_)) != std::string::npos;
}

void TDictForm::SelectFound(int row) {
  selected_ = row;
  result_ = KeyOf(rows_[row]);
}

void TDictForm::SetFindText(const std::string& text) {
  findText_ = text;
  findNextEnabled_ = findPrevEnabled_ = false;
  // Cleared first, so text found in no row leaves nothing selected and both find buttons disabled.
  selected_ = -1;
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
    if (Matches(i)) {
      SelectFound(i);
      findNextEnabled_ = true;
      return;
    }
}

bool TDictForm::FindNext() {
  findPrevEnabled_ = true;
  // Starts after the selected row; with none selected, at the first row.
  for (int i = selected_ + 1; i < static_cast<int>(rows_.size()); ++i)
    if (Matches(i)) {
      SelectFound(i);
      return true;
    }
  findNextEnabled_ = false;
  return false;
}

bool TDictForm::FindPrev() {
  findNextEnabled_ = true;
  // With no selection the search starts from the last row.
  const int from = selected_ < 0 ? static_cast<int>(rows_.size()) : selected_;
  for (int i = from - 1; i >= 0; --i)
    if (Matches(i)) {
      SelectFound(i);
      return true;
    }
  findPrevEnabled_ = false;
  return false;
}

void SetDictFormRunner(TDictFormRunner runner) { Runner() = std::move(runner); }

bool SelectFromList(TStringList& list, const std::string& value, bool allowAdd,
                    std::string& result, const std::string& info, const std::string& caption) {
  // result equals value on cancel or without a runner; list changes only on OK.
  result = value;
  TDictForm form;
  if (!caption.empty()) form.Caption = caption;
  form.AllowAdd = allowAdd;
  form.Info = Trim(info).empty() ? std::string() : info;
  form.Fill(list, value);
  if (!Runner() || !Runner()(form)) return false;
  result = form.ResultKey();
  list.Assign(form.Lines());
  return true;
}

}  // namespace tarq
