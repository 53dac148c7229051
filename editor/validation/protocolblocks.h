// The building blocks of the validation protocol: styled elements, text lines
// and table rows, blocks that open and close when their title is clicked,
// the tables of a formula and of its variables, the split of tab-separated
// texts, and TMiniStack, the named stack of open containers.
//
// A block opens and closes when its title is clicked: the title carries the
// attribute data-toggle (empty: it opens and closes the DIVs beside it;
// else the id of the DIV it opens and closes), and one script in the head,
// the same for every block, listens to the clicks on the page. The script
// is part of the document, so the stored protocol opens and closes its
// blocks as the live window does. Fragments from outside never carry the
// attribute (their attributes are a fixed list without it).
//
// Styles that many elements share (fonts, borders, paddings) are the
// document's shared styles, one class each; what changes on one element
// later (a block shown, a background, a red title) is its own.
//
// Sizes are in points; a weight of "" or "none" sets no weight, "underline"
// underlines. A null parent leaves the new element unattached.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editor/validation/htmldocument.h"

namespace tarq {

// The protocol's document: its nodes, and the script of its blocks.
class TProtocolDocument : public THtmlDocument {
 public:
  // An id for a block's DIV not given out before in this document.
  std::string NewBlockId();
  // The script that opens and closes the blocks, once the document has a
  // block.
  THtmlElement* ToggleScript() const { return toggleScript_; }
  // Makes the link open and close its block: the DIVs beside it, or with a
  // blockId the DIV of that id; the script comes into the head with the
  // first block.
  void MakeToggle(THtmlElement* link, std::string_view blockId = {});

 private:
  int blocks_ = 0;
  THtmlElement* toggleScript_ = nullptr;
};

// The text of the script: a click on an element with data-toggle, or
// inside one, toggles the display of the DIVs beside it whose id holds no
// "all", or of the DIV whose id it names.
extern const char kToggleScript[];

THtmlElement* AddElement(TProtocolDocument& doc, THtmlElement* parent, std::string_view tag,
                         std::string_view innerHtml = {}, std::string_view attributeName = {},
                         std::string_view attributeValue = {});
void SetFontStyle(THtmlElement* element, std::string_view colour, std::string_view weight,
                  std::string_view align, int size);
THtmlElement* AddTextElement(TProtocolDocument& doc, THtmlElement* parent, std::string_view text,
                             std::string_view tag, int size, std::string_view weight,
                             std::string_view colour);
// Returns the row's cell.
THtmlElement* AddTextRow(TProtocolDocument& doc, THtmlElement* parent, std::string_view text,
                         int size, std::string_view weight, std::string_view colour);
// Returns the span inside the row's cell.
THtmlElement* AddHtmlRow(TProtocolDocument& doc, THtmlElement* parent, std::string_view html,
                         int size, std::string_view weight, std::string_view colour);
THtmlElement* AddHiddenBlock(TProtocolDocument& doc, THtmlElement* parent);
// Returns the block's content div, with an id of its own.
THtmlElement* AddCollapsibleBlock(TProtocolDocument& doc, THtmlElement* parent, std::string_view tag,
                                  std::string_view text, int size, std::string_view weight,
                                  std::string_view colour);
// Returns the block's content div; the cells table stands before it.
THtmlElement* AddFormulaBlock(TProtocolDocument& doc, THtmlElement* parent, std::string_view title,
                              std::string_view tableText, int size, std::string_view weight,
                              std::string_view colour);
THtmlElement* AddCellsTable(TProtocolDocument& doc, THtmlElement* parent, std::string_view text,
                            bool bordered, int size, std::string_view weight,
                            std::string_view colour);
// Returns the tbody below the header row.
THtmlElement* AddVariablesTable(TProtocolDocument& doc, THtmlElement* parent, int size,
                                std::string_view weight, std::string_view colour);

// One fact bound to a variable, as its row shows it.
struct TFactRow {
  std::string Value, Info, Period, ContextId, Concept;
};

// line: the variable's six tab-separated cells. Returns the tbody of the
// variable's nested block.
THtmlElement* AddVariableRows(TProtocolDocument& doc, THtmlElement* parent, std::string_view line,
                              const std::vector<TFactRow>& facts, int size,
                              std::string_view weight, std::string_view colour);

// The pieces between separator characters, empty ones included; false, with
// no pieces, for a text shorter than two characters.
bool SplitByChars(std::string_view text, std::string_view separators,
                  std::vector<std::string>& pieces);

// The leading integer of a style length ("25px" is 25); 0 when none.
int StyleInteger(std::string_view value);

class TMiniStack {
 public:
  TMiniStack() = default;
  TMiniStack(const TMiniStack&) = delete;
  TMiniStack& operator=(const TMiniStack&) = delete;

  int Count() const { return static_cast<int>(elements_.size()); }
  const std::vector<std::string>& Names() const { return names_; }
  THtmlElement* Item(int index) const { return elements_[static_cast<size_t>(index)]; }

  void Push(const std::string& name, THtmlElement* element);
  // The lowest entry of that exact name; -1 when none.
  int IndexOfName(std::string_view name) const;
  // The entry at index, with the entries above it removed; null, changing
  // nothing, for an index that is no entry (-1 among them).
  THtmlElement* Unwind(int index);
  // The entry at index, removed with the entries above it; null, changing
  // nothing, for an index that is no entry.
  THtmlElement* Pop(int index);

 private:
  std::vector<THtmlElement*> elements_;
  std::vector<std::string> names_;
};

}  // namespace tarq
