// How a page is shown: only its filled lines, the plain view that folds the
// hierarchy of caption columns into one indented caption column, the rows
// of header and footer forms put above and below it, and title rows that
// print on the first page only.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "grid/sortedlist.h"
#include "grid/style.h"
#include "grid/undoscope.h"
#include "platform/sysutils.h"
#include "repgrid/reparea.h"
#include "repgrid/repcol.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"

namespace tarq {

namespace {

// The header cell over the caption columns.
constexpr const char* kCaptionHeader = "Наименование показателя";
// Indent of one caption level in the plain view.
constexpr int kLevelIndent = 20;
// Height of a title row on the pages after the first.
constexpr int kTitleStrip = 10;
constexpr int kTopSide = 1;
constexpr int kBottomSide = 3;

bool IsTitleRowOnLaterPage(const TXBRLRepGrid& grid, const TXBRLRepRow* row) {
  return grid.IsPrinting() && grid.GetPrintPage() > 1 && row && row->HeaderLevel == 1;
}

TFastRow* RowById(TXBRLRepGrid& grid, int id) { return dynamic_cast<TFastRow*>(grid.FindDimension(id)); }

// A row inserted as a copy of its neighbour is none of the form's rows.
void ForgetRowCodes(TXBRLRepRow& row) {
  row.Prefix.clear();
  row.AltPrefix.clear();
  row.Suffix.clear();
  row.NodeId.clear();
  row.DesignId = 0;
  row.ForceCalculate = false;
}

// Out of every row list: nothing paints, saves or frees it until it is put
// back with SetRect.
void Detach(TFastRange& cell) { cell.SetRect(TRect{cell.Rect.Left, 0, cell.Rect.Right, -1}); }

}  // namespace

// What the plain view changed, by row identity (rows keep it when others
// come and go), so that switching it off finds its way back.
struct TPlainViewUndo {
  // A caption cell taken out for a row of its own, kept out of the grid.
  struct TTaken {
    std::unique_ptr<TFastRange> Cell;
    int TopRowId;
    TRect Rect;
  };
  // A caption cell widened to the first caption column.
  struct TMoved {
    int RowId;
    int Left;
  };
  struct TLook {
    int PaddingLeft;
    uint8_t Top;
  };
  int FirstCol = 0;
  int LastCol = 0;
  std::vector<int> InsertedRowIds;
  std::vector<TTaken> Taken;
  std::vector<TMoved> Moved;
  // The look of each area the view indented, keyed by the area.
  std::map<const TFastRange*, TLook> Looks;
  std::vector<int> HiddenCols;
};

namespace {

// The plain view over grid, recorded in undo.
void FoldCaptions(TXBRLRepGrid& grid, TPlainViewUndo& undo) {
  TXBRLRepRange* header = nullptr;
  for (int r = 1; r <= grid.GetMaxRow() && !header; ++r)
    grid.IterateCells(TRect{1, r, grid.GetMaxCol(), r},
                      [&](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool& cancel) {
                        if (cell.Rect.Right > cell.Rect.Left && cell.GetText() == kCaptionHeader) {
                          header = &cell;
                          cancel = true;
                        }
                      },
                      nullptr);
  if (!header) return;
  const int first = header->Rect.Left;
  const int last = header->Rect.Right;
  undo.FirstCol = first;
  undo.LastCol = last;

  // The caption cells of each row as they stand before anything moves.
  struct TPlanned {
    TFastRange* Cell;
    TRect Rect;
  };
  struct TPlannedRow {
    TXBRLRepRow* Row;
    // Its number before rows were put in above it.
    int Index;
    std::vector<TPlanned> Cells;
  };
  std::vector<TPlannedRow> plan;
  for (int r = header->Rect.Bottom + 1; r <= grid.GetMaxRow(); ++r) {
    // The rows of a footer form are no captions of the table.
    if (grid.GetRow(r).IsHeaderOrFooter()) continue;
    std::vector<TPlanned> cells;
    for (TFastRangeBase* base : grid.GetRow(r).Ranges)
      if (auto* cell = dynamic_cast<TFastRange*>(base); cell && cell->Rect.Left >= first && cell->Rect.Left <= last)
        cells.push_back({cell, cell->Rect});
    std::sort(cells.begin(), cells.end(), [](const TPlanned& a, const TPlanned& b) { return a.Rect.Left < b.Rect.Left; });
    plan.push_back({grid.RepRow(r), r, std::move(cells)});
  }

  const auto indent = [&](TFastRange& cell, int level) {
    if (undo.Looks.contains(cell.Area)) return;
    TFastStyle* style = cell.GetOwnStyle();
    undo.Looks[cell.Area] = {style->Padding.Left, style->GetBorder(kTopSide)};
    TRect padding = style->Padding;
    padding.Left += kLevelIndent * level;
    style->SetPadding(padding);
    if (level > 0) style->SetBorder(kTopSide, 0);
  };

  for (TPlannedRow& planRow : plan) {
    TXBRLRepRow* row = planRow.Row;
    int level = 0;
    for (const TPlanned& planned : planRow.Cells) {
      TFastRange* cell = planned.Cell;
      if (planned.Rect.Right < last) {
        if (planRow.Index == planned.Rect.Top) {
          const int at = row->Index;
          grid.InsertRows(at, 1);
          TXBRLRepRow* added = grid.RepRow(at);
          ForgetRowCodes(*added);
          added->PlainMark = planned.Rect.Bottom - planned.Rect.Top + 1;
          undo.InsertedRowIds.push_back(added->Id());
          auto* copy = dynamic_cast<TFastRange*>(grid.ObtainRange(TRect{first, at, last, at}));
          copy->Assign(*cell);
          TFastStyle* style = copy->GetOwnStyle();
          TRect padding = style->Padding;
          padding.Left += kLevelIndent * level;
          style->SetPadding(padding);
          style->SetBorder(kBottomSide, 0);
          if (level > 0) style->SetBorder(kTopSide, 0);
          Detach(*cell);
          undo.Taken.push_back({std::unique_ptr<TFastRange>(cell), row->Id(), planned.Rect});
        }
        ++level;
      } else {
        if (cell->Rect.Left != first) {
          undo.Moved.push_back({row->Id(), planned.Rect.Left});
          indent(*cell, level);
          cell->SetRect(TRect{first, cell->Rect.Top, cell->Rect.Right, cell->Rect.Bottom});
        }
        row->PlainMark = -level;
      }
    }
  }

  int hiddenWidth = 0;
  for (int c = first + 1; c <= last; ++c) {
    if (!grid.IsColVisible(c)) continue;
    hiddenWidth += grid.GetColWidth(c);
    grid.SetColVisible(c, false);
    undo.HiddenCols.push_back(c);
  }
  TXBRLRepCol* col = grid.RepCol(first);
  const int width = grid.GetColWidth(first);
  if (col->FullWidth != 0) {
    grid.SetColWidth(first, col->FullWidth);
  } else {
    grid.SetColWidth(first, std::min(width + hiddenWidth, std::max(grid.GetPageWidth() - 10, width)));
  }
  col->FullWidth = width;
  grid.RowAxis().ClearLists();
  grid.RowAxis().RegisterLists(1, grid.RowAxis().Count(), "");
}

void UnfoldCaptions(TXBRLRepGrid& grid, TPlainViewUndo& undo) {
  if (undo.FirstCol == 0) return;
  for (auto id = undo.InsertedRowIds.rbegin(); id != undo.InsertedRowIds.rend(); ++id)
    if (TFastRow* row = RowById(grid, *id)) grid.DeleteRows(row->Index, row->Index);
  for (const TPlainViewUndo::TMoved& moved : undo.Moved) {
    TFastRow* row = RowById(grid, moved.RowId);
    TXBRLRepRange* cell = row ? grid.RangeAt(TPoint{undo.FirstCol, row->Index}, true) : nullptr;
    if (!cell) continue;
    if (const auto look = undo.Looks.find(cell->Area); look != undo.Looks.end()) {
      TFastStyle* style = cell->GetOwnStyle();
      TRect padding = style->Padding;
      padding.Left = look->second.PaddingLeft;
      style->SetPadding(padding);
      style->SetBorder(kTopSide, look->second.Top);
      undo.Looks.erase(look);
    }
    cell->SetRect(TRect{moved.Left, cell->Rect.Top, cell->Rect.Right, cell->Rect.Bottom});
  }
  // Back in their rows after the moved cells, so that each row lists its
  // cells in column order again.
  for (TPlainViewUndo::TTaken& taken : undo.Taken) {
    TFastRow* row = RowById(grid, taken.TopRowId);
    if (!row) continue;
    const int height = taken.Rect.Bottom - taken.Rect.Top;
    taken.Cell->SetRect(TRect{taken.Rect.Left, row->Index, taken.Rect.Right, std::min(row->Index + height, grid.GetMaxRow())});
    // Listed in its rows again, the grid frees it from now on.
    taken.Cell.release();
  }
  for (int r = 1; r <= grid.GetMaxRow(); ++r) grid.RepRow(r)->PlainMark = 0;
  for (int c : undo.HiddenCols)
    if (c <= grid.GetMaxCol()) grid.SetColVisible(c, true);
  if (undo.FirstCol <= grid.GetMaxCol()) {
    TXBRLRepCol* col = grid.RepCol(undo.FirstCol);
    const int width = grid.GetColWidth(undo.FirstCol);
    if (col->FullWidth != 0) grid.SetColWidth(undo.FirstCol, col->FullWidth);
    col->FullWidth = width;
  }
  grid.RowAxis().ClearLists();
  grid.RowAxis().RegisterLists(1, grid.RowAxis().Count(), "");
}

// Rows whose node ids begin with prefix, as one block, and the columns that
// only they kept apart.
void RemoveRowBlock(TXBRLRepGrid& grid, const std::string& prefix) {
  int first = 0;
  int last = 0;
  for (int r = 1; r <= grid.GetMaxRow(); ++r)
    if (grid.RepRow(r)->NodeId.starts_with(prefix)) {
      if (first == 0) first = r;
      last = r;
    }
  if (first == 0) return;
  grid.DeleteRows(first, last);
  grid.MergeUnusedCols(1);
}

// The rows of a form file put at row (past the end: appended), named prefix
// + "_" + 1, 2, ...; false when the file cannot be read or has fewer than
// two rows.
bool InsertRowBlock(TXBRLRepGrid& grid, const std::string& fileName, const std::string& prefix, int row) {
  // A plain name lives in the folder of header and footer forms.
  const bool fullPath = fileName.find(':') != std::string::npos || fileName.starts_with("/");
  const std::string path = fullPath ? fileName : IncludeTrailingPathDelimiter(grid.HeaderFooterFolder) + fileName;
  TXBRLRepGrid block;
  try {
    block.LoadFromXMLFile(path);
  } catch (const std::exception&) {
    return false;
  }
  if (block.GetMaxRow() < 2) return false;
  block.MergeUnusedCols(1);
  // The block prints at the page's scale, so its widths are given before scaling.
  const int scale = std::max(grid.GetPrintScale(), 1);
  for (int c = 1; c <= block.GetMaxCol(); ++c) block.GetCol(c).Width = MulDiv(block.GetCol(c).Width, 100, scale);
  const int before = grid.GetMaxRow();
  // The block's own attributes (its caption among them) are not the page's.
  TStringList attributes;
  attributes.Assign(grid.Attributes);
  const std::string loadedRole = grid.LoadedRole;
  // The rows are made as high as the block's before it goes in: a row the
  // engine split would, in work mode, keep the height of the row it copies.
  const int count = block.GetMaxRow();
  grid.InsertRows(row, count);
  for (int i = 0; i < count; ++i) {
    TXBRLRepRow* fresh = grid.RepRow(row + i);
    ForgetRowCodes(*fresh);
    fresh->Aspects().Clear();
    fresh->SetOid("");
    fresh->SetDepth(0);
    fresh->Hat = false;
    fresh->SetHeaderLevel(0);
    fresh->TFastRow::SetHeight(block.GetRowHeight(i + 1));
    fresh->AutoHeight = block.GetRowHeight(i + 1);
  }
  grid.InsertGrid(block, TPoint{1, row}, TPoint{0, 0}, 5);
  grid.Attributes.Assign(attributes);
  grid.LoadedRole = loadedRole;
  const int added = grid.GetMaxRow() - before;
  for (int i = 0; i < added; ++i) {
    TXBRLRepRow* inserted = grid.RepRow(row + i);
    inserted->NodeId = prefix + "_" + std::to_string(i + 1);
    inserted->UpdateAutoHeight(false);
  }
  return true;
}

constexpr const char* kHeaderPrefix = "header";
constexpr const char* kFooterPrefix = "footer";

// The header (atTop) or footer block of the page from fileName, the name
// kept in current.
void SetRowBlock(TXBRLRepGrid& grid, std::string& current, const std::string& fileName, bool atTop) {
  if (fileName == current) return;
  if (!grid.HeaderFooterEnabled) {
    current = fileName;
    return;
  }
  const char* prefix = atTop ? kHeaderPrefix : kFooterPrefix;
  grid.BeginUpdate();
  RemoveRowBlock(grid, prefix);
  current = fileName;
  if (!fileName.empty() && !InsertRowBlock(grid, fileName, prefix, atTop ? 1 : grid.GetMaxRow() + 1)) current.clear();
  grid.EndUpdate();
}

}  // namespace

void TXBRLRepGrid::SetOnlyFilledLines(bool on) {
  BeginUpdate();
  OnlyFilledLines = on;
  EndUpdate();
}

void TXBRLRepGrid::SetPlainView(bool on) {
  if (on == PlainView) return;
  BeginUpdate();
  try {
    ClearUndoLog();
    TUndoSuspension<TFastGrid> quiet(*this);
    if (on) {
      plainViewUndo_ = std::make_shared<TPlainViewUndo>();
      FoldCaptions(*this, *plainViewUndo_);
    } else if (plainViewUndo_) {
      UnfoldCaptions(*this, *plainViewUndo_);
      plainViewUndo_.reset();
    }
    PlainView = on;
    for (int r = 1; r <= GetMaxRow(); ++r) RepRow(r)->UpdateAutoHeight(false);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TXBRLRepGrid::SetCustomHeader(const std::string& fileName) { SetRowBlock(*this, CustomHeaderFile, fileName, true); }

void TXBRLRepGrid::SetCustomFooter(const std::string& fileName) { SetRowBlock(*this, CustomFooterFile, fileName, false); }

void TXBRLRepGrid::SetHeaderFooterEnabled(bool on) {
  if (on == HeaderFooterEnabled) return;
  // The setters act only on a change of name: the names go and come back.
  const std::string header = CustomHeaderFile;
  const std::string footer = CustomFooterFile;
  BeginUpdate();
  if (on) {
    CustomHeaderFile.clear();
    CustomFooterFile.clear();
    HeaderFooterEnabled = true;
    SetCustomHeader(header);
    SetCustomFooter(footer);
  } else {
    RemoveHeaderFooterRows(true);
    RemoveHeaderFooterRows(false);
    HeaderFooterEnabled = false;
  }
  EndUpdate();
}

void TXBRLRepGrid::RemoveHeaderFooterRows(bool header) {
  BeginUpdate();
  RemoveRowBlock(*this, header ? kHeaderPrefix : kFooterPrefix);
  EndUpdate();
}

bool TXBRLRepGrid::IsPlainViewColumn(int col) const {
  return plainViewUndo_ && std::find(plainViewUndo_->HiddenCols.begin(), plainViewUndo_->HiddenCols.end(), col) !=
                               plainViewUndo_->HiddenCols.end();
}

void TXBRLRepGrid::GetColEdges(TSortedList& list) {
  TFastGrid::GetColEdges(list);
  for (int c = 1; c <= GetMaxCol(); ++c)
    if (!RepCol(c)->NodeId.empty()) list.Add(c - 1);
}

int TXBRLRepGrid::GetPrintRowFloor(int row) {
  if (IsTitleRowOnLaterPage(*this, RepRow(row))) return kTitleStrip;
  return TFastGrid::GetPrintRowFloor(row);
}

bool TXBRLRepRange::PrintCell(TCanvas& canvas, const TPixelRect& rect) {
  if (IsTitleRowOnLaterPage(Grid(), RepRow())) return false;
  return TFastRange::PrintCell(canvas, rect);
}

int TXBRLRepRange::GetPrintHeight(TCanvas& canvas, int width) {
  if (IsTitleRowOnLaterPage(Grid(), RepRow())) return kTitleStrip;
  return TFastRange::GetPrintHeight(canvas, width);
}

}  // namespace tarq
