// The grid control (TFastGrid): the spreadsheet-like model on which every
// form is drawn, edited, saved and printed. It owns the columns, rows, merged
// ranges, shared styles and outline groups of the cell model, the view that
// maps cells to pixels, the cells painter and the undo log, and it keeps
// cursor, selection, zones, page size and zoom. It is plain C++: a window
// hosts it through IFastViewport, hands it a canvas to paint on and passes
// keyboard and mouse input on; without a window it runs headless (hidden
// grids for import, export and printing).
//
// The report grid derives from it and overrides the virtual operations;
// their contracts bind the derived grids too.
//
// Ownership: the grid owns its columns, rows (and through them the ranges),
// styles and groups, and frees them when destroyed. The viewport is
// borrowed: the window that attaches it detaches it before it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "grid/cellspainter.h"
#include "grid/editorhost.h"
#include "grid/fastview.h"
#include "grid/gridinput.h"
#include "grid/gridviewport.h"
#include "grid/gridxmlhost.h"
#include "grid/rect.h"
#include "grid/sortedlist.h"
#include "grid/style.h"
#include "grid/undohost.h"
#include "grid/undolog.h"
#include "platform/pixelrect.h"

namespace tarq {

class TCanvas;
class TFastCol;
class TFastGroup;
class TFastRange;
class TFastRow;

class TFastGrid : public IFastUndoHost, public IGrid, public ICellsPaintGrid, public IFastEditorHost {
 public:
  // TFastGridCellProc: the new selection and the cursor cell.
  using TSelectionEvent = std::function<void(TFastGrid& grid, const TRect& selection, TPoint cell)>;
  using TNotifyEvent = std::function<void(TFastGrid& grid)>;
  // A handler that sets key to 0 keeps the grid from handling it.
  using TKeyEvent = std::function<void(TFastGrid& grid, uint16_t& key, TShiftState shift)>;
  using TKeyPressEvent = std::function<void(TFastGrid& grid, char32_t& ch)>;
  using TMouseEvent =
      std::function<void(TFastGrid& grid, TMouseButton button, TShiftState shift, int x, int y)>;
  using TMouseMoveEvent = std::function<void(TFastGrid& grid, TShiftState shift, int x, int y)>;

  // 32 columns of 64 and 256 rows of 24 pixels, the default style, cursor
  // and selection on (1, 1), headers 20 x 20, a page of 180 x 277 mm, zoom
  // and print scale 100, a new id. The parts are made by this class's own
  // factories: a derived grid that overrides CreateStyle, CreateCol or
  // CreateRow calls RemakeParts at the end of its constructor.
  TFastGrid();
  // Frees rows (and their ranges), columns, styles and groups.
  virtual ~TFastGrid();
  TFastGrid(const TFastGrid&) = delete;
  TFastGrid& operator=(const TFastGrid&) = delete;

  // ---- Window -------------------------------------------------------------

