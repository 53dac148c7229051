// Columns and rows of a grid. The grid creates and frees them, keeps them in
// two lists addressed from 1 and renumbers their Index; each also carries an
// Id for life, under which the grid registers it. Rows list the ranges that
// cover them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grid/rect.h"

namespace tarq {

class IFastCellModelHost;
class IXMLAttrs;
class TFastRangeBase;

// Page-break kinds of a row.
enum : uint8_t {
  pbNone = 0,
  pbAutomatic = 1,  // set and cleared by the page-break pass, never saved
  pbManual = 2,     // saved as "1"
  pbManualAlt = 3,  // saved as "2"
  pbKind4 = 4,      // read from "4", copied by Assign, not saved
};

class TFastDimension {
 public:
  virtual ~TFastDimension() = default;
  TFastDimension(const TFastDimension&) = delete;
  TFastDimension& operator=(const TFastDimension&) = delete;

  // Drawn from one process-wide counter (first 1), never reused.
  int Id() const { return id_; }

  // Position in the grid's list, from 1.
  int Index = 0;
  // Free for derived classes.
  std::string Text;
  int Number = 0;

 protected:
  TFastDimension();

 private:
  int id_;
};

class TFastCol : public TFastDimension {
 public:
  // Registers the column with grid; width DefaultColWidth, visible.
  explicit TFastCol(IFastCellModelHost& grid);
  // Leaves the registry unless the grid is being destroyed.
  ~TFastCol() override;

  // Attributes of the grid XML (width, visible, level), each as
  // ` name="value"`, only where they differ from a new column's; text stays
  // empty. index is the column's position in the written fragment.
  virtual void WriteXMLAttrs(std::string& attrs, std::string& text, int index) const;
  // The width only with gpColSizes and when present and not 0, rescaled from
  // filePpi; visible (default "1") and level (default 0) always.
  virtual void ReadXMLAttrs(const IXMLAttrs& attrs, int filePpi, int parts);
  // Width and level; not the visibility.
  virtual void Assign(const TFastCol& source);
  virtual void Invalidate();
  // Hidden exactly when VisibleText is "0".
  virtual bool GetVisible() const;

  void SetVisible(bool visible);

  IFastCellModelHost* const Grid;
  std::string VisibleText = "1";
  // Positive: kept in sight on the left of the scrolling columns while
  // headers are tracked; negative: on the right.
  int Level = 0;
  // Pixels; 0 or less means the grid's DefaultColWidth.
  int Width;
};

class TFastRow : public TFastDimension {
 public:
  // Registers the row with grid; height 0, visible, printed.
  explicit TFastRow(IFastCellModelHost& grid);
  // Frees the ranges that cover only this row (every range while the grid
  // is being destroyed), shortens by one row, with a "CB" undo record, the
  // ranges that begin or end here, and leaves the registry.
  ~TFastRow() override;

  virtual int GetHeight() const;
  // Stores the height; the grid repaints.
  virtual void SetHeight(int height);
  // height, page_break, visible, print, headers: only what differs from a
  // new row's.
  virtual void WriteXMLAttrs(std::string& attrs, std::string& text, int index) const;
  // The height only with gpRowSizes (rescaled, 0 when absent); the rest
  // always, with a new row's values as defaults.
  virtual void ReadXMLAttrs(const IXMLAttrs& attrs, int filePpi, int parts);
  // Height, header level, visibility; the page-break kind only with
  // withPageBreak and only kinds 2 to 4. Not the print flag.
  virtual void Assign(const TFastRow& source, bool withPageBreak);
  virtual void Invalidate();
  // 0 here; derived rows: 1 repeated on every printed page, 2 ends that block.
  virtual int GetPrintHeaderKind() const;
  // Hidden exactly when VisibleText is "0".
  virtual bool GetVisible() const;
  virtual bool GetPrint() const;
  // False here: derived rows answer for the table header.
  virtual bool IsHat() const;
  // False here: derived rows answer for page header and footer rows.
  virtual bool IsHeaderOrFooter() const;

  // Tells the view and repaints when the level changes.
  void SetHeaderLevel(int level);

  IFastCellModelHost* const Grid;
  // -5..5: positive header rows stay in sight above the scrolling rows,
  // negative footer rows below them; 0 none.
  int HeaderLevel = 0;
  // Pixels; 0 means the grid's DefaultRowHeight.
  int Height = 0;
  std::string VisibleText = "1";
  int PrintFlag = 1;
  // Every range covering this row, in the order they were attached; the
  // ranges keep it up to date.
  std::vector<TFastRangeBase*> Ranges;
  // The range of this row whose top left is the cell, or (not exact) the
  // first one covering the cell's column; null when there is none.
  TFastRangeBase* FindRange(TPoint cell, bool exact) const;
  uint8_t PageBreak = pbNone;
};

}  // namespace tarq
