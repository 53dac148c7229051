// A grid printed page by page: bands of rows that fit the page height, each
// band cut into pages of columns, the repeated columns on every column page
// after the first and the repeated header rows on top of every band after
// the one that holds them. Rows print as tall as their values need. While a
// job runs the grid is marked as printing, which keeps its painting, view
// and page breaks still.
#pragma once

#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "printing/fastpages.h"

namespace tarq {

class TBorderPainter;
class TFastGrid;
class TFastRange;

class TGridPrinter : public IPrintingObject {
 public:
  explicit TGridPrinter(TFastGrid& grid) : grid_(grid) {}
  // Clears the grid's printing mark of a job that was never ended.
  ~TGridPrinter() override;
  TGridPrinter(const TGridPrinter&) = delete;
  TGridPrinter& operator=(const TGridPrinter&) = delete;

  TPoint GetPageSize() override;
  // The height already taken on the first page moves the first band down,
  // where the grid's own printing would insert a row: the grid, its undo
  // log and its page breaks stay as they were.
  TPrintOptions* BeginPrint(TPrintOptions* options, int topRowHeight) override;
  void EndPrint(TPrintOptions* job) override;
  // With the job's SinglePage the whole area is drawn on one page, and the
  // next call finds nothing left.
  bool PrintPage(int pageNo, TCanvas& canvas, TPrintOptions* job, int& height) override;

  // The first row that no longer fits in available height from first on
  // column page colPage, below the header rows repeated above first; the
  // print heights of the rows that fit (and of those header rows) are kept
  // for the page and contentWidth grows to the widest of their columns.
  // The first printed row always fits: a row taller than the page prints
  // cut rather than not at all.
  int RowsFit(TCanvas& canvas, int available, int first, int colPage, int& contentWidth);
  // The height row prints on the page last fitted; 0 when it has none.
  int PrintRowHeight(int row) const;

 private:
  // A pass over one page: each range is drawn once.
  struct TPass {
    std::set<const TFastRange*> Done;
    int Factor = 1000;
    bool GridLines = false;
    // Nothing is drawn below this.
    int Bottom = std::numeric_limits<int>::max();
  };

  // The header rows repeated on top of a band that starts at first: the
  // run of rows marked as repeated headers that ends nearest above the
  // first row with print content, unless a row ending the repeated block
  // comes between.
  std::vector<int> HeaderRows(int first);
  std::vector<int> Columns(TPoint span) const;
  // The repeated columns and the page's columns of row on column page colPage.
  std::vector<int> RowColumns(int row, int colPage);
  int CellNeed(TCanvas& canvas, int row, const std::vector<int>& cols);
  int FitRow(TCanvas& canvas, int row, int colPage, int& contentWidth);
  bool ForcedStart(int row);
  // Draws rows top down from y0: runs of rows with the same repeated
  // columns, those at the left and the page's columns after them. True
  // when anything was drawn.
  bool DrawRows(TCanvas& canvas, const std::vector<int>& rows, int colPage, int y0, TPass& pass);
  bool DrawCells(TCanvas& canvas, const std::vector<int>& cols, const std::vector<int>& rows, TPixelPoint origin,
                 TPass& pass);
  bool PrintSinglePage(TCanvas& canvas, TPrintOptions& job, int& height);

  TFastGrid& grid_;
  std::unique_ptr<TPrintOptions> own_;
  std::map<int, int> heights_;
  // The header rows over the band last fitted, when a row of it took their room.
  std::vector<int> headerRows_;
  int topHeight_ = 0;
  int bandEnd_ = 0;
  // Pages of this job so far, column pages included.
  int jobPage_ = 0;
  bool printing_ = false;
  bool singleDone_ = false;
};

}  // namespace tarq
