// The program's windows on a virtual X display with a window manager, where
// a window's frame (its title bar and edges) is told only after the window
// is mapped, after it was placed: the main window and a dialog fitted to
// the whole screen come back with their title bars and edges on the
// screen, and what they store at the close comes back the same at the next
// start.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <signal.h>
#include <set>
#include <string>
#include <thread>

#include "app/mainform.h"
#include "app/programentry.h"
#include "app/qt/mainwindow.h"
#include "app/qt/programwindows.h"
#include "platform/qt/windowplacement.h"
#include "platform/qt/windowrect.h"
#include "platform/settingsstore.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"
#include "tests/app/programenv.h"
#include "tests/app/qt/x11/windowserver.h"
#include "tests/platform/qt/windowmanagerprocess.h"

namespace tarq {
namespace {

std::string Shown(const QRect& rect) {
  return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "x" +
         std::to_string(rect.height());
}

// The frame stands whole in the available area where it fits in it, and at
// the area's left or top edge where it is wider or taller: its title bar is
// on the screen.
bool Reachable(const QRect& frame, const QRect& area) {
  const auto span = [](int start, int size, int areaStart, int areaSize) {
    return size > areaSize ? start == areaStart : start >= areaStart && start + size <= areaStart + areaSize;
  };
  return span(frame.x(), frame.width(), area.x(), area.width()) &&
         span(frame.y(), frame.height(), area.y(), area.height());
}

// Waits, 30 s at most, until the window manager has told the window's
// frame and the window stands where wanted says.
bool FramedAndPlaced(QWidget& window, const std::function<bool(QWidget&)>& wanted) {
  return QTest::qWaitFor([&] { return window.isVisible() && !FrameMargins(&window).isNull() && wanted(window); },
                         30000);
}

bool OnTheScreen(QWidget& window) {
  return Reachable(window.frameGeometry(), window.screen()->availableGeometry());
}

struct TMainCase {
  const char* What;
  // The virtual screen the case runs on.
  const char* Screen;
  int Left, Top, Width, Height;
};

const TMainCase kMainCases[] = {
    {"far above and left of the screen", "1024x768", -2000, -2000, 600, 400},
    {"at the screen's top edge", "1024x768", 10, 1, 700, 500},
    {"off to the right", "1024x768", 1300, 100, 900, 450},
    {"at the limits of int", "1024x768", 2147483647, 2147483647, 2147483647, 2147483647},
    {"on a screen narrower than the window can be", "800x600", 300, 500, 1200, 450},
};

std::string ScreenOfThisRun() {
  const QSize size = QGuiApplication::primaryScreen()->size();
  return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// Runs the current test under the window manager on each screen.
void RunUnderWindowManager(const std::set<std::string>& screens) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  for (const std::string& screen : screens) {
    SCOPED_TRACE(screen);
    testing::RunTestUnderWindowManager(std::string(test->test_suite_name()) + "." + test->name(), screen);
  }
}

int AnswerOk(void*, const std::string&, const std::string&, unsigned) { return kIdOk; }

class WindowsUnderAWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::UnderWindowManager()) return;
    if (!env_.Prepare()) GTEST_SKIP() << "this build has no XBRL runtime";
    env_.StoreDemoChoice();
    SetMessageHook(AnswerOk);
  }
  void TearDown() override { SetMessageHook({}); }

  // Starts the program's windows, waits until the main window stands as
  // wanted with its frame told, and closes it; the client rect it stood at,
  // in placed (false when it did not stand as wanted).
  bool StartAndClose(const std::function<bool(QWidget&)>& wanted, QRect& placed) {
    TProgramModules modules(env_.Options());
    TProgramWindows windows(Structure(), &env_.Store());
    // The program's start puts its own message box in place; a message its
    // timers show while the test waits (the version check's) would wait for
    // a click for good.
    const TMessageHook programBox = SetMessageHook(AnswerOk);
    TmainFormWindow& window = windows.MainWindow();
    window.SetActions({});
    const bool stood = FramedAndPlaced(window, wanted);
    EXPECT_TRUE(stood) << "frame " << Shown(window.frameGeometry()) << ", area "
                       << Shown(window.screen()->availableGeometry());
    placed = window.geometry();
    window.close();
    SetMessageHook(programBox);
    return stood;
  }

  std::string StoredRect(const std::string& key) {
    TSettingsStore& store = env_.Store();
    return store.ReadString(key, "Left") + "," + store.ReadString(key, "Top") + " " + store.ReadString(key, "Width") +
           "x" + store.ReadString(key, "Height");
  }

  testing::TProgramEnv env_;
};

