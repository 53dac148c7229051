/*
 * Checks the HTML building blocks of the validation protocol, each of which adds elements to a
 * TProtocolDocument. The blocks covered are splitting of separated record fields, tables whose
 * cells share the width, collapsible blocks opened through one toggle script in the document's
 * head, rows of variables with their facts, plain text and markup rows, and the small stack of
 * named elements. Each test builds a fresh document and calls a block function on its body or on a
 * table. It then walks the returned element, its parent and its children to check tags, attributes
 * and inline styles. Where the whole page matters, the HTML is also parsed with ParseHtml to see
 * that it stays well formed.
 */
#include "editor/validation/protocolblocks.h"

#include <gtest/gtest.h>

#include "tests/editor/htmlcheck.h"

namespace tarq {
namespace {

using test::ParseHtml;

// pieces starts as {"stale"}, so every expectation below also shows that SplitByChars replaces its
// output instead of appending, even when it fails and leaves nothing. ok receives the return value
// only when a pointer is passed.
std::vector<std::string> Split(const std::string& text, const std::string& separators, bool* ok = nullptr) {
  std::vector<std::string> pieces{"stale"};
  const bool result = SplitByChars(text, separators, pieces);
  if (ok != nullptr) *ok = result;
  return pieces;
}

// Each character in separators splits on its own, and separators at the edges or next to each
// other give empty pieces. A text with no separator comes back whole, with true. A text that is a
// single separator, and the empty text, give false and no pieces.
TEST(ProtocolBlocks, SplitByCharsKeepsEmptyPiecesAndRefusesShortTexts) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Split("a\tb\t\tc", "\t"), (V{"a", "b", "", "c"}));
  EXPECT_EQ(Split("\ta\t", "\t"), (V{"", "a", ""}));
  EXPECT_EQ(Split("a;b,c", ";,"), (V{"a", "b", "c"}));
  EXPECT_EQ(Split("ab", "\t"), (V{"ab"}));
  bool ok = true;
  EXPECT_EQ(Split("\t", "\t", &ok), V{});
  EXPECT_FALSE(ok);
  EXPECT_EQ(Split("", "\t", &ok), V{});
  EXPECT_FALSE(ok);
}

// The cells of the text sit in the first row of the table's first child, so the walk goes table,
// first child, first row; it returns each cell's width attribute in order.
std::vector<std::string> CellWidths(const std::string& text) {
  TProtocolDocument doc;
  THtmlElement* table = AddCellsTable(doc, doc.Body(), text, true, 10, "bold", "black");
  THtmlElement* row = table->Children().at(0)->Children().at(0);
  std::vector<std::string> widths;
  for (const THtmlNode* cell : row->Children()) widths.push_back(cell->GetAttribute("width"));
  return widths;
}

// The width is 100 divided by the cell count, rounded half to even: 100/3 = 33.33 gives 33%, and
// 100/8 = 12.5 gives 12% because 12 is even. A trailing tab still makes a second, empty cell at
// 50%, while a text without any tab yields no cells.
TEST(ProtocolBlocks, CellsShareTheWidthRoundedHalfToEven) {
  using V = std::vector<std::string>;
  EXPECT_EQ(CellWidths("a\tb\tc"), (V{"33%", "33%", "33%"}));
  EXPECT_EQ(CellWidths("1\t2\t3\t4\t5\t6\t7\t8"), V(8, "12%"));
  EXPECT_EQ(CellWidths("Формула:   $a\t"), (V{"50%", "50%"}));
  EXPECT_EQ(CellWidths("x"), V{});
}

