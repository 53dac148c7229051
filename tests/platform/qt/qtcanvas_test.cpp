/*
 * Checks the Qt canvas against Windows drawing rules by painting into an image that starts white
 * and reading pixels back. Forms' fonts resolve to metric-compatible families, and text measures
 * scale with the font height. Fills, lines and outlines leave out their far edge, and dashes keep
 * their gaps. The world transform scales shapes but not single dots or clip regions, and text is
 * placed at its top left, clipped and turned.
 */
#include "platform/qt/qtcanvas.h"

#include <QFontInfo>

#include <gtest/gtest.h>

namespace tarq {
namespace {

// A Windows colour value as the image stores it.
QRgb Rgb(uint32_t color) { return qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

// Pixels nothing was drawn on read as this.
const QRgb kWhite = qRgb(255, 255, 255);

// A grey level below 160 counts as ink, so dark text and lines count while white does not.
bool IsInk(QRgb pixel) { return qGray(pixel) < 160; }

// Whether any pixel of the image in the rectangle is dark.
bool AnyInk(const QImage& image, const QRect& area) {
  // QRect's right and bottom are inclusive, hence <=; points outside the image are skipped, not
  // read.
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.rect().contains(x, y) && IsInk(image.pixel(x, y))) return true;
  return false;
}

// The Liberation families have the metrics of the Windows fonts named, so measured widths agree
// with those fonts.
TEST(QtCanvasTest, FontsOfTheFormsResolveToMetricCompatibleFamilies) {
  struct {
    const char* name;
    const char* family;
  } const cases[] = {
      {"Times New Roman", "Liberation Serif"},
      {"Arial", "Liberation Sans"},
      {"Courier New", "Liberation Mono"},
  };
  for (const auto& c : cases) {
    TCanvasFont font;
    font.Name = c.name;
    font.Height = -13;
    EXPECT_EQ(QFontInfo(TQtCanvas::RealiseFont(font)).family().toStdString(), c.family) << c.name;
  }
}

TEST(QtCanvasTest, TextMetricsScaleWithTheFont) {
  TQtImageCanvas canvas(10, 10);
  TCanvasFont font;
  font.Name = "Arial";
  font.Height = -13;
  canvas.SetFont(font);
  const int width13 = canvas.TextWidth("Reporting period");
  const int height13 = canvas.TextHeight("x");
  EXPECT_GT(canvas.TextWidth("WWWW"), canvas.TextWidth("iiii"));
  EXPECT_EQ(canvas.TextWidth(""), 0);
  EXPECT_GE(height13, 13);

  font.Height = -26;
  canvas.SetFont(font);
  // Doubling the height from -13 to -26 must double the width to within 2 pixels, which holds only
  // without hinting; bold (Style 1) must then come out wider still.
  EXPECT_NEAR(canvas.TextWidth("Reporting period"), 2 * width13, 2) << "no hinting: metrics scale";
  font.Style = 1;
  canvas.SetFont(font);
  EXPECT_GT(canvas.TextWidth("Reporting period"), 2 * width13);

  // A positive height is the height of the character cell.
  font.Style = 0;
  // A positive height gives a cell of that height, so TextHeight is 20 within 1, whereas -13 only
  // had to give at least 13.
  font.Height = 20;
  canvas.SetFont(font);
  EXPECT_NEAR(canvas.TextHeight("x"), 20, 1);

  // A fixed-pitch form font stays fixed-pitch.
  font.Name = "Courier New";
  font.Height = -13;
  canvas.SetFont(font);
  EXPECT_EQ(canvas.TextWidth("iiii"), canvas.TextWidth("WWWW"));
  EXPECT_GT(canvas.TextWidth("\xd0\x96\xd0\x96"), 0) << "Cyrillic is measured";
}

TEST(QtCanvasTest, RectanglesDotsAndLinesLeaveOutTheirFarEdge) {
  TQtImageCanvas canvas(100, 60);
  canvas.SetBrushColor(0x0000FF);
  // FillRect {10,10,20,20} covers 10 to 19 both ways, so column 20 and row 20 stay white.
  canvas.FillRect({10, 10, 20, 20});
  canvas.SetPixel(50, 5, 0x00FF00);
  canvas.SetPen({0x000000, 1, psSolid});
  canvas.MoveTo(0, 30);
  canvas.LineTo(10, 30);
  const TPixelPoint points[] = {{30, 40}, {30, 50}, {40, 45}, {60, 45}};
  // The counts split the four points into two polylines, (30,40)-(30,50) and (40,45)-(60,45), and
  // each stops short of its end point.
  const int counts[] = {2, 2};
  canvas.SetPen({0xFF0000, 1, psSolid});
  canvas.PolyPolyline(points, counts);
  canvas.SetPen({0x000000, 1, psSolid});
  canvas.SetBrushColor(0x00FFFF);
  // The pen runs on pixels 62 to 71 and 10 to 19, and the brush fills the inside, so column 72 and
  // row 20 stay white.
  canvas.Rectangle({62, 10, 72, 20});
  // A system colour is resolved: button face.
  canvas.SetBrushColor(0x8000000F);
  canvas.FillRect({80, 50, 82, 52});

  const QImage image = canvas.Image();
  EXPECT_EQ(image.pixel(10, 10), Rgb(0x0000FF));
  EXPECT_EQ(image.pixel(19, 19), Rgb(0x0000FF));
  EXPECT_EQ(image.pixel(20, 19), kWhite);
  EXPECT_EQ(image.pixel(19, 20), kWhite);
  EXPECT_EQ(image.pixel(50, 5), Rgb(0x00FF00));
  EXPECT_EQ(image.pixel(51, 5), kWhite);
  EXPECT_EQ(image.pixel(0, 30), Rgb(0));
  EXPECT_EQ(image.pixel(9, 30), Rgb(0));
  EXPECT_EQ(image.pixel(10, 30), kWhite) << "the end point of a line is not drawn";
  EXPECT_EQ(image.pixel(9, 31), kWhite);
  EXPECT_EQ(image.pixel(30, 49), Rgb(0xFF0000));
  EXPECT_EQ(image.pixel(30, 50), kWhite);
  EXPECT_EQ(image.pixel(45, 45), Rgb(0xFF0000));
  EXPECT_EQ(image.pixel(59, 45), Rgb(0xFF0000));
  EXPECT_EQ(image.pixel(60, 45), kWhite);
  // The button-face system colour comes out as 240,240,240.
  EXPECT_EQ(image.pixel(81, 51), qRgb(240, 240, 240));
  // A rectangle's outline runs on its own outer pixels.
  for (const QPoint& p : {QPoint(62, 10), QPoint(71, 10), QPoint(71, 19), QPoint(62, 19), QPoint(66, 10)})
    EXPECT_EQ(image.pixel(p), Rgb(0)) << p.x() << "," << p.y();
  EXPECT_EQ(image.pixel(66, 15), Rgb(0x00FFFF));
  EXPECT_EQ(image.pixel(72, 15), kWhite);
  EXPECT_EQ(image.pixel(66, 20), kWhite);
}

// The width-1 line at y 10 and the width-2 line at y 15 must each ink more than 60 and fewer than
// 190 of 199 columns, so both keep gaps.
TEST(QtCanvasTest, DashedPensKeepTheirGapsAtAnyWidth) {
  TQtImageCanvas canvas(200, 20);
  for (int width : {1, 2}) {
    canvas.SetPen({0, width, psDash});
    canvas.MoveTo(0, 5 + width * 5);
    canvas.LineTo(200, 5 + width * 5);
  }
  const QImage image = canvas.Image();
  for (int y : {10, 15}) {
    int ink = 0;
    for (int x = 0; x < 199; ++x) ink += IsInk(image.pixel(x, y));
    EXPECT_GT(ink, 60) << y;
    EXPECT_LT(ink, 190) << y;
  }
}

// At 200 %, FillRect {30,0,35,5} covers device pixels 60 to 69 and 0 to 9. The dot at 40,20 lands
// on 80,40 alone. The line at y 25 takes two rows, including 50, and ends before x 22.
TEST(QtCanvasTest, TheWorldTransformScalesDrawingButNotDotsOrClipRegions) {
  TQtImageCanvas canvas(100, 60);
  canvas.SetWorldTransform(TXForm::Scale(2, 2));
  canvas.SetBrushColor(0x0000FF);
  canvas.FillRect({30, 0, 35, 5});
  canvas.SetPixel(40, 20, 0x00FF00);
  canvas.SetPen({0, 1, psSolid});
  canvas.MoveTo(0, 25);
  canvas.LineTo(10, 25);
  // Device pixels: the left half of the image, bottom rows only.
  const TClipRegion region{{0, 55, 50, 60}};
  canvas.SelectClipRegion(&region);
  canvas.SetBrushColor(0xFF0000);
  canvas.FillRect({0, 0, 100, 100});
  canvas.SelectClipRegion(nullptr);

  const QImage image = canvas.Image();
  EXPECT_EQ(image.pixel(60, 0), Rgb(0x0000FF));
  EXPECT_EQ(image.pixel(69, 9), Rgb(0x0000FF));
  EXPECT_EQ(image.pixel(70, 9), kWhite);
  EXPECT_EQ(image.pixel(80, 40), Rgb(0x00FF00));
  EXPECT_EQ(image.pixel(81, 41), kWhite) << "a dot is one device pixel";
  // A pen of width 1 is 2 pixels wide at 200 %.
  int rows = 0;
  for (int y = 45; y < 55; ++y) rows += image.pixel(10, y) == Rgb(0);
  EXPECT_EQ(rows, 2);
  EXPECT_TRUE(image.pixel(10, 50) == Rgb(0));
  EXPECT_EQ(image.pixel(22, 50), kWhite);
  EXPECT_EQ(image.pixel(49, 59), Rgb(0xFF0000));
  EXPECT_EQ(image.pixel(50, 59), kWhite);
  EXPECT_EQ(image.pixel(49, 54), kWhite);
}

TEST(QtCanvasTest, TextIsSetAtItsTopLeftClippedAndTurned) {
  TQtImageCanvas canvas(200, 200);
  TCanvasFont font;
  font.Name = "Arial";
  font.Height = -20;
  font.Color = 0;
  canvas.SetFont(font);
  canvas.SetBrushStyle(bsClear);
  const int width = canvas.TextWidth("WWWW");
  const int height = canvas.TextHeight("WWWW");
  // The clip keeps only the left half of the text drawn at 10,10.
  const TPixelRect clip{10, 10, 10 + width / 2, 10 + height};
  canvas.TextOut(10, 10, "WWWW", &clip);

  // Turned by 90 degrees the text runs upwards from its reference point,
  // its top to the left.
  font.Escapement = 900;
  font.Orientation = 900;
  canvas.SetFont(font);
  // The ink is checked in x 100 to 100 plus the height and y 190 less the width up to 190, with
  // none below y 190 and none in x 80 to 98.
  canvas.TextOut(100, 190, "WWWW", nullptr);

  // With a solid brush the text's cell gets the brush colour.
  font.Escapement = font.Orientation = 0;
  canvas.SetFont(font);
  canvas.SetBrushColor(0x00FFFF);
  canvas.TextOut(10, 60, "i", nullptr);

  const QImage image = canvas.Image();
  EXPECT_TRUE(AnyInk(image, QRect(10, 10, width / 2, height)));
  EXPECT_FALSE(AnyInk(image, QRect(10 + width / 2, 0, 100, 50))) << "cut at the clip";
  EXPECT_FALSE(AnyInk(image, QRect(0, 0, 10, 50)));
  EXPECT_TRUE(AnyInk(image, QRect(100, 190 - width, height, width)));
  EXPECT_FALSE(AnyInk(image, QRect(100, 191, 100, 9))) << "nothing below the reference point";
  EXPECT_FALSE(AnyInk(image, QRect(80, 100, 19, 100))) << "nothing left of it";
  // This pixel lies in the cell of "i" and shows the brush colour.
  EXPECT_EQ(image.pixel(11, 61), Rgb(0x00FFFF));
}

}  // namespace
}  // namespace tarq
