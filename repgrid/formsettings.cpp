// The user's adjustments of a page as name=value lines: hidden, repeated and
// resized columns, row order, codes and visibility, page size and print
// scale, the page views, chosen, user and disabled formulas, disabled cells,
// decimals and caption overrides, and the open-axis properties. The owner
// stores the lines with the model's settings and gives them back when it
// prepares the page again.
#include <string>
#include <unordered_map>
#include <vector>

#include "core/words.h"
#include "platform/sysutils.h"
#include "repgrid/repcol.h"
#include "repgrid/repgrid.h"
#include "repgrid/reprow.h"

namespace tarq {

namespace {

// Page defaults. ApplyFormSettings falls back to them when a line is missing or not a number.
// CollectFormSettings writes a page line only when the grid differs from them, so a page at these
// values stores nothing for them.
constexpr int kPageWidth = 680;
constexpr int kPageHeight = 1047;
constexpr int kPrintScale = 100;
constexpr int kCalculateTimes = 2;
// A stored column width below 11 becomes this width: 5 and 10 both give 10, and 11 stays 11.
constexpr int kNarrowestCol = 10;

// A name never holds "=": fact keys do.
std::string EscapeName(const std::string& name) { return StringReplaceAll(name, "=", "&eq;"); }
// Reverses EscapeName on the part of a key after its prefix. A fact key that holds "=" then comes
// back whole, even though each list line splits at its first "=".
std::string UnescapeName(const std::string& name) { return StringReplaceAll(name, "&eq;", "="); }

// Line breaks of a stored text are the four characters \r\n.
std::string UnescapeBreaks(const std::string& text) { return StringReplaceAll(text, "\\r\\n", "\r\n"); }

// The settings by name (the first line of a name wins, as a lookup of the
// list would), and the lines in order for the keys read by their prefix.
class TSettings {
 public:
  // Each line splits at its first "=", so a value may hold more of them: "a=b=c" gives name "a"
  // and value "b=c". A line with no "=" is dropped and does not count in Count.
  explicit TSettings(const TStringList& list) {
    for (int i = 0; i < list.Count(); ++i) {
      const std::string& line = list[i];
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      lines_.emplace_back(line.substr(0, eq), line.substr(eq + 1));
      // try_emplace leaves an existing name alone, so for a repeated name the lookup sees the
      // first value. lines_ still keeps every line for ForPrefix.
      values_.try_emplace(lines_.back().first, lines_.back().second);
    }
  }
  bool Has(const std::string& name) const { return values_.contains(name); }
  std::string Value(const std::string& name) const {
    const auto found = values_.find(name);
    return found != values_.end() ? found->second : std::string();
  }
  // The number of name; fallback when it is none.
  int Number(const std::string& name, int fallback) const {
    int value = 0;
    // A missing name reads as empty, so it gives fallback, as does any text TryStrToInt rejects. "
    // 12 " gives 12 after Trim.
    return TryStrToInt(Trim(Value(name)), value) ? value : fallback;
  }
  // Only the exact text "1" counts; "true", " 1" and a missing name are all false.
  bool IsOne(const std::string& name) const { return Value(name) == "1"; }
  // (rest of the name, value) of the lines whose names begin with prefix.
  template <class F>
  void ForPrefix(const std::string& prefix, F&& f) const {
    for (const auto& [name, value] : lines_)
      if (name.starts_with(prefix)) f(name.substr(prefix.size()), value);
  }
  // The number of lines that had an "=". It bounds the numbered disabledFormulas lines.
  int Count() const { return static_cast<int>(lines_.size()); }

