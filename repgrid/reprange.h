// The report cell (TXBRLRepRange): a range of the grid engine whose XBRL
// attributes (concept, period, dimension members, open axes, dictionary,
// formula, pattern) and style live in its area, a TXBRLARange. In design
// mode every cell is an area of its own; in work mode the cells are light
// report cells that hold only their value, stored text, flags and own unit,
// and all clones of one template cell share that cell's area.
//
// Every reader and writer of an attribute is virtual: a report cell passes
// it on to its area, except that concept, period, scenario members and
// open-axis values cannot be changed on it (their setters do nothing).
//
// Ownership: the grid's rows hold the cells; a report cell counts itself on
// its area for as long as it lives, and the area frees itself with the last.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/intern.h"
#include "grid/highlightmark.h"
#include "grid/range.h"
#include "grid/xbrleditorhost.h"
#include "repgrid/reptypes.h"

namespace tarq {

// The aspect of a column or row that names a period.
inline constexpr const char* kPeriodAspect = "#period";
// The member an empty typed open-axis dimension is written with ("not
// stated"), so that its facts keep a context of their own.
inline constexpr const char* kNotStated = "НП";
// What an attribute the tag lacks reads as, told apart from an empty one.
inline constexpr std::string_view kAbsentAttr = "\x01";

class IFastInplaceEditor;
class TDimensions;
class TFactWriteMemo;
class TFactsList;
class TInstance;
class TPeriod;
class TPeriodTree;
class TXBRLARange;
class TXBRLRepCol;
class TXBRLRepGrid;
class TXBRLRepRow;
class TXBRLRepStyle;

class TXBRLRepRange : public TFastRange, public IXBRLRangeHost, public IXBRLHighlightMark {
 public:
  // A report cell over rect sharing area (made by the grid in work mode).
  TXBRLRepRange(TXBRLARange& area, const TRect& rect);
  ~TXBRLRepRange() override;

  // ---- Attributes, in the order of their slots ---------------------------

  // The style that may be changed: the area's private copy.
  virtual TXBRLRepStyle* GetRepStyle();
  virtual std::string GetConcept();
  std::string GetDictMap() override;
  virtual std::string GetFormula();
  virtual std::string GetFormulaId();
  std::string GetListCap() override;
  std::string GetList() override;
  virtual std::string GetListOptions();
  virtual std::string GetLoadedList();
  virtual std::string GetPattern();
  virtual std::string GetPeriod();
  virtual std::string GetScenarioName(int index);
  virtual std::string GetScenarioValue(const std::string& dimension);
  virtual std::string GetScenarioValueAt(int index);
  virtual std::string GetTaxisName(int index);
  virtual std::string GetTaxisValue(const std::string& name);
  virtual std::string GetTaxisValueAt(int index);
  virtual std::string GetScenario(int index);
  virtual std::string GetTaxis(int index);
  virtual void SetConcept(const std::string& conceptName);
  virtual void SetDictMap(const std::string& map);
  virtual void SetFormula(const std::string& formula);
  virtual void SetFormulaId(const std::string& id);
  virtual void SetListCap(const std::string& caption);
  virtual void SetList(const std::string& list);
  virtual void SetListOptions(const std::string& options);
  virtual void SetLoadedList(const std::string& list);
  virtual void SetPattern(const std::string& pattern);
  virtual void SetPeriod(const std::string& period);
  // An empty member (value) removes the entry; an absent one is added.
  virtual void SetScenarioValue(const std::string& dimension, const std::string& member);
  virtual void SetTaxisValue(const std::string& name, const std::string& value);
  virtual void PutScenario(int index, const std::string& entry);
  virtual void PutTaxis(int index, const std::string& entry);
  // Whether the fact key is among the grid's DisabledCells.
  virtual bool GetDisabled();
  virtual void SetDisabled(bool disabled);
  // The editor of the grid's present mode; nullptr for none.
  virtual std::unique_ptr<IFastInplaceEditor> CreateEditor();
  virtual std::string GetFactKey();
  virtual int ScenarioCount();
  virtual void AddScenario(const std::string& entry);
  virtual void ClearScenarios();
  virtual int IndexOfScenarioName(const std::string& dimension);
  virtual int TaxisCount();
  virtual void AddTaxis(const std::string& entry);
  virtual void ClearTaxis();
  virtual int IndexOfTaxis(const std::string& entry);
  virtual int IndexOfTaxisName(const std::string& name);

  // ---- Engine operations ---------------------------------------------------

