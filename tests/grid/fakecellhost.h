// A grid stand-in for tests of the cell model: rows in a plain list, ranges
// that attach to and leave the rows they cover, and a record of every undo
// entry, repaint and header-level notice.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/xmlattrs.h"
#include "grid/cellmodelhost.h"
#include "grid/dimension.h"
#include "grid/group.h"
#include "grid/rangebase.h"
#include "grid/style.h"

namespace tarq {

// TFakeRange keeps a reference to the host and its constructor calls into it, so both constructors
// are defined after the host.
class TFakeCellHost;

// A range with a private style, listed in the rows it covers.
class TFakeRange : public TFastRangeBase {
 public:
  // Counts itself in host.liveRanges and joins the Ranges list of each covered row that exists, so
  // a range over rows 2 to 4 on a three-row host is listed in rows 2 and 3 only.
  TFakeRange(TFakeCellHost& host, const TRect& rect);
  // Leaves the list of every row, not only the covered ones, so it is still found after DeleteRow
  // has renumbered them.
  ~TFakeRange() override;
  TFastStyle* GetOwnStyle() override { return &style; }

  TFakeCellHost& host;
  TFastStyle style;
};

class TFakeCellHost : public IFastCellModelHost {
 public:
  TFakeCellHost() : styles(std::make_unique<TFastStyle>()) {}
  // destroying is set before any row goes, so calls back from a row's destructor see
  // IsDestroying() true; styles is a member and so outlives the rows freed here.
  ~TFakeCellHost() {
    destroying = true;
    while (!rows.empty()) {
      delete rows.back();
      rows.pop_back();
    }
  }

  // Rows 1..count, numbered.
  void AddRows(int count) {
    // Numbers follow the list length: two rows added to a host with three get 4 and 5.
    for (int i = 0; i < count; ++i) {
      rows.push_back(new TFastRow(*this));
      rows.back()->Index = static_cast<int>(rows.size());
    }
  }
  // Frees row number index and renumbers the rows below it.
  void DeleteRow(int index) {
    // index is 1-based and must lie in 1..rows.size(); the rows after it move up one number, while
    // range rectangles stay as they were.
    delete rows[index - 1];
    rows.erase(rows.begin() + (index - 1));
    for (size_t i = 0; i < rows.size(); ++i) rows[i]->Index = static_cast<int>(i) + 1;
  }
  // Searches by Index, not by position, and yields nullptr when no row carries the number.
  TFastRow* Row(int index) const {
    for (TFastRow* row : rows)
      if (row->Index == index) return row;
    return nullptr;
  }

  int GetDefaultColWidth() const override { return defaultColWidth; }
  bool IsDestroying() const override { return destroying; }
  void RegisterDimension(TFastDimension& d) override { registry[d.Id()] = &d; }
  void UnregisterDimension(TFastDimension& d) override { registry.erase(d.Id()); }
  std::unique_ptr<TFastStyle> CreateStyle() override { return std::make_unique<TFastStyle>(); }
  TFastStyle& GetDefaultStyle() override { return styles.Default(); }
  void AddGroup(TFastGroup& group) override { groups.push_back(&group); }
  void RemoveGroup(TFastGroup& group) override { std::erase(groups, &group); }

  TFastRangeBase* FindRange(TPoint cell, bool exact) override {
    TFastRow* row = Row(cell.Y);
    return row ? row->FindRange(cell, exact) : nullptr;
  }
  // The lookup is not exact, so any cell inside a range yields the whole rectangle; otherwise the
  // cell alone, e.g. 3,4 gives 3,4,3,4.
  void GetMergedRect(TPoint cell, TRect& rect) override {
    TFastRangeBase* range = FindRange(cell, false);
    rect = range ? range->Rect : TRect{cell.X, cell.Y, cell.X, cell.Y};
  }
  // Always makes a new range, even over an existing one, and counts it in obtained.
  TFastRangeBase* ObtainRange(const TRect& rect) override {
    ++obtained;
    return new TFakeRange(*this, rect);
  }

  void InvalidateCol(int col) override { log.push_back("invalidate col " + std::to_string(col)); }
  void InvalidateRow(int row) override { log.push_back("invalidate row " + std::to_string(row)); }
  void InvalidateCells(const TRect& r, bool erase) override {
    log.push_back("invalidate cells " + Text(r) + (erase ? " erase" : ""));
  }
  void SetRowHeaderLevel(int row, int level) override {
    log.push_back("header level " + std::to_string(row) + " " + std::to_string(level));
  }
  void LogUndo(const TRect& rect, std::string_view code, const TRect& area) override {
    log.push_back(std::string(code) + " " + Text(rect) + " area " + Text(area));
  }
  void LogBoundsChange(const TRect& rect, TPoint cell, std::string_view code) override {
    log.push_back(std::string(code) + " " + Text(rect) + " cell " + std::to_string(cell.X) + "," +
                  std::to_string(cell.Y));
  }

  static std::string Text(const TRect& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
           "," + std::to_string(r.Bottom);
  }

  int defaultColWidth = 64;
  bool destroying = false;
  // Follows the TFakeRange constructor and destructor, so it counts the ranges alive now; obtained
  // counts only ObtainRange calls.
  int liveRanges = 0;
  int obtained = 0;
  std::map<int, TFastDimension*> registry;
  std::vector<TFastGroup*> groups;
  std::vector<TFastRow*> rows;
  TFastStyleList styles;
  std::vector<std::string> log;
};

inline TFakeRange::TFakeRange(TFakeCellHost& host, const TRect& rect) : host(host) {
  Rect = rect;
  ++host.liveRanges;
  for (int r = rect.Top; r <= rect.Bottom; ++r)
    if (TFastRow* row = host.Row(r)) row->Ranges.push_back(this);
}

inline TFakeRange::~TFakeRange() {
  --host.liveRanges;
  for (TFastRow* row : host.rows) std::erase(row->Ranges, this);
}

// Attributes of one start tag, as a map.
class TMapAttrs : public IXMLAttrs {
 public:
  TMapAttrs() = default;
  // Reads ` name="value"` pairs as WriteXMLAttrs writes them; the entities
  // that the writers produce are decoded, as an XML reader would.
  explicit TMapAttrs(const std::string& text) {
    size_t pos = 0;
    // Each space opens a pair: the name runs up to `="` and the value up to the next quote; the
    // search resumes past that quote, so spaces inside values are passed over, and a repeated name
    // keeps its last value.
    while ((pos = text.find(' ', pos)) != std::string::npos) {
      size_t eq = text.find("=\"", pos);
      size_t end = text.find('"', eq + 2);
      values[text.substr(pos + 1, eq - pos - 1)] = Decode(text.substr(eq + 2, end - eq - 2));
      pos = end + 1;
    }
  }
  std::string GetValue(std::string_view name, std::string_view defaultValue) const override {
    auto it = values.find(std::string(name));
    return it == values.end() ? std::string(defaultValue) : it->second;
  }

  std::map<std::string, std::string> values;

 private:
  static std::string Decode(std::string text) {
    // &amp; goes last so the & it yields starts no other entity: "&amp;lt;" decodes to "&lt;", not
    // "<".
    const std::pair<std::string, std::string> entities[] = {
        {"&quot;", "\""}, {"&apos;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    for (const auto& [entity, ch] : entities)
      for (size_t p; (p = text.find(entity)) != std::string::npos;) text.replace(p, entity.size(), ch);
    return text;
  }
};

}  // namespace tarq