TEST_F(WindowsUnderAWindowManager, TheMainWindowsTitleBarIsOnTheScreenAndItsPlacementComesBackTheSame) {
  if (!testing::UnderWindowManager()) {
    std::set<std::string> screens;
    for (const TMainCase& c : kMainCases) screens.insert(c.Screen);
    return RunUnderWindowManager(screens);
  }
  const std::string key = MainSettingsKey("demo");
  for (const TMainCase& c : kMainCases) {
    if (ScreenOfThisRun() != c.Screen) continue;
    SCOPED_TRACE(c.What);
    env_.Store().WriteValue(key, "Left", std::to_string(c.Left));
    env_.Store().WriteValue(key, "Top", std::to_string(c.Top));
    env_.Store().WriteValue(key, "Width", std::to_string(c.Width));
    env_.Store().WriteValue(key, "Height", std::to_string(c.Height));
    env_.Store().WriteValue(key, "State", "0");
    QRect first, second;
    if (!StartAndClose(OnTheScreen, first)) continue;
    EXPECT_EQ(StoredRect(key), Shown(first));
    // The next start: where it was at the close, and stored the same again.
    StartAndClose([&](QWidget& window) { return window.geometry() == first; }, second);
    EXPECT_EQ(Shown(second), Shown(first));
    EXPECT_EQ(StoredRect(key), Shown(first));
  }
}

