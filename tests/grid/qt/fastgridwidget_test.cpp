// The grid's Qt window on the offscreen platform: it shows a demo form (the
// picture is kept as a PNG for a person to look at), and Qt's keys, mouse,
// wheel, scroll bars and timers reach the grid as the grid's own input.
#include "grid/qt/fastgridwidget.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "grid/fastgrid.h"
#include "grid/range.h"
#include "tests/grid/demoform.h"
#include "tests/grid/qt/gridwindow.h"

namespace tarq {
namespace {

const QRgb kSilver = qRgb(0xC0, 0xC0, 0xC0);
const QRgb kWhite = qRgb(0xFF, 0xFF, 0xFF);

bool AnyInk(const QImage& image, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.rect().contains(x, y) && qGray(image.pixel(x, y)) < 100) return true;
  return false;
}

QImage Picture(TFastGridWidget& widget) {
  QApplication::processEvents();
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Kept in <build>/screens for a person to look at.
void Keep(const QImage& image, const char* name) {
  const QString folder = QString::fromUtf8(TARQ_BINARY_DIR) + "/screens";
  QDir().mkpath(folder);
  EXPECT_TRUE(image.save(folder + "/" + name)) << name;
}

TEST(FastGridWidgetTest, ShowsADemoFormAtEachZoom) {
  TFastGrid grid;
  grid.LoadFromXMLFile(DemoForm("bal.xmlm"));
  TFastGridWidget widget(grid);
  widget.resize(760, 480);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  const QImage image = Picture(widget);
  Keep(image, "fastgrid_bal_100.png");

  EXPECT_EQ(grid.GetView().ClientWidth, 760);
  // Headers are silver; an empty cell (column 2 of row 2: x 380..440, y
  // 52..76) is white inside.
  EXPECT_EQ(image.pixel(10, 10), kSilver);
  EXPECT_EQ(image.pixel(10, 60), kSilver);
  EXPECT_EQ(image.pixel(410, 64), kWhite);
  // The title across row 1, "Основные средства" in row 7 (y 172..196),
  // nothing written in column 2 of row 3.
  EXPECT_TRUE(AnyInk(image, QRect(22, 22, 700, 28)));
  EXPECT_TRUE(AnyInk(image, QRect(22, 174, 340, 20)));
  EXPECT_FALSE(AnyInk(image, QRect(384, 80, 52, 16)));

  // At half the size the headers are 10 pixels and row 7 sits at half its
  // place; the rest of the window shows more of the grid.
  grid.SetZoomFactor(50);
  const QImage half = Picture(widget);
  Keep(half, "fastgrid_bal_50.png");
  EXPECT_EQ(grid.GetView().ClientWidth, 1520);
  EXPECT_EQ(half.pixel(5, 5), kSilver);
  EXPECT_EQ(half.pixel(5, 100), kSilver);
  EXPECT_NE(half.pixel(15, 15), kSilver);
  EXPECT_TRUE(AnyInk(half, QRect(11, 87, 170, 10)));
  EXPECT_TRUE(AnyInk(half, QRect(11, 11, 350, 14)));

  // Twice the size: the header corner grows over what was cell (1, 1).
  grid.SetZoomFactor(200);
  const QImage zoomed = Picture(widget);
  Keep(zoomed, "fastgrid_bal_200.png");
  EXPECT_NE(image.pixel(30, 30), kSilver);
  EXPECT_EQ(zoomed.pixel(30, 30), kSilver);
  EXPECT_TRUE(AnyInk(zoomed, QRect(44, 348, 680, 40)));  // row 7 at twice its place
}

// A grid that notes the input it is given.
class TInputGrid : public TFastGrid {
 public:
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override {
    Note("down", button, shift, x, y);
    if (failOnMouse) throw std::runtime_error("refused");
  }
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override { Note("up", button, shift, x, y); }
  void MouseMove(TShiftState shift, int x, int y) override { Note("move", 0, shift, x, y); }
  void DblClick() override { log.push_back("double"); }
  void KeyDown(uint16_t& key, TShiftState shift) override {
    log.push_back("key " + std::to_string(key) + " " + std::to_string(shift));
  }
  void KeyPress(char32_t ch) override { log.push_back("char " + std::to_string(static_cast<unsigned>(ch))); }
  void TimerTick(int id) override { ++ticks[id]; }
  TCursorShape GetCursorShape(int x, int) override { return x < 100 ? crHSplit : crDefault; }

  void Note(const char* what, int button, TShiftState shift, int x, int y) {
    log.push_back(std::string(what) + " " + std::to_string(button) + " " + std::to_string(shift) + " " +
                  std::to_string(x) + "," + std::to_string(y));
  }
  bool Logged(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }

  std::vector<std::string> log;
  std::map<int, int> ticks;
  bool failOnMouse = false;
};

using FastGridWidgetInputTest = GridWindowTest<TInputGrid>;

TEST_F(FastGridWidgetInputTest, KeysBecomeVirtualKeysAndTypedCharacters) {
  QTest::keyClick(widget, Qt::Key_Tab);
  QTest::keyClick(widget, Qt::Key_Backtab, Qt::ShiftModifier);
  QTest::keyClick(widget, Qt::Key_7);
  QTest::keyClick(widget, Qt::Key_Down, Qt::ControlModifier);
  QTest::keyClick(widget, Qt::Key_Enter);
  // A Cyrillic letter has no virtual key of its own here: only its character.
  QKeyEvent letter(QEvent::KeyPress, 0x416, Qt::NoModifier, QString::fromUtf8("Ж"));
  QApplication::sendEvent(widget, &letter);
  // Modifier keys are keys of their own.
  EXPECT_EQ(grid.log, (std::vector<std::string>{"key 9 0", "char 9", "key 16 1", "key 9 1", "char 9", "key 55 0",
                                                "char 55", "key 17 4", "key 40 4", "key 13 0", "char 13",
                                                "char 1046"}));
  // Tab stays with the grid.
  EXPECT_EQ(window.focusWidget(), widget);

  EXPECT_EQ(TFastGridWidget::VirtualKey(Qt::Key_PageDown), VK_NEXT);
  EXPECT_EQ(TFastGridWidget::VirtualKey(Qt::Key_F2), VK_F1 + 1);
  EXPECT_EQ(TFastGridWidget::VirtualKey(Qt::Key_Z), 'Z');
  EXPECT_EQ(TFastGridWidget::ShiftState(Qt::ShiftModifier | Qt::AltModifier, Qt::RightButton),
            ssShift | ssAlt | ssRight);
}

TEST_F(FastGridWidgetInputTest, MouseInputArrivesInWindowPixels) {
  QWidget* area = widget->viewport();
  QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, QPoint(30, 40));
  EXPECT_EQ(grid.log, (std::vector<std::string>{"down 0 9 30,40", "up 0 1 30,40"}));
  grid.log.clear();

  QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(50, 60));
  // The double click, then the press marked double (left button 8, double 64).
  const auto at = std::find(grid.log.begin(), grid.log.end(), "double");
  ASSERT_NE(at, grid.log.end());
  ASSERT_NE(at + 1, grid.log.end());
  EXPECT_EQ(*(at + 1), "down 0 72 50,60");