  // Attaches the window the grid is shown in (nullptr detaches it) and takes
  // its client size.
  void SetViewport(IFastViewport* viewport);
  IFastViewport* GetViewport() const { return viewport_; }
  // The control's bounds in its parent; with a window the view takes the
  // unzoomed client size, lays out anew and the grid repaints.
  void SetBounds(int left, int top, int width, int height);
  int GetLeft() const { return left_; }
  int GetTop() const { return top_; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  // The window's client rectangle, or (0, 0, Width, Height) without one.
  TPixelRect GetClientRect() const;
  // The client rectangle in grid pixels (divided by the zoom).
  TPixelRect GetUnzoomedClientRect() const;
  // Repaints the whole client area.
  void Invalidate();
  // Repaints rect, given in grid pixels. Dropped inside an update, while
  // destroying, without a window or while it is hidden.
  void InvalidateArea(const TPixelRect& rect, bool erase);
  // After the grid was read from a form description: view and page breaks.
  void Loaded();

  // ---- Painting -----------------------------------------------------------

  // Paints the visible cells, headers and marks on canvas, scaled by the
  // zoom. Nothing while printing, while destroying or without a shown window.
  virtual void Paint(TCanvas& canvas);
  // The header column and the header row, each clipped to its strip.
  void DrawHeaders(TCanvas& canvas);

  // ---- Cursor and selection -----------------------------------------------

  // The cursor is the cell the keys edit and the frame the window shows
  // around it: one state, so that no step can frame one cell and type into
  // another. The selection always holds it.
  //
  // Moves the cursor to cell, clamped into the grid, past hidden rows and
  // columns in the direction of the move and out of the range it is in; the
  // open editor closes. The cell it lands on is FindEditableCell's; the
  // view scrolls to it and it becomes the selection.
  void SetCursorCell(TPoint cell);
  // Puts the cursor on cell itself, editable or not (a click, or a cell
  // found again after its page changed): the open editor closes, the view
  // scrolls to it and it becomes the selection; an entry no cell takes
  // goes on with it. Nothing for a cell outside the grid or hidden.
  void PlaceCursor(TPoint cell);
  // The cell of the cursor is gone (its row went with a reload): no cell
  // is framed, none is selected (the selection is kNoCells, so that no
  // command finds a cell) and none takes the keys. A click, a move of the
  // cursor, or a selection set ends it. An entry no cell takes, typed on
  // the cursor's cell, goes on.
  void LoseCursor();
  bool CursorLost() const { return cursorLost_; }
  // What is typed where no cell takes it (the cursor lost, or on a cell
  // that takes the keys but for the grid being read-only) is kept as an
  // editor would have taken it and handed to OnInputNotTaken as the entry
  // ends (Return, Tab, a click, a move, FlushUntakenInput, which the
  // window calls when the user turns to another window); Escape drops
  // it. Never dropped unsaid.
  void FlushUntakenInput();
  // Such an entry is under way (begun, not ended yet).
  bool UntakenInputOpen() const { return !untaken_.empty(); }
  // The row comes first.
  void GoToCell(int row, int col);
  void GoToRow(int row);
  // 1 up, 2 down, 3 left, 4 right, 5 row start, 6 row end, 7 page up,
  // 8 page down, 9 column start, 10 column end, 11 Tab, 12 Shift+Tab.
  void MoveCursor(int code);
  // Moves the selection's moving corner by (dx, dy), past hidden rows and to
  // the edge of the range it lands in, and selects from the anchor to it.
  void ExtendSelection(int dx, int dy);
  // With a window: scrolls rect into view and makes it the cursor frame
  // and the selection.
  void ScrollIntoView(const TRect& rect);
  // The cell under a window point (x, y divided by the zoom first), or
  // under an unzoomed client point; 0 for the header column or row.
  TPoint MouseToCell(int x, int y) const;
  TPoint PointToCell(TPoint point) const;
  // The cells under the two corners of an unzoomed client rectangle.
  TRect ClientRectToCells(const TPixelRect& rect) const;
  // The unzoomed client rectangle of a cell (of cells); flags 1, 4, 2, 8
  // widen its left, right, top, bottom to the client area's edge.
  TPixelRect CellClientRect(TPoint cell, int flags);
  TPixelRect CellRectToClient(const TRect& cells, int flags);

  // ---- In-place editing ---------------------------------------------------

  // The open editor; nullptr when none is.
  IFastInplaceEditor* GetEditor() const { return editor_.get(); }
  // Typed on the grid, ch opens an editor: a blank, "(", "-", digits, Latin
  // letters and the Cyrillic letters А to я (not Ё and ё).
  static bool OpensEditor(char32_t ch);

  IFastViewport* GetControl() override { return viewport_; }
  IFastRange* GetRangeAt(const TRect& rect) override;
  // ObtainRange.
  IFastRange* GetRangeFor(const TRect& rect) override;
  int GetZoom() override { return zoom_; }
  // Grids here lay out left to right.
  bool UseRightToLeft() override { return false; }
  bool GetReadOnly() override { return ReadOnly; }
  // Without a window the key is handled at once.
  void SendKey(uint16_t key, TShiftState shift, bool post) override;
  // The default style's font: what a cell without a range shows.
  const TFont& GetFont() override;
  void EditorExit(IFastInplaceEditor& editor) override;
  // OnEditorChange, for the open editor.
  void EditorChanged(IFastInplaceEditor& editor) override;
  // OnEditorValueRefused, unless the grid is being destroyed.
  void EditorValueRefused(TPoint cell, const std::string& text) override;

  // ---- Sizes and dimensions -----------------------------------------------

  // Frees columns and rows from the end or appends new ones from the
  // factories until there are size.X columns and size.Y rows (negative
  // counts are 0); then the view, page breaks and scroll bars follow and
  // cursor, selection and cursor frame are clamped into the grid.
  void SetSize(TPoint size) override;
  void SetMaxCol(int count);
  void SetMaxRow(int count);
  int GetMaxCol() const override { return static_cast<int>(cols_.size()); }
  int GetMaxRow() const override { return static_cast<int>(rows_.size()); }
  void GetSize(int& cols, int& rows) const override;
  TPoint GetSize() const { return TPoint{GetMaxCol(), GetMaxRow()}; }

  // Numbers from 1; a number outside the grid raises Exception.
  TFastCol& GetCol(int col) override;
  TFastRow& GetRow(int row) override;
  const TFastCol& GetCol(int col) const;
  const TFastRow& GetRow(int row) const;
  // nullptr outside 1..MaxRow.
  TFastRow* RowAt(int row) override;
  // The column or row registered under id; nullptr when none is.
  TFastDimension* FindDimension(int id) const;

  // 0 for a hidden column, else its own width, else DefaultColWidth when its
  // own width is 0 or less. col lies in 1..MaxCol (raises otherwise).
  int GetColWidth(int col) const override;
  // 0 outside 1..MaxRow or for a hidden row, else its own height when not 0,
  // else DefaultRowHeight.
  int GetRowHeight(int row) const override;
  // Sum of GetRowHeight over all rows.
  int GetRowsHeight() const;
  // "CW" undo record, the width, then ColWidthsChanged, UpdateView,
  // UpdatePageBreaks and a repaint.
  void SetColWidth(int col, int width) override;
  // When height differs from the row's own (a row of default height: from
  // DefaultRowHeight): "RH" undo record, the height
  // through the row, RowChanged.
  void SetRowHeight(int row, int height) override;
  // Outside an update: view, page breaks, and a repaint from row down when
  // it is not below the last visible row.
  void RowChanged(int row);
  bool IsColVisible(int col) override;
  bool IsRowVisible(int row) override;
  // The column's level; 0 outside 1..MaxCol. The row is not used.
  int GetColLevel(int row, int col) const override;
  // The row's page-break kind is the manual one (2).
  bool IsManualPageBreak(int row) const override;
  // Every range listed in any row whose columns include col, once per row.
  void ListColRanges(int col, std::vector<TFastRange*>& list);
  // The ranges listed in row.
  void ListRowRanges(int row, std::vector<TFastRange*>& list);

  int GetDefaultColWidth() const override { return defaultColWidth_; }
  int GetDefaultRowHeight() const override { return defaultRowHeight_; }
  // Store, view, page breaks, repaint.
  void SetDefaultColWidth(int width) override;
  void SetDefaultRowHeight(int height) override;

  // The view's header column width and header row height.
  void SetHeaderSize(TPoint size);
  TPoint GetHeaderSize() const;
  int GetHeaderWidth() const;
  int GetHeaderHeight() const;
  void SetHeaderWidth(int width);
  void SetHeaderHeight(int height);

  // The printable page in grid pixels; a change updates the page breaks.
  int GetPageWidth() const override { return pageWidth_; }
  int GetPageHeight() const override { return pageHeight_; }
  void SetPageWidth(int pixels) override;
  void SetPageHeight(int pixels) override;
  bool IsLandscape() const { return pageHeight_ < pageWidth_; }
  int GetPrintScale() const { return printScale_; }
  void SetPrintScale(int percent);
  // The screen's vertical pixels per inch.
  static int GetScreenPPI();
  // Pixels of mm millimetres at the screen's resolution.
  static int MillimetresToPixels(int mm);

  // Highlighted areas of cells.
  const std::vector<TRect>& GetZones() const override { return zones_; }
  const std::vector<TRect>& GetZones() override { return zones_; }
  // Appends zone unless an existing one meets it (ends included).
  void AddZone(const TRect& zone) override;

  // ---- Ranges ---------------------------------------------------------------

  // nullptr outside the grid; else the first range of the row's list whose
  // top-left cell is cell, or (not exact) that covers it.
  TFastRangeBase* FindRange(TPoint cell, bool exact) override;
  // The range whose top-left cell is cell, or nullptr.
  TFastRange* RangeAt(TPoint cell) override;
  // cell itself for a column or row 0 or kTrailIndex (headers and the
  // trailing band); else the first range of the row's list over the column,
  // else cell. Any other number outside the grid raises.
  void GetMergedRect(TPoint cell, TRect& rect) override;
  // The range at the top-left of the merged rectangle of rect's top-left,
  // grown to hold rect; a new one from CreateRange when there is none.
  TFastRangeBase* ObtainRange(const TRect& rect) override;
  TFastRange* ObtainCellRange(int col, int row);
  // The smallest rectangle holding rect that cuts no range.
  TRect ExpandToRanges(const TRect& rect);

  // ---- Styles and groups ----------------------------------------------------

  TFastStyleList& GetStyles() override { return *styles_; }
  TFastStyle& GetDefaultStyle() override { return styles_->Default(); }
  const std::vector<TFastGroup*>& GetGroups() const { return groups_; }

  // ---- Updates and undo -----------------------------------------------------

  // Nested; repaints and page-break updates wait for the outermost end,
  // which lays out the view anew and repaints the whole grid. EndUpdate
  // without BeginUpdate does nothing.
  void BeginUpdate() override;
  void EndUpdate() override;
  bool IsUpdating() const override { return updateCount_ > 0; }
  int UpdateDepth() const { return updateCount_; }
  // Records logged between the outermost pair undo as one step.
  void BeginUndoGroup();
  void EndUndoGroup();
  bool GetUndoLogEnabled() const { return undo_.UndoLogEnabled; }
  void SetUndoLogEnabled(bool enabled) { undo_.UndoLogEnabled = enabled; }
  // Disabled or suspended.
  bool IsUndoOff() const { return undo_.IsUndoOff(); }
  void SuspendUndo() override { undo_.SuspendUndo(); }
  void ResumeUndo() override { undo_.ResumeUndo(); }
  // A record of the caller's own layout, replayed through ApplyUndo.
  void AddUndoRecord(std::string_view code, std::unique_ptr<TUndoStream> record);
  bool CanUndo() const { return undo_.CanUndo(); }
  // Takes back the newest record, or the newest group of records, with
  // logging suspended meanwhile.
  void Undo();
  void ClearUndoLog() { undo_.ClearUndoLog(); }
  const TFastUndoLog& GetUndoLog() const { return undo_; }

  // ---- Structure edits (each with its undo records) -------------------------
  //
  // A column or row number outside the grid raises Exception and changes
  // nothing, except where a bound is named: deletions clamp, insertions past
  // the end append.

  // count columns (rows) made by CreateCol (CreateRow) before col (row);
  // past the end they are appended, with no undo record. A new row copies
  // the row it is put before, and ranges crossing that place grow over it.
  void InsertCols(int col, int count) override;
  void InsertRows(int row, int count) override;
  // Columns (rows) from..to, clamped into the grid and put in order, with
  // the ranges that lie in them alone; ranges crossing them shrink.
  void DeleteCols(int from, int to) override;
  void DeleteRows(int from, int to) override;
  // Copies of columns (rows) from..to put before dest, which lies before
  // from or after to. The copies share the looks of their sources; with
  // flag 0x40 they also keep the values. A range that reaches past the
  // copied span and touches the copy grows over it instead.
  void DuplicateCols(int dest, int from, int to, int flags);
  void DuplicateRows(int dest, int from, int to, int flags);
  // One column (row) split in two halves; ranges that end in it grow over
  // both, cells without a range are split.
  void SplitCol(int col);
  void SplitRow(int row);
  // SplitCol of col, or with -1 of every selected column (rows alike), as
  // one undo step.
  virtual void SplitCols(int col);
  void SplitRows(int row);
  // One range over rect widened to whole ranges; each side keeps the border
  // its cells all shared.
  void MergeCells(const TRect& rect);
  // Every range meeting rect back to its top-left cell; a bottom or right
  // border of the range at its top-left is drawn along the bottom row or
  // the right column. With expand rect is first widened to whole ranges.
  void SplitCells(const TRect& rect, bool expand) override;
  // Borders of the cells of rect (widened to whole ranges): 0 outer frame,
  // 1 all lines, 2 top, 3 left, 4 inner horizontal, 5 inner lines, 6 none,
  // 7 bottom, 8 right, 9 inner vertical; other modes change nothing.
  void SetBorders(const TRect& rect, int mode);
  // Empties the values of the ranges within rect's columns in rect's rows
  // that CanEditCell allows.
  virtual void ClearContent(const TRect& rect);
  void SetColVisible(int col, bool visible) override;
  // The row's visibility text: "0" hides it, other texts are tags of a
  // derived grid.
  std::string GetRowVisibility(int row) const;
  void SetRowVisibility(int row, const std::string& text);
  // Joins runs of columns that no range boundary separates into one (their
  // widths added), leaving one spare column after the last boundary.
  // Returns where column col went.
  int MergeUnusedCols(int col);
  // Embeds the whole of source with its top-left at cell, offset pixels
  // into that cell: columns and rows of both grids are split until their
  // edges meet, then the cells of this area are replaced by source's.
  // mode is for derived grids. source's own log is not written to.
  virtual void InsertGrid(TFastGrid& source, TPoint cell, TPoint offset, int mode);
  // A new row before row as high as all of source, then source into it.
  void InsertGridRow(TFastGrid& source, int row);
  // Renumbers columns from col and rows from row and moves the ranges of
  // rows from row by the deltas; a range left without columns goes.
  void ShiftRanges(int col, int row, int rowDelta, int colDelta);
  // Puts the rows in a new order: order[i] is the number of the row that
  // goes to number i + 1, each row once. Every range then reaches from the
  // first to the last row whose list holds it. Not logged for undo: for
  // settings applied before the user edits. Raises when order is no
  // permutation of the rows, and changes nothing.
  void ReorderRows(const std::vector<int>& order);
  // Reverses one undo record; a derived grid handles its own codes first.
  void ApplyUndo(TUndoStream* record, const std::string& code, const TRect& rect) override;

  // ---- Grid XML -------------------------------------------------------------

  // The document of rect; see grid/gridxmlwriter.h.
  void SaveFragment(TStream& stream, const TRect& rect, bool all);
  // A document placed with its first cell at cell ((-1, -1): where it was
  // saved); rect is the loaded rectangle. See grid/gridxmlload.h.
  void LoadFragment(TStream& stream, TPoint cell, TRect& rect, int parts);
  // Replaces the whole grid by the document, inside one update with undo
  // suspended, and keeps text as the grid's source. A damaged document
  // raises and leaves the grid as it was.
  void LoadFromXMLString(std::string_view text);
  // The same with a form file (or a compiled-help address); the grid keeps
  // the name as its source.
  void LoadFromXMLFile(const std::string& fileName);
  const std::string& GetXMLSource() const { return xmlSource_; }
  int GetVersion() const override { return version_; }
  void SetVersion(int version) override { version_ = version; }
  bool IsLoading() const { return loading_; }

  // ---- Properties -----------------------------------------------------------

  std::string GetGridId() const override { return id_; }
  TFastView& GetView() { return view_; }
  const TFastView& GetView() const { return view_; }
  TCellsPainter& GetCellsPainter() { return painter_; }
  TScrollStyle GetScrollBars() const { return scrollBars_; }
  // Store, recreate the window's bars, SyncScrollBars.
  void SetScrollBars(TScrollStyle style);
  TBorderStyle GetBorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle style);
  int GetZoomFactor() const { return zoom_; }
  // Any positive percentage; the view takes the new unzoomed client size
  // and the grid repaints. Values below 1 are ignored.
  void SetZoomFactor(int percent);
  bool GetTrackHeaders() const { return view_.GetTrackHeaders(); }
  void SetTrackHeaders(bool track) { view_.SetTrackHeaders(track); }
  bool GetDrawGridLines() const { return !painter_.Borders.HideGridLines; }
  void SetDrawGridLines(bool draw) { painter_.Borders.HideGridLines = !draw; }
  // Between BeginPrint and EndPrint: no painting, view or page-break updates.
  bool IsPrinting() const { return printing_; }
  // The page of the print job being laid out or drawn, from 1 (column pages
  // count); 0 outside a job.
  int GetPrintPage() const { return printPage_; }
  // The least height row prints with on the present page of the job.
  virtual int GetPrintRowFloor(int row);
  bool IsDestroying() const override { return destroying_; }

