/*
 * Checks window placement. FitRectInArea brings a stored rectangle back wholly inside an area,
 * clamping its size first and then moving it. ScreenOfRect picks the screen a rectangle overlaps
 * most, else the primary. The second test needs two screens; on fewer it reruns itself in a child
 * process on a two-screen offscreen platform.
 */
#include "platform/qt/windowplacement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <ostream>

#include "tests/platform/qt/screensprocess.h"

// Rects in failure messages as people read them.
void PrintTo(const QRect& rect, std::ostream* out) {
  *out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

namespace tarq {
namespace {

struct TFitCase {
  const char* What;
  QRect Stored;
  QRect Area;
  QRect Fitted;
};

TEST(WindowPlacement, AStoredRectComesBackWholeInTheArea) {
  const QRect screen(0, 0, 1024, 768);
  // A screen with a panel along its top, and one right of another.
  const QRect underPanel(0, 27, 1024, 741);
  const QRect second(1024, 0, 1280, 1024);
  // A 1200-wide rectangle is cut to 1024 and set at x 0, and because 500+450 passes 768 it moves
  // up to 768-450 = 318. Off to the right gives 1024-800 = 224. Below the second screen, the width
  // becomes 1280 at x 1024 and y becomes 1024-300 = 724.
  const TFitCase cases[] = {
      {"fits", QRect(300, 100, 600, 400), screen, QRect(300, 100, 600, 400)},
      {"fills the area", screen, screen, screen},
      {"fits the second screen", QRect(1100, 40, 900, 700), second, QRect(1100, 40, 900, 700)},
      {"wider than the area, low", QRect(300, 500, 1200, 450), screen, QRect(0, 318, 1024, 450)},
      {"larger both ways", QRect(-50, -50, 2000, 1000), screen, screen},
      {"off to the right", QRect(1300, 100, 800, 500), screen, QRect(224, 100, 800, 500)},
      {"off to the left and above", QRect(-900, -700, 400, 300), screen, QRect(0, 0, 400, 300)},
      {"under the panel", QRect(10, 0, 500, 300), underPanel, QRect(10, 27, 500, 300)},
      {"left of the second screen", QRect(0, 0, 300, 200), second, QRect(1024, 0, 300, 200)},
      {"below the second screen", QRect(2000, 1500, 1400, 300), second, QRect(1024, 724, 1280, 300)},
  };
  for (const TFitCase& c : cases) {
    const QRect fitted = FitRectInArea(c.Stored, c.Area);
    EXPECT_EQ(fitted, c.Fitted) << c.What;
    // Whatever the case, the result must lie inside the area.
    EXPECT_TRUE(c.Area.contains(fitted)) << c.What;
  }
}

// Two screens side by side, the left one the primary.
constexpr char kTwoScreens[] =
    R"({"screens": [{"name": "left", "x": 0, "y": 0, "width": 1024, "height": 768},)"
    R"( {"name": "right", "x": 1024, "y": 0, "width": 1280, "height": 1024}]})";

TEST(WindowPlacement, ARectBelongsToTheScreenItOverlapsMostElseThePrimary) {
  // In the child process, a platform that still gives one screen makes the helper's first
  // assertion fail, so the test cannot loop.
  if (QGuiApplication::screens().size() < 2) {
    testing::RunCurrentTestOnScreens(kTwoScreens);
    return;
  }
  // 900,100 at 400 wide overlaps the left screen by 124 columns and the right by 276, so it goes
  // right. -500,100 at 600 wide overlaps only the left. 5000,5000 overlaps neither and falls back
  // to the primary.
  const struct {
    QRect Stored;
    const char* Screen;
  } cases[] = {
      {QRect(1300, 100, 800, 500), "right"},
      {QRect(900, 100, 400, 300), "right"},
      {QRect(-500, 100, 600, 300), "left"},
      {QRect(5000, 5000, 100, 100), "left"},
  };
  // The fallback case depends on the primary being the left screen.
  ASSERT_EQ(QGuiApplication::primaryScreen()->name(), "left");
  for (const auto& c : cases) {
    const QScreen* screen = ScreenOfRect(c.Stored);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->name().toStdString(), c.Screen) << ::testing::PrintToString(c.Stored);
  }
}

}  // namespace
}  // namespace tarq
