// The grid's painters through QPainter: a small report grid drawn into
// images (at 100 % and zoomed) that are kept for a person to look at.
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include "grid/style.h"
#include "platform/qt/qtcanvas.h"
#include "tests/grid/paintgrid.h"

namespace tarq {
namespace {

QRgb Rgb(uint32_t color) { return qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

bool AnyInk(const QImage& image, const TPixelRect& r) {
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if (qGray(image.pixel(x, y)) < 128) return true;
  return false;
}

QString OutputPath(const char* name) {
  const QString folder = QString(TARQ_BINARY_DIR) + "/test-output";
  QDir().mkpath(folder);
  return folder + "/" + name;
}

// Six columns, fourteen rows scrolled to row 4; column 1 frozen and row 1
// a tracked header row above the scrolling rows, a merged title with a medium frame, borders of several kinds, a zone, a
// selection with the cursor in it, turned text and a coloured background.
struct TReportGrid : TPaintGrid {
  TReportGrid() : TPaintGrid(14, {60, 90, 90, 90, 90, 60}, 500, 200) {
    colLevels[1] = 1;
    view.SetTrackHeaders(true);
    view.GetHeaders().SetRowLevel(1, 1);
    const char* heads[] = {"Code", "Indicator", "Opening", "Change", "Closing", "Note"};
    for (int col = 1; col <= 6; ++col) AddRange({col, 1, col, 1}, heads[col - 1]);
    AddRange({2, 2, 2, 2}, "scrolled out of sight");
    TFastStyle& title = *AddRange({2, 4, 4, 4}, "Reporting period 01.01.2024").GetOwnStyle();
    title.HAlign = 3;
    for (int side = 0; side < 4; ++side) title.SetBorder(side, 2);
    TFastStyle& total = *AddRange({2, 6, 2, 6}, "Total").GetOwnStyle();
    total.SetBorder(sdBottom, 5);
    total.BorderColors[sdBottom] = 0x0000FF;
    TFastStyle& dashed = *AddRange({5, 7, 5, 7}, "\xd0\x98\xd1\x82\xd0\xbe\xd0\xb3\xd0\xbe").GetOwnStyle();
    dashed.SetBorder(sdTop, 3);
    dashed.BorderColors[sdTop] = 0xFF0000;
    dashed.HAlign = 2;
    TFastStyle& turned = *AddRange({6, 5, 6, 8}, "Turned").GetOwnStyle();
    turned.SetVertical(true);
    TFastStyle& yellow = *AddRange({3, 8, 3, 8}, "1 234,50").GetOwnStyle();
    yellow.BgColor = 0x00FFFF;
    zones = {{5, 4, 5, 9}};
    selection = {3, 6, 4, 7};
    hasSelection = true;
    cursor = {3, 6, 3, 6};
    hasCursor = true;
    view.ScrollToRow(4);
    view.ScrollToCol(2);
  }

  QImage Draw(double zoom) {
    TQtImageCanvas image(static_cast<int>(500 * zoom), static_cast<int>(200 * zoom));
    image.SetWorldTransform(TXForm::Scale(zoom, zoom));
    target = &image;
    Paint();
    target = nullptr;
    return image.Image();
  }

  TPixelRect Cell(int col, int row) { return view.GetCellBounds({col, row}, 0); }
};

TEST(CellsPictureTest, PaintersDrawAReportGridIntoAnImage) {
  TReportGrid grid;
  const QImage image = grid.Draw(1);
  ASSERT_TRUE(image.save(OutputPath("cells.png")));

  // Grid lines between plain cells, the medium frame of the title, the
  // thick red line under "Total", the dashed blue one over the note.
  ASSERT_EQ(grid.view.RowBands()[1].Index, 1);
  ASSERT_EQ(grid.view.RowBands()[2].Index, 4);
  const TPixelRect plain = grid.Cell(4, 10);
  EXPECT_EQ(image.pixel(plain.Left, plain.Top + 10), Rgb(0xC0C0C0));
  const TPixelRect title = grid.view.RangeRectToClient({2, 4, 4, 4});
  EXPECT_EQ(image.pixel(title.Left + 40, title.Bottom), Rgb(0));
  EXPECT_EQ(image.pixel(title.Left + 40, title.Bottom - 1), Rgb(0)) << "two pixels wide";
  EXPECT_EQ(image.pixel(title.Left + 40, title.Bottom + 1), Rgb(0xFFFFFF));
  EXPECT_TRUE(AnyInk(image, {title.Left + 2, title.Top + 2, title.Right - 2, title.Bottom - 2}));
  const TPixelRect total = grid.Cell(2, 6);
  EXPECT_EQ(image.pixel(total.Left + 20, total.Bottom), Rgb(0x0000FF));
  const TPixelRect note = grid.Cell(5, 7);
  int blue = 0;
  for (int x = note.Left + 1; x < note.Right - 1; ++x) blue += image.pixel(x, note.Top) == Rgb(0xFF0000);
  EXPECT_GT(blue, 10);
  EXPECT_LT(blue, note.Right - note.Left - 2) << "dashed";

  // Backgrounds: the selection without the cursor cell, the zone, the
  // frozen column, a cell's own colour.
  const TPixelRect selected = grid.Cell(4, 7);
  EXPECT_EQ(image.pixel(selected.Left + 5, selected.Top + 5), Rgb(0xF0CAA6));
  const TPixelRect cursor = grid.Cell(3, 6);
  EXPECT_EQ(image.pixel(cursor.Left + 5, cursor.Top + 5), Rgb(0xFFFFFF));
  const TPixelRect zone = grid.Cell(5, 9);
  EXPECT_EQ(image.pixel(zone.Left + 5, zone.Top + 5), Rgb(0xF3F3F3));
  const TPixelRect frozen = grid.Cell(1, 10);
  EXPECT_EQ(image.pixel(frozen.Left + 4, frozen.Top + 4), Rgb(0xF0F0F0));
  const TPixelRect yellow = grid.Cell(3, 8);
  EXPECT_EQ(image.pixel(yellow.Left + 3, yellow.Top + 3), Rgb(0x00FFFF));
  // The tracked header row is a fixed row with its texts.
  const TPixelRect head = grid.Cell(3, 1);
  EXPECT_EQ(head.Top, 20);
  EXPECT_EQ(image.pixel(head.Left + 2, head.Top + 2), Rgb(0xF0F0F0));
  EXPECT_TRUE(AnyInk(image, {head.Left + 2, head.Top + 2, head.Right - 2, head.Bottom - 2}));

  // Zoomed, the same grid lands on scaled device pixels.
  const QImage zoomed = grid.Draw(1.5);
  ASSERT_TRUE(zoomed.save(OutputPath("cells-150.png")));
  EXPECT_EQ(zoomed.pixel(static_cast<int>(plain.Left * 1.5), static_cast<int>((plain.Top + 10) * 1.5)),
            Rgb(0xC0C0C0));
  EXPECT_EQ(zoomed.pixel(static_cast<int>((selected.Left + 5) * 1.5), static_cast<int>((selected.Top + 5) * 1.5)),
            Rgb(0xF0CAA6));
  EXPECT_EQ(QImage(OutputPath("cells-150.png")).size(), zoomed.size());
}

}  // namespace
}  // namespace tarq
