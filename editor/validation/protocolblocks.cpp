/*
 * Builds the validation protocol's pieces in the protocol document: text elements and rows, blocks
 * that a link opens and closes, tables of cells and of variables with their facts, and small
 * helpers for splitting text, reading style numbers and keeping a stack of named elements. Looks
 * go mostly into shared styles through SetSharedStyle, so elements styled alike share one class of
 * the head's style sheet. The one exception is a hidden block's display, which is its own style
 * because the toggle script flips the element's inline style. A toggle link carries a data-toggle
 * attribute, and MakeToggle puts the click script into the head the first time a link is made.
 */
#include "editor/validation/protocolblocks.h"

#include <cmath>

namespace tarq {

namespace {

// Empty and "none" set no font weight; "underline" is not a font-weight value, so SetFontStyle
// turns it into text-decoration instead.
bool SetsWeight(std::string_view weight) {
  return !weight.empty() && weight != "none" && weight != "underline";
}

// For example, 12 gives "12pt".
std::string Points(int size) { return std::to_string(size) + "pt"; }

// The style of text elements and rows: black first, then the colour given.
void StyleText(THtmlElement* element, std::string_view weight, int size, std::string_view colour) {
  // The colour SetFontStyle sets here is replaced at once on the next line; an empty colour takes
  // the color property out of the shared style.
  SetFontStyle(element, "black", weight, "left", size);
  element->SetSharedStyle("color", colour);
}

// Makes element a link that opens and closes its block.
void MakeLink(TProtocolDocument& doc, THtmlElement* element, std::string_view blockId = {}) {
  // The link leads nowhere on its own; the click is handled by the listener the toggle script
  // installs on the document.
  element->SetAttribute("href", "javascript:void(0)");
  doc.MakeToggle(element, blockId);
}

// Ties go to the even neighbour: 12.5 gives 12 (floor 12, rest 0.5, 12 is even), 13.5 gives 14,
// 33.33 gives 33.
long RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double rest = value - floor;
  long result = static_cast<long>(floor);
  if (rest > 0.5 || (rest == 0.5 && result % 2 != 0)) ++result;
  return result;
}

}  // namespace

// The window flag keeps the listener from being installed twice. A click walks up to the nearest
// element with data-toggle. A non-empty value flips the display of the DIV with that id; an empty
// value flips every DIV child of the link's parent whose id does not contain "all". Non-DIV nodes
// are left alone.
const char kToggleScript[] =
    "if(!window.__tqToggles){window.__tqToggles=1;"
    "document.addEventListener(\"click\",function(e){"
    "var t=e.target;while(t&&!(t.nodeType==1&&t.hasAttribute(\"data-toggle\")))t=t.parentNode;"
    "if(!t)return;"
    "var f=function(x){if(x&&x.nodeType==1&&x.tagName==\"DIV\")"
    "x.style.display=x.style.display==\"none\"?\"\":\"none\";};"
    "var id=t.getAttribute(\"data-toggle\");if(id){f(document.getElementById(id));return;}"
    "var c=t.parentNode?t.parentNode.childNodes:[];"
    "for(var i=0;i<c.length;i++)if(String(c[i].id).indexOf(\"all\")<0)f(c[i]);});}";

// ---- TProtocolDocument -------------------------------------------------------

std::string TProtocolDocument::NewBlockId() { return "block" + std::to_string(++blocks_); }

// The script element is made once and kept in toggleScript_, so later links add no second copy; a
// null link only makes sure the script is there.
void TProtocolDocument::MakeToggle(THtmlElement* link, std::string_view blockId) {
  if (toggleScript_ == nullptr) {
    toggleScript_ = CreateElement("script");
    toggleScript_->SetInnerText(kToggleScript);
    Head()->AppendChild(toggleScript_);
  }
  // An empty blockId still sets the attribute: hasAttribute finds it, and the empty value sends
  // the script to the sibling case.
  if (link != nullptr) link->SetAttribute("data-toggle", blockId);
}

// ---- Element operations --------------------------------------------------------