  TPoint GetCursorCell() const { return cursor_; }
  // kNoCells while the cursor is lost.
  TRect GetSelectionRect() const { return cursorLost_ ? kNoCells : selection_; }
  // The range the cursor is in.
  TRect GetCursorFrame();
  // Column boundaries shown while whole rows are selected; nullptr when
  // none are.
  const TSortedList* GetColBreakList() const { return colBreaks_.get(); }

  // No editing, no Delete.
  bool ReadOnly = false;
  // The window's background.
  TColor Color = clWhite;
  // After every scroll.
  TNotifyEvent OnScroll;
  // From SelectionChanged.
  TSelectionEvent OnSelectionChanged;
  // The window's own input events, fired before the grid handles the input.
  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnDblClick;
  // An in-place editor opened, or closed (after its commit), or the user
  // began or undid a change of its value.
  TNotifyEvent OnEditorChange;
  // An edit ended with a value the grid did not take (EditorValueRefused):
  // whoever turned the grid read-only keeps it, or it is lost.
  std::function<void(TFastGrid& grid, TPoint cell, const std::string& text)> OnEditorValueRefused;
  // How the user knows the cell an entry no cell takes begins on (at
  // (0, 0): the cursor lost); asked once, as the entry begins, so that the
  // entry is said by that name however the page changes before it ends.
  std::function<std::string(TFastGrid& grid, TPoint cell)> OnNameCell;
  // What was typed where no cell took it, as an editor would have taken
  // it (UTF-8): begun at cell, refused there because the grid is read-only;
  // at (0, 0) when the cursor was lost. name: OnNameCell's as it began.
  std::function<void(TFastGrid& grid, TPoint cell, const std::string& name, const std::string& typed)>
      OnInputNotTaken;

