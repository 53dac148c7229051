#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "grid/area.h"
#include "grid/gridxmlload.h"
#include "grid/gridxmlparser.h"
#include "grid/gridxmlwriter.h"
#include "grid/loadparts.h"
#include "grid/screenppi.h"
#include "platform/codepage.h"
#include "platform/streams.h"
#include "platform/xmlerror.h"
#include "testgrid.h"

namespace tarq {
namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string Fixture(const std::string& name) {
  return std::string(TARQ_TEST_DATA) + "/grid/" + name;
}

// A document of one fragment: the declaration, the root with attrs, the
// given sections (each "<styles>...</styles>" etc. as written), the end.
std::string Document(const std::string& rootAttrs, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<fastgrid" + rootAttrs + ">\r\n" +
         body + "</fastgrid>\r\n";
}

TRect LoadBytes(TTestGrid& grid, const std::string& bytes, TPoint cell, int parts) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  TRect rect;
  LoadGridFragment(grid, stream, cell, rect, parts);
  return rect;
}

bool HasLine(const std::string& image, const std::string& line) {
  return image.find(line + "\n") != std::string::npos;
}

// ---- Golden round trips ----

TEST(GridXMLTest, AFormLoadedWholeIsSavedBackByteForByte) {
  const std::string bytes = ReadBytes(Fixture("form.xml"));
  ASSERT_FALSE(bytes.empty());
  TTestGrid grid(32, 256);
  TRect rect;
  LoadGridFromXMLFile(grid, Fixture("form.xml"), rect);
  EXPECT_EQ(TTestGrid::Text(rect), "1,1,4,6");
  EXPECT_EQ(grid.GetMaxCol(), 4);
  EXPECT_EQ(grid.GetMaxRow(), 6);
  EXPECT_EQ(grid.Save(), bytes);
}

TEST(GridXMLTest, TheFormHoldsWhatItsDocumentSays) {
  TTestGrid grid(32, 256);
  TRect rect;
  LoadGridFromXMLFile(grid, Fixture("form.xml"), rect);
  const std::string image = grid.Image();
  // Cyrillic, escaped text and characters outside windows-1251 come back as
  // they were written.
  EXPECT_TRUE(HasLine(image,
                      "  range 1,1,4,1 \"Отчёт о прибылях & убытках\" level 0 view 0 look id=\"0\" "
                      "border_left=\"1\" border_top=\"1\" border_right=\"1\" border_bottom=\"1\" "
                      "halign=\"3\" wordwrap=\"1\" font_style=\"B\""))
      << image;
  EXPECT_TRUE(HasLine(image, "  range 2,2,2,2 \"<a> \"b\" 'c'\" level 0 view 0 look id=\"0\""));
  EXPECT_TRUE(HasLine(image, "  range 4,2,4,2 \"1\xC2\xA0" "000\" level 1 view 3 look id=\"0\""));
  EXPECT_NE(image.find("  range 2,4,3,5 \"中文 ✓\""), std::string::npos);
  EXPECT_NE(image.find("font_name=\"Шрифт ✓\""), std::string::npos);
  EXPECT_NE(image.find("font_name=\"Arial &quot;Narrow&quot;\""), std::string::npos);
  EXPECT_TRUE(HasLine(image, "row 4 height 0 visible 0 print 0 headers 0 break 0 lists [2,4,3,5]"));
  EXPECT_TRUE(HasLine(image, "row 5 height 0 visible 1 print 1 headers -1 break 3 lists [2,4,3,5]"));
  EXPECT_TRUE(HasLine(image, "col 3 width 64 visible 0 level 1"));
  EXPECT_TRUE(HasLine(image, "zone 2,2,4,5"));
  EXPECT_EQ(grid.version, 3);
  // Equal looks are one style of the grid's list.
  EXPECT_EQ(&grid.At(1, 1)->GetStyle(), &grid.At(2, 3)->GetStyle());
  EXPECT_EQ(grid.GetStyles().Count(), 4);
}

// ---- Reading: the edge cases of placement, sizes and looks ----

const std::string kRoot4 = R"( from_col="1" to_col="2" from_row="1" to_row="2" pixels_per_inch="96")";

struct TLoadCase {
  const char* name;
  // Prepares the 4 x 4 grid the document is read into.
  std::function<void(TTestGrid&)> setup;
  std::string rootAttrs;
  std::string body;
  TPoint cell;
  int parts;
  std::string rect;
  std::vector<std::string> lines;  // lines of the grid's image afterwards
};