THtmlElement* AddElement(TProtocolDocument& doc, THtmlElement* parent, std::string_view tag,
                         std::string_view innerHtml, std::string_view attributeName,
                         std::string_view attributeValue) {
  // A null parent leaves the element detached, though the document still owns it. Empty innerHtml
  // or attributeName skips that step.
  THtmlElement* element = doc.CreateElement(tag);
  if (parent != nullptr) parent->AppendChild(element);
  if (!attributeName.empty()) element->SetAttribute(attributeName, attributeValue);
  if (!innerHtml.empty()) element->SetInnerHtml(innerHtml);
  return element;
}

void SetFontStyle(THtmlElement* element, std::string_view colour, std::string_view weight,
                  std::string_view align, int size) {
  // The color is always written, even when empty (which removes it); the align attribute is
  // touched only for a non-empty align.
  if (element == nullptr) return;
  element->SetSharedStyle("color", colour);
  if (SetsWeight(weight)) element->SetSharedStyle("font-weight", weight);
  if (weight == "underline") element->SetSharedStyle("text-decoration", "underline");
  element->SetSharedStyle("font-size", Points(size));
  if (!align.empty()) element->SetAttribute("align", align);
}

THtmlElement* AddTextElement(TProtocolDocument& doc, THtmlElement* parent, std::string_view text,
                             std::string_view tag, int size, std::string_view weight,
                             std::string_view colour) {
  // The text goes in as inner HTML, not plain text; an empty tag gives a center element.
  THtmlElement* element = AddElement(doc, parent, tag.empty() ? "center" : tag, text);
  StyleText(element, weight, size, colour);
  // A span is inline, so a br after it in the parent starts the next piece on a new line.
  if (element->TagName() == "span") AddElement(doc, parent, "br");
  return element;
}

THtmlElement* AddTextRow(TProtocolDocument& doc, THtmlElement* parent, std::string_view text,
                         int size, std::string_view weight, std::string_view colour) {
  THtmlElement* row = AddElement(doc, parent, "tr");
  // Plain text, unlike AddHtmlRow; colspan 6 matches the six header cells of AddVariablesTable.
  THtmlElement* cell = AddElement(doc, row, "td", {}, "colspan", "6");
  cell->SetInnerText(text);
  StyleText(cell, weight, size, colour);
  return cell;
}

THtmlElement* AddHtmlRow(TProtocolDocument& doc, THtmlElement* parent, std::string_view html,
                         int size, std::string_view weight, std::string_view colour) {
  THtmlElement* row = AddElement(doc, parent, "tr");
  THtmlElement* cell = AddElement(doc, row, "td", {}, "colspan", "6");
  // AddTextElement already puts a br after the span inside the cell; a second br goes into parent
  // after the row. The span is returned, not the cell.
  THtmlElement* span = AddTextElement(doc, cell, html, "span", size, weight, colour);
  AddElement(doc, parent, "br");
  return span;
}

THtmlElement* AddHiddenBlock(TProtocolDocument& doc, THtmlElement* parent) {
  // Blocks start hidden; their paddings are shared, so every hidden block uses the same class.
  THtmlElement* block = AddElement(doc, parent, "div", {}, "width", "100%");
  // Shown and hidden by the script: the display is the block's own.
  block->SetStyle("display", "none");
  block->SetSharedStyle("padding-top", "10px");
  block->SetSharedStyle("padding-bottom", "10px");
  return block;
}

THtmlElement* AddCollapsibleBlock(TProtocolDocument& doc, THtmlElement* parent, std::string_view tag,
                                  std::string_view text, int size, std::string_view weight,
                                  std::string_view colour) {
  // The title's link has an empty data-toggle, so a click flips the DIV children of outer, which
  // here is only the content block.
  THtmlElement* outer = AddElement(doc, parent, tag, {}, "align", "left");
  outer->SetSharedStyle("padding-top", "5px");
  THtmlElement* title = AddElement(doc, outer, "a", text);
  SetFontStyle(title, colour, weight, {}, size);
  title->RemoveAttribute("align");
  MakeLink(doc, title);
  THtmlElement* content = AddHiddenBlock(doc, outer);
  // NewBlockId counts up, so the third id made is "block3"; no such id contains "all", so the
  // script's sibling case never skips it.
  content->SetAttribute("id", doc.NewBlockId());
  return content;
}

