/*
 * Checks the grid's XML format end to end. Whole documents loaded from a file, from a compiled
 * help file or from text replace a TTestGrid. LoadGridFragment, reached through LoadBytes, places
 * a fragment at the cell it was saved at or at a given cell, under a mask of parts. Results are
 * compared either as saved bytes against golden fixtures or as lines of the grid's text image.
 * Writing is checked for style numbering, left-out columns and rows, fragments, and windows-1251
 * text with character references. Damaged documents must throw EXmlError and leave the image
 * unchanged, and a derived parser sees the sections after the cells through its extension methods.
 */
#include <filesystem>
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
#include "tests/core/chmfixture.h"
#include "tests/platform/tempdir.h"
#include "testgrid.h"

namespace tarq {
namespace {

// Reads in binary mode so CR LF pairs reach the byte-for-byte comparisons unchanged. A missing
// file gives an empty string, which the first test asserts against.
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
  // rootAttrs goes right after the element name, so it has to begin with a space, as kRoot4 does.
  // An empty string gives a bare <fastgrid> root whose rectangle the loader works out from the
  // elements.
  return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<fastgrid" + rootAttrs + ">\r\n" +
         body + "</fastgrid>\r\n";
}

// The position is set back to 0 because writing moves it past the data and the load must start at
// the first byte. Cell {-1, -1} places the fragment where it was saved; any other cell becomes its
// top-left corner. A damaged document throws EXmlError, so no rectangle is returned.
TRect LoadBytes(TTestGrid& grid, const std::string& bytes, TPoint cell, int parts) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  TRect rect;
  LoadGridFragment(grid, stream, cell, rect, parts);
  return rect;
}

// Only the end of the match is anchored. "col 1 width 64 visible 1 level 0" cannot match a line
// that goes on after it, but any line ending with that text matches.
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
  // The 32 x 256 grid takes the form's own size of 4 columns and 6 rows.
  EXPECT_EQ(TTestGrid::Text(rect), "1,1,4,6");
  EXPECT_EQ(grid.GetMaxCol(), 4);
  EXPECT_EQ(grid.GetMaxRow(), 6);
  // Save with no arguments writes the whole grid, which must equal the fixture's bytes.
  EXPECT_EQ(grid.Save(), bytes);
}

TEST(GridXMLTest, AFormIsReadFromInsideACompiledHelpFile) {
  const std::string bytes = ReadBytes(Fixture("form.xml"));
  test::TempDir scratch;
  const std::string chm = scratch.File("forms.chm");
  std::filesystem::create_directories(scratch.File("src"));
  // BuildChm returns an empty string when it succeeds, and its error otherwise.
  ASSERT_EQ(testing::BuildChm(chm, scratch.File("src"), {{"f/form.xml", bytes}}), "");
  TTestGrid grid(2, 2);
  TRect rect;
  // This form of path names the help file and, after "::", the path inside it.
  LoadGridFromXMLFile(grid, "mk:@MSITStore:" + chm + "::/f/form.xml", rect);
  EXPECT_EQ(grid.Save(), bytes);
}

