// Runs a test of this binary in a process of its own on a virtual X display
// with a window manager (openbox): for what only a window manager does, such
// as telling a window's frame after the window is mapped. The display is
// one of its own, whatever else runs beside it, and the test starts once
// openbox manages it (tests/x11display.sh).
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <signal.h>
#include <unistd.h>

#include <string>

namespace tarq::testing {

// Set in the process that runs a test under the window manager.
inline bool UnderWindowManager() { return qEnvironmentVariableIsSet("TARQ_TEST_WINDOW_MANAGER"); }

// Fails the current test unless the test named (suite.name) passed under a
// window manager on a virtual screen of the size given ("1024x768"); skips
// it where the virtual display or the window manager is not installed.
inline void RunTestUnderWindowManager(const std::string& name, const std::string& screen) {
  ASSERT_FALSE(UnderWindowManager()) << "the test did not see the window manager's display";
  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  const QString openbox = QStandardPaths::findExecutable("openbox");
  if (xvfb.isEmpty() || openbox.isEmpty()) GTEST_SKIP() << "Xvfb or openbox is not installed";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString display = QString(TARQ_TEST_DATA) + "/../x11display.sh";
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("TARQ_TEST_WINDOW_MANAGER", "1");
  environment.insert("XDG_CONFIG_HOME", folder.filePath("config"));
  // As in every run on X11: the X11 platform's own libraries (libdbus,
  // xcb) leave allocations at exit that no frame of ours holds; the same
  // code's leaks are checked in the offscreen runs.
  const QString sanitizer = environment.value("ASAN_OPTIONS");
  environment.insert("ASAN_OPTIONS", sanitizer.isEmpty() ? "detect_leaks=0" : sanitizer + ":detect_leaks=0");
  environment.remove("GTEST_TOTAL_SHARDS");
  environment.remove("GTEST_SHARD_INDEX");
  QProcess child;
  // In a process group of its own, so that the display, the window manager
  // and the test end together with it when it runs past its time.
  child.setChildProcessModifier([] { ::setsid(); });
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(display, {"--wm", "--screen", QString::fromStdString(screen + "x24"),
                        QCoreApplication::applicationFilePath(), QString::fromStdString("--gtest_filter=" + name)});
  ASSERT_TRUE(child.waitForStarted()) << display.toStdString() << ": " << child.errorString().toStdString();
  // Four minutes each, so that a test that runs on two screens says what it
  // saw before CTest's own limit (ten minutes) ends it.
  if (!child.waitForFinished(240000)) {
    if (child.processId() > 0) ::kill(-static_cast<pid_t>(child.processId()), SIGKILL);
    child.waitForFinished(10000);
    FAIL() << "no answer within 4 minutes: " << child.readAll().toStdString();
  }
  const std::string output = child.readAll().toStdString();
  ASSERT_EQ(child.exitCode(), 0) << output;
  if (output.find("[  SKIPPED ] 1 test") != std::string::npos) GTEST_SKIP() << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace tarq::testing