 private:
  std::vector<std::pair<std::string, std::string>> lines_;
  std::unordered_map<std::string, std::string> values_;
};

// Reads rowPosition#n, where n is a row's design number, as the place that row takes. A row
// without such a line keeps its own place.
void ApplyRowOrder(TXBRLRepGrid& grid, const TSettings& settings) {
  // order[p - 1] is the design row placed at position p. 0 marks a free slot, since rows count
  // from 1.
  std::vector<int> order(static_cast<size_t>(grid.GetMaxRow()), 0);
  bool moved = false;
  for (int n = 1; n <= grid.GetMaxRow(); ++n) {
    const std::string key = "rowPosition#" + std::to_string(n);
    const int position = settings.Has(key) ? settings.Number(key, n) : n;
    // Three rows with rowPosition#1=2 and rowPosition#2=1: row 1 fills slot 2, row 2 fills slot 1,
    // row 3 fills slot 3, giving order {2, 1, 3}. A position outside 1..max, or a slot already
    // filled, drops the whole reorder.
    if (position < 1 || position > grid.GetMaxRow() || order[static_cast<size_t>(position - 1)] != 0) return;
    order[static_cast<size_t>(position - 1)] = n;
    moved = moved || position != n;
  }
  // Positions that are no permutation of the rows (settings of another form)
  // would lose rows: the order of the form stands.
  if (!moved) return;
  // Reached only after a real move. The axis lists are then cleared and registered again over
  // items 1 to Count of the reordered axis.
  grid.ReorderRows(order);
  grid.RowAxis().ClearLists();
  grid.RowAxis().RegisterLists(1, grid.RowAxis().Count(), "");
}

void ApplyTaxisProps(TXBRLRepGrid& grid, const TSettings& settings) {
  grid.taxisProps.Clear();
  std::vector<std::string> names;
  // Each field of an axis is its own line "taxis#NAME#field". The first line met for NAME builds
  // the whole prop by direct lookups; later lines for NAME find the prop and return.
  settings.ForPrefix("taxis#", [&](const std::string& rest, const std::string&) {
    const size_t hash = rest.find('#');
    if (hash == std::string::npos) return;
    const std::string name = rest.substr(0, hash);
    if (grid.taxisProps.Find(name)) return;
    TTaxisProp& prop = grid.taxisProps.Add();
    prop.Taxis = name;
    const std::string key = "taxis#" + name;
    const std::string axis = settings.Value(key + "#axis");
    // Only the first character of the stored text is kept. An empty value leaves the axis as Add
    // made it.
    if (!axis.empty()) prop.Axis = axis[0];
    prop.Source = static_cast<TTaxisSource>(settings.Number(key + "#source", tsDefault));
    // visible and print default to true: only "0" turns them off. importEx and setsUnit, by
    // contrast, need "1".
    prop.Visible = settings.Value(key + "#visible") != "0";
    prop.Print = settings.Value(key + "#print") != "0";
    prop.ImportEx = settings.IsOne(key + "#importEx");
    prop.Concepts.SetCommaText(settings.Value(key + "#concepts"));
    prop.Formula = settings.Value(key + "#formula");
    prop.setsUnit = settings.IsOne(key + "#setsUnit");
  });
  grid.taxisProps.Recalculate(grid, 1, 1, 0, 0);
}

void CollectTaxisProps(TXBRLRepGrid& grid, TStringList& list) {
  for (int i = 0; i < grid.taxisProps.Count(); ++i) {
    const TTaxisProp& prop = grid.taxisProps.Items(i);
    // A prop with the default source, visible, printed and without setsUnit writes no line, so
    // ApplyTaxisProps will not create it again.
    if (prop.Source == tsDefault && prop.Visible && prop.Print && !prop.setsUnit) continue;
    const std::string key = "taxis#" + prop.Taxis;
    // source and axis are written for every kept prop, so each kept axis has at least two lines
    // for ApplyTaxisProps to find.
    list.Add(key + "#source=" + std::to_string(static_cast<int>(prop.Source)));
    list.Add(key + "#axis=" + std::string(1, prop.Axis));
    if (!prop.Visible) list.Add(key + "#visible=0");
    if (!prop.Print) list.Add(key + "#print=0");
    if (prop.ImportEx) list.Add(key + "#importEx=1");
    if (prop.setsUnit) list.Add(key + "#setsUnit=1");
    if (prop.Source == tsAutoConcepts) list.Add(key + "#concepts=" + prop.Concepts.CommaText());
    if (prop.Source == tsAutoFormula) list.Add(key + "#formula=" + prop.Formula);
  }
}

// The nodes of a tree, least first.
std::vector<THashNode*> Nodes(const THashTree& tree) {
  std::vector<THashNode*> nodes;
  tree.ForEachAscending([&](THashNode& node, bool&) { nodes.push_back(&node); });
  return nodes;
}

}  // namespace

void TXBRLRepGrid::ApplyFormSettings(const TStringList& list) {
  const TSettings settings(list);
  BeginUpdate();
  try {
    // Any non-empty value turns it on and a missing line turns it off. disableRecalcTaxisOnLoad,
    // by contrast, can only turn its flag off.
    CorrectFormulas = !settings.Value("correctFormulas").empty();
    if (!settings.Value("disableRecalcTaxisOnLoad").empty()) RecalcTaxisOnLoad = false;

    // Design numbers are reset to the current positions before ApplyRowOrder. The rowPosition
    // keys, and the positions CollectFormSettings writes later, refer to this numbering.
    for (int r = 1; r <= GetMaxRow(); ++r) RepRow(r)->DesignId = r;
    for (int c = 1; c <= GetMaxCol(); ++c) RepCol(c)->DesignId = c;

    CalculateTimes = settings.Number("calculateTimes", CalculateTimes);
    DontPrintEmptyRows = settings.IsOne("dontPrintEmptyRows");
    // "<br/>" stands for a line break in the stored caption, the reverse of what
    // CollectFormSettings writes. Without the line, the caption stays as loaded.
    if (settings.Has("reportCaption")) SetXbrlRole(StringReplaceAll(settings.Value("reportCaption"), "<br/>", "\r\n"));
    SetPageWidth(settings.Number("pageWidth", kPageWidth));
    SetPageHeight(settings.Number("pageHeight", kPageHeight));
    SetPrintScale(settings.Number("printScaleFactor", kPrintScale));
    if (settings.IsOne("onlyFilledLines")) SetOnlyFilledLines(true);

    for (int c = 1; c <= GetMaxCol(); ++c) {
      TXBRLRepCol* col = RepCol(c);
      if (!col->NodeId.empty()) {
        if (settings.IsOne("colHidden#" + col->NodeId)) SetColVisible(c, false);
        // FullWidth is reset to 0 for a column that has a NodeId but no line. CollectFormSettings
        // writes colWidthFull only for a non-zero FullWidth.
        col->FullWidth = settings.Number("colWidthFull#" + col->NodeId, 0);
      }
      if (settings.IsOne("colRepeated#" + col->NodeId)) col->SetRepeated(true);
    }

    // Runs before the row loop, so r below already walks the reordered rows. The row lines are
    // keyed by Prefix or NodeId, not by position.
    ApplyRowOrder(*this, settings);

    for (int r = 1; r <= GetMaxRow(); ++r) {
      TXBRLRepRow* row = RepRow(r);
      // Only a line of the settings replaces the form's own code.
      if (!row->Prefix.empty() && RowAxis().IsTemplateItem(r) && row->HasConcepts() &&
          settings.Has("rowPrefix#" + row->Prefix))
        row->AltPrefix = settings.Value("rowPrefix#" + row->Prefix);
      if (settings.IsOne("rowHidden#" + row->NodeId)) SetRowVisibility(r, "0");
      if (settings.IsOne("rowForceCalculate#" + row->Prefix)) row->ForceCalculate = true;
    }
    for (int c = 1; c <= GetMaxCol(); ++c) {
      const TXBRLRepCol* col = RepCol(c);
      const std::string key = "colWidths#" + col->NodeId;
      if (col->NodeId.empty() || !settings.Has(key) || settings.Value(key) == "0") continue;
      const int width = settings.Number(key, 0);
      // A stored width that is not a number reads as 0 and so also becomes kNarrowestCol.
      SetColWidth(c, width < kNarrowestCol + 1 ? kNarrowestCol : width);
    }

    // Each table is cleared before its lines are read, so the stored lines replace the table
    // rather than add to it.
    UserFormulas.Clear();
    settings.ForPrefix("userFormulas#", [&](const std::string& key, const std::string& formula) {
      THashNode* node = UserFormulas.FindOrAdd(UnescapeName(key));
      node->SetValue(formula);
      // key is still escaped here, just as CollectFormSettings wrote it for both the formula line
      // and its text line.
      if (settings.Has("formulaTexts#" + key))
        if (TStringList* lines = node->GetStrings())
          lines->SetText(UnescapeBreaks(settings.Value("formulaTexts#" + key)));
    });
    DisabledCells.Clear();
    settings.ForPrefix("disabled_", [&](const std::string& key, const std::string& value) {
      // Only the value "1" disables a cell; any other value is ignored.
      if (value == "1") DisabledCells.FindOrAdd(UnescapeName(key));
    });
    DefaultFormulas.Clear();
    settings.ForPrefix("defaultFormulas#", [&](const std::string& key, const std::string& formula) {
      DefaultFormulas.SetValue(UnescapeName(key), formula);
    });
    DisabledFormulas.Clear();
    // Numbers run from 1 up to the count of lines, which bounds any numbering CollectFormSettings
    // produces. A gap in the numbers is skipped and does not stop the loop.
    for (int n = 1; n <= settings.Count(); ++n)
      if (const std::string key = "disabledFormulas#" + std::to_string(n); settings.Has(key))
        DisabledFormulas.Add(settings.Value(key));
    SetPlainView(settings.IsOne("plainView"));
    ApplyTaxisProps(*this, settings);
    ConceptDecimals.Clear();
    settings.ForPrefix("decimals#", [&](const std::string& conceptName, const std::string& decimals) {
      ConceptDecimals.SetValue(conceptName, decimals);
    });
    Captions.Clear();
    settings.ForPrefix("caption#", [&](const std::string& name, const std::string& caption) {
      // The stored line "caption#name=text" arrives as rest "name" and value "text". It goes back
      // into Captions as "name=text", the form CollectFormSettings writes out.
      Captions.Add(name + "=" + caption);
    });
    SetCustomHeader(settings.Value("customHeader"));
    SetCustomFooter(settings.Value("customFooter"));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TXBRLRepGrid::CollectFormSettings(TStringList& list) {
  if (CorrectFormulas) list.SetValues("correctFormulas", "1");
  if (!RecalcTaxisOnLoad) list.SetValues("disableRecalcTaxisOnLoad", "1");
  if (CalculateTimes != kCalculateTimes) list.SetValues("calculateTimes", std::to_string(CalculateTimes));
  // Collecting changes the grid. The custom header and footer rows are removed, and
  // MergeUnusedCols runs, before any column or row is read, so the lines below describe the grid
  // after these calls.
  BeginUpdate();
  // The blocks come back when the owner applies the names again.
  if (!CustomHeaderFile.empty()) {
    list.SetValues("customHeader", CustomHeaderFile);
    RemoveHeaderFooterRows(true);
  }
  if (!CustomFooterFile.empty()) {
    list.SetValues("customFooter", CustomFooterFile);
    RemoveHeaderFooterRows(false);
  }
  MergeUnusedCols(1);
  EndUpdate();
  if (PlainView) list.SetValues("plainView", "1");
  // Written only when the caption differs from LoadedRole. Line breaks become "<br/>", which
  // ApplyFormSettings turns back into breaks.
  if (GetXbrlRole() != LoadedRole) list.SetValues("reportCaption", StringReplaceAll(GetXbrlRole(), "\r\n", "<br/>"));
  if (GetPageWidth() != kPageWidth) list.SetValues("pageWidth", std::to_string(GetPageWidth()));
  if (GetPageHeight() != kPageHeight) list.SetValues("pageHeight", std::to_string(GetPageHeight()));
  if (DontPrintEmptyRows) list.SetValues("dontPrintEmptyRows", "1");
  if (GetPrintScale() != kPrintScale) list.SetValues("printScaleFactor", std::to_string(GetPrintScale()));
  if (OnlyFilledLines) list.SetValues("onlyFilledLines", "1");

  for (int c = 1; c <= GetMaxCol(); ++c) {
    const TXBRLRepCol* col = RepCol(c);
    if (col->NodeId.empty()) continue;
    // Columns the plain view folded away are not the user's choice.
    if (!IsColVisible(c) && !IsPlainViewColumn(c)) list.SetValues("colHidden#" + col->NodeId, "1");
  }
  for (int c = 1; c <= GetMaxCol(); ++c) {
    const TXBRLRepCol* col = RepCol(c);
    if (!col->NodeId.empty() && col->Repeated) list.SetValues("colRepeated#" + col->NodeId, "1");
  }
  for (int c = 1; c <= GetMaxCol(); ++c) {
    const TXBRLRepCol* col = RepCol(c);
    if (col->NodeId.empty() || col->FullWidth == 0) continue;
    list.SetValues("colWidthFull#" + col->NodeId, std::to_string(PlainView ? col->Width : col->FullWidth));
  }
  // Positions count only template items with a non-zero DesignId, and a line is written only where
  // position and design differ. Rows with design numbers 2, 1, 3 in that order give
  // rowPosition#2=1 and rowPosition#1=2, and nothing for design 3.
  for (TXBRLAxis* axis : {&RowAxis(), &ColAxis()}) {
    const std::string key = axis->IsColumns() ? "colPosition#" : "rowPosition#";
    int position = 0;
    for (int i = 1; i <= axis->Count(); ++i) {
      if (!axis->IsTemplateItem(i)) continue;
      const int design = axis->IsColumns() ? RepCol(i)->DesignId : RepRow(i)->DesignId;
      if (design == 0) continue;
      ++position;
      if (position != design) list.SetValues(key + std::to_string(design), std::to_string(position));
    }
  }
  for (int r = 1; r <= GetMaxRow(); ++r) {
    const TXBRLRepRow* row = RepRow(r);
    // Uses the same conditions as ApplyFormSettings, so each written code is read back onto a row
    // of the same kind.
    if (!row->Prefix.empty() && !row->AltPrefix.empty() && RowAxis().IsTemplateItem(r) && row->HasConcepts())
      list.SetValues("rowPrefix#" + row->Prefix, row->AltPrefix);
  }
  for (int r = 1; r <= GetMaxRow(); ++r) {
    const TXBRLRepRow* row = RepRow(r);
    if (!row->NodeId.empty() && row->VisibleText == "0") list.SetValues("rowHidden#" + row->NodeId, "1");
  }
  for (int r = 1; r <= GetMaxRow(); ++r) {
    const TXBRLRepRow* row = RepRow(r);
    if (!row->Prefix.empty() && row->ForceCalculate) list.SetValues("rowForceCalculate#" + row->Prefix, "1");
  }
  for (int c = 1; c <= GetMaxCol(); ++c) {
    const TXBRLRepCol* col = RepCol(c);
    if (col->NodeId.empty()) continue;
    // In plain view, a non-zero FullWidth is stored instead of the shown Width.
    const int width = PlainView && col->FullWidth != 0 ? col->FullWidth : col->Width;
    // Add appends rather than replaces. If the list already holds a colWidths line for this
    // column, TSettings reads back the first one.
    list.Add("colWidths#" + col->NodeId + "=" + std::to_string(width));
  }
  for (int i = 0; i < DisabledFormulas.Count(); ++i)
    list.Add("disabledFormulas#" + std::to_string(i + 1) + "=" + DisabledFormulas[i]);
  for (const THashNode* node : Nodes(DefaultFormulas))
    list.Add("defaultFormulas#" + EscapeName(node->GetName()) + "=" + node->GetValue());
  for (THashNode* node : Nodes(UserFormulas)) {
    const std::string key = EscapeName(node->GetName());
    list.Add("userFormulas#" + key + "=" + node->GetValue());
    if (!node->HasStrings()) continue;
    const TStringList& lines = *node->GetStrings();
    std::string text;
    // Lines are joined with the four characters \r\n: lines "a" and "b" give a\r\nb as one stored
    // line.
    for (int i = 0; i < lines.Count(); ++i) text += (i ? "\\r\\n" : "") + lines[i];
    // A text that is empty, or only blanks after Trim, writes no line.
    if (!Trim(text).empty()) list.Add("formulaTexts#" + key + "=" + text);
  }
  CollectTaxisProps(*this, list);
  for (const THashNode* node : Nodes(ConceptDecimals)) list.Add("decimals#" + node->GetName() + "=" + node->GetValue());
  for (int i = 0; i < Captions.Count(); ++i) list.Add("caption#" + Captions[i]);
  for (const THashNode* node : Nodes(DisabledCells)) list.Add("disabled_" + EscapeName(node->GetName()) + "=1");
}

}  // namespace tarq
