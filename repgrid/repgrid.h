// The report grid (TXBRLRepGrid): a grid of the engine whose cells are bound
// to XBRL concepts, periods, dimension members and units. One grid shows one
// page of a report model. It is loaded from a report form in design mode,
// can show its cells' attributes in the aspect views, and is switched to
// work mode for data entry, where the light report cells share the areas
// the form was read into.
//
// It is plain C++ like its base: hidden grids serve import, export, transfer,
// printing and batch mode, and a window (repgrid/qt/) only shows one.
//
// Ownership: the grid owns its lists, trees, both axes and the dictionary
// components its owner loads for it. Loading (filling in bulk) is set and
// cleared only through TLoadingGuard.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/hashtree.h"
#include "core/periodtree.h"
#include "grid/cellhtml.h"
#include "grid/dictionary.h"
#include "grid/fastgrid.h"
#include "grid/xbrleditorhost.h"
#include "platform/stringlist.h"
#include "printing/fastpages.h"
#include "repgrid/axis.h"
#include "repgrid/heightthread.h"
#include "repgrid/itemmenus.h"
#include "repgrid/repdicts.h"
#include "repgrid/reptypes.h"
#include "repgrid/taxisprops.h"
#include "runtime/taxisdictsetup.h"

namespace tarq {

class TCalculateItems;
class TInstance;
class TStream;
struct TPlainViewUndo;
class TXBRLRepCol;
class TXBRLRepRange;
class TXBRLRepRow;

// What a transfer from a file took and left out: the facts it stored, the
// facts it found already in their place, and the facts of namespaces that
// no form it loaded into knows, with those namespaces.
struct TTransferTally {
  int Stored = 0;
  // The source's facts that were not stored because the target had a fact
  // in their place and was not to replace it: each once (its context and
  // namespace-qualified concept), however many cells or models met it.
  std::set<std::string> Present;
  // Open-axis identifiers carried without values.
  int Carried = 0;
  int Foreign = 0;
  std::set<std::string> ForeignNamespaces;
  // The page's own data failed its check, which said why: nothing was done.
  bool Refused = false;
  // Counts into Foreign the facts of source whose namespace is not among
  // known (the URIs of the forms).
  void CountForeign(TInstance& source, const std::set<std::string>& known);
};

// The namespace URIs of "prefix=URI" lines, added to uris.
void AddNamespaceUris(const TStringList& namespaces, std::set<std::string>& uris);

class TXBRLRepGrid : public TFastGrid,
                     public IXBRLGridHost,
                     public IPreparePrintTasks,
                     public IFastDictionary,
                     public ITaxisDictSetup {
 public:
  // Events; var parameters are results.
  using TLoadDictionaryEvent =
      std::function<void(TXBRLRepGrid& grid, const std::string& dictId, const std::string& dictOptions,
                         const std::string& filePlace, const std::string& fileName,
                         std::shared_ptr<IFastDictionary>& dictionary)>;
  // Also the handler of ProcessCellsWith (TCellEvent): the column is the
  // range's position in its row's list.
  using TCellEvent = std::function<void(TXBRLRepGrid& grid, int row, int col, TXBRLRepRow& repRow,
                                        TXBRLRepRange& range, int data, bool& cancel)>;
  using TCellMenuEvent = std::function<void(TXBRLRepGrid& grid, int row, int col, const std::string& command)>;
  using TDataChangeEvent = std::function<void(TXBRLRepGrid& grid, TXBRLRepRange* cell)>;
  using TSelectFromListEvent = std::function<void(TXBRLRepGrid& grid, const std::string& dictId, TStringList& list,
                                                  std::string& keyValue, const std::string& caption)>;
  using TBeforePrintEvent = std::function<void(TXBRLRepGrid& grid, const std::string& task, bool& go)>;
  using TCalculateCellEvent = std::function<void(TXBRLRepGrid& grid, TXBRLRepRange& range,
                                                 const std::string& assertion, int progress, int maxProgress,
                                                 bool& terminate)>;
  using TTaxisDuplicateEvent =
      std::function<void(TXBRLRepGrid& grid, THashTree& xAxis, THashTree& yAxis, bool& continueSave)>;
  using TGetDictKeyEvent = std::function<void(TXBRLRepGrid& grid, const std::string& list, const std::string& value,
                                              TPasteMode mode, std::string& result)>;
  using TGetDictTextEvent = std::function<void(TXBRLRepGrid& grid, const std::string& list,
                                               const std::string& value, std::string& text)>;
  using TKeyTaxisChangedEvent = std::function<void(TXBRLRepGrid& grid, const std::string& taxis,
                                                   const std::string& oldValue, const std::string& newValue)>;
  using TGetParamsForPeriodEvent =
      std::function<void(TXBRLRepGrid& grid, const std::string& period, TPeriodTree& params)>;
  using TCellCommandEvent =
      std::function<void(TXBRLRepGrid& grid, TXBRLRepRange& cell, const std::string& command)>;
  // (grid, row number, position in the row's list, row, range, data, cancel).
  using TIterateProc = std::function<void(TXBRLRepGrid& grid, int row, int position, TXBRLRepRow& repRow,
                                          TXBRLRepRange& range, void* data, bool& cancel)>;

  // Sets Loading for its life; guards nest. When the outermost one goes,
  // the rows queued meanwhile are measured, the view is laid out anew and
  // the grid repainted: a half-filled grid is never painted nor measured.
  class TLoadingGuard {
   public:
    explicit TLoadingGuard(TXBRLRepGrid& grid);
    ~TLoadingGuard();
    TLoadingGuard(const TLoadingGuard&) = delete;
    TLoadingGuard& operator=(const TLoadingGuard&) = delete;

   private:
    TXBRLRepGrid& grid_;
  };

  // Design mode, the default options with tracked header rows, headers of
  // 100 x 20, the default period 01.01.2000, both axes.
  TXBRLRepGrid();
  ~TXBRLRepGrid() override;

  // ---- Published state -------------------------------------------------------

  TXBRLRepWorkMode GetWorkMode() const { return workMode_; }
  // Only on a change: the editor closes; entering work mode replaces every
  // area in the rows by a report cell sharing it and measures the rows;
  // every other mode only sets the header size back.
  void SetWorkMode(TXBRLRepWorkMode mode);
  const std::string& GetWorkModeAspect() const { return workModeAspect_; }
  // A different dimension repaints.
  void SetWorkModeAspect(const std::string& aspect);
  // The lists section: "[id]" lines, each followed by its item lines.
  const TStringList& GetLists() const { return lists_; }
  // Copies the text and marks the list index stale.
  void SetLists(const std::string& text);
  TFastRepGridOptions GetOptions() const { return options_; }
  // Header rows are tracked exactly with goHeaders; the view follows.
  void SetOptions(TFastRepGridOptions options);
  // "DD.MM.YYYY", kept as the "period" parameter of GridParams.
  std::string GetDefaultPeriod() const;
  void SetDefaultPeriod(const std::string& period);
  const TStringList& GetNamespaces() const { return namespaces_; }
  // prefix=uri lines; both lookup trees are rebuilt.
  void SetNamespaces(const std::string& text);
  void AddNamespace(const std::string& prefix, const std::string& uri);

  std::string Schema;
  std::string Entity;
  // dimension=domain element of typed dimensions.
  TStringList typedDomains;
  // dimension=default member.
  TStringList dimDefaults;
  std::string modelId;

  TLoadDictionaryEvent OnLoadDictionary;
  TCellEvent OnProcessCells;
  TCellMenuEvent OnCellMenu;
  TDataChangeEvent OnDataChange;
  TSelectFromListEvent OnSelectFromList;
  TBeforePrintEvent OnBeforePrint;
  TCalculateCellEvent onCalculateCell;
  TTaxisDuplicateEvent onTaxisDuplicate;
  TGetDictKeyEvent onGetDictKey;
  TGetDictTextEvent onGetDictText;
  TKeyTaxisChangedEvent onKeyTaxisChanged;
  TGetParamsForPeriodEvent onGetParamsForPeriod;
  TCellCommandEvent OnCellCommand;

  // ---- Internal lists and trees --------------------------------------------------

  THashTree ListIndex;
  bool ListIndexStale = true;
  std::vector<std::shared_ptr<IFastDictionary>> LoadedDictionaries;
  TStringList Attributes;
  TStringList VisibilityTags;
  THashTree NamespaceByPrefix;
  THashTree PrefixByNamespace;
  THashTree TaxisBindings;
  THashTree DefaultFormulas;
  THashTree UserFormulas;
  TStringList DisabledFormulas;
  THashTree DisabledCells;
  THashTree ConceptDecimals;
  TStringList Captions;
  TStringList FixedTaxisValues;
  THashTree ListTaxisKeys;
  TStringList KeyTaxis;
  THashTree KeyTaxisMap;
  TPeriodTree PeriodTree;
  // Open-axis properties, from the form settings.
  TTaxisProps taxisProps;

  TXBRLAxis& ColAxis() { return *colAxis_; }
  TXBRLAxis& RowAxis() { return *rowAxis_; }
  // The rows the auto-height thread is measuring for this grid.
  TRowHeightsInFlight& RowHeightsInFlight() { return *rowHeights_; }

  // ---- Flags ---------------------------------------------------------------------

  bool Loading() const { return loadingDepth_ > 0; }
  bool BulkChange = false;
  bool NotifyBulkChanges = false;
  bool NoOwnDictionaries = false;
  bool ImportMode = false;
  // Set by ClearData while it empties the cells: an emptied open-axis key
  // cell then stays empty instead of taking its item's value from another
  // key cell that is still to be emptied.
  bool ClearingData = false;
  const std::string& GetImportMark() const { return importMark_; }
  // A different text repaints unless updating.
  void SetImportMark(const std::string& mark);
  bool CorrectFormulas = false;
  bool RecalcTaxisOnLoad = true;
  int CalculateTimes = 2;
  bool DontPrintEmptyRows = false;
  bool OnlyFilledLines = false;
  bool PlainView = false;
  bool RubThousands = false;
  bool RoundThousands = false;
  bool HeaderFooterEnabled = false;
  std::string CustomHeaderFile;
  std::string CustomFooterFile;
  std::string LoadedRole;
  std::string HeaderFooterFolder;
  // The model whose facts the command "Загрузить данные из другой модели"
  // loads into this grid; empty: none.
  std::string SourceModel;

  // ---- Public operations -----------------------------------------------------------

  using TFastGrid::RangeAt;
  // The report cell covering cell; with startOnly only one whose top-left
  // corner it is.
  TXBRLRepRange* RangeAt(TPoint cell, bool startOnly);
  // Rows and columns by number from 1; nullptr outside the grid.
  TXBRLRepRow* RepRow(int index);
  TXBRLRepCol* RepCol(int index);
  TFastRange* RangeForRect(const TRect& rect);
  // Nothing without OnLoadDictionary: the components loaded before are
  // freed, and the event is asked for every list id of a dictionary cell
  // that FindDictionary does not resolve.
  void LoadDictionaries(const std::string& filePlace);
  void ResetDictionaries();
  // Clones of open-axis items go, aspects and value cells are emptied.
  void ClearData();
  // Numeric cells reading 0 and value cells reading "-" are emptied.
  void ClearZeroValues();
  // Some row or column has an aspect.
  bool HasAspects();

  // ---- Clipboard (repgrid/clipboard.cpp) -------------------------------------------------

  // The cells of rect as lines of tab-separated texts; an empty line
  // between open-axis lists. native: value texts, else display texts.
  void ClipboardText(const TRect& rect, bool native, std::string& text);
  // Native text, display text and HTML tables of rect on the clipboard.
  void CopyToClipboard(const TRect& rect);
  void CopySelection();
  // Not read-only, and the clipboard offers the native format or text.
  bool CanPaste();
  // The native text, else the plain text, pasted at rect's top-left cell.
  void PasteFromClipboard(const TRect& rect);
  void PasteSelection();
  // text into the value cells from start on, growing open-axis lists where
  // the text has more lines or items than they; one undo group unless the
  // text is too long to undo (asked first). Ends with one open-axis
  // recalculation and one data change.
  void PasteText(const std::string& text, TPoint start, TPasteMode mode);
  // The value cells starting in rect are emptied as one undo group.
  void ClearValues(const TRect& rect);
  void ClearSelectionValues();
  // The HTML tables of rect (grid/gridclipboard.h).
  void RenderHtmlTables(const TRect& rect, TPoint repeatedCols, bool withRepeatedRows, TFastStyles* styles,
                        int zoom, std::string& text);
  // Exports write what a print shows: the printing state without a printer.
  void SetExportPrinting(bool printing) { SetPrinting(printing); }

  // ---- IXBRLGridHost and IPreparePrintTasks ---------------------------------------

  bool IsDesignMode() override { return workMode_ == wmDesign; }
  bool FindDictionary(const std::string& id, std::shared_ptr<IFastDictionary>& dict) override;
  TStringList& GridParams() override { return gridParams_; }
  std::string DefaultPeriod() override { return GetDefaultPeriod(); }
  std::shared_ptr<IPrintingObject> MakeTask(const std::string& name,
                                            std::unique_ptr<TPrintOptions>& context) override;

  // ---- Overrides of the engine -------------------------------------------------------

  // Nothing of a grid being filled.
  void Paint(TCanvas& canvas) override;
  void ColWidthsChanged() override;
  void ViewChanged(TFastView& sender) override;
  TFastRange* CreateRange(const TRect& rect, TFastRange* shareFrom) override;
  std::unique_ptr<TFastCol> CreateCol() override;
  std::unique_ptr<TFastRow> CreateRow() override;
  std::unique_ptr<TFastStyle> CreateStyle() override;
  std::unique_ptr<IFastInplaceEditor> CreateEditor(int col, int row) override;
  void DrawPageBreaks(TCanvas& canvas) override;
  void ApplyUndo(TUndoStream* record, const std::string& code, const TRect& rect) override;
  bool CanEditCell(TPoint cell) override;
  bool TakesInput(TPoint cell) override;
  // The report grid has manual page breaks only.
  void UpdatePageBreaks(int fromRow) override;
  void WriteExtraXML(TStream& stream, const TRect& rect, bool all) override;
  bool IsColSaved(int col) override;
  bool IsRowSaved(int row) override;
  void ReadRootAttrs(const IXMLAttrs& attrs, int parts) override;
  void WriteRootAttrs(std::string& text) override;
  int GetPrintColWidth(int col) override;
  void GetColBreaks(TSortedList& list) override;
  // Also the left edge of every column with a node id: such a column is
  // never joined into the one before it.
  void GetColEdges(TSortedList& list) override;
  void Clear() override;
  TPixelRect GetEditorRect(const TRect& cells) override;
  void AfterLoad(const TRect& rect) override;
  void VisitCell(int col, int row, uint16_t flags, const TPixelRect& rect) override;
  void SplitCols(int col) override;
  TPoint GetRepeatedCols(int row, int page) override;
  // Title rows (headers 1) shrink to a strip on pages after the first.
  int GetPrintRowFloor(int row) override;

  // ---- New virtual operations ----------------------------------------------------------

  virtual void DoCellCommand(const std::string& command, TXBRLRepRange& cell);
  // OnDataChange, open-axis recalculation; nothing while Loading.
  virtual void DoDataChange(TXBRLRepRange* cell);
  // Oids and depths of rows and columns with aspects, from the nesting of
  // their aspect names; then both axes register their lists anew.
  virtual void RebuildTaxisLists();
  virtual void ProcessAllCells(int mode);
  virtual void ProcessCells(const TRect& rect, int mode);
  virtual void ProcessCellsWith(const TRect& rect, int mode, const TCellEvent& handler);
  // Rows rect.Top..rect.Bottom, in each the ranges of its list that start
  // in it; the rectangle's columns are not consulted.
  virtual void IterateCells(const TRect& rect, const TIterateProc& callback, void* data);
  // expression against the period tree (the grid's own when none) and
  // DefaultPeriod; empty when neither resolves it.
  virtual void ResolvePeriod(const std::string& expression, const TPeriodTree* tree, std::string& text);

  // The dictionary key of a text pasted into a cell of list: what
  // onGetDictKey makes of it, else (pasted as text) the key of the item
  // whose key or whose text it is, else the text itself.
  void GetDictKey(const std::string& list, const std::string& value, std::string& key, TPasteMode mode);

  // ---- Facts (repgrid/factbinding.cpp) --------------------------------------------------

  // Lays the facts of instance out in the cells of this page (in work mode,
  // its form settings applied), growing the open axes by an item for each
  // set of open-axis values, in the order the save numbered their contexts.
  // True when a fact reached a cell. Undoable as one step, or not at all
  // (the undo log is then cleared).
  bool LoadFacts(TInstance& instance, bool undoable);
  // CheckTaxisValues; unless checkOnly, every row's facts into instance
  // under one write version, and the key open-axis changes reported. The
  // result is the check's.
  bool SaveFacts(TInstance& instance, bool checkOnly);
  // Makes the aspects from the key cells and checks the open axes: required
  // values and duplicate value sets, each refused with a message box (or,
  // for duplicates, as onTaxisDuplicate decides).
  bool CheckTaxisValues();
  // The facts of rows fromRow..min(toRow, MaxRow) into the open write
  // version; counter numbers the contexts the model has no index for yet
  // and is carried from block to block.
  void WriteFacts(TInstance& instance, int32_t version, int& counter, int toRow, int fromRow);
  // onKeyTaxisChanged for each value of a key open axis changed or gone
  // since the last load or save; then remembers the values now.
  void CheckTaxisKeyChanges();

  // ---- Formulas and calculation items (repgrid/gridformulas.cpp) --------------------

  // Some cell has a formula or some user formula is set.
  bool HasFormulas();
  // The formula in force for cell: the chosen alternative while it is
  // still among the cell's, else the user formula of its fact key, else the
  // first alternative; empty when none.
  std::string ActiveFormula(TXBRLRepRange& cell);
  // The same for the cell starting at rect's top-left corner.
  std::string ActiveFormulaAt(const TRect& rect);
  // Chooses text for the cell starting at rect's top-left corner: one of
  // its alternatives, or the user's own formula (a text beginning "Своя").
  void SetDefaultFormula(const TRect& rect, const std::string& text);
  // One item per fact key of the cells of rect to be calculated.
  virtual void BuildCalculateItems(TCalculateItems& list, const TRect& rect);
  // An empty text drops the concept's override.
  void SetConceptDecimals(const std::string& conceptName, const std::string& decimals);
  // The report caption, shown in the title cells that hold it.
  std::string GetXbrlRole() const;
  void SetXbrlRole(const std::string& role);

  // ---- Page views (repgrid/pageviews.cpp) -------------------------------------------

  void SetOnlyFilledLines(bool on);
  // One caption column instead of the hierarchy of caption columns under
  // the header cell "Наименование показателя"; switching off restores the
  // page as it was.
  void SetPlainView(bool on);
  // Rows of another form file above (below) the page, while the header and
  // footer are enabled. A name without ":" is looked up in
  // HeaderFooterFolder; a file that cannot be loaded or has fewer than two
  // rows clears the name.
  void SetCustomHeader(const std::string& fileName);
  void SetCustomFooter(const std::string& fileName);
  void SetHeaderFooterEnabled(bool on);
  // Takes the header (footer) rows out, keeping the file name.
  void RemoveHeaderFooterRows(bool header);
  // A caption column the plain view hides.
  bool IsPlainViewColumn(int col) const;

  // ---- Form settings and fact transfer (repgrid/formsettings.cpp, facttransfer.cpp) --

  // The user's adjustments of the page as name=value lines. Collect adds to
  // settings without clearing them, and leaves the grid without its custom
  // header and footer rows.
  void ApplyFormSettings(const TStringList& settings);
  void CollectFormSettings(TStringList& settings);
  // Copies for the cells of the page the facts of source (another
  // period's data) into target, as the transfer bits of flags say: 1 any
  // entity, 2 period for period through onGetParamsForPeriod, 4 replace
  // existing facts, 8 no values, 0x20 target started empty, 0x40 model keys
  // and indexes too. Concepts and members are matched by their prefixes:
  // source is to name the page's namespaces as the page does (read with
  // GetNamespaces as the reader's prefixes). Returns how many facts it
  // wrote (without values under bit 8); tally, when given, hears the facts
  // with a value stored and the source's facts found already in place.
  int TransferFacts(TInstance& source, TInstance& target, const std::string& period, int flags,
                    TTransferTally* tally = nullptr);
  // Instance XML from stream transferred into the page as one undo step:
  // the page's data is kept (unless bit 0x20), and with bit 0x10 the items
  // of the source's open axes come over even where they have no values. A
  // stream that gives the page nothing leaves it as it was, also under bit
  // 0x20. Facts are known by their namespaces, whatever prefixes the stream
  // uses.
  // Returns what the instance reader could not keep of the stream; tally,
  // when given, hears what was stored and left out.
  std::vector<std::string> TransferFromStream(TStream& stream, int flags, const std::string& period,
                                              TTransferTally* tally = nullptr);

  // ---- The form file -------------------------------------------------------------------

  // The report form reader.
  std::unique_ptr<TGridXMLParser> CreateXMLParser(int parts, TPoint cell) override;
  // The dictionaries the form declares, written back with it.
  TXBRLRepDictionaries& Dictionaries() { return dictionaries_; }
  // The form's dependencies: per dest a child tree, per assertion there a
  // node whose strings are the items. Read from a form, never written.
  THashTree Dependencies;

  // ---- The grid's own dictionaries and cell commands (griddicts.cpp) ------------------

  // The grid answers for "YesNo" and for the lists of its lists section.
  bool CheckValue(const std::string& dictId, int column, bool verify, TStringList& fields,
                  const std::string& key) override;
  // Hands the list's lines to OnSelectFromList, which may change key.
  bool SelectValue(const std::string& dictId, int column, const std::string& caption, std::string& key) override;
  // Column -1: whole lines; n: the n-th "="-separated part of each.
  void FillList(const std::string& dictId, int column, TStringList& list) override;
  void Reset() override {}
  // The list index rebuilt from the lists section when that changed.
  void UpdateListIndex();
  // Binds the cells of name (its concept or open axis) to the open-axis
  // member dictionary name + ".taxis" or to list listId.
  void SetTaxisDictionary(const std::string& name, const std::string& options, const std::string& map);
  void SetTaxisList(const std::string& name, const std::string& listId, const std::string& map);
  // ITaxisDictSetup: the model key is not the grid's concern.
  void SetTaxisList(const std::string& modelKey, const std::string& conceptName, const std::string& editor,
                    const std::string& map) override;
  void SetTaxisDictionary(const std::string& modelKey, const std::string& taxis, const std::string& options,
                          const std::string& map) override;

  // ---- Headers, hints and item commands (gridheaders.cpp, itemmenus.cpp) ---------------

  // (grid, menu, client x, client y): the window pops menu up there and
  // hands the chosen item to RowItemMenuClick or ColItemMenuClick.
  using TItemMenuEvent = std::function<void(TXBRLRepGrid& grid, TItemMenu& menu, int x, int y)>;
  // (grid, text, client x, client y); an empty text hides the hint.
  using THintEvent = std::function<void(TXBRLRepGrid& grid, const std::string& hint, int x, int y)>;
  TItemMenuEvent OnItemMenu;
  THintEvent OnHint;
  // The first item of RowItemMenu is the collapse item.
  TItemMenu RowItemMenu;
  TItemMenu ColItemMenu;
  // The hint last built by MouseMove; empty when none is shown.
  std::string HintText;

  // Confirm and run an item command at a row (column); false when refused
  // or declined. Unconfirmed: the command runs without its question (one
  // the user already answered).
  bool RowItemCommand(int row, int command, bool confirm = true);
  bool ColItemCommand(int col, int command);
  // The item's command at the cursor, then the selection moves.
  virtual void RowItemMenuClick(const TItemMenuItem& item);
  virtual void ColItemMenuClick(const TItemMenuItem& item);
  // The item of the row in the collapse item's tag collapses or expands.
  void ToggleCollapse(const TItemMenuItem& item);
  static void AddMenuItem(TItemMenu& menu, int tag, const std::string& caption, const std::string& shortCut);
  // The hint of the cell under a client point (empty when none).
  std::string HintAt(int x, int y);
  // Where cell is, as the hint names it: "Строка:" and the code of its row
  // item, ", Графа:" and the code of its column item, each when it has one.
  std::string CellPlaceText(const TXBRLRepRange& cell);

  void DrawHeaderCell(TCanvas& canvas, int col, int row, uint16_t flags, const TPixelRect& rect) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;

 private:
  friend class TLoadingGuard;
  // Reads the lists section into the lists.
  friend class TXBRLRepXMLParser;
  // The rows of this grid queued while it was loading, measured now.
  void MeasureQueuedRows();
  void RebuildNamespaceTrees();
  // The cells of rect that name (their concept, else one of their open
  // axes) binds take item type 6 with list and map, and options when
  // withOptions; cells bound so already are left alone.
  // The page edge, orientation and print scale where a column page ends
  // at col.
  void DrawPageBoard(TCanvas& canvas, int col, const TPixelRect& rect);
  // The item menus filled once, at construction.
  void MakeItemMenus();
  // Commands 12 and 13: the previous (next) item of the same parent becomes
  // the first scrolling row and takes the cursor.
  void GoToSiblingRow(int row, bool next);
  // The selection moved after an item command (one row or one column).
  void SelectAfterItemCommand(TXBRLAxis& axis, int index, int command, TPoint span, TPoint list, TPoint before);
  void BindTaxisCells(const std::string& name, const std::string& list, const std::string& options,
                      const std::string& map, bool withOptions, const TRect& rect);
  // The header size of the mode.
  void UpdateHeaderSize();
  // The aspect signatures of one direction: oid and depth of every item.
  void NumberAspectItems(bool columns);

  std::unique_ptr<TXBRLAxis> colAxis_;
  std::unique_ptr<TXBRLAxis> rowAxis_;
  std::unique_ptr<TRowHeightsInFlight> rowHeights_;
  TStringList gridParams_;
  TStringList lists_;
  TStringList namespaces_;
  std::string workModeAspect_;
  std::string importMark_;
  TFastRepGridOptions options_;
  TXBRLRepWorkMode workMode_ = wmDesign;
  // What the plain view changed, to be put back.
  std::shared_ptr<TPlainViewUndo> plainViewUndo_;
  int loadingDepth_ = 0;
  TXBRLRepDictionaries dictionaries_;
};

// The grid's enabled visibility tags hold tag (letter case aside).
bool IsTagEnabled(const TXBRLRepGrid& grid, const std::string& tag);

}  // namespace tarq
