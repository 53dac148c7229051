// Runs a test of this binary in a process of its own, on Qt's offscreen
// platform with other screens: for what the tests' own screen is too small
// or too few for. The screens are the platform's configuration (JSON).
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <string>

namespace tarq::testing {

// Set in the process that runs a test on other screens.
inline bool OnTestScreens() { return qEnvironmentVariableIsSet("TARQ_TEST_SCREENS"); }

// Fails the current test unless the test named (suite.name) passed on
// screens; skipped there, the current test is skipped.
inline void RunTestOnScreens(const char* screens, const std::string& name) {
  ASSERT_FALSE(OnTestScreens()) << "the platform did not take the screens " << screens;
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString config = folder.filePath("screens.json");
  QFile file(config);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(screens);
  file.close();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
  environment.insert("TARQ_TEST_SCREENS", "1");
  // The one test runs whole, whichever shard of its binary this one is.
  environment.remove("GTEST_TOTAL_SHARDS");
  environment.remove("GTEST_SHARD_INDEX");
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QString::fromStdString("--gtest_filter=" + name)});
  ASSERT_TRUE(child.waitForFinished(300000));
  const std::string output = child.readAll().toStdString();
  ASSERT_EQ(child.exitCode(), 0) << output;
  if (output.find("[  SKIPPED ] 1 test") != std::string::npos) GTEST_SKIP() << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// The current test again, on screens.
inline void RunCurrentTestOnScreens(const char* screens) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  RunTestOnScreens(screens, std::string(test->test_suite_name()) + "." + test->name());
}

}  // namespace tarq::testing