  // A disabled cell reads "x".
  std::string GetText() const override;
  // Outside work mode the designer's text with CR LF line breaks. In work
  // mode (not in a read-only grid unless loading) the text through
  // ValidateInput, in one undo group, with the filled counts of the rows
  // and the automatic height of the bottom row following.
  void SetText(std::string_view text) override;
  TColor GetBgColor() override;
  std::string GetDisplayText() const override;
  // The value, stored text and own unit; the open-axis source cache is
  // dropped; in work mode every cell but captions and buttons is emptied.
  void Assign(const TFastRange& source) override;
  // Value, stored text, own unit and validity of source, also in work mode.
  void AssignValue(const TFastRange& source) override;
  // The cell attributes of a report form, for typed cells only.
  void WriteXMLAttrs(std::string& attrs, std::string& text, int colIndex, int rowIndex) const override;
  // The engine's attributes, then (with the report bit of the parts) the
  // cell's own.
  void ReadXMLAttrs(const IXMLAttrs& attrs, TPoint offset, int parts) override;
  bool IsEmpty() const override;
  // The left column is repeated.
  bool HasLevel() const override;

  // ---- IXBRLRangeHost --------------------------------------------------------

  int GetItemType() override { return ItemType(); }
  // The attribute edited in the grid's aspect mode.
  std::string GetAspectValue() override;
  void SetAspectValue(std::string_view text) override;
  std::string GetResolvedPeriod() override;

  // ---- IXBRLHighlightMark: set by the find dialog on matching cells ------------

  bool GetHighlighted() const override { return (Flags & kHighlighted) != 0; }
  void SetHighlighted(bool value) override { SetFlag(kHighlighted, value); }

  // ---- Non-virtual helpers ---------------------------------------------------

  TXBRLRepRow* RepRow() const;
  TXBRLRepCol* RepCol() const;
  TXBRLRepGrid& Grid() const;
  // 0 when disabled, else the style's item type.
  int ItemType();
  bool IsValueCell() { return IsValueItemType(ItemType()); }
  int Decimals();
  std::string AltDecimals();
  std::string StyleFormat();
  std::string StyleUnit();
  // The own unit when set, else the style's.
  std::string CellUnit();
  // A different unit repaints the cell and fires the grid's data change.
  void SetUnit(const std::string& unit);
  bool IsAutosize();
  std::string StoredText() const { return InternedString(stored_); }
  void SetStoredText(std::string_view text) { stored_ = InternString(text); }
  bool IsInvalid() const { return (Flags & kInvalid) != 0; }
  void SetInvalid(bool invalid) { SetFlag(kInvalid, invalid); }
  bool IsDuration() const { return (Flags & kDuration) != 0; }
  void SetDuration(bool duration) { SetFlag(kDuration, duration); }
  std::string Concept() { return GetConcept(); }
  std::string Formula() { return GetFormula(); }
  std::string List() { return GetList(); }
  std::string ListCap() { return GetListCap(); }
  std::string LoadedList() { return GetLoadedList(); }
  std::string DictMap() { return GetDictMap(); }
  std::string Period() { return GetPeriod(); }
  void AssignConcept(const std::string& conceptName) { SetConcept(conceptName); }
  // Set when different, then repainted.
  void UpdateList(const std::string& list);
  void UpdateListCap(const std::string& caption);
  bool IsFormulaDisabled();
  // Only for a cell with a formula or a user formula.
  void SetFormulaDisabled(bool disabled);
  // The cell's fact is an ordinary fact of the report's default period
  // whose dimensions come from the rows and columns around it. Cached in
  // the cell and in its area.
  bool IsTaxisSourceCell();

  // ---- The fact the cell stands for (cellfacts.cpp) ---------------------------

  // Adds the cell's fact, in the context its period and dimensions make,
  // to instance under the write version. Nothing for a disabled cell, one
  // without concept or period source, or a value that is empty, "-" or
  // "#". With a counter, a context the model has no index for yet takes the
  // counter's value as its index, and the counter moves on.
  void WriteFact(int32_t version, TInstance& instance, int32_t* counter = nullptr);
  // The same, finding periods and contexts the cells of one pass share in
  // memo first.
  void WriteFact(int32_t version, TInstance& instance, int32_t* counter, TFactWriteMemo* memo);
  // Appends the facts of instance (as version sees them) that the cell
  // stands for: of its concept, in every period unless it has a period
  // attribute (resolved against periodTree, the grid's own when null), any
  // member of its open-axis dimensions unless the grid fixes one, and of
  // the grid's entity unless anyEntity.
  void FindFacts(TFactsList& list, int32_t version, const TPeriodTree* periodTree, bool anyEntity,
                 TInstance& instance);
  // The dimensions of the query FindFacts makes; the segment stays empty.
  void BuildQueryDimensions(TDimensions& scenario, TDimensions& segment);
  // text resolved by the grid: one date makes an instant, two joined by "-"
  // a start and an end.
  void ReadPeriod(const std::string& text, TPeriod& period, const TPeriodTree* tree);
  // A period attribute, or a "#period" aspect of the cell's column or row.
  bool HasPeriod();
  // The concept's decimals override, else for a cell with a unit the
  // style's alternative decimals or its decimals; empty otherwise.
  std::string DecimalsText();
  // Carries the value into the aspects of the open axes the cell belongs
  // to, over its row's and column's items: a key cell fills an empty
  // aspect, a concept cell appends "#" and its value to a filled one.
  void PushTaxisValue();

