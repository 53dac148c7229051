// A stand-in for the report grid in tests of the typed cell editors: a grid
// that answers IXBRLGridHost from dictionaries of its own, whose cells answer
// IXBRLRangeHost from fields a test sets, and whose CreateEditor makes the
// editor a test asks for.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "grid/area.h"
#include "grid/dictionary.h"
#include "grid/fastgrid.h"
#include "grid/highlightmark.h"
#include "grid/xbrleditorhost.h"
#include "platform/stringlist.h"

namespace tarq {

class TTestRepRange : public TARange, public IXBRLRangeHost, public IXBRLHighlightMark {
 public:
  using TARange::TARange;
  int GetItemType() override { return Type; }
  std::string GetList() override { return List; }
  std::string GetListCap() override { return ListCap; }
  std::string GetDictMap() override { return DictMap; }
  std::string GetAspectValue() override { return Aspect; }
  void SetAspectValue(std::string_view text) override {
    if (Aspect != text) Aspect = std::string(text);
  }
  std::string GetResolvedPeriod() override { return Period; }
  // The display text of a dictionary cell: Shown when set.
  std::string GetDisplayText() const override { return Shown.empty() ? TARange::GetDisplayText() : Shown; }
  bool ShowsValue() const override { return ShowsValueFlag; }
  bool GetHighlighted() const override { return Highlighted; }
  void SetHighlighted(bool value) override { Highlighted = value; }

  int Type = itNone;
  std::string List, ListCap, DictMap, Aspect, Period, Shown;
  // A value cell (else a caption), and its highlight mark.
  bool ShowsValueFlag = true;
  bool Highlighted = false;
};

// Rows of "="-separated columns; SelectValue answers with Choice (when set)
// and keeps what it was asked. WhileShown, when set, runs as SelectValue's
// window would be shown: what a test lets happen meanwhile.
class TTestDictionary : public IFastDictionary {
 public:
  explicit TTestDictionary(std::vector<std::string> rows) : Rows(std::move(rows)) {}
  bool CheckValue(const std::string&, int, bool, TStringList&, const std::string&) override { return false; }
  bool SelectValue(const std::string& dictId, int column, const std::string& caption, std::string& key) override {
    Asked = dictId + "|" + std::to_string(column) + "|" + caption + "|" + key;
    if (WhileShown) WhileShown();
    if (Choice.empty()) return false;
    key = Choice;
    return true;
  }
  void FillList(const std::string&, int column, TStringList& list) override {
    for (const std::string& row : Rows) list.Add(Column(row, column));
  }
  void Reset() override {}

  static std::string Column(const std::string& row, int column) {
    size_t from = 0;
    for (int i = 1; i < column; ++i) {
      from = row.find('=', from);
      if (from == std::string::npos) return {};
      ++from;
    }
    return row.substr(from, row.find('=', from) - from);
  }

  std::vector<std::string> Rows;
  std::string Choice;
  std::string Asked;
  std::function<void()> WhileShown;
};

class TTestRepGrid : public TFastGrid, public IXBRLGridHost {
 public:
  bool IsDesignMode() override { return false; }
  bool FindDictionary(const std::string& id, std::shared_ptr<IFastDictionary>& dict) override {
    auto found = Dictionaries.find(id);
    dict = found == Dictionaries.end() ? nullptr : found->second;
    return dict != nullptr;
  }
  TStringList& GridParams() override { return options; }
  std::string DefaultPeriod() override { return Period; }

  std::unique_ptr<IFastInplaceEditor> CreateEditor(int col, int row) override {
    return MakeEditor ? MakeEditor(col, row) : TFastGrid::CreateEditor(col, row);
  }
  TFastRange* CreateRange(const TRect& rect, TFastRange* shareFrom) override {
    if (shareFrom) return TFastGrid::CreateRange(rect, shareFrom);
    return new TTestRepRange(*this, rect);
  }
  // The report cell over rect, holding text.
  TTestRepRange& Put(const TRect& rect, std::string_view text) {
    auto& range = dynamic_cast<TTestRepRange&>(*ObtainRange(rect));
    range.SetText(text);
    return range;
  }
  // The cell's range as a report cell.
  TTestRepRange& Cell(int col, int row) { return *dynamic_cast<TTestRepRange*>(ObtainCellRange(col, row)); }

  std::function<std::unique_ptr<IFastInplaceEditor>(int col, int row)> MakeEditor;
  std::map<std::string, std::shared_ptr<IFastDictionary>> Dictionaries;
  std::string Period;
  TStringList options;
};

}  // namespace tarq
