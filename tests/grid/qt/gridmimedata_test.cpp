// A copied block of cells on the clipboard: the HTML document of a block
// with merged cells, styles and Cyrillic text is the expected one, libxml2's
// HTML parser reads it without complaint, and the text goes as plain text.
#include "grid/qt/gridmimedata.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "grid/style.h"
#include "tests/grid/reportgrid.h"

namespace tarq {
namespace {

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// "tag[attr=value ...]:text" of every td with content, in document order.
void CollectCells(xmlNode* node, std::vector<std::string>& cells) {
  for (; node; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST "td") == 0) {
      std::string cell;
      for (const char* attr : {"rowspan", "colspan"}) {
        if (xmlChar* value = xmlGetProp(node, BAD_CAST attr)) {
          cell += std::string(attr) + "=" + reinterpret_cast<const char*>(value) + " ";
          xmlFree(value);
        }
      }
      xmlChar* text = xmlNodeGetContent(node);
      cell += reinterpret_cast<const char*>(text);
      xmlFree(text);
      cells.push_back(cell);
    }
    CollectCells(node->children, cells);
  }
}

// A private look for range, changed by change.
void Restyle(TFastRange& range, const std::function<void(TFastStyle&)>& change) {
  TFastStyle* own = range.GetOwnStyle();
  change(*own);
  own->Changed();
}

class GridMimeDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.SetSize(TPoint{5, 6});
    grid.GetDefaultStyle().Font.SetColor(clBlack);
    grid.SetColWidth(1, 160);
    grid.SetColWidth(2, 80);
    grid.SetColWidth(3, 80);
    grid.SetColWidth(4, 80);
    // The header: a caption over two rows and one over two columns.
    Caption({1, 1, 1, 2}, "Показатель");
    Caption({2, 1, 3, 1}, "Сумма, руб.");
    Caption({2, 2, 2, 2}, "2025");
    Caption({3, 2, 3, 2}, "2026");
    Caption({4, 1, 4, 2}, "Примечание");
    Value({1, 3, 1, 3}, "Выручка");
    Value({2, 3, 2, 3}, "1 250");
    Value({3, 3, 3, 3}, "1 300");
    Value({4, 3, 4, 4}, "");  // blank, over two rows
    Value({1, 4, 1, 4}, "Расходы <прочие>");
    Value({2, 4, 3, 4}, "700");
    // Row 5 is hidden, row 6 has no cells; column 5 is left out of the copy.
    Value({1, 5, 4, 5}, "скрыто");
    grid.SetRowVisibility(5, "0");
    Value({5, 3, 5, 3}, "вне");
  }

  void Caption(const TRect& rect, const char* text) {
    TTestRepRange& range = Value(rect, text);
    range.ShowsValueFlag = false;
    Restyle(range, [](TFastStyle& s) {
      s.Font.SetStyle(fsBold);
      s.Font.SetName("Arial");
      s.HAlign = 3;
      s.VAlign = 3;
      s.Borders = {1, 1, 1, 2};
    });
  }
  TTestRepRange& Value(const TRect& rect, const char* text) {
    TTestRepRange& range = grid.Put(rect, text);
    if (rect.Top >= 3)
      Restyle(range, [](TFastStyle& s) {
        s.HAlign = 2;
        s.Padding = TRect{3, 1, 3, 1};
        s.Font.SetColor(0x000080);
        s.Borders = {1, 1, 1, 1};
        s.BorderColors = {0x808080, 0x808080, 0x808080, 0x808080};
      });
    return range;
  }

  TTestRepGrid grid;
  const TRect block{1, 1, 4, 6};
};

TEST_F(GridMimeDataTest, HtmlOfABlockIsTheExpectedDocumentAndParses) {
  std::unique_ptr<QMimeData> mime(CreateGridMimeData(grid, block));
  ASSERT_TRUE(mime->hasHtml());
  ASSERT_TRUE(mime->hasText());
  const QByteArray html = mime->data(QStringLiteral("text/html"));
  const std::string expected = ReadFile(std::string(TARQ_TEST_DATA) + "/grid/clipboard_block.html");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(html.toStdString(), expected);

  htmlParserCtxtPtr context = htmlNewParserCtxt();
  ASSERT_NE(context, nullptr);
  htmlDocPtr doc = htmlCtxtReadMemory(context, html.constData(), static_cast<int>(html.size()), nullptr, nullptr,
                                      HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(context->errNo, 0);
  EXPECT_TRUE(context->wellFormed);
  std::vector<std::string> cells;
  CollectCells(xmlDocGetRootElement(doc), cells);
  xmlFreeDoc(doc);
  htmlFreeParserCtxt(context);
  // The four sizing cells, then the block's cells; the charset the document
  // names brings the Cyrillic back, and "&nbsp;" is U+00A0.
  const std::string nbsp = "\u00a0";
  const std::vector<std::string> expectedCells{
      nbsp, nbsp, nbsp, nbsp,
      "rowspan=2 " + nbsp + "Показатель", "colspan=2 " + nbsp + "Сумма, руб.", "rowspan=2 " + nbsp + "Примечание",
      nbsp + "2025", nbsp + "2026",
      "Выручка", "1 250", "1 300", "rowspan=2 -",
      "Расходы <прочие>", "colspan=2 700",
      nbsp, nbsp, nbsp, nbsp};
  EXPECT_EQ(cells, expectedCells);
}

TEST_F(GridMimeDataTest, TextAndHtmlReachTheClipboard) {
  CopyGridToClipboard(grid, block);
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->text().toStdString(),
            " Показатель\t Сумма, руб.\t\t Примечание\r\n"
            "\t 2025\t 2026\t\r\n"
            "Выручка\t1 250\t1 300\t-\r\n"
            "Расходы <прочие>\t700\t\t\r\n");
  EXPECT_TRUE(mime->html().contains(QString::fromUtf8("Расходы &lt;прочие&gt;")));
}

}  // namespace
}  // namespace tarq