TEST(GridXMLTest, AFragmentLoadedWhereItWasSavedIsSavedBackByteForByte) {
  const std::string bytes = ReadBytes(Fixture("fragment.xml"));
  TTestGrid grid(6, 10);
  // Loaded where it was saved, the fragment covers columns 2 to 4 and rows 5 to 7 of the 6 x 10
  // grid.
  EXPECT_EQ(TTestGrid::Text(LoadBytes(grid, bytes, TPoint{-1, -1}, gpAll)), "2,5,4,7");
  EXPECT_EQ(grid.At(2, 5)->Rect, (TRect{2, 5, 4, 6}));
  EXPECT_EQ(grid.GetCol(3).Width, 100);
  EXPECT_EQ(grid.GetRow(7).Height, 40);
  // Save with a rectangle and true writes just that fragment, which must match the fixture it came
  // from.
  EXPECT_EQ(grid.Save(TRect{2, 5, 4, 7}, true), bytes);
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
  // "\xC2\xA0" is a UTF-8 no-break space. The literal is split so that "000" is not read as more
  // hex digits of the escape.
  EXPECT_TRUE(HasLine(image, "  range 4,2,4,2 \"1\xC2\xA0" "000\" level 1 view 3 look id=\"0\""));
  EXPECT_NE(image.find("  range 2,4,3,5 \"中文 ✓\""), std::string::npos);
  EXPECT_NE(image.find("font_name=\"Шрифт ✓\""), std::string::npos);
  EXPECT_NE(image.find("font_name=\"Arial &quot;Narrow&quot;\""), std::string::npos);
  // Hidden row 4 is also not printed. Both rows list the range 2,4,3,5 that spans them.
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

// rect is the expected TTestGrid::Text of the loaded rectangle, "left,top,right,bottom", and parts
// is the mask passed to the load.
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
  // Traced for the 120 dpi case: every size is rescaled by 96/120. So col_width 80 becomes 64, the
  // row height 45 becomes 36, row_height 30 becomes 24, and the page 850 x 1309 becomes 680 x
  // 1047. At 960 dpi, col_width 100000 becomes 10000 and a column width of 50000 becomes 5000. In
  // the font case, size 9 gives a height of −12 at 96 dpi, since 9 × 96 / 72 = 12.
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
      {"sizes are bounded at the size they are read at", nullptr,
       R"( from_col="1" to_col="2" from_row="1" to_row="2" pixels_per_inch="960" col_width="100000" row_height="240")",
       "<cols>\r\n<col id=\"1\" width=\"50000\"/>\r\n</cols>\r\n", TPoint{-1, -1}, gpAll, "1,1,2,2",
       {"size 4x4 cell 10000x24 page 0x0 version 1", "col 1 width 5000 visible 1 level 0"}},
      {"a root without to_col and to_row reaches as far as its elements", nullptr,
       R"( from_col="2" from_row="3")",
       "<cols>\r\n<col id=\"3\" level=\"1\"/>\r\n</cols>\r\n<cells>\r\n<cell row=\"2\" col=\"1\" colspan=\"2\">a</cell>\r\n</cells>\r\n",
       TPoint{-1, -1}, gpAll, "2,3,4,4",
       {"size 4x4 cell 64x24 page 0x0 version 1", "col 4 width 64 visible 1 level 1",
        "  range 2,4,3,4 \"a\" level 0 view 0 look id=\"0\""}},
      {"a root without ends over no elements covers nothing", nullptr, "", "", TPoint{5, 3},
       gpAll, "5,3,4,2", {"size 4x4 cell 64x24 page 0x0 version 1"}},
      {"mask 0 learns a missing end from the elements", nullptr, R"( to_col="2")",
       "<cells>\r\n<cell row=\"3\" col=\"1\" rowspan=\"4\">a</cell>\r\n</cells>\r\n",
       TPoint{-1, -1}, 0, "1,1,2,6", {"size 4x4 cell 64x24 page 680x1047 version 1"}},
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
         // The setup hides row 2, stops it printing, and gives it header level 2 and page break 2.
         // The bare row element resets the first three but leaves the break at 2.
         g.GetRow(2).VisibleText = "0";
         g.GetRow(2).PrintFlag = 0;
         g.GetRow(2).SetHeaderLevel(2);
         g.GetRow(2).PageBreak = 2;
       },
       kRoot4, "<rows>\r\n<row id=\"2\"/>\r\n</rows>\r\n", TPoint{-1, -1}, gpAll, "1,1,2,2",
       {"row 2 height 0 visible 1 print 1 headers 0 break 2 lists"}},
      {"a 2 x 2 merge read over four single cells widens the top-left one",
       [](TTestGrid& g) {
         // Four single ranges. After the merge the rows' lists still hold b, c and d, and only the
         // range at (1,1) grows to 1,1,2,2.
         g.Put(TRect{1, 1, 1, 1}, "a");
         g.Put(TRect{2, 1, 2, 1}, "b");
         g.Put(TRect{1, 2, 1, 2}, "c");
         g.Put(TRect{2, 2, 2, 2}, "d");
       },
       kRoot4,
       "<cells>\r\n<cell row=\"1\" col=\"1\" rowspan=\"2\" colspan=\"2\">M</cell>\r\n</cells>\r\n",
       TPoint{-1, -1}, gpAll, "1,1,2,2",
       {"row 1 height 0 visible 1 print 1 headers 0 break 0 lists [1,1,2,2] [2,1,2,1]",
        "row 2 height 0 visible 1 print 1 headers 0 break 0 lists [1,1,2,2] [1,2,1,2] [2,2,2,2]",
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
  // Each case gets a fresh 4 x 4 grid, and setup, when given, runs before the load.
  for (const TLoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTestGrid grid(4, 4);
    if (c.setup) c.setup(grid);
    const TRect rect = LoadBytes(grid, Document(c.rootAttrs, c.body), c.cell, c.parts);
    // The root with no ends and no elements expects 5,3,4,2: right and bottom one short of the
    // placed cell, an empty rectangle. With mask 0 a missing end is still learned from the
    // elements: rowspan 4 from row 3 reaches row 6, giving 1,1,2,6.
    EXPECT_EQ(TTestGrid::Text(rect), c.rect);
    const std::string image = grid.Image();
    // Each expected line must be in the image; on failure the line and the whole image are
    // printed.
    for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(image, line)) << line << "\n" << image;
  }
}

