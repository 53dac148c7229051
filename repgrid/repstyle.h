// The style of report cells (TXBRLRepStyle): the engine's look plus the XBRL
// item type, decimals, display format and unit of the cells that use it.
// The report grid's style factory makes every style of a report grid, so
// the shared list and the private copies of areas are all of this class.
#pragma once

#include <cstdint>
#include <string>

#include "grid/style.h"

namespace tarq {

class TXBRLRepGrid;

class TXBRLRepStyle : public TFastStyle {
 public:
  explicit TXBRLRepStyle(TXBRLRepGrid* grid);

  void AssignDiff(const TFastStyle& source, const TFastStyle* base) override;
  void WriteXMLAttrs(int id, const TFastStyle& defaultStyle, std::string& attrs) const override;
  void ReadXMLAttrs(const IXMLAttrs& attrs, int parts) override;
  int GetValueKind() const override;
  void GetFormat(std::string& text) const override;
  void MergeChanges(const TFastStyle& other, const TFastStyle& mixed) override;
  bool SameAs(const TFastStyle* style, int scale) const override;

  // Each setter does nothing when the value is unchanged and ends with
  // Changed. The format follows the item type and the decimals for as long
  // as it is still their default.
  void SetItemType(int itemType);
  void SetDecimals(int decimals);
  void SetAutosize(bool autosize);
  void SetUnit(const std::string& unit);
  // 2 "#,##;(#,##);0", 3 the decimals format of Decimals, 4 the short date
  // format, any other type the empty text.
  std::string DefaultFormat(int itemType) const;

  std::string Format;
  uint8_t ItemType = 0;
  int32_t Decimals = 0;
  std::string AltDecimals;
  std::string Unit;
  bool Autosize = false;
  // The grid that made the style; nullptr for a style made without one.
  TXBRLRepGrid* const Grid;

 private:
  std::string DefaultFormatFor(int itemType, int decimals) const;
};

}  // namespace tarq