THtmlElement* AddFormulaBlock(TProtocolDocument& doc, THtmlElement* parent, std::string_view title,
                              std::string_view tableText, int size, std::string_view weight,
                              std::string_view colour) {
  THtmlElement* outer = AddElement(doc, parent, "center", {}, "align", "center");
  THtmlElement* link = AddElement(doc, outer, "a", title);
  SetFontStyle(link, colour, weight, {}, size);
  // The link's weight is forced back to normal after SetFontStyle set it; an underline weight
  // still underlines it.
  link->SetSharedStyle("font-weight", "normal");
  MakeLink(doc, link);
  AddCellsTable(doc, outer, tableText, true, size, weight, colour);
  // The cells table is not a DIV, so the link flips only this returned block while the table stays
  // visible.
  return AddHiddenBlock(doc, outer);
}

THtmlElement* AddCellsTable(TProtocolDocument& doc, THtmlElement* parent, std::string_view text,
                            bool bordered, int size, std::string_view weight,
                            std::string_view colour) {
  std::vector<std::string> pieces;
  // Text shorter than two characters gives no pieces: the table then has one empty row.
  SplitByChars(text, "\t", pieces);
  THtmlElement* table = AddElement(doc, parent, "table", {}, "border", "0");
  table->SetAttribute("width", "100%");
  table->SetAttribute("cellpadding", "5");
  table->SetSharedStyle("border-collapse", "collapse");
  table->SetSharedStyle("border-spacing", "0");
  table->SetSharedStyle("border-color", "black");
  THtmlElement* row = AddElement(doc, AddElement(doc, table, "tbody"), "tr");
  for (const std::string& piece : pieces) {
    // Each cell gets an equal share: 3 pieces give 33%, 8 pieces give 12.5, rounded to 12%.
    const long width = RoundHalfEven(100.0 / static_cast<double>(pieces.size()));
    THtmlElement* cell = AddElement(doc, row, "td", {}, "width", std::to_string(width) + "%");
    if (bordered)
      for (const char* side : {"border-top", "border-left", "border-right", "border-bottom"})
        cell->SetSharedStyle(side, "1px solid black");
    SetFontStyle(cell, colour, weight, {}, size);
    // Cell text goes in as plain text, not HTML.
    cell->SetInnerText(piece);
    cell->SetAttribute("align", "center");
  }
  return table;
}

THtmlElement* AddVariablesTable(TProtocolDocument& doc, THtmlElement* parent, int size,
                                std::string_view weight, std::string_view colour) {
  THtmlElement* table = AddElement(doc, parent, "table", {}, "width", "100%");
  table->SetAttribute("border", "1");
  table->SetAttribute("cellpadding", "5");
  table->SetSharedStyle("border-collapse", "collapse");
  table->SetSharedStyle("border-color", "black");
  THtmlElement* body = AddElement(doc, table, "tbody");
  THtmlElement* header = AddElement(doc, body, "tr");
  int column = 0;
  for (const char* caption : {"Переменная", "Значение", "Источник", "Период", "Контекст", "Концепт"}) {
    THtmlElement* cell = AddElement(doc, header, "th", caption, "align", "left");
    SetFontStyle(cell, colour, weight, {}, size);
    // Only the last of the six header cells, the sixth, gets a set width.
    if (++column == 6) cell->SetAttribute("width", "25%");
  }
  return body;
}

