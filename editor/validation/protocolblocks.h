// The building blocks of the validation protocol: styled elements, text lines
// and table rows, blocks that open and close when their title is clicked,
// the tables of a formula and of its variables, the split of tab-separated
// texts, and TMiniStack, the named stack of open containers.
//
// A block opens and closes through a click function of the page, named
// "rndFunc" and a number, which the block's onclick attribute calls through
// the page's callRndFunction; both are script elements of the document, so
// the stored protocol opens and closes its blocks as the live window does.
//
// Sizes are in points; a weight of "" or "none" sets no weight, "underline"
// underlines. A null parent leaves the new element unattached.
#pragma once

#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "editor/validation/htmldocument.h"

namespace tarq {

// The protocol's document: the page's click functions besides its nodes.
class TProtocolDocument : public THtmlDocument {
 public:
  TProtocolDocument();

  // A name "rndFunc" + 0..99998 not given out before in this document.
  std::string NewFunctionName();
  // The dispatcher script, when it is in the body.
  THtmlElement* Dispatcher() const;
  void SetDispatcher(THtmlElement* script) { dispatcher_ = script; }

 private:
  std::mt19937 random_;
  std::unordered_set<std::string> names_;
  THtmlElement* dispatcher_ = nullptr;
};

// Handler texts of click functions: the one toggles every DIV beside the
// clicked element (except those whose id holds "all"), the other the DIV
// whose id is the function's name (_DIVID_ stands for it).
extern const char kSiblingToggleHandler[];
extern const char kToggleByIdHandler[];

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
// Returns the block's content div, whose id is its click function's name.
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

// Makes the click function of the handler, binds it to the element's event
// attribute ("onclick") and returns its name.
std::string AttachClickScript(TProtocolDocument& doc, THtmlElement* element,
                              std::string_view eventName, std::string_view handler);
// Writes the dispatcher (once) and the function's script into the body;
// returns the function's script element.
THtmlElement* DefineClickFunction(TProtocolDocument& doc, std::string_view handler,
                                  std::string_view name);
// The attribute text that calls the click function.
std::string ClickCall(const std::string& name);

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