  // ---- Scrolling --------------------------------------------------------------

  // Make the nearest visible column or row the first (last) scrolling one;
  // each ends with SyncScrollBars and Invalidate.
  void ScrollToCol(int col);
  void SetTopRow(int row);
  void ScrollToLastCol(int col);
  void ScrollToLastRow(int row);
  // Bar positions from the view's first scrolling column and row (for the
  // bars the window has), then OnScroll.
  void SyncScrollBars();
  // Track positions of the bars the window has, else the view's first
  // scrolling column and row.
  TPoint GetScrollPosition() const;
  void SetScrollPositions(TPoint position);
  // Ranges (Left..Right horizontally, Top..Bottom vertically).
  void SetScrollRanges(const TRect& ranges);

  // ---- Input from the window (coordinates in window pixels) -----------------

  // Key and mouse input fire the matching event above (the window's own
  // handling); a derived grid adds its handling around that.
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void DblClick();
  virtual void KeyDown(uint16_t& key, TShiftState shift);
  // A typed character.
  virtual void KeyPress(char32_t ch);
  // delta in wheel units (WHEEL_DELTA a notch, positive away from the user):
  // a notch scrolls one row. True when handled.
  virtual bool MouseWheel(TShiftState shift, int delta, int x, int y);
  // A scroll bar's request; position is the thumb's for SB_THUMBPOSITION.
  virtual void ScrollMessage(TScrollBarKind bar, TScrollCode code, int position);
  // Timer id of the viewport's StartTimer ticked.
  virtual void TimerTick(int id);
  // The pointer over the client point (x, y): a resize pointer while the
  // mouse hovers on (or drags) a column or row border of the headers.
  virtual TCursorShape GetCursorShape(int x, int y);
  // 0 none, 1 a column border, 2 a row border: set by hovering, kept while
  // the border is dragged.
  int GetResizeMode() const { return resizeMode_; }

