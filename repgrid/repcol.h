// Columns of a report grid (TXBRLRepCol): the engine column plus the form's
// column code, open-axis item id and aspects, the repeated and header flags
// and whether the open-axis properties show it.
//
// Ownership: the grid makes and frees its columns; a column owns its
// aspects. Item id and depth live in the engine dimension's Text and Number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/hashtree.h"
#include "grid/dimension.h"

namespace tarq {

class TXBRLRepGrid;

class TXBRLRepCol : public TFastCol {
 public:
  explicit TXBRLRepCol(TXBRLRepGrid& grid);

  void WriteXMLAttrs(std::string& attrs, std::string& text, int index) const override;
  void ReadXMLAttrs(const IXMLAttrs& attrs, int filePpi, int parts) override;
  void Assign(const TFastCol& source) override;
  // In work mode a column tagged with a visibility tag shows only while the
  // tag is enabled.
  bool GetVisible() const override;

  THashTree& Aspects() { return *aspects_; }
  const THashTree& Aspects() const { return *aspects_; }
  void ClearAspectValues();
  // A change also sets the engine level (1 repeated, 0 not) and repaints.
  void SetRepeated(bool repeated);
  bool IsShown() const { return GetVisible() && Shown; }
  // Some row's cell over this column is a column-code cell.
  bool HasColumnCodeCells() const;

  const std::string& Oid() const { return Text; }
  void SetOid(const std::string& oid) { Text = oid; }
  int Depth() const { return Number; }
  void SetDepth(int depth) { Number = depth; }

  TXBRLRepGrid& RepGrid;
  std::string Prefix;
  std::string Suffix;
  std::string NodeId;
  int32_t DesignId = 0;
  bool Repeated = false;
  bool Hat = false;
  bool Shown = true;
  // The width kept for the other view: the plain view and the normal one
  // swap it with the present width of the first caption column.
  int32_t FullWidth = 0;

 private:
  std::unique_ptr<THashTree> aspects_;
};

}  // namespace tarq
