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

TEST(HtmlDocument, JournalRecordsChangesOnlyWhileOn) {
  THtmlDocument doc;
  doc.Body()->AppendChild(doc.CreateElement("p"));
  EXPECT_EQ(doc.TakeJournal(), "");
  doc.SetJournal(true);
  THtmlElement* cell = doc.CreateElement("td");
  doc.Body()->AppendChild(cell);
  cell->SetStyle("color", "red");
  cell->SetInnerText("a\"</script>\n");
  const std::string journal = doc.TakeJournal();
  EXPECT_NE(journal.find("d.createElement(\"td\")"), std::string::npos) << journal;
  EXPECT_NE(journal.find(".style.setProperty(\"color\",\"red\")"), std::string::npos) << journal;
  EXPECT_NE(journal.find("d.createTextNode(\"a\\\"\\u003c/script>\\n\")"), std::string::npos) << journal;
  EXPECT_EQ(doc.TakeJournal(), "");
  const std::string replay = doc.ReplayScript();
  EXPECT_NE(replay.find("d.createElement(\"p\")"), std::string::npos) << replay;
}

}  // namespace
}  // namespace tarq
