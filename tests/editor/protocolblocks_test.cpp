#include "editor/validation/protocolblocks.h"

#include <gtest/gtest.h>

#include "tests/editor/htmlcheck.h"

namespace tarq {
namespace {

using test::ParseHtml;

std::vector<std::string> Split(const std::string& text, const std::string& separators, bool* ok = nullptr) {
  std::vector<std::string> pieces{"stale"};
  const bool result = SplitByChars(text, separators, pieces);
  if (ok != nullptr) *ok = result;
  return pieces;
}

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

std::vector<std::string> CellWidths(const std::string& text) {
  TProtocolDocument doc;
  THtmlElement* table = AddCellsTable(doc, doc.Body(), text, true, 10, "bold", "black");
  THtmlElement* row = table->Children().at(0)->Children().at(0);
  std::vector<std::string> widths;
  for (const THtmlNode* cell : row->Children()) widths.push_back(cell->GetAttribute("width"));
  return widths;
}

TEST(ProtocolBlocks, CellsShareTheWidthRoundedHalfToEven) {
  using V = std::vector<std::string>;
  EXPECT_EQ(CellWidths("a\tb\tc"), (V{"33%", "33%", "33%"}));
  EXPECT_EQ(CellWidths("1\t2\t3\t4\t5\t6\t7\t8"), V(8, "12%"));
  EXPECT_EQ(CellWidths("Формула:   $a\t"), (V{"50%", "50%"}));
  EXPECT_EQ(CellWidths("x"), V{});
}

TEST(ProtocolBlocks, CollapsibleBlockTogglesThroughItsPageFunction) {
  TProtocolDocument doc;
  THtmlElement* content = AddCollapsibleBlock(doc, doc.Body(), "center", "Роль <b>1</b>", 13, "bold", "black");
  AddCollapsibleBlock(doc, doc.Body(), "span", "orFilter :", 10, "none", "black");
  const std::string name = content->GetAttribute("id");
  ASSERT_TRUE(name.starts_with("rndFunc")) << name;
  EXPECT_EQ(content->GetStyle("display"), "none");
  THtmlElement* outer = content->Parent();
  EXPECT_EQ(outer->GetAttribute("align"), "left");
  THtmlElement* title = outer->Children().at(0);
  EXPECT_EQ(title->TagName(), "a");
  EXPECT_EQ(title->InnerHtml(), "Роль <b>1</b>");
  EXPECT_EQ(title->GetAttribute("onclick"), "callRndFunction(\"" + name + "\")()");
  EXPECT_FALSE(title->HasAttribute("align"));
  EXPECT_EQ(title->GetStyle("font-size"), "13pt");

  // One dispatcher for the document, then one script per click function.
  std::vector<std::string> scripts;
  for (const THtmlNode* child : doc.Body()->Children())
    if (child->TagName() == "script") scripts.push_back(child->InnerText());
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(scripts[0], "function callRndFunction(x){ return window[x](); }");
  EXPECT_EQ(doc.Body()->Children().at(1)->GetAttribute("id"), "callRndFunctionScript");
  EXPECT_EQ(scripts[1], "function " + name + "(){ return function(){ " +
                            std::string(kSiblingToggleHandler) + " }; }");
  EXPECT_NE(scripts[1], scripts[2]);
  EXPECT_TRUE(ParseHtml(doc.Html()).Parsed);
}

TEST(ProtocolBlocks, VariableRowsSpanTheFactsAndOpenTheirOwnBlock) {
  TProtocolDocument doc;
  THtmlElement* body = AddVariablesTable(doc, doc.Body(), 10, "bold", "black");
  ASSERT_EQ(body->Children().size(), 1u);
  const THtmlNode* header = body->Children()[0];
  ASSERT_EQ(header->Children().size(), 6u);
  EXPECT_EQ(header->Children()[0]->InnerText(), "Переменная");
  EXPECT_EQ(header->Children()[5]->InnerText(), "Концепт");
  EXPECT_EQ(header->Children()[5]->GetAttribute("width"), "25%");

  const std::vector<TFactRow> facts = {{"1", "i1", "p1", "c1", "dem:A"},
                                       {"2", "i2", "p2", "c2", "dem:A"},
                                       {"3", "i3", "p3", "c3", "dem:A"}};
  THtmlElement* nested = AddVariableRows(doc, body, "v\t1, 2, 3\t-\t\t\t", facts, 10, "none", "black");
  // Header, three fact rows, the row of the nested block.
  ASSERT_EQ(body->Children().size(), 5u);
  const THtmlNode* first = body->Children()[1];
  ASSERT_EQ(first->Children().size(), 6u);
  EXPECT_EQ(first->Children()[0]->GetAttribute("rowspan"), "3");
  EXPECT_EQ(first->Children()[1]->InnerText(), "1");
  EXPECT_EQ(body->Children()[3]->Children().size(), 5u);
  EXPECT_EQ(body->Children()[3]->Children()[4]->InnerText(), "dem:A");
  THtmlElement* block = nested->Parent()->Parent();
  EXPECT_EQ(block->TagName(), "div");
  const std::string onclick = first->Children()[0]->Children()[0]->GetAttribute("onclick");
  EXPECT_EQ(onclick, "callRndFunction(\"" + block->GetAttribute("id") + "\")()");
  EXPECT_EQ(block->GetStyle("padding-left"), "25px");

  // Without facts the line's cells fill the row, "-" for the empty ones.
  AddVariableRows(doc, body, "w\t5\t-\t2024-12-31\t\tdem:B", {}, 10, "none", "black");
  const THtmlNode* single = body->Children()[5];
  ASSERT_EQ(single->Children().size(), 6u);
  EXPECT_EQ(single->Children()[0]->GetAttribute("rowspan"), "1");
  EXPECT_EQ(single->Children()[3]->InnerText(), "2024-12-31");
  EXPECT_EQ(single->Children()[4]->InnerText(), "-");
}

TEST(ProtocolBlocks, ToggleByIdNamesItsOwnFunction) {
  TProtocolDocument doc;
  THtmlElement* link = doc.Body()->AppendChild(doc.CreateElement("a"));
  const std::string name = AttachClickScript(doc, link, "onclick", kToggleByIdHandler);
  const std::string script = doc.Body()->LastChild()->InnerText();
  EXPECT_NE(script.find("getElementById(\"" + name + "\")"), std::string::npos) << script;
  EXPECT_EQ(script.find("_DIVID_"), std::string::npos);
  EXPECT_EQ(link->GetAttribute("onclick"), ClickCall(name));
}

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
  EXPECT_EQ(stack.IndexOfName("tbl"), 1);
  EXPECT_EQ(stack.IndexOfName("TBL"), -1);
  EXPECT_EQ(stack.Unwind(-1), nullptr);
  EXPECT_EQ(stack.Unwind(2), c);
  EXPECT_EQ(stack.Count(), 3);
  EXPECT_EQ(stack.Unwind(1), b);
  EXPECT_EQ(stack.Count(), 2);
  EXPECT_EQ(stack.Names().back(), "tbl");
  EXPECT_EQ(stack.Pop(1), b);
  EXPECT_EQ(stack.Count(), 1);
  EXPECT_EQ(stack.Pop(5), nullptr);
  EXPECT_EQ(stack.Pop(0), a);
  EXPECT_EQ(stack.Count(), 0);
}

}  // namespace
}  // namespace tarq