// ---- Writing ----

constexpr const char* kHead =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<fastgrid "
    "id=\"{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}\" ";

// Bold a and d, right-aligned c, plain b and e; column 2 wider, row 2 hidden.
class GridXMLWriterTest : public ::testing::Test {
 protected:
  // a and d get the same bold look and c a right-aligned one. b and e keep the default look, so
  // they are written without a style attribute.
  void SetUp() override {
    Bold(*grid.Put(TRect{1, 1, 1, 1}, "a"));
    grid.Put(TRect{3, 1, 3, 1}, "b");
    Restyle(*grid.Put(TRect{2, 2, 2, 2}, "c"), [](TFastStyle& s) { s.SetHAlign(2); });
    Bold(*grid.Put(TRect{1, 3, 1, 3}, "d"));
    grid.Put(TRect{2, 3, 2, 3}, "e");
    // Only column 2 and row 2 differ from the defaults, so only they appear in the cols and rows
    // sections.
    grid.GetCol(2).Width = 80;
    grid.GetRow(2).VisibleText = "0";
  }
  void Bold(TFastRange& range) {
    Restyle(range, [](TFastStyle& s) { s.Font.SetStyle(fsBold); });
  }

  TTestGrid grid{3, 3};
};

// Styles are numbered as cells are written, row by row: a gives 1, c gives 2, and d reuses 1
// because its look equals a's.
TEST_F(GridXMLWriterTest, EqualLooksShareAStyleNumberedInOrderOfFirstUse) {
  EXPECT_EQ(grid.Save(),
            std::string(kHead) +
                "from_col=\"1\" to_col=\"3\" from_row=\"1\" to_row=\"3\" row_height=\"24\" "
                "col_width=\"64\" pixels_per_inch=\"96\" page_width=\"680\" page_height=\"1047\" "
                "version=\"1\" print_width=\"680\" print_height=\"1047\">\r\n"
                "<styles>\r\n<style id=\"1\" font_style=\"B\"/>\r\n<style id=\"2\" halign=\"2\"/>\r\n"
                "</styles>\r\n"
                "<cols>\r\n<col id=\"2\" width=\"80\"/>\r\n</cols>\r\n"
                "<rows>\r\n<row id=\"2\" visible=\"0\"/>\r\n</rows>\r\n"
                "<cells>\r\n"
                "<cell row=\"1\" col=\"1\" style=\"1\">a</cell>\r\n"
                "<cell row=\"1\" col=\"3\">b</cell>\r\n"
                "<cell row=\"2\" col=\"2\" style=\"2\">c</cell>\r\n"
                "<cell row=\"3\" col=\"1\" style=\"1\">d</cell>\r\n"
                "<cell row=\"3\" col=\"2\">e</cell>\r\n"
                "</cells>\r\n<zones>\r\n</zones>\r\n</fastgrid>\r\n");
}

