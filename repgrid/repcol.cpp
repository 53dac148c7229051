// Columns of a report grid.
#include "repgrid/repcol.h"

#include "core/xmlattrs.h"
#include "grid/loadparts.h"
#include "grid/xmlescape.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"

namespace tarq {

namespace {

void AppendAttrText(std::string& attrs, const char* name, const std::string& value) {
  // Empty values are not written; the others are escaped first.
  if (!value.empty()) AppendXMLAttr(attrs, name, EscapeXMLText(value));
}

}  // namespace

TXBRLRepCol::TXBRLRepCol(TXBRLRepGrid& grid)
    : TFastCol(grid), RepGrid(grid), aspects_(std::make_unique<THashTree>()) {}

// Flags and numbers are written only when set, so reading their defaults restores them.
void TXBRLRepCol::WriteXMLAttrs(std::string& attrs, std::string& text, int index) const {
  TFastCol::WriteXMLAttrs(attrs, text, index);
  AppendAttrText(attrs, "prefix", Prefix);
  AppendAttrText(attrs, "suffix", Suffix);
  // Numbers given after a load are not the form's own.
  if (NodeId.find("auto_node_id_") == std::string::npos) AppendAttrText(attrs, "nodeId", NodeId);
  if (Repeated) AppendXMLAttr(attrs, "repeated", 1);
  if (Hat) AppendXMLAttr(attrs, "hat", 1);
  AppendAttrText(attrs, "oid", Oid());
  if (Depth() != 0) AppendXMLAttr(attrs, "depth", Depth());
  if (DesignId != 0) AppendXMLAttr(attrs, "designId", DesignId);
  WriteAspectAttrs(*aspects_, attrs);
}

void TXBRLRepCol::ReadXMLAttrs(const IXMLAttrs& attrs, int filePpi, int parts) {
  TFastCol::ReadXMLAttrs(attrs, filePpi, parts);
  // Without gpReport the report attributes keep their current values.
  if (!(parts & gpReport)) return;
  Prefix = attrs.GetValue("prefix", "");
  Suffix = attrs.GetValue("suffix", "");
  NodeId = attrs.GetValue("nodeId", "");
  Repeated = attrs.GetInteger("repeated", 0) == 1;
  Hat = attrs.GetInteger("hat", 0) == 1;
  SetOid(attrs.GetValue("oid", ""));
  SetDepth(attrs.GetInteger("depth", 0));
  DesignId = attrs.GetInteger("designId", 0);
  ReadAspectAttrs(attrs, *aspects_);
}

void TXBRLRepCol::Assign(const TFastCol& source) {
  TFastCol::Assign(source);
  const auto* from = dynamic_cast<const TXBRLRepCol*>(&source);
  // Only a report column other than this one has report fields to copy.
  if (!from || from == this) return;
  aspects_->Assign(from->aspects_.get());
  Prefix = from->Prefix;
  Suffix = from->Suffix;
  SetDepth(from->Depth());
  NodeId = from->NodeId;
  Hat = from->Hat;
  SetOid(from->Oid());
  DesignId = from->DesignId;
  Repeated = from->Repeated;
}

bool TXBRLRepCol::GetVisible() const {
  if (!TFastCol::GetVisible()) return false;
  // Only in work mode is a VisibleText other than "" or "1" checked with IsTagEnabled; otherwise
  // the base visibility decides.
  if (RepGrid.GetWorkMode() != wmWork || VisibleText.empty() || VisibleText == "1") return true;
  return IsTagEnabled(RepGrid, VisibleText);
}

void TXBRLRepCol::ClearAspectValues() { ClearAspectTreeValues(*aspects_); }

void TXBRLRepCol::SetRepeated(bool repeated) {
  // Unchanged values return early to spare an Invalidate.
  if (repeated == Repeated) return;
  Repeated = repeated;
  // A repeated column gets Level 1; others get 0.
  Level = repeated ? 1 : 0;
  Invalidate();
}

bool TXBRLRepCol::HasColumnCodeCells() const {
  // Scans rows 1 to GetMaxRow in this column and stops at the first column-code cell.
  for (int row = 1; row <= RepGrid.GetMaxRow(); ++row) {
    TXBRLRepRange* cell = RepGrid.RangeAt(TPoint{Index, row}, false);
    if (cell && cell->ItemType() == itColCode) return true;
  }
  return false;
}

}  // namespace tarq