// Two blocks in one document must get distinct ids. The content block starts hidden, and its
// parent holds the title link as its first child. The title has an empty data-toggle and no
// onclick, so any toggling is left to the page's one script rather than to code on the element.
TEST(ProtocolBlocks, CollapsibleBlockTogglesThroughTheOneScriptOfThePage) {
  TProtocolDocument doc;
  THtmlElement* content = AddCollapsibleBlock(doc, doc.Body(), "center", "Роль <b>1</b>", 13, "bold", "black");
  THtmlElement* filter = AddCollapsibleBlock(doc, doc.Body(), "span", "orFilter :", 10, "none", "black");
  const std::string id = content->GetAttribute("id");
  EXPECT_FALSE(id.empty());
  EXPECT_NE(id, filter->GetAttribute("id"));
  EXPECT_EQ(content->GetStyle("display"), "none");
  EXPECT_EQ(content->GetStyle("padding-top"), "10px");
  THtmlElement* outer = content->Parent();
  EXPECT_EQ(outer->GetAttribute("align"), "left");
  EXPECT_EQ(outer->GetStyle("padding-top"), "5px");
  THtmlElement* title = outer->Children().at(0);
  EXPECT_EQ(title->TagName(), "a");
  EXPECT_EQ(title->InnerHtml(), "Роль <b>1</b>");
  EXPECT_EQ(title->GetAttribute("href"), "javascript:void(0)");
  EXPECT_TRUE(title->HasAttribute("data-toggle"));
  EXPECT_EQ(title->GetAttribute("data-toggle"), "");
  EXPECT_FALSE(title->HasAttribute("onclick"));
  EXPECT_FALSE(title->HasAttribute("align"));
  EXPECT_EQ(title->GetStyle("font-size"), "13pt");
  EXPECT_EQ(title->GetStyle("font-weight"), "bold");

  // One script for the document, in its head; the body holds none.
  ASSERT_EQ(doc.Head()->Children().size(), 2u);
  EXPECT_EQ(doc.Head()->Children()[0]->TagName(), "style");
  EXPECT_EQ(doc.Head()->Children()[1], doc.ToggleScript());
  EXPECT_EQ(doc.ToggleScript()->InnerText(), kToggleScript);
  for (const THtmlNode* child : doc.Body()->Children()) EXPECT_NE(child->TagName(), "script");
  const std::string html = doc.Html();
  // find and rfind meet at the same place only when there is a single "<script" in the whole page.
  EXPECT_EQ(html.find("<script"), html.rfind("<script"));
  // No element may carry an inline style that starts with a colour, although both blocks were
  // given "black".
  EXPECT_EQ(html.find(" style=\"color"), std::string::npos) << html;
  EXPECT_TRUE(ParseHtml(html).Parsed);
}

TEST(ProtocolBlocks, VariableRowsSpanTheFactsAndOpenTheirOwnBlock) {
  TProtocolDocument doc;
  THtmlElement* body = AddVariablesTable(doc, doc.Body(), 10, "bold", "black");
  // A new variables table holds just its header row of six columns, and the last column, the
  // concept, is 25% wide.
  ASSERT_EQ(body->Children().size(), 1u);
  const THtmlNode* header = body->Children()[0];
  ASSERT_EQ(header->Children().size(), 6u);
  EXPECT_EQ(header->Children()[0]->InnerText(), "Переменная");
  EXPECT_EQ(header->Children()[5]->InnerText(), "Концепт");
  EXPECT_EQ(header->Children()[5]->GetAttribute("width"), "25%");

  const std::vector<TFactRow> facts = {{"1", "i1", "p1", "c1", "dem:A"},
                                       {"2", "i2", "p2", "c2", "dem:A"},
                                       {"3", "i3", "p3", "c3", "dem:A"}};
  // The line's tab-separated fields are the name, the fact numbers, and then the remaining
  // columns. Three facts give three rows, and the call returns the element that will hold the
  // variable's nested block.
  THtmlElement* nested = AddVariableRows(doc, body, "v\t1, 2, 3\t-\t\t\t", facts, 10, "none", "black");
  // Header, three fact rows, the row of the nested block.
  ASSERT_EQ(body->Children().size(), 5u);
  const THtmlNode* first = body->Children()[1];
  ASSERT_EQ(first->Children().size(), 6u);
  EXPECT_EQ(first->Children()[0]->GetAttribute("rowspan"), "3");
  EXPECT_EQ(first->Children()[1]->InnerText(), "1");
  // Later fact rows have five cells because the name cell above spans them, so the concept is
  // their fifth cell.
  EXPECT_EQ(body->Children()[3]->Children().size(), 5u);
  EXPECT_EQ(body->Children()[3]->Children()[4]->InnerText(), "dem:A");
  // The returned element lies two levels inside the block div that the name's link toggles.
  THtmlElement* block = nested->Parent()->Parent();
  EXPECT_EQ(block->TagName(), "div");
  // The name's link opens the variable's own block, by its id.
  const THtmlNode* link = first->Children()[0]->Children()[0];
  EXPECT_FALSE(block->GetAttribute("id").empty());
  EXPECT_EQ(link->GetAttribute("data-toggle"), block->GetAttribute("id"));
  EXPECT_EQ(link->GetAttribute("href"), "javascript:void(0)");
  EXPECT_EQ(block->GetStyle("padding-left"), "25px");
  EXPECT_EQ(block->GetStyle("display"), "none");

  // Without facts the line's cells fill the row, "-" for the empty ones.
  AddVariableRows(doc, body, "w\t5\t-\t2024-12-31\t\tdem:B", {}, 10, "none", "black");
  const THtmlNode* single = body->Children()[5];
  ASSERT_EQ(single->Children().size(), 6u);
  // With no facts the name cell spans a single row, and empty fields of the line are shown as "-".
  EXPECT_EQ(single->Children()[0]->GetAttribute("rowspan"), "1");
  EXPECT_EQ(single->Children()[3]->InnerText(), "2024-12-31");
  EXPECT_EQ(single->Children()[4]->InnerText(), "-");
}