  // Stores text as value and stored text; false when it is the value
  // already or a check of the cell is running.
  bool ValidateInput(std::string_view text);

  // ---- Cell input (repgrid/cellinput.cpp) ------------------------------------

  // A pasted or imported text: a generated identifier keeps its value and
  // answers it in result, "-" clears, and outside native pastes a text
  // for a dictionary cell may be a caption, translated into its key (which
  // result answers). result is empty otherwise.
  virtual void PasteValue(std::string_view text, TPasteMode mode, std::string& result);
  // An open-axis key cell takes its axis's fixed value; captions stay.
  void Clear() override;
  // A click in the square at the right end of a date, list, dictionary or
  // period cell opens its editor at once.
  void MouseDown(int x, int y, bool& handled, unsigned shift) override;
  // Not a whole number nor a decimal.
  bool IsTextValue() const override;
  bool ShowsValue() const override;
  // A new pattern is compiled into the process's cache before the cell
  // takes it; one that does not compile raises and the cell keeps its own.
  void AssignPattern(const std::string& pattern);

  // ---- Display (repgrid/celldisplay.cpp) -----------------------------------------

  // The caption the form settings put over this caption cell, or empty.
  std::string CustomCaption();
  // The captions of the table header above the cell in its column (left of
  // it in its row), ", "-joined.
  std::string ColumnHeaderText();
  std::string RowHeaderText();
  // Button face or the engine's background, then the open-axis, formula,
  // unit and autosize marks.
  void DrawBackground(const TPixelRect& rect, bool isCursor, const TPixelRect& selRect, bool inZone,
                      bool hasLevel, bool fixed, bool selected) override;
  // Always with the end ellipsis.
  int DrawContent(const TPixelRect& rect, bool isCursor, bool ellipsis, const TPixelRect& selRect, bool inZone,
                  bool hasLevel, bool fixed, bool selected) override;
  // An open-axis list cell of work mode shows no text on screen; it prints.
  void DrawTextLines(TCanvas& canvas, const TPixelRect& rect, unsigned flags, std::string_view text) override;
  int MeasureText(TCanvas& canvas, std::string_view text, unsigned flags, int width) override;
  // The automatic height (GetAutoHeight) at least 20 and without the text
  // the screen leaves out; cells with a drop-down button reserve its width
  // while the grid has no window.
  bool GetAutoHeightText(int extra, TAutoHeightText& text) override;

  // ---- Page views (repgrid/pageviews.cpp) ------------------------------------------

  // A cell of a title row (headers 1) prints on the first page of a job
  // only; later it draws nothing and asks for a strip.
  bool PrintCell(TCanvas& canvas, const TPixelRect& rect) override;
  int GetPrintHeight(TCanvas& canvas, int width) override;

  // Bit 0 invalid, 1 a check is running, 3 and 4 the cached yes and no of
  // the open-axis source test, 5 a duration cell, 6 the highlight mark.
  enum : uint16_t {
    kInvalid = 1, kChecking = 2, kSourceYes = 8, kSourceNo = 16, kDuration = 32, kHighlighted = 64
  };
  uint16_t Flags = 0;
  std::string OwnUnit;

 protected:
  // An area over rect in grid (see TXBRLARange).
  TXBRLRepRange(TXBRLRepGrid& grid, const TRect& rect);
  TXBRLARange& RepArea() const;

 private:
  void SetFlag(uint16_t bit, bool on) { Flags = on ? (Flags | bit) : (Flags & ~bit); }
  // The work-mode text, formatted by the cell's type and style.
  std::string WorkDisplayText();
  // Cell input: the value a key cell being emptied takes from a key cell of
  // its item; a new key value carried to the item's other key cells; the
  // cell a dictionary map's concept names; the dictionary record of a text
  // spread over value, display text and the named cells.
  std::string KeyValueOfItem();
  void CarryKeyValue(const std::string& text);
  TXBRLRepRange* FindConceptCell(const std::string& target);
  void CheckDictionaryText(std::string& text, std::string& display);
  // The rows' filled counters follow a value that went from or to empty.
  void CountFilled(bool wasFilled);
  // The grid as the cell knew it when made (an area still knows it after the
  // cell that made it is gone).
  TXBRLRepGrid* grid_;
  TInternHandle stored_;
};

}  // namespace tarq