// Sends the program's requests and waits, 30 s at most, until the window
// manager has taken the window in, reading none of the window system's
// answers meanwhile: they wait for the program as they wait for a busy one.
bool TakenInUnread(WId window) {
  test::SendProgramRequests();
  const QDeadlineTimer deadline(30000);
  while (!test::ManagedByWindowManager(window)) {
    if (deadline.hasExpired()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Whether the process is stopped, as /proc tells.
bool Stopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t name = line.rfind(')');
  return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'T';
}

// Holds the window manager up while it lives, as a busy one is held up: the
// requests for the program's windows wait for it. Never while it holds the
// X server for itself (a grab, for a moment while it frames a window): the
// server would then answer nobody, the program and this test included,
// until it went on. Such a stop is undone and tried again a moment later;
// Held() says whether it came to a hold within 30 s, Where() what stood
// in the way. A grab the server takes up only after the stop (its request
// still on its way) is met by a watch: the window manager goes on at once,
// and Broken() says the hold did not last.
class THeldWindowManager {
 public:
  THeldWindowManager() : pid_(qEnvironmentVariableIntValue("TARQ_WINDOW_MANAGER_PID")) {
    if (pid_ <= 0) {
      where_ = "the window manager's process is not known";
      return;
    }
    // Connected while the window manager runs: a grab holds up even a new
    // connection's setup.
    if (!test::ServerAnswersWithin(std::chrono::seconds(30))) {
      where_ = "the X server did not answer within 30 s";
      return;
    }
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
      ::kill(pid_, SIGSTOP);
      const QDeadlineTimer stopping(5000);
      while (!Stopped(pid_) && !stopping.hasExpired()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (!Stopped(pid_)) {
        where_ = "the window manager did not stop";
      } else if (test::ServerAnswersWithin(std::chrono::milliseconds(500))) {
        held_ = true;
        watch_ = std::thread([this] { Watch(); });
        return;
      } else {
        where_ = "the window manager held the X server each time it was stopped";
      }
      ::kill(pid_, SIGCONT);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~THeldWindowManager() {
    ending_ = true;
    if (watch_.joinable()) watch_.join();
    if (pid_ > 0) ::kill(pid_, SIGCONT);
  }
  bool Held() const { return held_; }
  bool Broken() const { return broken_; }
  const std::string& Where() const { return where_; }

 private:
  // The only user of the test's polling connection while the hold lasts.
  void Watch() {
    while (!ending_) {
      if (!test::ServerAnswersWithin(std::chrono::seconds(1))) {
        broken_ = true;
        ::kill(pid_, SIGCONT);
        std::fprintf(stderr, "the held window manager grabbed the X server: it goes on\n");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  pid_t pid_;
  bool held_ = false;
  std::atomic<bool> ending_{false};
  std::atomic<bool> broken_{false};
  std::string where_;
  std::thread watch_;
};

// A busy window manager answers late: the window manager has framed and
// shown a window, the program has not yet read a word of it, and it places
// the window at its stored rect. It then reads the window manager's first
// answers, of the window as it was shown, and fits the window again with
// its frame, all while the window manager has not yet done what it was
// asked. Once it has, the window stands, as the X server holds it, where it
// was fitted with its frame.
TEST_F(WindowsUnderAWindowManager, AWindowPlacedWhileTheWindowManagerIsBusyStandsWhereItWasFittedWithItsFrame) {
  if (!testing::UnderWindowManager()) return RunUnderWindowManager({"1024x768"});
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* What;
    TScreenRect Stored;
  } cases[] = {
      {"at the screen's top edge", {10, 1, 700, 500}},
      {"far above and left of the screen", {-2000, -2000, 600, 400}},
      {"off to the right", {1300, 100, 900, 450}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // A hold the window manager's own grab broke says nothing: the case
    // runs again, with a window of its own.
    for (int attempt = 1;; ++attempt) {
      QWidget window;
      window.resize(1000, 640);
      window.show();
      const WId id = window.winId();
      ASSERT_TRUE(TakenInUnread(id)) << "the window manager did not take the window in within 30 s";
      {
        THeldWindowManager held;
        ASSERT_TRUE(held.Held()) << held.Where();
        PlaceRestoredWindow(&window, c.Stored, TStoredCorner::Client);
        const bool framed = QTest::qWaitFor(
            [&] { return !FrameMargins(&window).isNull() && window.windowHandle()->isExposed(); }, 30000);
        if (held.Broken()) {
          ASSERT_LT(attempt, 5) << "the window manager grabbed the X server while held, " << attempt << " times";
          continue;
        }
        ASSERT_TRUE(framed)
            << "with the window manager held, the program read no frame of the window or it was not shown: frame "
            << Shown(window.frameGeometry()) << ", exposed " << window.windowHandle()->isExposed();
      }
      QRect server;
      const bool placed = QTest::qWaitFor(
          [&] {
            server = test::ClientRectOnServer(id);
            return server == window.geometry() && server.size() == QSize(c.Stored.Width, c.Stored.Height) &&
                   Reachable(window.frameGeometry(), area);
          },
          30000);
      EXPECT_TRUE(placed) << "on the server " << Shown(server) << ", in the program " << Shown(window.geometry())
                          << ", frame " << Shown(window.frameGeometry());
      break;
    }
  }
}

// A window stored maximised, as the editing window is at first, shows
// maximised; once the user makes it normal again, it stands with its own
// frame on the screen, not fitted with the frame it had maximised (one
// without edges, which the window manager still tells for a moment).
TEST_F(WindowsUnderAWindowManager, AWindowShownMaximisedIsOnTheScreenWithItsFrameOnceNormalAgain) {
  if (!testing::UnderWindowManager()) return RunUnderWindowManager({"1024x768"});
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QMargins normalFrame;
  {
    QWidget probe;
    probe.show();
    ASSERT_TRUE(FramedAndPlaced(probe, [](QWidget&) { return true; }));
    normalFrame = FrameMargins(&probe);
  }
  QWidget window;
  // As the editing window stores the whole area at first: at its top-left.
  PlaceRestoredWindow(&window, {area.x(), area.y() + 1, area.width() - 2, area.height() - 30}, TStoredCorner::Client);
  window.setWindowState(Qt::WindowMaximized);
  window.show();
  const WId id = window.winId();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !FrameMargins(&window).isNull() && test::ClientRectOnServer(id).width() == area.width(); }, 30000))
      << "not maximised: " << Shown(test::ClientRectOnServer(id));
  window.showNormal();
  EXPECT_TRUE(FramedAndPlaced(window, [&](QWidget& shown) {
    return !shown.isMaximized() && FrameMargins(&shown) == normalFrame && OnTheScreen(shown) &&
           test::ClientRectOnServer(id) == shown.geometry();
  })) << "frame " << Shown(window.frameGeometry()) << ", on the server " << Shown(test::ClientRectOnServer(id));
}

// A dialog restored through the form storage as the validation parameters,
// the open-axis identifiers and the pick list are, stored as large as the
// whole screen: its buttons come back on the screen.
TEST_F(WindowsUnderAWindowManager, ADialogFittedToTheWholeScreenHasItsFrameOnTheScreen) {
  if (!testing::UnderWindowManager()) return RunUnderWindowManager({"1024x768"});
  const std::string key = "Software\\Morvanel\\Test\\Dialog";
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  env_.Store().WriteValue(key, "Left", std::to_string(area.x()));
  env_.Store().WriteValue(key, "Top", std::to_string(area.y()));
  env_.Store().WriteValue(key, "Width", std::to_string(area.width()));
  env_.Store().WriteValue(key, "Height", std::to_string(area.height()));
  // Its owner, as the editing window owns the dialogs.
  QWidget owner;
  owner.setGeometry(100, 100, 300, 200);
  owner.show();
  const auto open = [&](const std::function<bool(QWidget&)>& wanted) {
    QDialog dialog(&owner);
    dialog.setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addStretch();
    layout->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel));
    RestoreWindowRect(&dialog, env_.Store(), key);
    dialog.show();
    EXPECT_TRUE(FramedAndPlaced(dialog, wanted)) << "frame " << Shown(dialog.frameGeometry()) << ", area "
                                                 << Shown(area);
    SaveWindowRect(&dialog, env_.Store(), key);
    return QRect(dialog.pos(), dialog.size());
  };
  const QRect first = open(OnTheScreen);
  EXPECT_EQ(StoredRect(key), Shown(first));
  const QRect second = open([&](QWidget& dialog) { return QRect(dialog.pos(), dialog.size()) == first; });
  EXPECT_EQ(Shown(second), Shown(first));
}

}  // namespace
}  // namespace tarq
