#include "editor/validation/htmldocument.h"

#include <gtest/gtest.h>

#include "tests/editor/htmlcheck.h"

namespace tarq {
namespace {

using test::ParseHtml;

TEST(HtmlDocument, SerialisesAttributesStyleAndEscapedText) {
  THtmlDocument doc;
  THtmlElement* cell = doc.Body()->AppendChild(doc.CreateElement("TD"));
  cell->SetAttribute("colSpan", "6");
  cell->SetAttribute("title", "a \"b\" <c>");
  cell->SetStyle("color", "red");
  cell->SetStyle("font-size", "10pt");
  cell->SetStyle("color", "blue");
  cell->SetInnerText("1 < 2 & 3 > \"x\"");
  doc.Body()->AppendChild(doc.CreateElement("br"));
  EXPECT_EQ(doc.Body()->InnerHtml(),
            "<td colspan=\"6\" title=\"a &quot;b&quot; &lt;c&gt;\" style=\"color: blue; font-size: 10pt\">"
            "1 &lt; 2 &amp; 3 &gt; \"x\"</td><br>");
  cell->SetStyle("color", "");
  cell->RemoveAttribute("title");
  EXPECT_EQ(cell->OuterHtml(),
            "<td colspan=\"6\" style=\"font-size: 10pt\">1 &lt; 2 &amp; 3 &gt; \"x\"</td>");
  EXPECT_EQ(cell->InnerText(), "1 < 2 & 3 > \"x\"");
}

// Inner HTML is a fragment: it cannot reach the elements around it, and
// nothing in it runs.
TEST(HtmlDocument, InnerHtmlIsAContainedFragmentWithoutScripts) {
  struct TCase {
    const char* html;
    const char* inner;
  };
  const TCase cases[] = {
      {"plain text", "plain text"},
      {"a &amp; b", "a &amp; b"},
      {"<b>bold</b> and <i>it</i>", "<b>bold</b> and <i>it</i>"},
      {"</td></tr></table>after", "after"},
      {"x<script>alert(1)</script>y", "xy"},
      {"<img src=\"a.png\" onerror=\"alert(1)\">", "<img src=\"a.png\">"},
      {"<a href=\" JavaScript:alert(1)\">l</a>", "<a>l</a>"},
      {"<font style=\"color: red; background:url(x)\">r</font>",
       "<font style=\"color: red; background: url(x)\">r</font>"},
      {"<iframe src=\"http://x\"></iframe>z", "z"},
  };
  for (const TCase& c : cases) {
    THtmlDocument doc;
    THtmlElement* cell = doc.Body()->AppendChild(doc.CreateElement("td"));
    cell->SetInnerHtml(c.html);
    EXPECT_EQ(cell->InnerHtml(), c.inner) << c.html;
    EXPECT_EQ(doc.Body()->Children().size(), 1u) << c.html;
  }
}

TEST(HtmlDocument, BrokenUtf8IsMendedNotLost) {
  THtmlDocument doc;
  THtmlElement* a = doc.Body()->AppendChild(doc.CreateElement("span"));
  a->SetInnerText(std::string("ok\xff\xfe") + "ok");
  THtmlElement* b = doc.Body()->AppendChild(doc.CreateElement("span"));
  b->SetInnerHtml(std::string("<b>\xc3</b>tail"));
  const std::string html = doc.Html();
  EXPECT_NE(html.find("ok\xEF\xBF\xBD\xEF\xBF\xBDok"), std::string::npos) << html;
  EXPECT_NE(html.find("tail"), std::string::npos) << html;
  EXPECT_TRUE(ParseHtml(html).Parsed);
}

TEST(HtmlDocument, ScriptTextCannotEndItsElement) {
  THtmlDocument doc;
  THtmlElement* script = doc.Body()->AppendChild(doc.CreateElement("script"));
  script->SetInnerText("var s=\"</script><b>x</b>\";");
  EXPECT_EQ(script->OuterHtml(), "<script>var s=\"<\\/script><b>x<\\/b>\";</script>");
}

TEST(HtmlDocument, AppendMovesANodeAndRefusesACycle) {
  THtmlDocument doc;
  THtmlElement* outer = doc.Body()->AppendChild(doc.CreateElement("div"));
  THtmlElement* inner = outer->AppendChild(doc.CreateElement("div"));
  inner->AppendChild(outer);
  EXPECT_EQ(outer->Parent(), doc.Body());
  doc.Body()->AppendChild(inner);
  EXPECT_TRUE(outer->Children().empty());
  EXPECT_EQ(inner->PreviousSibling(), outer);
}

// Elements that look alike share one rule of the head's style sheet; an
// element's own style wins over it, as in a browser.
TEST(HtmlDocument, ElementsThatLookAlikeShareOneClass) {
  THtmlDocument doc;
  std::vector<THtmlElement*> cells;
  for (int i = 0; i < 3; ++i) {
    THtmlElement* cell = doc.Body()->AppendChild(doc.CreateElement("td"));
    cell->SetSharedStyle("color", "black");
    cell->SetSharedStyle("font-size", "10pt");
    cells.push_back(cell);
  }
  cells[1]->SetStyle("color", "red");
  cells[2]->SetStyle("font-size", "12pt");
  cells[2]->SetSharedStyle("font-size", "10pt");
  EXPECT_EQ(cells[0]->SharedStyle(), cells[1]->SharedStyle());
  EXPECT_EQ(cells[0]->GetStyle("font-size"), "10pt");
  EXPECT_EQ(cells[1]->GetStyle("color"), "red");
  EXPECT_EQ(cells[2]->GetStyle("font-size"), "10pt");
  const std::string name = THtmlDocument::StyleClassName(cells[0]->SharedStyle());
  EXPECT_EQ(doc.Body()->InnerHtml(), "<td class=\"" + name + "\"></td><td class=\"" + name +
                                         "\" style=\"color: red\"></td><td class=\"" + name + "\"></td>");
  const std::string html = doc.Html();
  const std::string rule = "." + name + " { color: black; font-size: 10pt }";
  ASSERT_NE(html.find(rule), std::string::npos) << html;
  EXPECT_EQ(html.find(rule, html.find(rule) + 1), std::string::npos) << html;
  EXPECT_LT(html.find("<style>"), html.find("</head>"));
  // A class of the element's own comes first.
  cells[0]->SetAttribute("class", "mine");
  EXPECT_EQ(cells[0]->OuterHtml(), "<td class=\"mine " + name + "\"></td>");
}

// The journal writes what is added below the page's nodes as HTML when it
// is taken, as it then stands, and changes to nodes already in the page by
// reference; a node not in the page is not mentioned before it goes in.
TEST(HtmlDocument, JournalPutsNewBranchesInAsHtmlAndChangesByReference) {
  THtmlDocument doc;
  doc.Body()->AppendChild(doc.CreateElement("p"));
  EXPECT_EQ(doc.TakeJournal(), "");
  doc.SetJournal(true);
  THtmlElement* cell = doc.CreateElement("span");
  THtmlElement* row = doc.Body()->AppendChild(doc.CreateElement("div"));
  row->AppendChild(cell);
  cell->SetStyle("color", "red");
  cell->SetInnerText("a\"</script>\n");
  EXPECT_TRUE(doc.JournalPending());
  std::string journal = doc.TakeJournal();
  EXPECT_EQ(journal.find("createElement"), std::string::npos) << journal;
  EXPECT_NE(journal.find(R"(I(1,"<div><span style=\"color: red\">a\"&lt;/script&gt;\n<\/span><\/div>",3,2);)"),
            std::string::npos)
      << journal;
  EXPECT_EQ(journal.find("</"), std::string::npos) << journal;
  EXPECT_EQ(doc.TakeJournal(), "");
  // The div is the page's 3, the span its 4.
  cell->SetStyle("color", "blue");
  row->SetAttribute("title", "t");
  row->AppendChild(doc.CreateElement("span"))->SetInnerText("x");
  journal = doc.TakeJournal();
  EXPECT_NE(journal.find("n[4].style.setProperty(\"color\",\"blue\");"), std::string::npos) << journal;
  EXPECT_NE(journal.find("n[3].setAttribute(\"title\",\"t\");"), std::string::npos) << journal;
  EXPECT_NE(journal.find(R"(I(3,"<span>x<\/span>",5,1);)"), std::string::npos) << journal;
  // Children taken out before the journal was taken never go in.
  row->AppendChild(doc.CreateElement("b"));
  row->RemoveChildren();
  journal = doc.TakeJournal();
  EXPECT_NE(journal.find("n[3].textContent=\"\";"), std::string::npos) << journal;
  EXPECT_EQ(journal.find("<b>"), std::string::npos) << journal;
  const std::string replay = doc.ReplayScript();
  EXPECT_NE(replay.find(R"(I(1,"<p><\/p>",3,1);)"), std::string::npos) << replay;
}

// What a browser would not build as the document holds it (table parts out
// of their places, scripts, which run only when made one by one) goes in
// node by node.
TEST(HtmlDocument, JournalBuildsNodeByNodeWhatHtmlWouldChange) {
  struct TCase {
    std::vector<const char*> Path;  // the elements below the body the child goes into
    const char* Child;
    bool Html;
  };
  const TCase cases[] = {
      {{"table", "tbody"}, "tr", true},   {{"table", "tbody"}, "br", false}, {{"table"}, "tr", false},
      {{"div"}, "td", false},             {{"td"}, "div", true},             {{"p"}, "div", false},
      {{"p", "span"}, "center", false},   {{"p", "td"}, "div", true},        {{"a"}, "a", false},
      {{"a", "b"}, "a", false},           {{"div"}, "script", false},        {{"span"}, "text", true},
      {{"tr"}, "td", true},               {{"li"}, "li", false},             {{"li", "span"}, "li", false},
      {{"li", "ul"}, "li", true},         {{"ul"}, "li", true},              {{"h1"}, "h2", false},
  };
  for (const TCase& c : cases) {
    std::string path;
    for (const char* tag : c.Path) path += std::string(tag) + ">";
    SCOPED_TRACE(path + c.Child);
    THtmlDocument doc;
    THtmlElement* parent = doc.Body();
    for (const char* tag : c.Path) parent = parent->AppendChild(doc.CreateElement(tag));
    doc.SetJournal(true);
    doc.ReplayScript();
    parent->AppendChild(doc.CreateElement(c.Child));
    const std::string journal = doc.TakeJournal();
    EXPECT_EQ(journal.find("createElement(") == std::string::npos, c.Html) << journal;
  }
}

}  // namespace
}  // namespace tarq