// Only the looks that are given become styles: "underline" goes to text-decoration while
// font-weight stays empty, and a br follows the element. AddTextRow puts its text in as text, so
// "<b>" stays literal, and its cell spans the six columns of a variables table. AddHtmlRow inserts
// its text as markup, and both rows are followed by a br.
TEST(ProtocolBlocks, TextElementsAndRows) {
  TProtocolDocument doc;
  THtmlElement* text = AddTextElement(doc, doc.Body(), "t", "span", 9, "underline", "green");
  EXPECT_EQ(text->GetStyle("color"), "green");
  EXPECT_EQ(text->GetStyle("text-decoration"), "underline");
  EXPECT_EQ(text->GetStyle("font-weight"), "");
  EXPECT_EQ(text->GetAttribute("align"), "left");
  EXPECT_EQ(doc.Body()->LastChild()->TagName(), "br");
  THtmlElement* table = doc.Body()->AppendChild(doc.CreateElement("tbody"));
  THtmlElement* cell = AddTextRow(doc, table, "<b>", 10, "bold", "red");
  EXPECT_EQ(cell->GetAttribute("colspan"), "6");
  EXPECT_EQ(cell->InnerText(), "<b>");
  EXPECT_EQ(cell->GetStyle("font-weight"), "bold");
  THtmlElement* span = AddHtmlRow(doc, table, "<b>x</b>", 10, "none", "black");
  EXPECT_EQ(span->InnerHtml(), "<b>x</b>");
  EXPECT_EQ(table->LastChild()->TagName(), "br");
}

// IndexOfName returns the lowest index holding the name, matched case-sensitively. Unwind(i) drops
// the entries above i and returns the element at i, keeping it. Pop(i) returns the element at i
// and removes it together with everything above it. An index out of range, or a pop on an empty
// stack, gives null.
TEST(ProtocolBlocks, MiniStackFindsTheLowestNameAndUnwindsOrPops) {
  TProtocolDocument doc;
  THtmlElement* a = doc.CreateElement("div");
  THtmlElement* b = doc.CreateElement("div");
  THtmlElement* c = doc.CreateElement("div");
  TMiniStack stack;
  EXPECT_EQ(stack.Pop(0), nullptr);
  stack.Push("rolebegin", a);
  stack.Push("tbl", b);
  stack.Push("tbl", c);
  // "tbl" sits at indexes 1 and 2, and the lowest is returned.
  EXPECT_EQ(stack.IndexOfName("tbl"), 1);
  EXPECT_EQ(stack.IndexOfName("TBL"), -1);
  EXPECT_EQ(stack.Unwind(-1), nullptr);
  // Nothing lies above index 2, so the count stays 3; Unwind(1) then drops c and leaves b on top.
  EXPECT_EQ(stack.Unwind(2), c);
  EXPECT_EQ(stack.Count(), 3);
  EXPECT_EQ(stack.Unwind(1), b);
  EXPECT_EQ(stack.Count(), 2);
  EXPECT_EQ(stack.Names().back(), "tbl");
  // The count goes from 2 to 1, so a at index 0 is all that remains.
  EXPECT_EQ(stack.Pop(1), b);
  EXPECT_EQ(stack.Count(), 1);
  EXPECT_EQ(stack.Pop(5), nullptr);
  EXPECT_EQ(stack.Pop(0), a);
  EXPECT_EQ(stack.Count(), 0);
}

}  // namespace
}  // namespace tarq