  // ---- Virtual operations, in the order the report grid knows them --------

  // One header cell during painting; flags are the view's band flags.
  virtual void DrawHeaderCell(TCanvas& canvas, int col, int row, uint16_t flags, const TPixelRect& rect);
  // After every SetColWidth, before the view is updated.
  virtual void ColWidthsChanged();
  // The view laid out anew: each visible cell is visited, the scroll-bar
  // ranges follow. Nothing while printing.
  virtual void ViewChanged(TFastView& sender);
  // Without shareFrom a range with an area of its own (TARange); with it a
  // range sharing shareFrom's area. The grid's rows hold it.
  virtual TFastRange* CreateRange(const TRect& rect, TFastRange* shareFrom);
  virtual std::unique_ptr<TFastCol> CreateCol();
  virtual std::unique_ptr<TFastRow> CreateRow();
  std::unique_ptr<TFastStyle> CreateStyle() override;
  // The reader of this grid's documents (GetXMLParserClass).
  std::unique_ptr<TGridXMLParser> CreateXMLParser(int parts, TPoint cell) override;
  // The editor for (col, row); nullptr for none. Base: a TFastTextEditor.
  virtual std::unique_ptr<IFastInplaceEditor> CreateEditor(int col, int row);
  // Closes the open editor; when CanEditCell allows, opens one from
  // CreateEditor over the merged rectangle of (col, row), which becomes the
  // selection. Returns the open editor, or nullptr.
  virtual IFastInplaceEditor* ShowEditor(int col, int row);
  // Commits and frees the open editor, then focuses the grid unless it is
  // being destroyed.
  virtual void HideEditor();
  // Marks of page breaks across the visible rows (red: dotted automatic,
  // doubled dashes manual, dash-dot the other manual kind) and of the ends
  // of column pages.
  virtual void DrawPageBreaks(TCanvas& canvas);
  // While a column or row border is dragged: a red line where it goes, a red
  // line at the start edge of the cell measured from, and a box with the
  // size ("Ширина: " or "Высота: " and the pixels).
  virtual void DrawResizeGuide(TCanvas& canvas);
  // Asked before an editor opens or a cell is cleared. Base: not ReadOnly
  // and TakesInput.
  virtual bool CanEditCell(TPoint cell);
  // Whether cell takes the keys where the grid is not read-only: the cells
  // the cursor moves onto, so that it moves the same on a read-only grid.
  // Base: every cell.
  virtual bool TakesInput(TPoint cell);
  // Recomputes the automatic page breaks (kind 1) from row 1, whatever
  // fromRow. Nothing while printing, inside an update or with page height 0.
  void UpdatePageBreaks(int fromRow) override;
  // After the selection or the cursor changed: the column-break list follows
  // a selection of whole rows, then OnSelectionChanged.
  virtual void SelectionChanged(const TRect& selection, TPoint cell);
  // Sections of a derived grid (base: none).
  void WriteExtraXML(TStream& stream, const TRect& rect, bool all) override;
  bool IsColSaved(int col) override;
  bool IsRowSaved(int row) override;
  void ReadRootAttrs(const IXMLAttrs& attrs, int parts) override;
  void WriteRootAttrs(std::string& text) override;
  virtual int GetPrintRowHeight(int row);
  virtual int GetPrintColWidth(int col);
  // GetColBreaksInRows over every row.
  virtual void GetColBreaks(TSortedList& list);
  // The column edges that joining unused columns keeps (MergeUnusedCols):
  // here those of the cells, whatever a derived grid offers as page breaks.
  virtual void GetColEdges(TSortedList& list);
  // Empties the grid back to its state after construction; groups stay.
  virtual void Clear();
  // The window rectangle of cells, as a click finds them (MouseToCell):
  // their client rectangle cut at the client width, times the zoom.
  TPixelRect GetCellsWindowRect(const TRect& cells);
  // The window rectangle of an editor over cells: theirs less a pixel on
  // every side.
  TPixelRect GetEditorRect(const TRect& cells) override;
  // Where the cursor lands when sent to target from current: target when
  // editable, else the nearest editable cell beyond it in the direction of
  // the move (within 10 rows for a move sideways).
  virtual TPoint FindEditableCell(TPoint target, TPoint current);
  // The area of cells just loaded (base: nothing).
  void AfterLoad(const TRect& rect) override;
  // Lays the view out anew unless printing.
  void UpdateView() override;
  // Each visible cell after the view changed (base: nothing).
  virtual void VisitCell(int col, int row, uint16_t flags, const TPixelRect& rect);
  // rect normalised and clamped, widened to whole ranges unless exact or it
  // spans all columns or all rows; when it differs, stored, repainted and
  // SelectionChanged.
  virtual void SetSelection(const TRect& rect, bool exact);
  // Frees every range whose columns lie within rect's, in rect's rows, with
  // an "RC" undo record of the area widened to whole ranges.
  void RemoveRanges(const TRect& rect) override;
  // A group over rect clipped to the grid; the grid owns it.
  virtual TFastGroup* CreateGroup(const TRect& rect);
  // For every range listed in rows.X..rows.Y: its right column and its left
  // column minus 1.
  virtual void GetColBreaksInRows(TPoint rows, TSortedList& list);
  // On column pages after the first: the first run of columns from column 1
  // whose cell in row is the top-left of a range of level above 0; (0, 0)
  // on page 1 or when there is none.
  virtual TPoint GetRepeatedCols(int row, int page);
  // First and last column of column page page of row, the page being the
  // page width at the print scale, with the repeated columns taking room
  // on every page after the first; (0, 0) when there is no such page.
  virtual TPoint GetPageCols(int row, int page);