TEST_F(GridXMLWriterTest, ColumnsAndRowsNotSavedAreLeftOutAndTheRestRenumbered) {
  // Column 2 and row 2 are left out and the rest close up. b moves from column 3 to 2 and d from
  // row 3 to 2, while c and e, which lay in them, are dropped.
  grid.unsavedCols = {2};
  grid.unsavedRows = {2};
  // Save(false) follows unsavedCols and unsavedRows; the last check shows that Save(true) ignores
  // them.
  EXPECT_EQ(grid.Save(false),
            std::string(kHead) +
                "from_col=\"1\" to_col=\"2\" from_row=\"1\" to_row=\"2\" row_height=\"24\" "
                "col_width=\"64\" pixels_per_inch=\"96\" page_width=\"680\" page_height=\"1047\" "
                "version=\"1\" print_width=\"680\" print_height=\"1047\">\r\n"
                "<styles>\r\n<style id=\"1\" font_style=\"B\"/>\r\n<style id=\"2\" halign=\"2\"/>\r\n"
                "</styles>\r\n"
                "<cols>\r\n</cols>\r\n<rows>\r\n</rows>\r\n"
                "<cells>\r\n"
                "<cell row=\"1\" col=\"1\" style=\"1\">a</cell>\r\n"
                "<cell row=\"1\" col=\"2\">b</cell>\r\n"
                "<cell row=\"2\" col=\"1\" style=\"1\">d</cell>\r\n"
                "</cells>\r\n<zones>\r\n</zones>\r\n</fastgrid>\r\n");
  // With "all" the grid's choice does not count.
  EXPECT_NE(grid.Save(true).find("<cell row=\"3\" col=\"2\">e</cell>"), std::string::npos);
}

TEST_F(GridXMLWriterTest, AFragmentHoldsTheRangesInsideItsColumnsAndAllZones) {
  grid.zones = {TRect{5, 5, 6, 6}};
  // "wide" takes the place of e and reaches column 3, outside the fragment's columns 1 to 2, so
  // neither it nor e is written.
  grid.Put(TRect{2, 3, 3, 3}, "wide");  // e now reaches beyond the fragment
  grid.pageWidth = 1047;
  grid.pageHeight = 680;
  // The fragment is columns 1–2 and rows 2–3, and inside it row 2 becomes row 1. So c at (2,2) is
  // written as row 1, col 2, and d at (1,3) as row 2, col 1.
  const std::string doc = grid.Save(TRect{1, 2, 2, 3}, true);
  EXPECT_NE(doc.find("from_col=\"1\" to_col=\"2\" from_row=\"2\" to_row=\"3\""), std::string::npos);
  // A landscape page swaps the printable width and height.
  EXPECT_NE(doc.find("print_width=\"1047\" print_height=\"680\""), std::string::npos);
  // Styles are numbered in the fragment's own order.
  EXPECT_NE(doc.find("<styles>\r\n<style id=\"1\" halign=\"2\"/>\r\n"
                     "<style id=\"2\" font_style=\"B\"/>\r\n</styles>"),
            std::string::npos);
  EXPECT_NE(doc.find("<rows>\r\n<row id=\"1\" visible=\"0\"/>\r\n</rows>"), std::string::npos);
  EXPECT_NE(doc.find("<cells>\r\n<cell row=\"1\" col=\"2\" style=\"1\">c</cell>\r\n"
                     "<cell row=\"2\" col=\"1\" style=\"2\">d</cell>\r\n</cells>"),
            std::string::npos)
      << doc;
  // The zone lies wholly outside the fragment and is still written.
  EXPECT_NE(doc.find("<zones>\r\n<zone left=\"5\" top=\"5\" right=\"6\" bottom=\"6\"/>\r\n</zones>"),
            std::string::npos);
}

TEST(GridXMLTest, AGridOfDefaultLooksWritesNoStyles) {
  TTestGrid grid(2, 2);
  grid.Put(TRect{1, 1, 2, 1}, "x");
  const std::string doc = grid.Save();
  EXPECT_NE(doc.find("<styles>\r\n</styles>\r\n"), std::string::npos);
  // A range over two columns is written once, at its top-left cell, with colspan 2.
  EXPECT_NE(doc.find("<cell row=\"1\" col=\"1\" colspan=\"2\">x</cell>"), std::string::npos);
}

// ---- Text on disk ----

TEST(GridXMLTest, TextIsWrittenInWindows1251WithReferencesForTheRest) {
  const struct {
    std::string utf8;
    std::string bytes;
  } cases[] = {
      {"plain <a/>", "plain <a/>"},
      {"Ёлка №5 €", "\xA8\xEB\xEA\xE0 \xB9" "5 \x88"},
      {"中 ✓ 😀", "&#20013; &#10003; &#128512;"},
      // 0x98 is the one byte windows-1251 leaves undefined.
      {"\xC2\x98", "&#152;"},
      // Control characters no XML document may hold are dropped; tab, CR and
      // LF stay.
      {"a\x01" "b\x1F\tc\r\nd", "ab\tc\r\nd"},
      {"x\xEF\xBF\xBEy\xEF\xBF\xBF", "xy"},
  };
  // EncodeGridXML turns UTF-8 text into the bytes written to disk: characters windows-1251 has
  // become single bytes, and other characters XML allows become decimal character references.
  for (const auto& c : cases) EXPECT_EQ(EncodeGridXML(c.utf8), c.bytes) << c.utf8;
}

