// A grid printed page by page: bands of rows that fit the page height, each
// band cut into pages of columns, the repeated columns on every column page
// after the first. Rows print as tall as their values need.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "printing/fastpages.h"

namespace tarq {

class TFastGrid;

class TGridPrinter : public IPrintingObject {
 public:
  explicit TGridPrinter(TFastGrid& grid) : grid_(grid) {}

  TPoint GetPageSize() override;
  // The height already taken on the first page moves the first band down,
  // where the grid's own printing would insert a row: the grid, its undo
  // log and its page breaks stay as they were.
  TPrintOptions* BeginPrint(TPrintOptions* options, int topRowHeight) override;
  void EndPrint(TPrintOptions* job) override;
  bool PrintPage(int pageNo, TCanvas& canvas, TPrintOptions* job, int& height) override;

  // The first row that no longer fits in available height from first on
  // column page colPage; the print heights of the rows that fit are kept
  // for the page and contentWidth is the width of their columns.
  int RowsFit(TCanvas& canvas, int available, int first, int colPage, int& contentWidth);
  int PrintRowHeight(int row) const;

 private:
  std::vector<int> PageColumns(int row, int colPage);
  int CellNeed(TCanvas& canvas, int row, const std::vector<int>& cols);
  bool ForcedStart(int row);
  void DrawBand(TCanvas& canvas, int first, int end, int colPage, int y0, int factor, bool gridLines);

  TFastGrid& grid_;
  std::unique_ptr<TPrintOptions> own_;
  std::map<int, int> heights_;
  int topHeight_ = 0;
  int bandEnd_ = 0;
};

}  // namespace tarq
