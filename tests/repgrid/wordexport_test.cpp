// The Word document of report grids: sections by page kind, blocks at page
// breaks, chunks as wide as the page with the repeated columns again, empty
// grids left out, and the file read back by libxml2's HTML parser.
#include "repgrid/wordexport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "grid/cellhtml.h"
#include "platform/streams.h"
#include "tests/platform/tempdir.h"
#include "tests/repgrid/demogrid.h"
#include "tests/repgrid/htmltext.h"

namespace tarq {
namespace {

// A caption column and three amount columns of 100 pixels over two rows.
constexpr const char* kWideForm =
    "<fastgrid from_col=\"1\" to_col=\"4\" from_row=\"1\" to_row=\"2\" xmlns:t=\"http://t\">\r\n"
    "<styles>\r\n<style id=\"1\" itype=\"2\"/>\r\n</styles>\r\n"
    "<cols>\r\n<col id=\"1\" width=\"100\"/>\r\n<col id=\"2\" width=\"100\"/>\r\n"
    "<col id=\"3\" width=\"100\"/>\r\n<col id=\"4\" width=\"100\"/>\r\n</cols>\r\n"
    "<cells>\r\n<cell row=\"1\" col=\"1\">Выручка</cell>\r\n<cell row=\"2\" col=\"1\">Расходы</cell>\r\n"
    "<cell row=\"1\" col=\"2\" style=\"1\" concept=\"t:A\"/>\r\n<cell row=\"1\" col=\"3\" style=\"1\" concept=\"t:B\"/>\r\n"
    "<cell row=\"1\" col=\"4\" style=\"1\" concept=\"t:C\"/>\r\n<cell row=\"2\" col=\"2\" style=\"1\" concept=\"t:D\"/>\r\n"
    "<cell row=\"2\" col=\"3\" style=\"1\" concept=\"t:E\"/>\r\n<cell row=\"2\" col=\"4\" style=\"1\" concept=\"t:F\"/>\r\n"
    "</cells>\r\n</fastgrid>\r\n";

class WordExportTest : public RepGridTest {
 protected:
  std::unique_ptr<TXBRLRepGrid> MakeGrid(bool landscape, bool filled) {
    auto made = std::make_unique<TXBRLRepGrid>();
    made->SetViewport(&viewport);
    made->LoadFromXMLString(kWideForm);
    made->SetWorkMode(wmWork);
    made->SetPageWidth(landscape ? 1000 : 700);
    made->SetPageHeight(landscape ? 700 : 1000);
    made->SetPrintScale(100);
    if (filled) {
      int value = 11;
      for (int row = 1; row <= 2; ++row)
        for (int col = 2; col <= 4; ++col) made->RangeAt(TPoint{col, row}, true)->SetText(std::to_string(value++));
    }
    return made;
  }
  static std::string Body(TMemoryStream& stream) {
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  TFastStyles styles;
};

constexpr const char* kSectionBreak =
    "<br clear=\"all\" style=\"page-break-before:always; mso-break-type:section-break\"/>";

TEST_F(WordExportTest, PageKindsMakeSectionsAndEmptyGridsWriteNothing) {
  auto empty = MakeGrid(true, false);
  auto wide1 = MakeGrid(true, true);
  auto wide2 = MakeGrid(true, true);
  auto tall = MakeGrid(false, true);
  TMemoryStream stream;
  bool first = true;
  int orientation = 0;
  WriteGridHtml(stream, *empty, first, orientation, styles, false, false, nullptr);
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_TRUE(first);
  EXPECT_EQ(orientation, 0);

  WriteGridHtml(stream, *wide1, first, orientation, styles, false, false, nullptr);
  WriteGridHtml(stream, *wide2, first, orientation, styles, false, false, nullptr);
  WriteGridHtml(stream, *tall, first, orientation, styles, false, false, nullptr);
  const std::string body = Body(stream);
  // The first grid opens its section without a break; the two landscape
  // grids share it; the portrait one starts a new section.
  EXPECT_EQ(body.rfind("<div class=\"psLandscape\"></div><table", 0), 0u);
  EXPECT_EQ(Count(body, "psLandscape"), 1u);
  EXPECT_EQ(Count(body, kSectionBreak + std::string("<div class=\"psPortrait\"></div><table")), 1u);
  EXPECT_EQ(Count(body, kSectionBreak), 1u);
  EXPECT_EQ(orientation, 0);
  EXPECT_FALSE(first);

  // Empty blocks when asked for; a new section is marked even on the same
  // page kind.
  TMemoryStream more;
  first = false;
  WriteGridHtml(more, *empty, first, orientation, styles, false, true, nullptr);
  WriteGridHtml(more, *tall, first, orientation, styles, true, false, nullptr);
  EXPECT_EQ(Count(Body(more), "<div class=\"psLandscape\"></div>"), 1u);
  EXPECT_EQ(Count(Body(more), kSectionBreak + std::string("<div class=\"psPortrait\"></div>")), 1u);
}

TEST_F(WordExportTest, WideGridsAreChunkedWithRepeatedColumnsAndBlocksCutAtBreaks) {
  auto wide = MakeGrid(true, true);
  wide->SetPageWidth(250);  // two columns a chunk
  wide->RepCol(1)->SetRepeated(true);
  std::string text;
  RenderGridHtml(*wide, 100, false, styles, false, text);
  // Columns 1-2, then 3 after the repeated 1, then 4 after it: three tables.
  EXPECT_EQ(Count(text, "<table "), 3u);
  EXPECT_EQ(Count(text, "</table>\r\n<br/><table "), 2u);
  EXPECT_EQ(Count(text, "Выручка"), 3u);
  for (const char* value : {"11", "12", "13", "14", "15", "16"}) EXPECT_EQ(Count(text, ">" + std::string(value) + "<"), 1u) << value;

  // A manual break before row 2: two blocks, a page break between them
  // with new sections.
  wide->SetPageWidth(1000);
  wide->GetRow(2).PageBreak = pbManual;
  RenderGridHtml(*wide, 100, true, styles, false, text);
  EXPECT_EQ(Count(text, "<table "), 2u);
  EXPECT_EQ(Count(text, "</table>\r\n<br style=\"page-break-after:always\"/><table "), 1u);
  RenderGridHtml(*wide, 100, false, styles, false, text);
  EXPECT_EQ(Count(text, "</table>\r\n<br/><table "), 1u);
  // A block without values is left out.
  wide->RangeAt(TPoint{2, 2}, true)->SetText("");
  wide->RangeAt(TPoint{3, 2}, true)->SetText("");
  wide->RangeAt(TPoint{4, 2}, true)->SetText("");
  RenderGridHtml(*wide, 100, true, styles, false, text);
  EXPECT_EQ(Count(text, "<table "), 1u);
  EXPECT_EQ(Count(text, "Расходы"), 0u);
}

TEST_F(WordExportTest, DocumentOfTheDemoFormParsesWithEveryValueAndStyle) {
  // The demo form names no page size: it is written in one chunk.
  Load("bal.xmlm");
  grid->SetWorkMode(wmWork);
  ASSERT_EQ(grid->GetPageWidth(), 0);
  std::vector<std::string> values;
  int n = 0;
  for (int row = 1; row <= grid->GetMaxRow(); ++row)
    for (int col = 1; col <= grid->GetMaxCol(); ++col) {
      TXBRLRepRange* cell = grid->RangeAt(TPoint{col, row}, true);
      if (!cell || !cell->IsValueCell() || cell->ItemType() != itInteger) continue;
      cell->SetText(std::to_string(1000 + ++n));
      values.push_back(cell->GetDisplayText());
    }
  ASSERT_GT(n, 0);
  TMemoryStream body;
  bool first = true;
  int orientation = -1;
  WriteGridHtml(body, *grid, first, orientation, styles, false, true, nullptr);
  test::TempDir dir;
  const std::string file = dir.File("bal.doc");
  SaveHtmlFile(body, file, styles);

  std::ifstream in(file, std::ios::binary);
  std::stringstream read;
  read << in.rdbuf();
  const std::string html = read.str();
  EXPECT_EQ(html.rfind("<html>\r\n<head>\r\n<meta http-equiv=\"Content-Language\" content=\"ru\"/>\r\n", 0), 0u);
  EXPECT_EQ(html.substr(html.size() - 18), "</body>\r\n</html>\r\n");
  // Every class a cell names is defined in the head.
  ASSERT_GT(styles.Count(), 0);
  for (int i = 0; i < styles.Count(); ++i)
    EXPECT_NE(html.find("td.mv" + std::to_string(i) + "{font-size:"), std::string::npos) << i;

  const std::optional<std::string> parsed = HtmlTextContent(html);
  ASSERT_TRUE(parsed.has_value());
  const std::string& all = *parsed;
  for (const std::string& value : values) EXPECT_NE(all.find(value), std::string::npos) << value;
}

}  // namespace
}  // namespace tarq
