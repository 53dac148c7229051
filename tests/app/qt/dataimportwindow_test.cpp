// The window of the import runner on the offscreen platform: the log of a
// source, the stop button's question and the "OK" that ends a run's window.
#include "app/import/qt/dataimportwindow.h"

#include <QDialog>
#include <QDir>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "runtime/messagehook.h"
#include "tests/app/qt/modalwindow.h"

namespace tarq {
namespace {

TEST(DataImportWindow, ShowsTheLogAsksBeforeStoppingAndClearsOnOk) {
  TdataImportFrm model;
  // The window and the model point at each other: the window is built on the model, and View lets
  // the model report to the window.
  TdataImportWindow window(model);
  model.View = &window;
  EXPECT_EQ(window.windowTitle().toStdString(), "Загрузка данных");

  // A running import shows the stop button and hides the close button.
  window.RunningChanged(true);
  window.ShowWindow();
  // A source that does not exist: the log gets its start line and a not-found line, and no data is
  // read.
  model.ImportSource(TImportTask{"/nonexistent/balance.txt", "model", "BAL", "win1251", "tab", "", "import", ""});
  const QStringList lines = window.memo->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 2);
  // Only the start of the first line is fixed; what follows the opening parenthesis is not
  // checked.
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Загрузка файла: /nonexistent/balance.txt (")));
  EXPECT_EQ(lines[1].toStdString(), "Файл не найден: /nonexistent/balance.txt");
  // A progress of one out of three becomes the bar's value and maximum.
  window.ProgressChanged(3, 1);
  EXPECT_EQ(window.progress->maximum(), 3);
  EXPECT_EQ(window.progress->value(), 1);
  EXPECT_TRUE(window.btnStop->isVisible());
  EXPECT_FALSE(window.btnClose->isVisible());

  // "Прервать" asks; only "Yes" stops.
  std::vector<std::string> asked;
  // The hook answers with whatever answer holds, so the first click is refused and the second
  // accepted.
  int answer = kIdNo;
  TMessageHook before = SetMessageHook([&](void*, const std::string& text, const std::string& caption, unsigned) {
    asked.push_back(caption + "|" + text);
    return answer;
  });
  QTest::mouseClick(window.btnStop, Qt::LeftButton);
  EXPECT_FALSE(model.StopRequested);
  answer = kIdYes;
  QTest::mouseClick(window.btnStop, Qt::LeftButton);
  EXPECT_TRUE(model.StopRequested);
  // The hook is put back before the check, so it never outlives the locals it captures.
  SetMessageHook(before);
  EXPECT_EQ(asked, (std::vector<std::string>(
                       2, "Подтверждение|Прервать импорт? Часть моделей останутся незаполненными.")));

  // With the run over, close replaces stop.
  window.RunningChanged(false);
  EXPECT_FALSE(window.btnStop->isVisible());
  EXPECT_TRUE(window.btnClose->isVisible());
  const QString folder = QString::fromUtf8(TARQ_BINARY_DIR) + "/screens";
  QDir().mkpath(folder);
  window.grab().save(folder + "/data-import.png");
  // Close empties the log in the window and in the model, and hides the window.
  QTest::mouseClick(window.btnClose, Qt::LeftButton);
  EXPECT_TRUE(window.memo->toPlainText().isEmpty());
  EXPECT_TRUE(model.Memo.empty());
  EXPECT_FALSE(window.isVisible());
}

// Opened from a modal window, as the data operations window opens it, the
// window still takes the user's clicks: "Прервать" stops the run.
TEST(DataImportWindow, TakesClicksWhenOpenedFromAModalWindow) {
  TdataImportFrm model;
  TdataImportWindow window(model);
  model.View = &window;
  // An empty dialog stands in for the modal data operations window; its exec below runs the steps
  // once it is shown.
  QDialog operations;
  const TMessageHook before =
      SetMessageHook([](void*, const std::string&, const std::string&, unsigned) { return kIdYes; });
  testing::WhenShown(operations, [&] {
    window.RunningChanged(true);
    window.ShowWindow();
    // The window must be exposed before its platform window can take the click.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint stop = window.btnStop->mapTo(&window, window.btnStop->rect().center());
    // The click goes to the platform window at the button's centre, mapped into window
    // coordinates, the way a user's click arrives, not straight to the button.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, stop);
    // The stop can come after the click, so it is waited for, up to 30 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.StopRequested; }, 30000));
  });
  operations.exec();
  SetMessageHook(before);
  EXPECT_TRUE(model.StopRequested);
}

}  // namespace
}  // namespace tarq
