// The report grid: construction, work modes, the engine's extension points,
// and the operations over all of its cells.
#include "repgrid/repgrid.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <unordered_set>

#include "core/periodexpr.h"
#include "core/saxattrs.h"
#include "grid/dictionary.h"
#include "grid/screenppi.h"
#include "grid/gridxmlwriter.h"
#include "grid/undoscope.h"
#include "grid/xmlescape.h"
#include "platform/codepage.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "printing/gridprinter.h"
#include "repgrid/reparea.h"
#include "repgrid/repcol.h"
#include "repgrid/reprange.h"
#include "repgrid/reprow.h"
#include "repgrid/repstyle.h"
#include "repgrid/repxmlparser.h"

namespace tarq {

namespace {

// Header tracking follows goHeaders; the constructor switches it on to match, because this default
// set includes that bit.
constexpr TFastRepGridOptions kDefaultOptions = OptionBit(goMarkFormulas) | OptionBit(goRefHints) |
                                                OptionBit(goHeaders) | OptionBit(goBackground);

// The text read as a number; an empty or unreadable text reads 0.
double NumberOf(std::string text) {
  // Commas become points, so "1,5" reads 1.5. Text with anything after the number, such as "12
  // kg", reads 0, and so does empty text, because from_chars finds no digits.
  text = Trim(text);
  std::replace(text.begin(), text.end(), ',', '.');
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

// In the document's code page, as the engine writes the rest.
void WriteLine(TStream& stream, const std::string& line) { WriteGridXML(stream, line + "\r\n"); }

// A section of name=value lines as elements named by the names.
void WriteValuesSection(TStream& stream, const char* section, const TStringList& lines) {
  // With no lines, not even the empty section tags are written.
  if (lines.Count() == 0) return;
  WriteLine(stream, std::string("<") + section + ">");
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string name = lines.Names(i);
    // A line with an empty name would make an element with no name, so it is skipped.
    if (name.empty()) continue;
    WriteLine(stream, "<" + name + ">" + EscapeXMLText(lines.ValueFromIndex(i)) + "</" + name + ">");
  }
  WriteLine(stream, std::string("</") + section + ">");
}

}  // namespace

// The comparison ignores case, so a tag "Q1" is enabled by "q1" in VisibilityTags.
bool IsTagEnabled(const TXBRLRepGrid& grid, const std::string& tag) {
  const TStringList& tags = grid.VisibilityTags;
  for (int i = 0; i < tags.Count(); ++i)
    if (AnsiSameText(tags[i], tag)) return true;
  return false;
}

// ---- Loading ---------------------------------------------------------------------------

TXBRLRepGrid::TLoadingGuard::TLoadingGuard(TXBRLRepGrid& grid) : grid_(grid) { ++grid_.loadingDepth_; }

TXBRLRepGrid::TLoadingGuard::~TLoadingGuard() {
  // Guards nest. Only the outermost one, on going out, measures the queued rows, updates the view
  // and repaints, so nested loads never paint a half-built grid.
  if (--grid_.loadingDepth_ > 0) return;
  grid_.MeasureQueuedRows();
  grid_.UpdateView();
  grid_.Invalidate();
}

void TXBRLRepGrid::MeasureQueuedRows() { rowHeights_->MeasureQueued(); }

// ---- Construction ----------------------------------------------------------------------

TXBRLRepGrid::TXBRLRepGrid()
    : colAxis_(std::make_unique<TXBRLAxis>(*this, true)),
      rowAxis_(std::make_unique<TXBRLAxis>(*this, false)),
      rowHeights_(std::make_unique<TRowHeightsInFlight>(*this)),
      options_(kDefaultOptions) {
  // The grid starts with a default period, which GetDefaultPeriod returns until SetDefaultPeriod
  // replaces it.
  gridParams_.Add("period=01.01.2000");
  RemakeParts();
  SetTrackHeaders(true);
  // The same header size that UpdateHeaderSize sets outside work mode.
  SetHeaderSize(TPoint{100, 20});
  MakeItemMenus();
}

TXBRLRepGrid::~TXBRLRepGrid() {
  // Drops this grid's hold on its dictionaries; one that another window still holds stays alive.
  LoadedDictionaries.clear();
  // Caption cells the plain view keeps out of the rows reach their areas.
  plainViewUndo_.reset();
  // Rows and cells reach the grid's own lists while they go.
  FreeParts();
}

// ---- Published state ---------------------------------------------------------------------

void TXBRLRepGrid::SetWorkMode(TXBRLRepWorkMode mode) {
  // Setting the present mode again does nothing, so no cells are converted twice.
  if (mode == workMode_) return;
  HideEditor();
  workMode_ = mode;
  // Outside work mode only the headers and the paint change; nothing here turns report cells back
  // into areas.
  if (mode != wmWork) {
    UpdateHeaderSize();
    Invalidate();
    return;
  }
  {
    // The conversion is not recorded, so undo cannot bring the areas back one by one.
    TUndoSuspension<TFastGrid> quiet(*this);
    BeginUpdate();
    // An area spanning several rows is listed in each of them; the set converts it only once.
    std::unordered_set<TXBRLARange*> seen;
    for (int r = 1; r <= GetMaxRow(); ++r) {
      TFastRow& row = GetRow(r);
      // A copy, because creating the cell and detaching the area both change this row's list.
      const std::vector<TFastRangeBase*> listed = row.Ranges;
      for (TFastRangeBase* base : listed) {
        auto* area = dynamic_cast<TXBRLARange*>(base);
        if (!area || !seen.insert(area).second) continue;
        // The cell joins the rows before the area leaves them, so that it
        // takes the area's place in each row's list.
        TFastRange* cell = CreateRange(area->Rect, area);
        // In work mode CreateRange, given a shareFrom, builds a TXBRLRepRange over the area;
        // Assign then copies the area's content into it before the area is detached.
        cell->Assign(*area);
        area->Detach();
      }
    }
    EndUpdate();
  }
  // Work-mode rows size themselves to their text, so each height is recomputed once the cells are
  // in place.
  for (int r = 1; r <= GetMaxRow(); ++r) RepRow(r)->UpdateAutoHeight(false);
  UpdateHeaderSize();
  RebuildTaxisLists();
  UpdateView();
  Invalidate();
}

void TXBRLRepGrid::UpdateHeaderSize() {
  if (workMode_ != wmWork) {
    SetHeaderSize(TPoint{100, 20});
    return;
  }
  // For example, with a bar width of 17 the headers are 67 by 34 when the "rc" attribute is set
  // and 87 by 34 when it is not.
  const int bar = ScrollBarWidth();
  const bool codes = !Attributes.Values("rc").empty();
  SetHeaderSize(TPoint{bar + (codes ? 50 : 70), 2 * bar});
}

void TXBRLRepGrid::SetWorkModeAspect(const std::string& aspect) {
  if (aspect == workModeAspect_) return;
  workModeAspect_ = aspect;
  Invalidate();
}

void TXBRLRepGrid::SetLists(const std::string& text) {
  lists_.SetText(text);
  // The index is only marked stale here, not rebuilt.
  ListIndexStale = true;
}

void TXBRLRepGrid::SetOptions(TFastRepGridOptions options) {
  if (options == options_) return;
  options_ = options;
  // Header tracking is kept in step with the goHeaders bit.
  SetTrackHeaders(HasOption(options, goHeaders));
  UpdateView();
  Invalidate();
}

std::string TXBRLRepGrid::GetDefaultPeriod() const { return gridParams_.Values("period"); }

void TXBRLRepGrid::SetDefaultPeriod(const std::string& period) { gridParams_.SetValues("period", period); }

void TXBRLRepGrid::SetNamespaces(const std::string& text) {
  namespaces_.SetText(text);
  RebuildNamespaceTrees();
}

void TXBRLRepGrid::AddNamespace(const std::string& prefix, const std::string& uri) {
  // The pair is appended as prefix=uri, and both lookup trees are then rebuilt from the whole
  // list.
  namespaces_.Add(prefix + "=" + uri);
  RebuildNamespaceTrees();
}

void TXBRLRepGrid::RebuildNamespaceTrees() {
  // Both trees are rebuilt from scratch on each call, so they hold only what namespaces_ holds
  // now.
  NamespaceByPrefix.Clear();
  PrefixByNamespace.Clear();
  for (int i = 0; i < namespaces_.Count(); ++i) {
    const std::string prefix = namespaces_.Names(i);
    const std::string uri = namespaces_.ValueFromIndex(i);
    NamespaceByPrefix.SetValue(prefix, uri);
    PrefixByNamespace.SetValue(uri, prefix);
  }
}

void TXBRLRepGrid::SetImportMark(const std::string& mark) {
  if (mark == importMark_) return;
  importMark_ = mark;
  // While an update is open, no repaint is asked for here.
  if (!IsUpdating()) Invalidate();
}

// ---- Public operations ------------------------------------------------------------------

TXBRLRepRange* TXBRLRepGrid::RangeAt(TPoint cell, bool startOnly) {
  // Null when nothing is found or the range found is not a TXBRLRepRange.
  return dynamic_cast<TXBRLRepRange*>(FindRange(cell, startOnly));
}

TXBRLRepRow* TXBRLRepGrid::RepRow(int index) {
  // Null for an index outside 1..GetMaxRow(); callers that loop within that range can dereference
  // the result directly.
  return index >= 1 && index <= GetMaxRow() ? static_cast<TXBRLRepRow*>(&GetRow(index)) : nullptr;
}

TXBRLRepCol* TXBRLRepGrid::RepCol(int index) {
  return index >= 1 && index <= GetMaxCol() ? static_cast<TXBRLRepCol*>(&GetCol(index)) : nullptr;
}

TFastRange* TXBRLRepGrid::RangeForRect(const TRect& rect) { return static_cast<TFastRange*>(ObtainRange(rect)); }

void TXBRLRepGrid::LoadDictionaries(const std::string& filePlace) {
  // Without a loader, the dictionaries already held are kept as they are.
  if (!OnLoadDictionary) return;
  LoadedDictionaries.clear();
  std::vector<std::pair<std::string, std::string>> ids;
  IterateCells(TRect{1, 1, GetMaxCol(), GetMaxRow()},
               [&](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool&) {
                 // Gathers each distinct list id of the dictionary-button cells; when several
                 // cells share an id, the first cell's list options are used.
                 if (cell.ItemType() != itDictButton) return;
                 const std::string id = cell.GetList();
                 if (id.empty() || std::any_of(ids.begin(), ids.end(), [&](const auto& p) { return p.first == id; }))
                   return;
                 ids.emplace_back(id, cell.GetListOptions());
               },
               nullptr);
  for (const auto& [id, options] : ids) {
    // One that another window loaded is held here too: it lives as long as
    // some window uses it, not as long as the one that made it.
    if (std::shared_ptr<IFastDictionary> shared = SharedDictionaryOwner(id)) {
      LoadedDictionaries.push_back(std::move(shared));
      continue;
    }
    std::shared_ptr<IFastDictionary> found;
    // A dictionary that FindDictionary already finds is used as it is and is not added to
    // LoadedDictionaries.
    if (FindDictionary(id, found)) continue;
    std::shared_ptr<IFastDictionary> loaded;
    OnLoadDictionary(*this, id, options, filePlace, id, loaded);
    // The handler may leave loaded empty; that id is then skipped and is not shared.
    if (!loaded) continue;
    ShareDictionaryOwner(id, loaded);
    LoadedDictionaries.push_back(std::move(loaded));
  }
}

void TXBRLRepGrid::ResetDictionaries() {
  // Resets them in the reverse order of loading.
  for (auto it = LoadedDictionaries.rbegin(); it != LoadedDictionaries.rend(); ++it) (*it)->Reset();
}

void TXBRLRepGrid::ClearData() {
  // The whole clearing is one undo step.
  TUndoGroup<TFastGrid> group(*this);
  BeginUpdate();
  try {
    // Runs of clones from the end, so that the indexes before them hold.
    for (TXBRLAxis* axis : {rowAxis_.get(), colAxis_.get()})
      for (int i = axis->Count(); i >= 1;) {
        // Example: items 1..5, where 1 and 3 are template items. From 5 the loop walks down to 3
        // and deletes 4..5, then from 2 it walks down to 1 and deletes 2..2.
        if (axis->IsTemplateItem(i)) {
          --i;
          continue;
        }
        const int last = i;
        while (i >= 1 && !axis->IsTemplateItem(i)) --i;
        if (axis->IsColumns())
          DeleteCols(i + 1, last);
        else
          DeleteRows(i + 1, last);
      }
    for (TXBRLAxis* axis : {rowAxis_.get(), colAxis_.get()}) {
      // The lists are registered again over the items that are left after the clones have gone.
      axis->ClearLists();
      axis->RegisterLists(1, axis->Count(), "");
    }
    for (int r = 1; r <= GetMaxRow(); ++r) RepRow(r)->ClearAspectValues();
    for (int c = 1; c <= GetMaxCol(); ++c) RepCol(c)->ClearAspectValues();
    // Set only while the value cells clear. The catch resets it and closes the update before
    // rethrowing, so a failure leaves neither the flag nor the update open.
    ClearingData = true;
    IterateCells(TRect{1, 1, GetMaxCol(), GetMaxRow()},
                 [](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool&) {
                   if (cell.IsValueCell()) cell.Clear();
                 },
                 nullptr);
    ClearingData = false;
  } catch (...) {
    ClearingData = false;
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TXBRLRepGrid::ClearZeroValues() {
  TUndoGroup<TFastGrid> group(*this);
  BeginUpdate();
  IterateCells(TRect{1, 1, GetMaxCol(), GetMaxRow()},
               [](TXBRLRepGrid&, int, int, TXBRLRepRow&, TXBRLRepRange& cell, void*, bool&) {
                 const int type = cell.ItemType();
                 const std::string text = cell.GetText();
                 if (text.empty()) return;
                 // Example: an integer or decimal cell holding "0,00" reads 0 and is cleared,
                 // while a text cell holding "0" stays. "-" alone clears any value type.
                 if (((type == itInteger || type == itDecimal) && NumberOf(text) == 0) ||
                     (IsValueItemType(type) && Trim(text) == "-"))
                   cell.Clear();
               },
               nullptr);
  EndUpdate();
}

// True as soon as any row or column has at least one aspect.
bool TXBRLRepGrid::HasAspects() {
  for (int r = 1; r <= GetMaxRow(); ++r)
    if (RepRow(r)->Aspects().Count() > 0) return true;
  for (int c = 1; c <= GetMaxCol(); ++c)
    if (RepCol(c)->Aspects().Count() > 0) return true;
  return false;
}

// ---- IXBRLGridHost and IPreparePrintTasks -------------------------------------------------

std::shared_ptr<IPrintingObject> TXBRLRepGrid::MakeTask(const std::string& name,
                                                        std::unique_ptr<TPrintOptions>& context) {
  // The print area is reset to an empty rect before the handler runs.
  if (context) context->Area = TRect{0, 0, 0, 0};
  bool go = true;
  if (OnBeforePrint) OnBeforePrint(*this, name, go);
  // The handler can veto printing by clearing go; no task is then made.
  if (!go) return nullptr;
  return std::make_shared<TGridPrinter>(*this);
}

// ---- Overrides of the engine -------------------------------------------------------------

void TXBRLRepGrid::Paint(TCanvas& canvas) {
  // Painting waits until loading ends; the outermost TLoadingGuard repaints then.
  if (Loading()) return;
  TFastGrid::Paint(canvas);
}

void TXBRLRepGrid::ColWidthsChanged() {
  // Only in work mode do row heights depend on column widths.
  if (workMode_ != wmWork) return;
  for (int r = 1; r <= GetMaxRow(); ++r) RepRow(r)->UpdateAutoHeight(false);
}

void TXBRLRepGrid::ViewChanged(TFastView& sender) {
  if (Loading()) return;
  TFastGrid::ViewChanged(sender);
}

TFastRange* TXBRLRepGrid::CreateRange(const TRect& rect, TFastRange* shareFrom) {
  // The new cell is built over the TXBRLARange that shareFrom's Area refers to; in every other
  // case an area is made.
  if (workMode_ == wmWork && shareFrom)
    return new TXBRLRepRange(*static_cast<TXBRLARange*>(shareFrom->Area), rect);
  return new TXBRLARange(*this, rect);
}

std::unique_ptr<TFastCol> TXBRLRepGrid::CreateCol() { return std::make_unique<TXBRLRepCol>(*this); }

std::unique_ptr<TFastRow> TXBRLRepGrid::CreateRow() { return std::make_unique<TXBRLRepRow>(*this); }

std::unique_ptr<TFastStyle> TXBRLRepGrid::CreateStyle() { return std::make_unique<TXBRLRepStyle>(this); }

std::unique_ptr<IFastInplaceEditor> TXBRLRepGrid::CreateEditor(int col, int row) {
  // In design mode the engine's editor is used; otherwise the report cell that starts here makes
  // its own, and there is none when no such cell starts here.
  if (workMode_ == wmDesign) return TFastGrid::CreateEditor(col, row);
  TXBRLRepRange* cell = RangeAt(TPoint{col, row}, true);
  return cell ? cell->CreateEditor() : nullptr;
}

void TXBRLRepGrid::DrawPageBreaks(TCanvas& canvas) {
  // In work mode page breaks are drawn only with goPageBoards.
  if (workMode_ == wmWork && !HasOption(options_, goPageBoards)) return;
  TFastGrid::DrawPageBreaks(canvas);
}

void TXBRLRepGrid::ApplyUndo(TUndoStream* record, const std::string& code, const TRect& rect) {
  // The engine applies the record first. The axis lists are invalidated even when record is null;
  // only CANS and RANS need a record to pass on to an axis.
  TFastGrid::ApplyUndo(record, code, rect);
  // Rows or columns that come back or go again move the open-axis lists.
  if (code == "RD" || code == "RI")
    rowAxis_->InvalidateLists();
  else if (code == "CD" || code == "CI")
    colAxis_->InvalidateLists();
  if (!record) return;
  if (code == "CANS")
    colAxis_->ApplyUndo(*record, code, rect);
  else if (code == "RANS")
    rowAxis_->ApplyUndo(*record, code, rect);
}

bool TXBRLRepGrid::CanEditCell(TPoint cell) {
  // In work mode only value cells edit. A read-only grid still opens dictionary buttons, and
  // otherwise TakesInput decides.
  if (workMode_ != wmWork) return TFastGrid::CanEditCell(cell);
  TXBRLRepRange* range = RangeAt(cell, true);
  if (!range || !range->IsValueCell()) return false;
  // A dictionary can still be looked into.
  if (ReadOnly) return range->ItemType() == itDictButton;
  return TakesInput(cell);
}

bool TXBRLRepGrid::TakesInput(TPoint cell) {
  if (workMode_ != wmWork) return TFastGrid::TakesInput(cell);
  TXBRLRepRange* range = RangeAt(cell, true);
  if (!range || !range->IsValueCell()) return false;
  // A key of an open axis fixed to one item is not the user's to change.
  return !(range->GetConcept().empty() && range->TaxisCount() > 0 &&
           FixedTaxisValues.IndexOfName(range->GetTaxisName(0)) >= 0);
}

void TXBRLRepGrid::UpdatePageBreaks(int /*fromRow*/) {}

void TXBRLRepGrid::WriteExtraXML(TStream& stream, const TRect& rect, bool /*all*/) {
  // The extra sections are written only when the whole grid is saved; a partial range writes none
  // of them.
  if (rect != TRect{1, 1, GetMaxCol(), GetMaxRow()}) return;
  bool inList = false;
  bool any = false;
  for (int i = 0; i < lists_.Count(); ++i) {
    const std::string& line = lists_[i];
    if (line.empty()) continue;
    if (!any) WriteLine(stream, "<lists>");
    any = true;
    // A line such as "[A]" opens list A and the lines after it are its items, so "[A]", "x",
    // "[B]", "z" give A with x and B with z. Non-empty lines before the first header open the
    // section but write no item.
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      if (inList) WriteLine(stream, "</list>");
      WriteLine(stream, "<list id=\"" + EscapeXMLText(line.substr(1, line.size() - 2)) + "\">");
      inList = true;
    } else if (inList) {
      WriteLine(stream, "<item>" + EscapeXMLText(line) + "</item>");
    }
  }
  if (inList) WriteLine(stream, "</list>");
  if (any) WriteLine(stream, "</lists>");
  dictionaries_.WriteXML(stream);
  WriteValuesSection(stream, "attributes", Attributes);
  WriteValuesSection(stream, "typedDomains", typedDomains);
  WriteValuesSection(stream, "dimensionDefaults", dimDefaults);
}

// Only template items are saved; their clones are left out of the file.
bool TXBRLRepGrid::IsColSaved(int col) { return colAxis_->IsTemplateItem(col); }

bool TXBRLRepGrid::IsRowSaved(int row) { return rowAxis_->IsTemplateItem(row); }

void TXBRLRepGrid::ReadRootAttrs(const IXMLAttrs& attrs, int parts) {
  TFastGrid::ReadRootAttrs(attrs, parts);
  // Namespace declarations are read only from TSaxAttrs, which lists every attribute; "xmlns:abc"
  // becomes "abc=" plus its value. With any other kind of attrs, namespaces_ is left unchanged.
  if (const auto* sax = dynamic_cast<const TSaxAttrs*>(&attrs)) {
    namespaces_.Clear();
    const TAttrList& list = sax->List();
    for (int i = 0; i < list.Count(); ++i) {
      const std::string name = list.GetName(i);
      if (name.starts_with("xmlns:")) namespaces_.Add(name.substr(6) + "=" + list.GetValueAt(i));
    }
    RebuildNamespaceTrees();
  }
  const std::string model = attrs.GetValue("model", "");
  // A missing or empty model attribute keeps the present modelId.
  if (!model.empty()) modelId = model;
}

void TXBRLRepGrid::WriteRootAttrs(std::string& text) {
  TFastGrid::WriteRootAttrs(text);
  for (int i = 0; i < namespaces_.Count(); ++i)
    AppendXMLAttr(text, "xmlns:" + namespaces_.Names(i), EscapeXMLText(namespaces_.ValueFromIndex(i)));
  if (!modelId.empty()) AppendXMLAttr(text, "model", EscapeXMLText(modelId));
}

int TXBRLRepGrid::GetPrintColWidth(int col) {
  TXBRLRepCol* column = RepCol(col);
  // A column that is hidden or not shown prints with zero width.
  if (column && !column->IsShown()) return 0;
  return TFastGrid::GetPrintColWidth(col);
}

void TXBRLRepGrid::GetColBreaks(TSortedList& list) {
  // Each column with a NodeId is offered as a break.
  for (int c = 1; c <= GetMaxCol(); ++c)
    if (!RepCol(c)->NodeId.empty()) list.Add(c);
}

void TXBRLRepGrid::Clear() {
  BeginUpdate();
  // The layout is not restored: the caption cells kept out of it go first,
  // while the styles they reach are still there.
  plainViewUndo_.reset();
  TFastGrid::Clear();
  PlainView = false;
  VisibilityTags.Clear();
  LoadedDictionaries.clear();
  lists_.Clear();
  ListIndex.Clear();
  ListIndexStale = true;
  taxisProps.Clear();
  Attributes.Clear();
  namespaces_.Clear();
  NamespaceByPrefix.Clear();
  PrefixByNamespace.Clear();
  dimDefaults.Clear();
  typedDomains.Clear();
  modelId.clear();
  TaxisBindings.Clear();
  DefaultFormulas.Clear();
  dictionaries_.Clear();
  // The grid ends with one row and one column.
  SetMaxCol(1);
  SetMaxRow(1);
  EndUpdate();
}

TPixelRect TXBRLRepGrid::GetEditorRect(const TRect& cells) {
  TPixelRect rect = TFastGrid::GetEditorRect(cells);
  TXBRLRepRange* cell = RangeAt(TPoint{cells.Left, cells.Top}, false);
  if (!cell) return rect;
  const int type = cell->ItemType();
  // Date and list editors get the full rect; other editors are inset by the cell style's padding.
  if (type == itDate || type == itList) return rect;
  const TRect& padding = cell->GetStyle().Padding;
  rect.Left += padding.Left;
  rect.Top += padding.Top;
  rect.Right -= padding.Right;
  rect.Bottom -= padding.Bottom;
  return rect;
}

void TXBRLRepGrid::AfterLoad(const TRect& rect) {
  // An inverted rect means nothing was loaded.
  if (rect.Right < rect.Left || rect.Bottom < rect.Top) return;
  for (int r = std::max(rect.Top, 1); r <= std::min(rect.Bottom, GetMaxRow()); ++r)
    RepRow(r)->UpdateAutoHeight(false);
  // After a full load, columns without a NodeId are named by position, so column 3 becomes
  // "auto_node_id_3".
  if (rect == TRect{1, 1, GetMaxCol(), GetMaxRow()}) {
    RebuildTaxisLists();
    for (int c = 1; c <= GetMaxCol(); ++c)
      if (RepCol(c)->NodeId.empty()) RepCol(c)->NodeId = "auto_node_id_" + std::to_string(c);
  }
  // Cells bound to an open axis's or a concept's dictionary take it up.
  TaxisBindings.ForEach([&](THashNode& node, bool&) {
    // Bindings without child entries are skipped. The last argument tells whether an "options"
    // entry exists at all, which separates an absent entry from an empty one.
    if (!node.HasChildren()) return;
    THashTree* entry = node.GetChildren();
    BindTaxisCells(node.GetName(), entry->GetValue("list"), entry->GetValue("options"), entry->GetValue("map"),
                   entry->FindNode("options") != nullptr, rect);
  });
  // Keys of list-bound open axes, from the lists section.
  THashNode* entry = nullptr;
  // A "[id]" line selects the ListTaxisKeys entry of that id, or none if there is no such entry.
  // Each line after it adds its text before '=', or the whole line when there is no '='. Lines
  // under an unknown id are ignored.
  for (int i = 0; i < lists_.Count(); ++i) {
    const std::string& line = lists_[i];
    if (line.size() > 2 && line.front() == '[') {
      entry = ListTaxisKeys.FindNode(line.substr(1, line.size() - 2));
    } else if (entry) {
      entry->GetChildren()->FindOrAdd(line.substr(0, line.find('=')));
    }
  }
  // The names are gathered first and deleted afterwards, so the tree is not changed while ForEach
  // walks it. An entry that got no keys is removed.
  std::vector<std::string> bare;
  ListTaxisKeys.ForEach([&](THashNode& node, bool&) {
    if (!node.HasChildren() || node.GetChildren()->Count() == 0) bare.push_back(node.GetName());
  });
  for (const std::string& name : bare) ListTaxisKeys.Delete(name);
}

void TXBRLRepGrid::VisitCell(int, int, uint16_t, const TPixelRect&) {}

void TXBRLRepGrid::SplitCols(int col) {
  // The columns that are split, -1 meaning each selected one; the engine
  // puts each one's new half right of it.
  std::vector<TXBRLRepCol*> split;
  const TRect selection = GetSelectionRect();
  // With col -1 and selected columns 2..4, columns 2, 3 and 4 are split. Pointers are kept rather
  // than indexes, because the split shifts the indexes.
  for (int c = col == -1 ? selection.Left : col; c <= (col == -1 ? selection.Right : col); ++c)
    if (TXBRLRepCol* column = RepCol(c)) split.push_back(column);
  TFastGrid::SplitCols(col);
  for (TXBRLRepCol* column : split) {
    TXBRLRepCol* fresh = RepCol(column->Index + 1);
    if (!fresh) continue;
    // The new half takes the text, the repeated flag, the prefix, the item id and the aspects;
    // Suffix, NodeId, DesignId, Hat and Shown are not copied.
    fresh->VisibleText = column->VisibleText;
    fresh->SetRepeated(column->Repeated);
    fresh->Prefix = column->Prefix;
    fresh->SetOid(column->Oid());
    fresh->Aspects().Assign(&column->Aspects());
  }
}

TPoint TXBRLRepGrid::GetRepeatedCols(int /*row*/, int page) {
  // The first page repeats nothing. Later pages repeat the first run of adjacent columns that are
  // both repeated and shown; with 2 and 3 such and 5 also repeated, that run is 2..3.
  if (page <= 1) return TPoint{0, 0};
  for (int c = 1; c <= GetMaxCol(); ++c) {
    if (!RepCol(c)->Repeated || !RepCol(c)->IsShown()) continue;
    int last = c;
    while (last < GetMaxCol() && RepCol(last + 1)->Repeated && RepCol(last + 1)->IsShown()) ++last;
    return TPoint{c, last};
  }
  return TPoint{0, 0};
}

// ---- New virtual operations ----------------------------------------------------------------

void TXBRLRepGrid::DoDataChange(TXBRLRepRange* cell) {
  // During a bulk change the open-axis properties are not recalculated, and the handler hears of
  // it only with NotifyBulkChanges.
  if (BulkChange) {
    if (NotifyBulkChanges && OnDataChange) OnDataChange(*this, cell);
    return;
  }
  if (Loading()) return;
  // An edit in a cell that feeds open axes recalculates their properties over that cell's rect.
  if (cell && cell->IsTaxisSourceCell())
    taxisProps.Recalculate(*this, cell->Rect.Top, cell->Rect.Left, cell->Rect.Bottom, cell->Rect.Right);
  if (OnDataChange) OnDataChange(*this, cell);
}

void TXBRLRepGrid::NumberAspectItems(bool columns) {
  const int count = columns ? GetMaxCol() : GetMaxRow();
  const auto aspectsOf = [&](int index) -> THashTree& {
    return columns ? RepCol(index)->Aspects() : RepRow(index)->Aspects();
  };
  // A bit per aspect name in order of first appearance; a signature per
  // item. 64 bits: forms know far fewer open axes than that.
  std::map<std::string, uint64_t> bits;
  std::map<uint64_t, std::vector<int>> groups;
  for (int i = 1; i <= count; ++i) {
    uint64_t signature = 0;
    aspectsOf(i).ForEach([&](THashNode& node, bool&) {
      auto [it, added] = bits.emplace(node.GetName(), 0);
      // After insertion bits.size() is the new count, so the first name gets bit 2 and the second
      // bit 4. An item with names A and B then has signature 6.
      if (added) it->second = uint64_t{1} << std::min<size_t>(bits.size(), 63);
      signature |= it->second;
    });
    // Items without aspects get no signature and keep their id and depth. The map keeps the
    // signatures in ascending order.
    if (signature != 0) groups[signature].push_back(i);
  }
  // Nesting by inclusion of names, smallest signatures first.
  struct TNode {
    uint64_t signature;
    std::vector<TNode> children;
  };
  std::vector<uint64_t> level;
  for (const auto& group : groups) level.push_back(group.first);
  std::function<std::vector<TNode>(std::vector<uint64_t>)> nest = [&](std::vector<uint64_t> sigs) {
    std::vector<TNode> nodes;
    std::vector<bool> taken(sigs.size(), false);
    for (size_t i = 0; i < sigs.size(); ++i) {
      if (taken[i]) continue;
      std::vector<uint64_t> children;
      for (size_t j = sigs.size(); j-- > i + 1;) {
        // Each later signature that contains this one becomes its child and is taken. With 2, 4
        // and 6, the 2 takes 6; 4 finds 6 already taken and stays at the top level with no
        // children.
        if (taken[j] || (sigs[j] & sigs[i]) != sigs[i]) continue;
        taken[j] = true;
        children.push_back(sigs[j]);
      }
      std::sort(children.begin(), children.end());
      nodes.push_back(TNode{sigs[i], nest(children)});
    }
    return nodes;
  };
  std::function<void(const std::vector<TNode>&, const std::string&, int)> number =
      [&](const std::vector<TNode>& nodes, const std::string& oid, int depth) {
        for (const TNode& node : nodes) {
          for (int index : groups[node.signature]) {
            if (columns) {
              RepCol(index)->SetOid(oid);
              RepCol(index)->SetDepth(depth);
            } else {
              RepRow(index)->SetOid(oid);
              RepRow(index)->SetDepth(depth);
            }
          }
          // All nodes at a level share one id, and children add ".1". With 2{6} and 4, the items
          // with 2 and 4 get "1" at depth 1, and those with 6 get "1.1" at depth 2.
          number(node.children, oid + ".1", depth + 1);
        }
      };
  number(nest(level), "1", 1);
}

void TXBRLRepGrid::RebuildTaxisLists() {
  // Rows are numbered before columns, and the lists are then registered again over all items.
  NumberAspectItems(false);
  NumberAspectItems(true);
  for (TXBRLAxis* axis : {rowAxis_.get(), colAxis_.get()}) {
    axis->ClearLists();
    axis->RegisterLists(1, axis->Count(), "");
  }
}

void TXBRLRepGrid::ProcessAllCells(int mode) { ProcessCells(TRect{1, 1, GetMaxCol(), GetMaxRow()}, mode); }

void TXBRLRepGrid::ProcessCells(const TRect& rect, int mode) {
  // Without a handler no cell is visited.
  if (OnProcessCells) ProcessCellsWith(rect, mode, OnProcessCells);
}

void TXBRLRepGrid::ProcessCellsWith(const TRect& rect, int mode, const TCellEvent& handler) {
  IterateCells(rect,
               [&](TXBRLRepGrid& grid, int row, int position, TXBRLRepRow& repRow, TXBRLRepRange& range, void*,
                   bool& cancel) { handler(grid, row, position, repRow, range, mode, cancel); },
               nullptr);
}

void TXBRLRepGrid::IterateCells(const TRect& rect, const TIterateProc& callback, void* data) {
  bool cancel = false;
  // Rows are clamped to 1..GetMaxRow(), and cancel stops the walk after the current call.
  for (int r = std::max(rect.Top, 1); r <= std::min(rect.Bottom, GetMaxRow()) && !cancel; ++r) {
    TXBRLRepRow& row = *RepRow(r);
    // A snapshot: the callback may change the row's list.
    const std::vector<TFastRangeBase*> listed = row.Ranges;
    for (size_t i = 0; i < listed.size() && !cancel; ++i) {
      auto* cell = dynamic_cast<TXBRLRepRange*>(listed[i]);
      // A merged cell is listed in every row it covers but is called back only from its top row.
      // position is the cell's index in that row's list, which counts the other entries too.
      if (!cell || cell->Rect.Top != r) continue;
      callback(*this, r, static_cast<int>(i), row, *cell, data, cancel);
    }
  }
}

void TXBRLRepGrid::ResolvePeriod(const std::string& expression, const TPeriodTree* tree, std::string& text) {
  // A null tree means the grid's PeriodTree.
  if (!tree) tree = &PeriodTree;
  text.clear();
  // An expression with '@' has its macros resolved against the default period; a name found in the
  // tree then overrides that result, and otherwise text stays empty.
  if (expression.find('@') != std::string::npos) {
    TStringList dates;
    dates.Add("period=" + GetDefaultPeriod());
    text = ResolvePeriodMacros(expression, &dates, 0);
  }
  const std::string named = GetTreeValue(tree, expression);
  if (!named.empty()) text = named;
}

// ---- The form file ----------------------------------------------------------------------

std::unique_ptr<TGridXMLParser> TXBRLRepGrid::CreateXMLParser(int parts, TPoint cell) {
  return std::make_unique<TXBRLRepXMLParser>(*this, parts, cell);
}

}  // namespace tarq
