// Rows of a report grid.
#include "repgrid/reprow.h"

#include <algorithm>

#include "core/xmlattrs.h"
#include "grid/loadparts.h"
#include "grid/xmlescape.h"
#include "repgrid/autoheightqueue.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "repgrid/repstyle.h"

namespace tarq {

namespace {

// The report cells listed in a row (every range of a report grid is one).
template <class F>
void ForEachCell(const TFastRow& row, F&& f) {
  // Calls f once for each range of the row that is a report cell; any other range is skipped by
  // the failed dynamic_cast.
  for (TFastRangeBase* base : row.Ranges)
    if (auto* cell = dynamic_cast<TXBRLRepRange*>(base)) f(*cell);
}

// Short-circuits at the first report cell that passes test; a row with no report cells answers
// false.
template <class F>
bool AnyCell(const TFastRow& row, F&& test) {
  return std::any_of(row.Ranges.begin(), row.Ranges.end(), [&](TFastRangeBase* base) {
    auto* cell = dynamic_cast<TXBRLRepRange*>(base);
    return cell && test(*cell);
  });
}

// Empty values are left out, so reading them back with an empty default gives the same text.
void AppendText(std::string& attrs, const char* name, const std::string& value) {
  if (!value.empty()) AppendXMLAttr(attrs, name, EscapeXMLText(value));
}

}  // namespace

// Reads aspect_1, aspect_2 and so on until the first number that is missing. The kAbsentAttr
// default tells a missing attribute from an empty name, so an aspect with an empty name is still
// read. A gap ends the list: with aspect_1 and aspect_3 only the first is read. Values start
// empty, and aspind defaults to 1.
void ReadAspectAttrs(const IXMLAttrs& attrs, THashTree& aspects) {
  aspects.Clear();
  for (int n = 1;; ++n) {
    const std::string name = attrs.GetValue("aspect_" + std::to_string(n), kAbsentAttr);
    if (name == kAbsentAttr) break;
    THashNode* node = aspects.FindOrAdd(name);
    node->SetValue("");
    node->IntValue = attrs.GetInteger("aspind_" + std::to_string(n), 1);
  }
}

// Numbers the aspects from 1 in the tree's order, the scheme ReadAspectAttrs expects. Only names
// and indexes are written; values are not kept.
void WriteAspectAttrs(const THashTree& aspects, std::string& attrs) {
  int n = 0;
  aspects.ForEach([&](THashNode& node, bool&) {
    ++n;
    AppendXMLAttr(attrs, "aspect_" + std::to_string(n), EscapeXMLText(node.GetName()));
    AppendXMLAttr(attrs, "aspind_" + std::to_string(n), node.IntValue);
  });
}

// Keeps each name and IntValue and empties only the values.
void ClearAspectTreeValues(THashTree& aspects) {
  aspects.ForEach([](THashNode& node, bool&) { node.SetValue(""); });
}

TXBRLRepRow::TXBRLRepRow(TXBRLRepGrid& grid)
    : TFastRow(grid), RepGrid(grid), aspects_(std::make_unique<THashTree>()) {}

// Takes the row off the deferred-height queue so the queue is not left holding it.
TXBRLRepRow::~TXBRLRepRow() { TAutoHeightQueue::Instance().Remove(*this); }

// In work mode the row is at least its measured height. Designed 18 and measured 40 give 40; after
// SetHeight(10) in work mode it is max(18, 10), which is 18.
int TXBRLRepRow::GetHeight() const {
  if (RepGrid.GetWorkMode() == wmWork) return std::max(TFastRow::GetHeight(), AutoHeight);
  return TFastRow::GetHeight();
}

// In work mode only the automatic height changes, and the designed height stays.
void TXBRLRepRow::SetHeight(int height) {
  if (RepGrid.GetWorkMode() == wmWork)
    AutoHeight = height;
  else
    TFastRow::SetHeight(height);
}

// Attributes are written only when they differ from the defaults ReadXMLAttrs uses.
void TXBRLRepRow::WriteXMLAttrs(std::string& attrs, std::string& text, int index) const {
  TFastRow::WriteXMLAttrs(attrs, text, index);
  if (Collapsed) AppendXMLAttr(attrs, "collapsed", 1);
  AppendText(attrs, "prefix", Prefix);
  AppendText(attrs, "altprefix", AltPrefix);
  AppendText(attrs, "suffix", Suffix);
  AppendText(attrs, "nodeId", NodeId);
  if (Hat) AppendXMLAttr(attrs, "hat", 1);
  AppendText(attrs, "zIndex", ZIndex);
  AppendText(attrs, "oid", Oid());
  if (Depth() != 0) AppendXMLAttr(attrs, "depth", Depth());
  if (DesignId != 0) AppendXMLAttr(attrs, "designId", DesignId);
  WriteAspectAttrs(*aspects_, attrs);
}

void TXBRLRepRow::ReadXMLAttrs(const IXMLAttrs& attrs, int filePpi, int parts) {
  TFastRow::ReadXMLAttrs(attrs, filePpi, parts);
  // Without the report bit the row keeps its report fields as they are.
  if (!(parts & gpReport)) return;
  Collapsed = attrs.GetInteger("collapsed", 0) == 1;
  Prefix = attrs.GetValue("prefix", "");
  AltPrefix = attrs.GetValue("altprefix", "");
  Suffix = attrs.GetValue("suffix", "");
  NodeId = attrs.GetValue("nodeId", "");
  Hat = attrs.GetInteger("hat", 0) == 1;
  ZIndex = attrs.GetValue("zIndex", "");
  SetOid(attrs.GetValue("oid", ""));
  SetDepth(attrs.GetInteger("depth", 0));
  DesignId = attrs.GetInteger("designId", 0);
  ReadAspectAttrs(attrs, *aspects_);
}

// Also copies AutoHeight and ForceCalculate, which are not serialized. A source that is not a
// report row, or is this row itself, gets the engine's copy only.
void TXBRLRepRow::Assign(const TFastRow& source, bool withPageBreak) {
  TFastRow::Assign(source, withPageBreak);
  const auto* from = dynamic_cast<const TXBRLRepRow*>(&source);
  if (!from || from == this) return;
  Prefix = from->Prefix;
  AltPrefix = from->AltPrefix;
  Suffix = from->Suffix;
  SetDepth(from->Depth());
  NodeId = from->NodeId;
  Hat = from->Hat;
  ZIndex = from->ZIndex;
  SetOid(from->Oid());
  Collapsed = from->Collapsed;
  aspects_->Assign(from->aspects_.get());
  DesignId = from->DesignId;
  AutoHeight = from->AutoHeight;
  ForceCalculate = from->ForceCalculate;
}

// HeaderLevel 2 gives kind 1, while HeaderLevel 1 or a row without ranges gives kind 2.
int TXBRLRepRow::GetPrintHeaderKind() const {
  if (HeaderLevel == 2) return 1;
  if (HeaderLevel == 1 || Ranges.empty()) return 2;
  return TFastRow::GetPrintHeaderKind();
}

// VisibleText that is empty or "1" never hides the row; any other text needs its tag enabled.
// OnlyFilledLines hides a non-header row whose filled count is below 1 and that has concept cells.
bool TXBRLRepRow::GetVisible() const {
  if (!TFastRow::GetVisible() || RepGrid.GetWorkMode() != wmWork) return TFastRow::GetVisible();
  if (!VisibleText.empty() && VisibleText != "1" && !IsTagEnabled(RepGrid, VisibleText)) return false;
  if (RepGrid.OnlyFilledLines && HeaderLevel < 1 && FilledCount < 1 && HasConcepts()) return false;
  return true;
}

// Outside work mode the row always prints. In work mode it prints if it has no value cell or has
// one that is filled, so a row whose two value cells are both empty does not print.
bool TXBRLRepRow::GetPrint() const {
  if (PrintFlag == 2 || RepGrid.DontPrintEmptyRows) {
    if (RepGrid.GetWorkMode() != wmWork) return true;
    bool anyValueCell = false;
    bool anyFilled = false;
    ForEachCell(*this, [&](TXBRLRepRange& cell) {
      if (!cell.IsValueCell()) return;
      anyValueCell = true;
      if (!cell.IsEmpty()) anyFilled = true;
    });
    return !anyValueCell || anyFilled;
  }
  return TFastRow::GetPrint();
}

bool TXBRLRepRow::IsHat() const { return Hat; }

bool TXBRLRepRow::IsHeaderOrFooter() const { return NodeId.starts_with("header") || NodeId.starts_with("footer"); }

// A cell is measured only in its bottom row, with Above holding the heights of the rows it spans
// over it. An exception keeps the cells gathered so far.
TRowHeightJob TXBRLRepRow::AutoHeightJob() const {
  TRowHeightJob job;
  job.RowId = Id();
  job.Base = TFastRow::GetHeight() != 0 ? TFastRow::GetHeight() : RepGrid.GetDefaultRowHeight();
  try {
    ForEachCell(*this, [&](TXBRLRepRange& cell) {
      // The captions of a header row are read whole, as on paper: they
      // grow their row whatever their style says.
      if (cell.Rect.Bottom != Index || !(cell.IsAutosize() || Hat)) return;
      TRowHeightJob::TCell measured;
      if (!cell.GetAutoHeightText(0, measured.Text)) return;
      for (int row = cell.Rect.Top; row < Index; ++row) measured.Above += RepGrid.GetRowHeight(row);
      job.Cells.push_back(std::move(measured));
    });
  } catch (const std::exception&) {
  }
  return job;
}

int TXBRLRepRow::MeasureAutoHeight() const { return AutoHeightJob().Measure(*RepGrid.CreateMeasureCanvas()); }

// force skips the mode and import checks. While the grid loads, the row is queued instead of
// measured. Otherwise any pending measurement is forgotten before the row is measured at once.
void TXBRLRepRow::UpdateAutoHeight(bool force) {
  // A grid that an import fills is never shown: its rows need no height.
  if (!force && (RepGrid.GetWorkMode() != wmWork || RepGrid.ImportMode)) return;
  if (RepGrid.Loading()) {
    TAutoHeightQueue::Instance().Add(*this);
    return;
  }
  RepGrid.RowHeightsInFlight().Forget(*this);
  AutoHeight = MeasureAutoHeight();
}

void TXBRLRepRow::ClearAspectValues() { ClearAspectTreeValues(*aspects_); }

// AltPrefix wins whenever it is set.
const std::string& TXBRLRepRow::DisplayPrefix() const { return AltPrefix.empty() ? Prefix : AltPrefix; }

bool TXBRLRepRow::IsEmpty() const {
  return !AnyCell(*this, [](TXBRLRepRange& cell) { return cell.IsValueCell() && !cell.IsEmpty(); });
}

// A cell counts only in its top row.
bool TXBRLRepRow::HasConcepts() const {
  return AnyCell(*this, [&](TXBRLRepRange& cell) {
    return cell.Rect.Top == Index && cell.IsValueCell() && !cell.GetConcept().empty();
  });
}

bool TXBRLRepRow::HasValueCells() const {
  return AnyCell(*this, [](TXBRLRepRange& cell) { return cell.IsValueCell(); });
}

bool TXBRLRepRow::HasRowCodeCells() const {
  return AnyCell(*this, [](TXBRLRepRange& cell) { return cell.ItemType() == itRowCode; });
}

// A key cell is one without a concept that has open axes.
bool TXBRLRepRow::HasTaxisKeyCells() const {
  return AnyCell(*this, [](TXBRLRepRange& cell) { return cell.GetConcept().empty() && cell.TaxisCount() > 0; });
}

// Joins the texts of cells with item type itNone, skipping empty ones.
std::string TXBRLRepRow::CaptionText() const {
  std::string text;
  ForEachCell(*this, [&](TXBRLRepRange& cell) {
    if (cell.ItemType() != itNone) return;
    const std::string caption = cell.GetText();
    if (caption.empty()) return;
    if (!text.empty()) text += ", ";
    text += caption;
  });
  return text;
}

// Joins the values with tabs in the tree's order. An empty value whose name is among typedDomains
// is written as the kNotStated member. For example, values "A" and "" with the second one typed
// give A, a tab, then that member.
std::string AspectText(const THashTree& aspects, const TStringList* typedDomains) {
  std::string text;
  bool first = true;
  aspects.ForEach([&](THashNode& node, bool&) {
    if (!first) text += '\t';
    first = false;
    const std::string& value = node.GetValue();
    const bool notStated = value.empty() && typedDomains && typedDomains->IndexOfName(node.GetName()) >= 0;
    text += notStated ? std::string("НП") : value;
  });
  return text;
}

bool HasAspectValues(const THashTree& aspects) {
  bool any = false;
  // Setting go to false stops the walk at the first value that is filled.
  aspects.ForEach([&](THashNode& node, bool& go) {
    if (!node.GetValue().empty()) {
      any = true;
      go = false;
    }
  });
  return any;
}

}  // namespace tarq
