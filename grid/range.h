// One cell or one merged rectangle of cells of a grid (TFastRange): the
// value, the rows that list it, and how it draws, measures and prints
// itself. Style and outline levels live in its area (TARange, grid/area.h):
// a cell with a look of its own is its own area, and a copy made by
// duplicating rows or columns is a plain range that shares the area of its
// source and holds only its own value.
//
// Ownership: the grid creates ranges and frees them (a row frees the ranges
// that cover only that row). A range is listed by plain pointer in the
// Ranges list of every row it covers and leaves those lists when freed. A
// sharing range counts itself on its area for as long as it lives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/intern.h"
#include "grid/autoheighttext.h"
#include "grid/colors.h"
#include "grid/rangebase.h"
#include "grid/rangeinterface.h"
#include "grid/rect.h"
#include "platform/pixelrect.h"

namespace tarq {

class IFastRangeHost;
class IXMLAttrs;
class TCanvas;
class TFastStyle;

class TFastRange : public TFastRangeBase, public IFastRange {
 public:
  // Shares source's area, counting itself on it, and joins the rows of rect.
  TFastRange(TFastRange& source, const TRect& rect);
  // Leaves its rows and releases an area other than itself.
  ~TFastRange() override;
  TFastRange(const TFastRange&) = delete;
  TFastRange& operator=(const TFastRange&) = delete;

  // Operations of the area. A plain range passes the getters, AddRef and
  // Release to its area; its setters do nothing.

  // A style that may be changed: a private copy once the area still used a
  // shared one.
  TFastStyle* GetOwnStyle() override;
  virtual void AddRef();
  virtual void Release();
  virtual IFastRangeHost* GetGrid() const;
  virtual int GetLevel() const;
  // The style in use; nullptr when there is none yet.
  virtual TFastStyle* GetStyleRef() const;
  virtual void SetGrid(IFastRangeHost* grid);
  virtual void SetLevel(int level);
  virtual void SetStyle(TFastStyle* style);
  virtual int GetViewLevel() const;
  virtual void SetViewLevel(int level);

  // The stored value.
  std::string GetText() const override;
  // A leading no-break space becomes a blank; an unchanged value does
  // nothing; otherwise the old look goes to the undo log ("RC"), the value
  // is stored and the range repainted.
  void SetText(std::string_view text) override;
  virtual TColor GetBgColor();
  // Height in pixels the value needs wrapped to the width of the range's
  // columns less extra (hidden columns and columns past the grid's last
  // count 0), at most 600: GetAutoHeightText measured on a canvas of its own.
  virtual int GetAutoHeight(int extra);
  // What GetAutoHeight measures; false when there is nothing to measure (a
  // blank value here). Rows measured off the user-interface thread measure
  // only this, so a derived range that measures differently says so here.
  virtual bool GetAutoHeightText(int extra, TAutoHeightText& text);
  // Fills rect on the grid's canvas: the selected part selRect and the rest
  // apart when selected, then the dots of fixed cells and of cells with an
  // outline level.
  virtual void DrawBackground(const TPixelRect& rect, bool isCursor, const TPixelRect& selRect,
                              bool inZone, bool hasLevel, bool fixed, bool selected);
  // The background inside rect less a pixel on each side, then the value in
  // the style's font, alignment and padding. Returns 0.
  virtual int DrawContent(const TPixelRect& rect, bool isCursor, bool ellipsis, const TPixelRect& selRect,
                          bool inZone, bool hasLevel, bool fixed, bool selected);
  // The level differs from 0.
  virtual bool HasLevel() const;
  // Draws the value on a printed page, unclipped and without background.
  // True when the style has a border or the value is not blank.
  virtual bool PrintCell(TCanvas& canvas, const TPixelRect& rect);
  // Copies the value (an area also copies its look and levels).
  virtual void Assign(const TFastRange& source);
  // Takes source's value as it stands, whatever Assign keeps of it: the
  // copies of a duplication with the copy-values flag.
  virtual void AssignValue(const TFastRange& source);
  // Repaints the range unless the grid is inside an update or the range's
  // top-left cell is not shown in full.
  virtual void Changed(TFastRange* sender);
  // The cell attributes of the grid XML (rowspan, colspan, style from Tag,
  // level, view_level), each as ` name="value"` and only where it differs
  // from a plain cell's; text is the value, unescaped.
  virtual void WriteXMLAttrs(std::string& attrs, std::string& text, int colIndex, int rowIndex) const;
  // level, then view_level (defaulting to the level) through ChangeViewLevel.
  virtual void ReadXMLAttrs(const IXMLAttrs& attrs, TPoint offset, int parts);
  // A click at (x, y) in range coordinates; nothing here.
  virtual void MouseDown(int x, int y, bool& handled, unsigned shift);
  // SetText of the empty text.
  virtual void Clear();
  virtual bool IsEmpty() const;
  // Height of text wrapped (with hyphenation) at width - 1 in the canvas's
  // current font; flags are for derived ranges.
  virtual int MeasureText(TCanvas& canvas, std::string_view text, unsigned flags, int width);
  // Height the value takes on a printed page in a column width wide, padding
  // included; 0 for a blank value. The canvas's font is restored.
  virtual int GetPrintHeight(TCanvas& canvas, int width);
  // text wrapped at the width of rect, then laid out in rect with the
  // DrawText flags.
  virtual void DrawTextLines(TCanvas& canvas, const TPixelRect& rect, unsigned flags, std::string_view text);
  // The style in use; an area without one makes itself a private default.
  virtual TFastStyle& GetStyle();
  std::string GetDisplayText() const override;
  virtual bool IsTextValue() const;
  virtual bool ShowsValue() const;

  const TFont& GetFont() override;
  int GetAlignment() override;
  TPixelRect GetEditorRect() override;

  // Moves the range to rect: it joins, in column order, the Ranges list of
  // every row it now covers and did not, and leaves the rows it no longer
  // covers.
  // Rows outside the grid are skipped.
  void SetRect(const TRect& rect);
  // A new style of the grid's style class, a copy of source when given.
  // The caller owns it.
  TFastStyle* CreateStyle(const TFastStyle* source);
  // Sets the view level, with an "RC" undo record and a repaint, when it
  // changes.
  void ChangeViewLevel(int level);
  // A background of its own, a border, or a value that is not blank.
  bool HasPrintContent();

  // The value; the null handle is the empty text.
  TInternHandle Value;
  // The area holding style and levels; the range itself for an area.
  // nullptr only while the grid is being destroyed and the area went first.
  TFastRange* Area = nullptr;
  // Scratch: the XML writer's style index, the cell painter's pass stamp.
  int32_t Tag = 0;

 protected:
  // A range joining the rows of rect in grid; only areas are made so.
  TFastRange(IFastRangeHost& grid, const TRect& rect);

 private:
  // Steps of DrawContent and PrintCell after the background: the value in
  // rect (already shrunk) on canvas. False for a blank value.
  bool DrawValue(TCanvas& canvas, TPixelRect rect, bool ellipsis, bool printing);
  void JoinRows(const TRect& rect);
  void LeaveRows(const TRect& rect);

  // The grid whose rows list this range; kept here so that a range can
  // leave its rows even after its area is gone.
  IFastRangeHost* rowsOf_;
};

// The ranges a row lists are always whole ranges.
inline TFastRange* AsRange(TFastRangeBase* range) { return static_cast<TFastRange*>(range); }

}  // namespace tarq