TEST(GridXMLTest, LoadingPlacesSizesAndStylesAsTheDocumentSays) {
  const std::vector<TLoadCase> cases = {
      {"sizes saved at 120 dpi are read at 96", nullptr,
       R"( from_col="1" to_col="2" from_row="1" to_row="2" row_height="30" col_width="80" pixels_per_inch="120" page_width="850" page_height="1309")",
       "<cols>\r\n<col id=\"1\" width=\"80\"/>\r\n</cols>\r\n<rows>\r\n<row id=\"2\" height=\"45\"/>\r\n</rows>\r\n",
       TPoint{-1, -1}, gpAll, "1,1,2,2",
       {"size 4x4 cell 64x24 page 680x1047 version 1", "col 1 width 64 visible 1 level 0",
        "row 2 height 36 visible 1 print 1 headers 0 break 0 lists"}},
      {"sizes are read only under their mask bits", nullptr,
       R"( from_col="1" to_col="2" from_row="1" to_row="2" row_height="30" col_width="80" pixels_per_inch="96" page_width="850" page_height="900")",
       "<cols>\r\n<col id=\"1\" width=\"80\" level=\"2\"/>\r\n</cols>\r\n<rows>\r\n<row id=\"2\" height=\"45\"/>\r\n</rows>\r\n",
       TPoint{-1, -1}, gpCols | gpRows | gpRowSizes, "1,1,2,2",
       {"size 4x4 cell 64x30 page 680x900 version 1", "col 1 width 64 visible 1 level 2",
        "row 2 height 45 visible 1 print 1 headers 0 break 0 lists"}},
      {"a fragment lands where it was saved", nullptr,
       R"( from_col="2" to_col="3" from_row="3" to_row="4")",
       "<cells>\r\n<cell row=\"1\" col=\"1\">a</cell>\r\n<cell row=\"2\" col=\"2\">b</cell>\r\n</cells>\r\n",
       TPoint{-1, -1}, gpAll, "2,3,3,4",
       {"  range 2,3,2,3 \"a\" level 0 view 0 look id=\"0\"",
        "  range 3,4,3,4 \"b\" level 0 view 0 look id=\"0\""}},
      {"a fragment placed at (5, 3) grows the grid", nullptr, kRoot4,
       "<rows>\r\n<row id=\"2\" height=\"40\"/>\r\n</rows>\r\n<cells>\r\n<cell row=\"1\" col=\"1\">a</cell>\r\n<cell row=\"2\" col=\"2\">b</cell>\r\n</cells>\r\n",
       TPoint{5, 3}, gpAll, "5,3,6,4",
       // Page sizes the root leaves out are 0.
       {"size 6x4 cell 64x24 page 0x0 version 1",
        "row 4 height 40 visible 1 print 1 headers 0 break 0 lists [6,4,6,4]",
        "  range 5,3,5,3 \"a\" level 0 view 0 look id=\"0\"",
        "  range 6,4,6,4 \"b\" level 0 view 0 look id=\"0\""}},
      {"mask 0 reads the rectangle and the version only", nullptr,
       R"( from_col="2" to_col="9" from_row="3" to_row="40" version="7" row_height="50")",
       "<cols>\r\n<col id=\"1\" width=\"80\"/>\r\n</cols>\r\n<cells>\r\n<cell row=\"1\" col=\"1\">a</cell>\r\n</cells>\r\n",
       TPoint{-1, -1}, 0, "2,3,9,40",
       {"size 4x4 cell 64x24 page 680x1047 version 7", "col 1 width 64 visible 1 level 0",
        "row 3 height 0 visible 1 print 1 headers 0 break 0 lists"}},
      {"the font size read after the height wins", nullptr, kRoot4,
       "<styles>\r\n<style id=\"1\" font_height=\"-20\" font_size=\"9\"/>\r\n</styles>\r\n<cells>\r\n<cell row=\"1\" col=\"1\" style=\"1\">a</cell>\r\n</cells>\r\n",
       TPoint{-1, -1}, gpAll, "1,1,2,2",
       {"  range 1,1,1,1 \"a\" level 0 view 0 look id=\"0\" font_height=\"-12\" font_size=\"9\""}},
      {"the window colour as background means none", nullptr, kRoot4,
       "<styles>\r\n<style id=\"1\" bg_color=\"-2147483643\" halign=\"2\"/>\r\n</styles>\r\n<cells>\r\n<cell row=\"1\" col=\"1\" style=\"1\">a</cell>\r\n</cells>\r\n",
       TPoint{-1, -1}, gpAll, "1,1,2,2",
       {"  range 1,1,1,1 \"a\" level 0 view 0 look id=\"0\" halign=\"2\""}},
      {"values keep markup characters and inner no-break spaces, not outer blanks", nullptr,
       kRoot4, "<cells>\r\n<cell row=\"1\" col=\"1\">  a &lt;&amp;&#160;b \t</cell>\r\n</cells>\r\n",
       TPoint{-1, -1}, gpAll, "1,1,2,2",
       {"  range 1,1,1,1 \"a <&\xC2\xA0" "b\" level 0 view 0 look id=\"0\""}},
      {"a row element without attributes shows, prints and unlevels its row",
       [](TTestGrid& g) {
         g.GetRow(2).VisibleText = "0";
         g.GetRow(2).PrintFlag = 0;
         g.GetRow(2).SetHeaderLevel(2);
         g.GetRow(2).PageBreak = 2;
       },
       kRoot4, "<rows>\r\n<row id=\"2\"/>\r\n</rows>\r\n", TPoint{-1, -1}, gpAll, "1,1,2,2",
       {"row 2 height 0 visible 1 print 1 headers 0 break 2 lists"}},
      {"a 2 x 2 merge read over four single cells widens the top-left one",
       [](TTestGrid& g) {
         g.Put(TRect{1, 1, 1, 1}, "a");
         g.Put(TRect{2, 1, 2, 1}, "b");
         g.Put(TRect{1, 2, 1, 2}, "c");
         g.Put(TRect{2, 2, 2, 2}, "d");
       },
       kRoot4,
       "<cells>\r\n<cell row=\"1\" col=\"1\" rowspan=\"2\" colspan=\"2\">M</cell>\r\n</cells>\r\n",
       TPoint{-1, -1}, gpAll, "1,1,2,2",
       {"row 1 height 0 visible 1 print 1 headers 0 break 0 lists [1,1,2,2] [2,1,2,1]",
        "row 2 height 0 visible 1 print 1 headers 0 break 0 lists [1,2,1,2] [2,2,2,2] [1,1,2,2]",
        "  range 1,1,2,2 \"M\" level 0 view 0 look id=\"0\"",
        "  range 2,1,2,1 \"b\" level 0 view 0 look id=\"0\"",
        "  range 1,2,1,2 \"c\" level 0 view 0 look id=\"0\""}},
      {"a cell inside a range this document gave is ignored, text and all", nullptr, kRoot4,
       "<cells>\r\n<cell row=\"1\" col=\"1\" rowspan=\"2\">M</cell>\r\n<cell row=\"2\" col=\"1\" style=\"0\">x</cell>\r\n</cells>\r\n",
       TPoint{-1, -1}, gpAll, "1,1,2,2",
       {"row 2 height 0 visible 1 print 1 headers 0 break 0 lists [1,1,1,2]",
        "  range 1,1,1,2 \"M\" level 0 view 0 look id=\"0\""}},
      {"a cell without text keeps the value it had",
       [](TTestGrid& g) { g.Put(TRect{1, 1, 1, 1}, "kept"); }, kRoot4,
       "<cells>\r\n<cell row=\"1\" col=\"1\" level=\"2\"/>\r\n</cells>\r\n", TPoint{-1, -1}, gpAll,
       "1,1,2,2", {"  range 1,1,1,1 \"kept\" level 2 view 2 look id=\"0\""}},
      {"without gpStyles cells are read without their looks", nullptr, kRoot4,
       "<styles>\r\n<style id=\"1\" halign=\"2\"/>\r\n</styles>\r\n<cols>\r\n<col id=\"1\" level=\"1\"/>\r\n</cols>\r\n<cells>\r\n<cell row=\"1\" col=\"1\" style=\"1\">a</cell>\r\n</cells>\r\n",
       TPoint{-1, -1}, gpCells, "1,1,2,2",
       {"col 1 width 64 visible 1 level 0", "  range 1,1,1,1 \"a\" level 0 view 0 look id=\"0\""}},
      {"the mask of an embedded grid reads cells and looks, not columns and rows", nullptr,
       kRoot4,
       "<styles>\r\n<style id=\"1\" halign=\"2\"/>\r\n</styles>\r\n<cols>\r\n<col id=\"1\" level=\"1\"/>\r\n</cols>\r\n<rows>\r\n<row id=\"1\" visible=\"0\"/>\r\n</rows>\r\n<cells>\r\n<cell row=\"1\" col=\"1\" style=\"1\">a</cell>\r\n</cells>\r\n",
       TPoint{-1, -1}, -16, "1,1,2,2",
       {"col 1 width 64 visible 1 level 0",
        "row 1 height 0 visible 1 print 1 headers 0 break 0 lists [1,1,1,1]",
        "  range 1,1,1,1 \"a\" level 0 view 0 look id=\"0\" halign=\"2\""}},
  };
  for (const TLoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTestGrid grid(4, 4);
    if (c.setup) c.setup(grid);
    const TRect rect = LoadBytes(grid, Document(c.rootAttrs, c.body), c.cell, c.parts);
    EXPECT_EQ(TTestGrid::Text(rect), c.rect);
    const std::string image = grid.Image();
    for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(image, line)) << line << "\n" << image;
  }
}

}  // namespace
}  // namespace tarq
