// Styles of report cells.
#include "repgrid/repstyle.h"

#include "core/numberformat.h"
#include "core/xmlattrs.h"
#include "grid/xmlescape.h"
#include "repgrid/reptypes.h"

namespace tarq {

// Grid may be nullptr, as the header allows; nothing in this file reads it.
TXBRLRepStyle::TXBRLRepStyle(TXBRLRepGrid* grid) : Grid(grid) {}

// Takes the decimals as a parameter so that SetDecimals can compare the format with the default of
// the old decimals before Decimals changes. Only decimal items depend on the decimals.
std::string TXBRLRepStyle::DefaultFormatFor(int itemType, int decimals) const {
  switch (itemType) {
    case itInteger:
      return "#,##;(#,##);0";
    case itDecimal:
      return DecimalsFormatOf(decimals);
    case itDate:
      return kShortDateFormat;
    default:
      return {};
  }
}

std::string TXBRLRepStyle::DefaultFormat(int itemType) const { return DefaultFormatFor(itemType, Decimals); }

// Copies a report field only where source and base differ, so a field this style changed itself
// survives whenever source still agrees with base. When base is nullptr or not a report style,
// every report field is copied.
void TXBRLRepStyle::AssignDiff(const TFastStyle& source, const TFastStyle* base) {
  TFastStyle::AssignDiff(source, base);
  // A source of the engine's plain style has no report fields, so only the engine part is
  // assigned.
  const auto* from = dynamic_cast<const TXBRLRepStyle*>(&source);
  if (!from) return;
  const auto* was = dynamic_cast<const TXBRLRepStyle*>(base);
  if (!was || was->ItemType != from->ItemType) ItemType = from->ItemType;
  if (!was || was->Format != from->Format) Format = from->Format;
  if (!was || was->Autosize != from->Autosize) Autosize = from->Autosize;
  if (!was || was->Decimals != from->Decimals) Decimals = from->Decimals;
  if (!was || was->AltDecimals != from->AltDecimals) AltDecimals = from->AltDecimals;
  if (!was || was->Unit != from->Unit) Unit = from->Unit;
}

// A value is written only when it differs from what ReadXMLAttrs assumes for a missing attribute.
// For example, an integer style (itype 2) with "#,##;(#,##);0" writes itype but no format, and
// reading it back rebuilds that format from the type.
void TXBRLRepStyle::WriteXMLAttrs(int id, const TFastStyle& defaultStyle, std::string& attrs) const {
  TFastStyle::WriteXMLAttrs(id, defaultStyle, attrs);
  if (ItemType != 0) AppendXMLAttr(attrs, "itype", ItemType);
  if (Format != DefaultFormat(ItemType)) AppendXMLAttr(attrs, "format", EscapeXMLText(Format));
  if (Autosize) AppendXMLAttr(attrs, "autosize", 1);
  if (Decimals != 0) AppendXMLAttr(attrs, "decimals", Decimals);
  if (!AltDecimals.empty()) AppendXMLAttr(attrs, "alt_decimals", EscapeXMLText(AltDecimals));
  if (!Unit.empty()) AppendXMLAttr(attrs, "unit", EscapeXMLText(Unit));
}

void TXBRLRepStyle::ReadXMLAttrs(const IXMLAttrs& attrs, int parts) {
  TFastStyle::ReadXMLAttrs(attrs, parts);
  ItemType = static_cast<uint8_t>(attrs.GetInteger("itype", 0));
  Decimals = attrs.GetInteger("decimals", 0);
  AltDecimals = attrs.GetValue("alt_decimals", "");
  // Runs after Decimals is read because DefaultFormat takes the member Decimals. Read earlier, a
  // decimal style without a format attribute would get the format for 0 decimals.
  Format = attrs.GetValue("format", DefaultFormat(ItemType));
  Autosize = attrs.GetInteger("autosize", 0) == 1;
  Unit = attrs.GetValue("unit", "");
  // Dates and texts grow their rows whatever the file says.
  if (ItemType == itDate) Autosize = true;
  if (ItemType == itText) {
    WordWrap = true;
    Autosize = true;
  }
}

// 1 for texts and dates, 10 plus the decimals for numbers. For example, decimals 2 gives 12 and
// decimals -3 gives 7, so numeric styles with different decimals differ in kind.
int TXBRLRepStyle::GetValueKind() const {
  switch (ItemType) {
    case itText:
    case itDate:
      return 1;
    case itInteger:
    case itDecimal:
      return 10 + Decimals;
    default:
      return 0;
  }
}

void TXBRLRepStyle::GetFormat(std::string& text) const { text = Format; }

// Where this style's field differs from other's, the field takes mixed's value; a field equal to
// other's is kept. ItemType and AltDecimals are not merged here.
void TXBRLRepStyle::MergeChanges(const TFastStyle& other, const TFastStyle& mixed) {
  TFastStyle::MergeChanges(other, mixed);
  const auto* old = dynamic_cast<const TXBRLRepStyle*>(&other);
  const auto* fresh = dynamic_cast<const TXBRLRepStyle*>(&mixed);
  if (!old || !fresh) return;
  if (Decimals != old->Decimals) Decimals = fresh->Decimals;
  if (Autosize != old->Autosize) Autosize = fresh->Autosize;
  if (Format != old->Format) Format = fresh->Format;
  if (Unit != old->Unit) Unit = fresh->Unit;
}

// Compared with a plain engine style, a report style matches only when every report field is in
// its empty state, so a unit alone is enough to make them differ.
bool TXBRLRepStyle::SameAs(const TFastStyle* style, int scale) const {
  if (!TFastStyle::SameAs(style, scale)) return false;
  const auto* other = dynamic_cast<const TXBRLRepStyle*>(style);
  if (!other) return ItemType == 0 && Format.empty() && !Autosize && Decimals == 0 && AltDecimals.empty() &&
                      Unit.empty();
  return ItemType == other->ItemType && Format == other->Format && Autosize == other->Autosize &&
         Decimals == other->Decimals && AltDecimals == other->AltDecimals && Unit == other->Unit;
}

void TXBRLRepStyle::SetItemType(int itemType) {
  if (itemType == ItemType) return;
  // The format is replaced only when it is still the old type's default, so a custom format is
  // kept. For example, going from integer to date with the integer default gives the short date
  // format.
  if (Format == DefaultFormat(ItemType)) Format = DefaultFormat(itemType);
  ItemType = static_cast<uint8_t>(itemType);
  Changed();
}

void TXBRLRepStyle::SetDecimals(int decimals) {
  if (decimals == Decimals) return;
  // Checked against the old decimals before they change. For a non-decimal type the default
  // ignores the decimals, so the format stays.
  const bool followsDefault = Format == DefaultFormatFor(ItemType, Decimals);
  Decimals = decimals;
  if (followsDefault) Format = DefaultFormatFor(ItemType, decimals);
  Changed();
}

void TXBRLRepStyle::SetAutosize(bool autosize) {
  if (autosize == Autosize) return;
  Autosize = autosize;
  Changed();
}

void TXBRLRepStyle::SetUnit(const std::string& unit) {
  if (unit == Unit) return;
  Unit = unit;
  Changed();
}

}  // namespace tarq