  // ---- What the cell model asks --------------------------------------------

  void RegisterDimension(TFastDimension& dimension) override;
  void UnregisterDimension(TFastDimension& dimension) override;
  void AddGroup(TFastGroup& group) override;
  void RemoveGroup(TFastGroup& group) override;
  void InvalidateCol(int col) override;
  void InvalidateRow(int row) override;
  void InvalidateCells(const TRect& cells, bool erase) override;
  void SetRowHeaderLevel(int row, int level) override;
  void LogUndo(const TRect& rect, std::string_view code, const TRect& area) override;
  void LogBoundsChange(const TRect& rect, TPoint cell, std::string_view code) override;
  bool IsCellInFullBands(TPoint cell) const override;
  // The canvas being painted on; outside painting one for measuring.
  TCanvas& GetCanvas() override;
  std::unique_ptr<TCanvas> CreateMeasureCanvas() override;
  bool GetSelection(TRect& cells) override;
  bool GetCursorFrame(TRect& cells) override;
  void SetLoading(bool loading) override { loading_ = loading; }
  void InvalidateLoaded(const TRect& rect) override;

 protected:
  // Remakes the default style, the columns and the rows through the
  // factories; for the constructor of a derived grid (see TFastGrid()).
  void RemakeParts();
  // Frees rows (with their ranges) and columns now, as the destructor does;
  // for the destructor of a derived grid whose rows or ranges reach its own
  // fields.
  void FreeParts();
  // Between BeginPrint and EndPrint (the grid's printer sets it).
  void SetPrinting(bool printing) { printing_ = printing; }
  void SetPrintPage(int page) { printPage_ = page; }
  friend class TGridPrinter;
  // Repaints from col (row) to the right (bottom) edge of the client area.
  void InvalidateFromCol(int col);
  void InvalidateFromRow(int row);
  // The view's OnChange calls ViewChanged while hooked.
  void HookView();
  void UnhookView();
  // Repaint requests are honoured now.
  bool CanRepaint() const;
  // Commits and frees the open editor; the grid takes the focus when asked.
  void CloseEditor(bool focusGrid);