THtmlElement* AddVariableRows(TProtocolDocument& doc, THtmlElement* parent, std::string_view line,
                              const std::vector<TFactRow>& facts, int size,
                              std::string_view weight, std::string_view colour) {
  const auto styleCell = [&](THtmlElement* cell) {
    SetFontStyle(cell, colour, weight, {}, size);
    cell->SetSharedStyle("border-color", "black");
  };
  THtmlElement* row = AddElement(doc, parent, "tr");
  row->SetSharedStyle("border-color", "black");
  std::vector<std::string> cells;
  // The first cell is the variable's name; the others are shown only when there are no facts.
  // Otherwise the loop stops after the name, and each fact gives a row of five cells. With 2
  // facts, the name spans 2 rows, and the second fact's cells start a new tr.
  SplitByChars(line, "\t", cells);
  // The name's link opens the variable's own block.
  const std::string name = cells.empty() ? std::string() : doc.NewBlockId();
  for (size_t i = 0; i < cells.size(); ++i) {
    THtmlElement* cell = AddElement(doc, row, "td", {}, "align", "left");
    styleCell(cell);
    if (i > 0) {
      // Reached only without facts; an empty cell shows "-".
      cell->SetInnerText(cells[i].empty() ? "-" : cells[i]);
      continue;
    }
    // A span of 0 rows would reach to the end of the table in a browser.
    cell->SetAttribute("rowspan", std::to_string(std::max<size_t>(1, facts.size())));
    THtmlElement* link = AddElement(doc, cell, "a", cells[0]);
    SetFontStyle(link, colour, weight, {}, size);
    MakeLink(doc, link, name);
    if (!facts.empty()) break;
  }
  for (size_t f = 0; f < facts.size(); ++f) {
    if (f > 0) row = AddElement(doc, parent, "tr");
    const TFactRow& fact = facts[f];
    for (const std::string* text : {&fact.Value, &fact.Info, &fact.Period, &fact.ContextId, &fact.Concept}) {
      // Fact texts go in as inner HTML; an empty text leaves the cell empty.
      THtmlElement* cell = AddElement(doc, row, "td", *text);
      styleCell(cell);
    }
  }
  // A full-width row with no padding holds the variable's hidden block; the returned tbody of the
  // table inside it is where the variable's details go.
  THtmlElement* holder = AddElement(doc, AddElement(doc, parent, "tr"), "td", {}, "colspan", "6");
  holder->SetSharedStyle("padding", "0");
  THtmlElement* block = AddHiddenBlock(doc, holder);
  // A line with no name cell has no link: its block gets no id.
  if (!name.empty()) block->SetAttribute("id", name);
  block->SetSharedStyle("padding-left", "25px");
  THtmlElement* table = AddElement(doc, block, "table", {}, "border", "0");
  return AddElement(doc, table, "tbody");
}

bool SplitByChars(std::string_view text, std::string_view separators,
                  std::vector<std::string>& pieces) {
  // Each separator ends a piece, so "a\t\tb" gives "a", "", "b", and a trailing separator gives an
  // empty last piece. Even a single character gives no pieces and false.
  pieces.clear();
  if (text.size() < 2) return false;
  std::string current;
  for (char c : text) {
    if (separators.find(c) != std::string_view::npos) {
      pieces.push_back(std::move(current));
      // A moved-from string's contents are unspecified, so it is cleared before the next piece.
      current.clear();
    } else {
      current += c;
    }
  }
  pieces.push_back(std::move(current));
  return true;
}

// Skips leading spaces, reads an optional sign, then digits up to the first non-digit: "10px"
// gives 10, "-5pt" gives -5, "abc" gives 0. Digits stop once n reaches 1000000, so "12345678"
// gives 1234567 and the result fits an int.
int StyleInteger(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && value[i] == ' ') ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  long n = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9' && n < 1000000; ++i)
    n = n * 10 + (value[i] - '0');
  return static_cast<int>(negative ? -n : n);
}

// ---- TMiniStack ----------------------------------------------------------------

void TMiniStack::Push(const std::string& name, THtmlElement* element) {
  // Names and elements are kept in parallel: one index refers to both.
  elements_.push_back(element);
  names_.push_back(name);
}

int TMiniStack::IndexOfName(std::string_view name) const {
  // Searches from the bottom, so with a duplicate name the earliest entry's index is returned.
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return static_cast<int>(i);
  return -1;
}

THtmlElement* TMiniStack::Unwind(int index) {
  // Keeps the entries up to index and returns the element at index, now on top: with 4 entries,
  // Unwind(1) leaves 2. An index out of range changes nothing.
  if (index < 0 || index >= Count()) return nullptr;
  elements_.resize(static_cast<size_t>(index) + 1);
  names_.resize(static_cast<size_t>(index) + 1);
  return elements_.back();
}

THtmlElement* TMiniStack::Pop(int index) {
  // Takes out the entry at index and all above it, returning that entry's element: with 4 entries,
  // Pop(1) leaves 1.
  if (index < 0 || index >= Count()) return nullptr;
  THtmlElement* element = elements_[static_cast<size_t>(index)];
  elements_.resize(static_cast<size_t>(index));
  names_.resize(static_cast<size_t>(index));
  return element;
}

}  // namespace tarq
