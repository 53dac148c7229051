#include "platform/qt/qtuitimers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace tarq {
namespace {

// Runs the event loop until done() or the bound has passed.
bool RunEventsUntil(const std::function<bool()>& done, int boundMs = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > boundMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

TEST(QtUiTimers, TicksOnTheEventLoopUntilStoppedFromItsOwnTick) {
  TQtUiTimers timers;
  int ticks = 0, other = 0;
  int id = 0;
  id = timers.StartTimer(10, [&] {
    if (++ticks == 3) timers.StopTimer(id);
  });
  const int otherId = timers.StartTimer(10, [&] { ++other; });
  EXPECT_NE(id, otherId);
  ASSERT_TRUE(RunEventsUntil([&] { return ticks == 3 && other >= 6; }));
  EXPECT_EQ(ticks, 3);  // stopped: no tick after the third
  timers.StopTimer(otherId);
  timers.StopTimer(otherId);  // a second stop is ignored
  const int seen = other;
  QElapsedTimer clock;
  clock.start();
  RunEventsUntil([&] { return clock.elapsed() > 50; });
  EXPECT_EQ(other, seen);
}

}  // namespace
}  // namespace tarq