  TPoint cursor_{1, 1};
  TRect selection_{1, 1, 1, 1};
  // LoseCursor.
  bool cursorLost_ = false;
  // What was typed where no cell took it, the cell it was typed on
  // ((0, 0) with the cursor lost) and that cell's name as it began.
  std::u32string untaken_;
  TPoint untakenAt_{0, 0};
  std::string untakenName_;
  // The cell whose border is being dragged; (-1, -1) when none is.
  TPoint resizedCell_{-1, -1};
  int resizeMode_ = 0;
  // The mouse's last point while a border is dragged (grid pixels).
  TPoint lastPoint_{0, 0};
  // The fixed and the moving corner of the selection being made.
  TPoint anchor_{0, 0};
  TPoint corner_{0, 0};
  // Selecting by mouse, from a column header or a row header.
  bool selecting_ = false;
  bool colHeaderDrag_ = false;
  bool rowHeaderDrag_ = false;
  // The press that follows a double click that opened an editor.
  bool swallowClick_ = false;
  TFastUndoLog undo_;

 private:
  // Frees columns and rows beyond size and appends up to it.
  void ResizeLists(TPoint size);
  // Raise unless the number names a column (row) of the grid.
  void CheckCol(int col, const char* what) const;
  void CheckRow(int row, const char* what) const;
  // InsertCols (InsertRows) whose appending past the end is logged too, for
  // edits that must come back whole in one undo.
  void InsertColsLogged(int col, int count);
  void InsertRowsLogged(int row, int count);
  // The copy of range over target, one step of DuplicateCols (Rows): none
  // when a range meets target; range itself grown when it reaches past the
  // copied span (not inside) and touches target.
  void DuplicateRange(TFastRange& range, const TRect& target, bool inside, bool touches, int flags);
  // Column (row) at split in two parts, the first part pixels wide.
  void SplitColAt(int col, int part);
  void SplitRowAt(int row, int part);
  // area widened to whole ranges and to every range whose look is that of
  // a range meeting it (copies sharing an area, and the area itself), and
  // kept in the grid: what an edit of looks must save to be undone.
  TRect WithSharedLooks(const TRect& area);
  // The end of a column (row) border drag at x (y), grid pixels.
  void EndColResize(int x);
  void EndRowResize(int y);
  // A column border dragged by d pixels while whole rows are selected: only
  // the selected rows take the new column boundaries.
  void RelayoutRowBlock(int d);
  // Repaints a band of the client area 2 * half pixels wide (high) around x
  // (y) for the resize guide.
  void InvalidateGuide(int at, int half);
  // The client rectangle of the cell a dragged border is measured from.
  TPixelRect GuideCell();
  // A grid of this grid's own class, without window, for scratch work.
  virtual std::unique_ptr<TFastGrid> CreateScratchGrid();
  // Cursor and selection moved back into the grid.
  void ClampCursor();
  // The cursor onto target, the view scrolled to it, its range the
  // selection; ends a lost cursor. Its callers end, or carry along, an
  // entry no cell takes.
  void MoveCursorTo(TPoint target);
  // Repaints the frame drawn around the cursor's range.
  void InvalidateCursorFrame();
  // The keys while the cursor is lost or an entry is not taken: true when
  // the key was taken.
  bool UntakenInputKey(uint16_t key, TShiftState shift);
  // The cursor framed again on its cell after it was lost.
  void FindCursorAgain();
  // An entry no cell takes begins with ch, typed at (0, 0: the cursor
  // lost).
  void BeginUntakenInput(char32_t ch, TPoint at);
  // An entry no cell takes is under way on the cursor's cell (not begun
  // while the cursor was lost): it goes on wherever that cell goes.
  bool UntakenOnCursor() const { return !untaken_.empty() && untakenAt_ == cursor_ && !cursorLost_; }
  // Where a mouse selection follows the pointer: the client area right of
  // the header column and below the header row, unless a header drag
  // started there.
  TPixelRect DataArea() const;
  // Height of the rows a page break cannot fall inside, from row.
  int PageUnitHeight(int row);
  // The scroll-bar ranges: up to the first scrolling column and row the
  // view has with its last column and row at the end.
  void UpdateScrollRanges();
  // The nearest visible column (row) to target, searching back when
  // backward.
  int NearestVisibleCol(int target, bool backward);
  int NearestVisibleRow(int target, bool backward);