TEST(GridXMLTest, ValuesAndFontNamesOutsideWindows1251SurviveARoundTrip) {
  TTestGrid grid(2, 2);
  // The \x02 in the value is a control character the writer drops, so the copy reads "az".
  TFastRange* range = grid.Put(TRect{1, 1, 1, 1}, "Сумма ≈ 5 ✓ 😀 \"q\" a\x02z");
  Restyle(*range, [](TFastStyle& s) { s.Font.SetName("Times \"Ω\" <New>"); });
  const std::string doc = grid.Save();
  // Quotes and angle brackets in the font name are escaped, and Ω, which windows-1251 lacks, is
  // written as a character reference.
  EXPECT_NE(doc.find("font_name=\"Times &quot;&#937;&quot; &lt;New&gt;\""), std::string::npos)
      << doc;
  TTestGrid copy(2, 2);
  LoadBytes(copy, doc, TPoint{-1, -1}, gpAll);
  EXPECT_EQ(copy.At(1, 1)->GetText(), "Сумма ≈ 5 ✓ 😀 \"q\" az");
  // After the load the references and escapes are turned back into the original UTF-8 text.
  EXPECT_EQ(copy.At(1, 1)->GetStyle().Font.Name(), "Times \"Ω\" <New>");
}

TEST(GridXMLTest, WhatAGridSavesLoadsBackFromATextAsFromAFile) {
  TTestGrid grid(2, 2);
  grid.Put(TRect{1, 1, 1, 1}, "Выручка ≈ 5 ✓");
  grid.Put(TRect{2, 2, 2, 2}, "Ёлка");
  const std::string doc = grid.Save();
  ASSERT_NE(doc.find("encoding=\"windows-1251\""), std::string::npos);
  TTestGrid copy(1, 1);
  TRect rect;
  // What Save wrote loads back through LoadGridFromXMLText with the same texts.
  LoadGridFromXMLText(copy, doc, rect);
  EXPECT_EQ(copy.At(1, 1)->GetText(), "Выручка ≈ 5 ✓");
  EXPECT_EQ(copy.At(2, 2)->GetText(), "Ёлка");
  // Saving the copy gives the same bytes, so nothing was lost on the way.
  EXPECT_EQ(copy.Save(), doc);
  // A text in UTF-8 without a declaration still loads as UTF-8.
  LoadGridFromXMLText(copy, "<fastgrid to_col=\"1\" to_row=\"1\"><cells><cell row=\"1\" col=\"1\">"
                      "Прочее</cell></cells></fastgrid>", rect);
  EXPECT_EQ(copy.At(1, 1)->GetText(), "Прочее");
}

// ---- Damaged and hostile documents ----

TEST(GridXMLTest, EveryTruncationOfAFormIsRefusedAndChangesNothing) {
  const std::string bytes = ReadBytes(Fixture("form.xml"));
  // end is the offset just after the closing root tag, so any bytes after it are never part of a
  // cut.
  const size_t end = bytes.rfind("</fastgrid>") + std::string("</fastgrid>").size();
  TTestGrid grid(4, 4);
  grid.Put(TRect{1, 1, 2, 2}, "before");
  grid.GetCol(1).Width = 99;
  const std::string image = grid.Image();
  // Every prefix shorter than end, the empty one included, must be refused.
  for (size_t size = 0; size < end; ++size) {
    EXPECT_THROW(LoadBytes(grid, bytes.substr(0, size), TPoint{-1, -1}, gpAll), EXmlError)
        << size;
    // ASSERT stops at the first prefix that changed the grid, so later loads do not start from a
    // changed image and report failures of their own.
    ASSERT_EQ(grid.Image(), image) << "cut after " << size << " bytes";
  }
  // The complete document loads and changes the image, which shows the grid set up above does
  // differ from the form.
  LoadBytes(grid, bytes.substr(0, end), TPoint{-1, -1}, gpAll);
  EXPECT_NE(grid.Image(), image);
}