  // Moves set the pointer the grid asks for.
  QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), area->mapToGlobal(QPointF(40, 40)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(area, &move);
  EXPECT_TRUE(grid.Logged("move 0 0 40,40"));
  EXPECT_EQ(area->cursor().shape(), Qt::SplitHCursor);
  QMouseEvent away(QEvent::MouseMove, QPointF(300, 40), area->mapToGlobal(QPointF(300, 40)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(area, &away);
  EXPECT_EQ(area->cursor().shape(), Qt::ArrowCursor);

  // A grid operation that fails does not take the window down with it.
  grid.failOnMouse = true;
  QTest::mousePress(area, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(grid.Logged("up 0 0 10,10"));
}

TEST_F(FastGridWidgetInputTest, WheelAndScrollBarsScrollTheGrid) {
  QWidget* area = widget->viewport();
  QWheelEvent wheel(QPointF(100, 100), area->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -WHEEL_DELTA),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(area, &wheel);
  EXPECT_EQ(grid.GetView().FirstScrollRow(), 2);

  EXPECT_FALSE(widget->verticalScrollBar()->isVisible());
  grid.SetScrollBars(ssVertical);
  QApplication::processEvents();
  QScrollBar* bar = widget->verticalScrollBar();
  EXPECT_TRUE(bar->isVisible());
  EXPECT_FALSE(widget->horizontalScrollBar()->isVisible());
  EXPECT_EQ(bar->minimum(), 1);
  EXPECT_GT(bar->maximum(), 200);
  EXPECT_EQ(bar->value(), 2);

  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(grid.GetView().FirstScrollRow(), 3);
  EXPECT_EQ(bar->value(), 3);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  const int afterPage = grid.GetView().FirstScrollRow();
  EXPECT_GT(afterPage, 10);
  EXPECT_EQ(bar->value(), afterPage);
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(grid.GetView().FirstScrollRow(), bar->maximum());
  grid.SetTopRow(10);
  EXPECT_EQ(bar->value(), 10);

  grid.SetBorderStyle(bsSingle);
  EXPECT_EQ(widget->frameShape(), QFrame::StyledPanel);
}

TEST_F(FastGridWidgetInputTest, TimersTickUntilStoppedAndFocusComesBack) {
  IFastViewport* viewport = grid.GetViewport();
  ASSERT_NE(viewport, nullptr);
  viewport->StartTimer(1, 5);
  EXPECT_TRUE(QTest::qWaitFor([&] { return grid.ticks[1] >= 3; }, 30000));
  viewport->StopTimer(1);
  const int ticks = grid.ticks[1];
  QTest::qWait(50);
  EXPECT_EQ(grid.ticks[1], ticks);

  window.findChild<QLineEdit*>()->setFocus();
  QApplication::processEvents();
  viewport->SetFocus();
  QApplication::processEvents();
  EXPECT_EQ(window.focusWidget(), widget);
  EXPECT_EQ(viewport->ClientWidth(), widget->viewport()->width());
}

}  // namespace
}  // namespace tarq