  std::string id_;
  TFastView view_;
  TCellsPainter painter_;
  std::unique_ptr<TFastStyleList> styles_;
  std::vector<std::unique_ptr<TFastCol>> cols_;
  // Owned; a row is freed while it is still listed, so that the ranges it
  // frees can still leave it.
  std::vector<TFastRow*> rows_;
  std::vector<TFastGroup*> groups_;
  std::unordered_map<int, TFastDimension*> dimensions_;
  std::unique_ptr<TSortedList> colBreaks_;
  std::vector<TRect> zones_;
  std::unique_ptr<TCanvas> measureCanvas_;
  std::unique_ptr<IFastInplaceEditor> editor_;
  TCanvas* paintCanvas_ = nullptr;
  IFastViewport* viewport_ = nullptr;
  std::string xmlSource_;
  // Wheel units not yet turned into whole notches.
  int wheelDelta_ = 0;

  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  int defaultColWidth_ = 64;
  int defaultRowHeight_ = 24;
  int pageWidth_ = 0;
  int pageHeight_ = 0;
  int printScale_ = 100;
  int zoom_ = 100;
  int version_ = 1;
  int updateCount_ = 0;
  TScrollStyle scrollBars_ = ssNone;
  TBorderStyle borderStyle_ = bsNone;
  bool printing_ = false;
  int printPage_ = 0;
  bool destroying_ = false;
  bool loading_ = false;
};

}  // namespace tarq