TEST(GridXMLTest, DamagedAndHostileDocumentsAreRefusedAndChangeNothing) {
  // Each document is tried as a fragment and, unless wholeToo is false, as a whole load; the
  // grid's image must be the same after each refusal.
  const std::string root = R"( from_col="1" to_col="2" from_row="1" to_row="2")";
  const std::string cell = "<cells>\r\n<cell row=\"1\" col=\"1\">changed</cell>\r\n</cells>\r\n";
  const struct {
    const char* name;
    std::string doc;
    // Cases that give only a name and a document keep this default.
    bool wholeToo = true;  // refused by a whole load as well
  } cases[] = {
      {"not XML", "this is no document"},
      {"another root", "<?xml version=\"1.0\"?><grid/>"},
      {"junk after the root", Document(root, cell) + "<more/>"},
      {"mismatched tags in a derived section", Document(root, cell + "<extra><a></extra>\r\n")},
      {"rows beyond the limit", Document(R"( from_col="1" to_col="2" from_row="1" to_row="2000000")", cell)},
      {"columns beyond the limit", Document(R"( from_col="1" to_col="20000" from_row="1" to_row="2")", cell)},
      // A whole load does not care where its document was saved.
      {"a first column before the grid", Document(R"( from_col="0" to_col="2" from_row="1" to_row="2")", cell), false},
      {"a rectangle ending before it starts", Document(R"( from_col="5" to_col="2" from_row="1" to_row="2")", cell)},
      {"a row beyond the grid", Document(root, "<rows>\r\n<row id=\"300\" height=\"5\"/>\r\n</rows>\r\n" + cell)},
      {"a column number 0", Document(root, "<cols>\r\n<col id=\"0\" width=\"5\"/>\r\n</cols>\r\n" + cell)},
      {"a span beyond the grid", Document(root, "<cells>\r\n<cell row=\"1\" col=\"1\">a</cell>\r\n<cell row=\"1\" col=\"2\" rowspan=\"100000\">x</cell>\r\n</cells>\r\n")},
      {"a span of 0", Document(root, "<cells>\r\n<cell row=\"1\" col=\"1\">a</cell>\r\n<cell row=\"2\" col=\"2\" colspan=\"0\">x</cell>\r\n</cells>\r\n")},
      {"a style the document does not have", Document(root, "<styles>\r\n<style id=\"1\" halign=\"2\"/>\r\n</styles>\r\n<cells>\r\n<cell row=\"1\" col=\"1\" style=\"2\">x</cell>\r\n</cells>\r\n")},
      {"a header level of 6", Document(root, "<rows>\r\n<row id=\"1\" headers=\"6\"/>\r\n</rows>\r\n" + cell)},
      {"a column level of -6", Document(root, "<cols>\r\n<col id=\"1\" level=\"-6\"/>\r\n</cols>\r\n" + cell)},
      {"a cell level beyond 16 bits", Document(root, "<cells>\r\n<cell row=\"1\" col=\"1\" level=\"40000\">x</cell>\r\n</cells>\r\n")},
      {"a resolution of 0", Document(R"( from_col="1" to_col="2" from_row="1" to_row="2" pixels_per_inch="0")", cell)},
      {"a huge font", Document(root, "<styles>\r\n<style id=\"1\" font_height=\"-99999\"/>\r\n</styles>\r\n" + cell)},
      {"a border kind beyond a byte", Document(root, "<styles>\r\n<style id=\"1\" border_left=\"300\"/>\r\n</styles>\r\n" + cell)},
      {"a huge row height", Document(root, "<rows>\r\n<row id=\"1\" height=\"1000000\"/>\r\n</rows>\r\n" + cell)},
      // Sizes are bounded as they will be used: at the screen's resolution.
      // Rows are bounded lower, so that the largest grid's add up in 32 bits.
      {"a default column width beyond the limit once rescaled",
       Document(root + R"( pixels_per_inch="1" col_width="400")", cell)},
      {"a column width beyond the limit once rescaled",
       Document(root + R"( pixels_per_inch="2")", "<cols>\r\n<col id=\"1\" width=\"1000\"/>\r\n</cols>\r\n" + cell)},
      {"a page width beyond the limit once rescaled",
       Document(root + R"( pixels_per_inch="1" page_width="1000")", cell)},
      {"a default row height the rows cannot add up", Document(root + R"( row_height="2048")", cell)},
      {"a row height beyond the limit once rescaled",
       Document(root + R"( pixels_per_inch="10")", "<rows>\r\n<row id=\"1\" height=\"300\"/>\r\n</rows>\r\n" + cell)},
      {"a size too large to rescale", Document(root + R"( pixels_per_inch="10000" col_width="2147483647")", cell)},
      {"rows reaching past the limit from a root without to_row",
       Document(R"( from_col="1" to_col="2" from_row="1048570")", "<rows>\r\n<row id=\"10\"/>\r\n</rows>\r\n"),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTestGrid grid(4, 4);
    // The kept cell lets the image show any change a refused load made before throwing.
    grid.Put(TRect{1, 1, 1, 1}, "kept");
    const std::string image = grid.Image();
    EXPECT_THROW(LoadBytes(grid, c.doc, TPoint{-1, -1}, gpAll), EXmlError);
    EXPECT_EQ(grid.Image(), image);
    // A whole load ignores where its document was saved, so the fragment-only cases stop here.
    if (!c.wholeToo) continue;
    TRect rect;
    EXPECT_THROW(LoadGridFromXMLText(grid, c.doc, rect), EXmlError);
    EXPECT_EQ(grid.Image(), image);
  }
}

// ---- Loads and the extension points of derived grids ----

// A derived reader that lists what it is given of the sections after the
// cells.
class TRecordingParser : public TGridXMLParser {
 public:
  // Passes the grid, mask and placement to the base reader, and keeps the grid so it can read its
  // loading flag.
  TRecordingParser(TTestGrid& grid, int parts, TPoint cell, std::vector<std::string>& events)
      : TGridXMLParser(grid, parts, cell), grid_(grid), events_(events) {}

  // The "mode" attribute is appended without a separator, so <report mode="1"> is recorded as
  // "start report1". " loading" shows that the grid's loading flag was set while the section was
  // read.
  void ExtraElementStart(const std::string& name, TAttrList& attrs) override {
    events_.push_back("start " + name + attrs.GetValue("mode") + (grid_.loading ? " loading" : ""));
  }
  void ExtraElementEnd(const std::string& name) override { events_.push_back("end " + name); }
  // Empty texts are not recorded.
  void ExtraText(const std::string& text) override {
    if (!text.empty()) events_.push_back("text " + text);
  }

 private:
  TTestGrid& grid_;
  // The events vector belongs to the test and has to outlive the parser.
  std::vector<std::string>& events_;
};

TEST(GridXMLTest, DerivedGridsWriteAndReadTheirOwnAttributesAndSections) {
  TTestGrid source(2, 2);
  source.Put(TRect{1, 1, 1, 1}, "a");
  source.zones = {TRect{2, 2, 3, 3}};
  // Written as it stands after the root's name, so it starts with a space and escapes its own
  // ampersand. extraXML holds the derived sections.
  source.rootAttrs = R"( tag="x&amp;y")";
  source.extraXML = "<report mode=\"1\">\r\n<part>Текст</part>\r\n</report>\r\n";
  const std::string doc = source.Save();

  TTestGrid target(2, 2);
  std::vector<std::string> events;
  // The factory is used for each load of target, so every parser it makes writes to events.
  target.parserFactory = [&](TTestGrid& grid, int parts, TPoint cell) {
    return std::make_unique<TRecordingParser>(grid, parts, cell, events);
  };
  // Names the root attribute target reads back; the "root tag=x&y" call shows the value unescaped.
  target.readRootAttr = "tag";
  EXPECT_EQ(TTestGrid::Text(LoadBytes(target, doc, TPoint{-1, -1}, gpAll)), "1,1,2,2");
  // Read once: checking the document calls no extension.
  EXPECT_EQ(events, (std::vector<std::string>{"start zones loading", "end zone", "end zones",
                                              "start report1 loading", "start part loading",
                                              "text Текст", "end part", "end report",
                                              "end fastgrid"}));
  // The loading flag is raised, the root attribute is read along with the mask (gpAll shows as
  // −1), and then come the view update, the page breaks, the after-load step and a repaint of just
  // the loaded rectangle.
  EXPECT_EQ(target.TakeCalls(),
            (std::vector<std::string>{"loading", "root tag=x&y parts -1", "loaded", "update view",
                                      "page breaks 0", "after load 1,1,2,2", "repaint 1,1,2,2"}));
  EXPECT_EQ(target.zones.size(), 1u);
  EXPECT_EQ(target.At(1, 1)->GetText(), "a");

  // The parts mask stays open for bits of derived grids; mask 0 reads no
  // section and updates nothing.
  events.clear();
  // 0x80 is 128, so the reported 144 means gpCells is 16 here and the extra bit reaches the
  // derived grid unchanged.
  LoadBytes(target, doc, TPoint{-1, -1}, 0x80 | gpCells);
  EXPECT_EQ(target.TakeCalls()[1], "root tag=x&y parts 144");
  events.clear();
  // With mask 0 only the loading and loaded calls remain, and no section reaches the extension.
  LoadBytes(target, doc, TPoint{-1, -1}, 0);
  EXPECT_EQ(target.TakeCalls(), (std::vector<std::string>{"loading", "loaded"}));
  EXPECT_TRUE(events.empty());
}

// A whole load ignores from_col and from_row. A column id of 5 and a cell spanning rows 3 to 5
// give 1,1,5,5. With to_col 7 and a cell in row 3 the grid becomes 7 x 3, and an empty root still
// gives a 1 x 1 grid.
TEST(GridXMLTest, AWholeLoadWithoutEndsTakesTheSizeItsElementsReach) {
  const struct {
    const char* name;
    std::string doc;
    std::string rect;
  } cases[] = {
      {"an empty document", "<fastgrid/>", "1,1,1,1"},
      {"columns, rows and cells", Document(R"( from_col="4" from_row="7")",
           "<cols>\r\n<col id=\"5\" width=\"30\"/>\r\n</cols>\r\n<rows>\r\n<row id=\"2\"/>\r\n</rows>\r\n"
           "<cells>\r\n<cell row=\"3\" col=\"2\" rowspan=\"3\">x</cell>\r\n</cells>\r\n"),
       "1,1,5,5"},
      {"one end given", Document(R"( to_col="7")", "<cells>\r\n<cell row=\"3\" col=\"1\">x</cell>\r\n</cells>\r\n"),
       "1,1,7,3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTestGrid grid(32, 256);
    TRect rect;
    LoadGridFromXMLText(grid, c.doc, rect);
    EXPECT_EQ(TTestGrid::Text(rect), c.rect);
    // The grid is resized to exactly the loaded rectangle.
    EXPECT_EQ(TTestGrid::Text(TRect{1, 1, grid.GetMaxCol(), grid.GetMaxRow()}), c.rect);
  }
}

TEST(GridXMLTest, AWholeLoadReplacesTheGridWithoutUndoRecords) {
  TTestGrid grid(32, 256);
  grid.Put(TRect{1, 1, 3, 3}, "old");
  grid.GetCol(1).VisibleText = "0";
  grid.GetRow(1).Height = 50;
  // Undo logging is on, yet the load leaves nothing to undo.
  grid.undo.UndoLogEnabled = true;
  // Text in memory is UTF-8 whatever its declaration says.
  const std::string doc = Document(
      R"( from_col="4" to_col="6" from_row="7" to_row="8" col_width="80" row_height="20" pixels_per_inch="96" page_width="700" page_height="900" version="2")",
      "<cols>\r\n<col id=\"2\" width=\"30\"/>\r\n</cols>\r\n<cells>\r\n<cell row=\"2\" col=\"3\">Новое</cell>\r\n</cells>\r\n");
  TRect rect;
  LoadGridFromXMLText(grid, doc, rect);
  // A whole load starts at 1: the root's columns 4 to 6 and rows 7 to 8 become a 3 x 2 grid. The
  // old range, the hidden column and the row height are all gone.
  EXPECT_EQ(TTestGrid::Text(rect), "1,1,3,2");
  EXPECT_EQ(grid.Image(),
            "size 3x2 cell 80x20 page 700x900 version 2\n"
            "col 1 width 80 visible 1 level 0\n"
            "col 2 width 30 visible 1 level 0\n"
            "col 3 width 80 visible 1 level 0\n"
            "row 1 height 0 visible 1 print 1 headers 0 break 0 lists\n"
            "row 2 height 0 visible 1 print 1 headers 0 break 0 lists [3,2,3,2]\n"
            "  range 3,2,3,2 \"Новое\" level 0 view 0 look id=\"0\"\n");
  EXPECT_FALSE(grid.undo.CanUndo());
  // Unlike the fragment load above, which repaints its rectangle, this whole load ends with a
  // repaint of everything.
  EXPECT_EQ(grid.TakeCalls(), (std::vector<std::string>{"update view", "page breaks 0",
                                                        "after load 1,1,3,2", "repaint all"}));
}

}  // namespace
}  // namespace tarq
