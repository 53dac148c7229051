// Rows of a report grid (TXBRLRepRow): the engine row plus the form's row
// code, header flags, open-axis item id and aspects (the open-axis values
// that the row's cells inherit), the automatic height of work mode, and the
// report's rules for visibility and printing.
//
// Ownership: the grid makes and frees its rows; a row owns its aspects. The
// item id and the depth live in the two fields of the engine's dimension
// base that the engine leaves unused (Text and Number).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/hashtree.h"
#include "grid/dimension.h"
#include "platform/stringlist.h"
#include "repgrid/heightthread.h"

namespace tarq {

class TXBRLRepGrid;

class TXBRLRepRow : public TFastRow {
 public:
  explicit TXBRLRepRow(TXBRLRepGrid& grid);
  // Leaves the auto-height queue first.
  ~TXBRLRepRow() override;

  // In work mode the larger of the engine height and the automatic height;
  // setting it there sets the automatic height.
  int GetHeight() const override;
  void SetHeight(int height) override;
  void WriteXMLAttrs(std::string& attrs, std::string& text, int index) const override;
  void ReadXMLAttrs(const IXMLAttrs& attrs, int filePpi, int parts) override;
  void Assign(const TFastRow& source, bool withPageBreak) override;
  // 1 for headers 2 (repeated on every page), 2 for headers 1 and for a row
  // no range covers (ends the repeated block).
  int GetPrintHeaderKind() const override;
  // In work mode also by tag and, with OnlyFilledLines, by content.
  bool GetVisible() const override;
  bool GetPrint() const override;
  bool IsHat() const override;
  // Custom header and footer rows: node ids beginning "header" or "footer".
  bool IsHeaderOrFooter() const override;

  // Acts in work mode or when forced: while the grid is loading the row is
  // only queued for measuring, otherwise measured now.
  void UpdateAutoHeight(bool force);
  // The height its auto-sized cells (in a header row: all its cells) need
  // in work mode, from the engine height up: AutoHeightJob measured on the
  // spot.
  int MeasureAutoHeight() const;
  // What measuring the row takes, copied out of its ranges so that it can be
  // measured on another thread. A range that raises while it is read ends
  // the walk: the cells read so far are measured.
  TRowHeightJob AutoHeightJob() const;
  THashTree& Aspects() { return *aspects_; }
  const THashTree& Aspects() const { return *aspects_; }
  void ClearAspectValues();
  // The alternative prefix when set, else the prefix.
  const std::string& DisplayPrefix() const;
  // Whether value cells listed in the row are all empty, a value cell
  // starting in the row has a concept, a value cell is listed in the row,
  // a row-code cell is, a cell without concept with open-axis entries is.
  bool IsEmpty() const;
  bool HasConcepts() const;
  bool HasValueCells() const;
  bool HasRowCodeCells() const;
  bool HasTaxisKeyCells() const;
  // The non-empty texts of the caption cells listed in the row, ", "-joined.
  std::string CaptionText() const;

  const std::string& Oid() const { return Text; }
  void SetOid(const std::string& oid) { Text = oid; }
  int Depth() const { return Number; }
  void SetDepth(int depth) { Number = depth; }

  TXBRLRepGrid& RepGrid;
  std::string Prefix;
  std::string Suffix;
  std::string AltPrefix;
  std::string NodeId;
  std::string ZIndex;
  int32_t AutoHeight = 0;
  // Kept by the value cells: one per filled value cell covering the row.
  int32_t FilledCount = 0;
  int32_t DesignId = 0;
  bool Hat = false;
  bool Collapsed = false;
  // Calculated even while hidden (a form setting by row code).
  bool ForceCalculate = false;
  // The plain view's mark: 0 for an ordinary row, minus the nesting level
  // of a row whose caption moved left, the caption's height in rows for a
  // row the plain view inserted.
  int32_t PlainMark = 0;

 private:
  std::unique_ptr<THashTree> aspects_;
};

// The aspect_N / aspind_N pairs of rows and columns: read up to the first
// missing number (names with empty values, integers 1 unless given), and
// written in the order of the tree.
void ReadAspectAttrs(const IXMLAttrs& attrs, THashTree& aspects);
void WriteAspectAttrs(const THashTree& aspects, std::string& attrs);
// Every value emptied, names and integers kept.
void ClearAspectTreeValues(THashTree& aspects);
// The values of the aspects in the tree's order, joined by tabs. With
// typedDomains (open axis = domain lines), an empty value of a typed open
// axis is written as not stated ("НП"), as a fact's context carries it.
std::string AspectText(const THashTree& aspects, const TStringList* typedDomains = nullptr);
// Some aspect has a value.
bool HasAspectValues(const THashTree& aspects);

}  // namespace tarq
