// A grid for printing tests whose rows answer for the header rows repeated
// on every page and for the page header and footer rows, as the report
// grid's rows do.
#pragma once

#include <memory>

#include "grid/dimension.h"
#include "grid/fastgrid.h"

namespace tarq {

struct TPrintRow : TFastRow {
  using TFastRow::TFastRow;
  int GetPrintHeaderKind() const override { return headerKind; }
  bool IsHeaderOrFooter() const override { return headerOrFooter; }
  int headerKind = 0;
  bool headerOrFooter = false;
};

class TPrintGrid : public TFastGrid {
 public:
  TPrintGrid() { RemakeParts(); }
  ~TPrintGrid() override { FreeParts(); }
  std::unique_ptr<TFastRow> CreateRow() override { return std::make_unique<TPrintRow>(*this); }
  TPrintRow& Row(int row) { return static_cast<TPrintRow&>(GetRow(row)); }
};

}  // namespace tarq
