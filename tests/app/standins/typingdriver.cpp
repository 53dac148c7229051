// A user at the keyboard of the real windowed program: the tests preload
// this library into tarqReports (LD_PRELOAD) with TARQ_DRIVER_DONE naming a
// file. Once the main window shows its tree, it opens "Бухгалтерская
// отчетность" as a double click does, goes down the balance sheet by
// TARQ_DRIVER_DOWNS's first number of Down keys (to its first amount) and
// types letters there (with Enter), then goes to the income statement, down
// by the second number, and types TARQ_DRIVER_VALUE there, leaving it in the
// cell's editor. Then it writes "typed" into the file (or
// what it could not find, after two minutes) and leaves the program to the
// test. With TARQ_DRIVER_THEN it types no letters and goes on after the
// value until the question "Сохранить изменения?" shows, and writes "asked":
// "close" closes the editing window; "settings" chooses the period
// TARQ_DRIVER_PERIOD in "Настройка" and confirms with OK. With
// TARQ_DRIVER_AMOUNTS (amounts split by ",") it types each of them into the
// balance sheet's first amount instead, one key every TARQ_DRIVER_KEY_MS
// (150 by default), each followed by Enter and Up (back to the same cell),
// as a user who types steadily does; once the window has nothing unsaved it
// writes "typed" and then, a line each, the text the cell's editor held when
// each Enter reached it. It reaches the
// program only through Qt's widgets and events; the notice "Важно !" it
// acknowledges whenever it shows.
#include <QAbstractItemModel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QAction>
#include <QMenu>
#include <QElapsedTimer>
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

namespace {

constexpr char kPart[] = "Бухгалтерская отчетность";

QWidget* FindVisible(const std::function<bool(QWidget*)>& wanted) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    if (wanted(top)) return top;
    for (QWidget* child : top->findChildren<QWidget*>())
      if (child->isVisible() && wanted(child)) return child;
  }
  return nullptr;
}

// Types text as a user does: the first character into the grid opens the
// cell's editor, the rest goes into the editor.
void TypeIntoCell(QWidget* grid, int downs, const QString& text, bool enter) {
  for (int i = 0; i < downs; ++i) QTest::keyClick(grid, Qt::Key_Down);
  QTest::keyClicks(grid, text.left(1));
  QWidget* editor = QApplication::focusWidget();
  if (editor == nullptr) editor = grid;
  QTest::keyClicks(editor, text.mid(1));
  if (enter) QTest::keyClick(editor, Qt::Key_Return);
}

// Clicks the widget once the step that found it is over: what the click
// opens runs an event loop of its own.
void ClickLater(QWidget* widget) {
  QTimer::singleShot(0, widget, [widget] { QTest::mouseClick(widget, Qt::LeftButton); });
}

class TTypingDriver : public QObject {
 public:
  TTypingDriver(QString doneFile, QString value, QStringList downs, QString then, QString period,
                QStringList amounts, int keyMs)
      : QObject(QCoreApplication::instance()),
        doneFile_(std::move(doneFile)),
        value_(std::move(value)),
        downs_(std::move(downs)),
        then_(std::move(then)),
        period_(std::move(period)),
        amounts_(std::move(amounts)),
        keyMs_(keyMs) {
    clock_.start();
    // Installed first, it sees a key when it reaches its widget, whatever
    // held it on the way.
    if (!amounts_.isEmpty()) QCoreApplication::instance()->installEventFilter(this);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, timer] {
      // The program processes messages inside its own work: one step at a
      // time.
      if (busy_) return;
      busy_ = true;
      const bool over = Step();
      busy_ = false;
      if (over) timer->stop();
    });
    timer->start(200);
    // A notice comes when the program has it to say, during a step too (a
    // window that opens runs the event loop while it loads), so it has a
    // timer of its own: Qt fires no timer again while its last timeout is
    // still being handled.
    auto* notices = new QTimer(this);
    connect(notices, &QTimer::timeout, this, [this] { AcknowledgeNotice(); });
    notices->start(200);
  }

 private:
  // True once there is nothing more to do.
  bool Step() {
    if (clock_.elapsed() > 120000) {
      Report("not typed: step " + QString::number(step_));
      return true;
    }
    if (step_ >= 3) return Then();
    if (step_ == 0) {
      auto* tree = static_cast<QTreeView*>(
          FindVisible([](QWidget* w) { return qobject_cast<QTreeView*>(w) != nullptr; }));
      if (tree == nullptr || tree->model() == nullptr) return false;
      tree->expandAll();
      const QModelIndexList found = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole,
                                                         QString::fromUtf8(kPart), 1,
                                                         Qt::MatchExactly | Qt::MatchRecursive);
      if (found.isEmpty()) return false;
      tree->scrollTo(found.front());
      const QPoint at = tree->visualRect(found.front()).center();
      step_ = 1;
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
      return false;
    }
    auto* window = static_cast<QMainWindow*>(FindVisible([](QWidget* w) {
      return qobject_cast<QMainWindow*>(w) != nullptr && w->windowTitle() == QString::fromUtf8(kPart);
    }));
    if (window == nullptr) return false;
    auto* pages = window->findChild<QTabWidget*>();
    // The pages take input once the window has loaded them.
    if (pages == nullptr || pages->count() < 2 || !pages->isEnabled() || QApplication::overrideCursor() != nullptr)
      return false;
    QApplication::setActiveWindow(window);
    if (step_ == 1 && !amounts_.isEmpty()) {
      step_ = 3;
      pages->setCurrentIndex(0);
      QWidget* grid = pages->widget(0);
      grid->setFocus();
      for (int i = 0; i < downs_.value(0).toInt(); ++i) QTest::keyClick(grid, Qt::Key_Down);
      window_ = window;
      TypeAmounts();
      return true;
    }
    if (step_ == 1) {
      step_ = 2;
      if (!then_.isEmpty()) return false;
      pages->setCurrentIndex(0);
      QWidget* grid = pages->widget(0);
      grid->setFocus();
      TypeIntoCell(grid, downs_.value(0).toInt(), QStringLiteral("abc"), true);
      return false;
    }
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(1).center());
    QWidget* grid = pages->widget(1);
    grid->setFocus();
    TypeIntoCell(grid, downs_.value(1).toInt(), value_, false);
    if (then_.isEmpty()) {
      Report(QStringLiteral("typed"));
      return true;
    }
    step_ = 3;
    window_ = window;
    return false;
  }

  // The box "Важно !" a new data place shows once, on the main window's
  // first round after the place opened: the user reads it and presses OK.
  void AcknowledgeNotice() {
    auto* notice = static_cast<QMessageBox*>(FindVisible([](QWidget* w) {
      return qobject_cast<QMessageBox*>(w) != nullptr && w->windowTitle() == QStringLiteral("Важно !");
    }));
    if (notice == nullptr || notice == acknowledged_) return;
    QAbstractButton* ok = notice->button(QMessageBox::Ok);
    if (ok == nullptr) return;
    acknowledged_ = notice;
    ClickLater(ok);
  }

  // The steps after the value, up to the question.
  bool Then() {
    const auto question = FindVisible([](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      return box != nullptr && box->text().contains(QStringLiteral("Сохранить изменения?"));
    });
    if (question != nullptr) {
      Report(QStringLiteral("asked"));
      return true;
    }
    if (step_ == 3 && then_ == QLatin1String("close")) {
      if (window_ == nullptr) return false;
      step_ = 4;
      QTimer::singleShot(0, window_, [window = window_] { window->close(); });
      return false;
    }
    if (step_ == 3) {
      QWidget* link = FindVisible([](QWidget* w) {
        auto* label = qobject_cast<QLabel*>(w);
        return label != nullptr && label->isEnabled() && label->text() == QStringLiteral("Настройка");
      });
      if (link == nullptr) return false;
      step_ = 4;
      ClickLater(link);
      return false;
    }
    if (step_ == 4 && then_ == QLatin1String("settings")) {
      QWidget* dialog = FindVisible([](QWidget* w) {
        return qobject_cast<QDialog*>(w) != nullptr && w->windowTitle() == QStringLiteral("Настройка программы");
      });
      if (dialog == nullptr) return false;
      auto* periods = dialog->findChild<QComboBox*>();
      const int index = periods != nullptr ? periods->findText(period_) : -1;
      QPushButton* ok = nullptr;
      for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->isDefault()) ok = button;
      if (index < 0 || ok == nullptr) return false;
      periods->setCurrentIndex(index);
      step_ = 5;
      ClickLater(ok);
    }
    return false;
  }

  // A key of the amounts at every tick, to whatever has the focus; then
  // the report once the window has saved everything.
  void TypeAmounts() {
    for (const QString& amount : amounts_) {
      for (const QChar c : amount) keys_.push_back(c);
      keys_.push_back(QChar(u'\r'));
      keys_.push_back(QChar(u'\x1e'));
    }
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, timer] {
      // Half a minute after the last key, what reached the cells is all
      // there is.
      if ((keys_.isEmpty() || clock_.elapsed() > 240000) && typedAt_ < 0) typedAt_ = clock_.elapsed();
      if (typedAt_ >= 0 && clock_.elapsed() - typedAt_ > 30000) {
        timer->stop();
        Report("not typed: " + QString::number(commits_.size()) + " amounts entered\n" + commits_.join('\n'));
        return;
      }
      if (!keys_.isEmpty()) {
        if (window_ == nullptr) return;
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr || focus->window() != window_) {
          // A notice took the focus: the user answers it first, then comes
          // back to the window.
          if (QApplication::activeModalWidget() == nullptr) QApplication::setActiveWindow(window_);
          return;
        }
        const QChar key = keys_.takeFirst();
        if (key == u'\r')
          QTest::keyClick(focus, Qt::Key_Return);
        else if (key == u'\x1e')
          QTest::keyClick(focus, Qt::Key_Up);
        else
          QTest::keyClicks(focus, QString(key));
        return;
      }
      if (commits_.size() < amounts_.size() || window_ == nullptr) return;
      QAction* save = nullptr;
      for (QAction* action : window_->findChildren<QAction*>())
        if (action->text() == QStringLiteral("Сохранить") && action->menu() == nullptr) save = action;
      if (save == nullptr || save->isEnabled()) return;
      timer->stop();
      Report("typed\n" + commits_.join('\n'));
    });
    timer->start(keyMs_);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return)
      if (auto* editor = qobject_cast<QLineEdit*>(watched)) commits_.push_back(editor->text());
    return false;
  }

  void Report(const QString& text) {
    QFile file(doneFile_);
    if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
  }

  QString doneFile_;
  QString value_;
  QStringList downs_;
  QString then_;
  QString period_;
  QStringList amounts_;
  int keyMs_ = 150;
  QList<QChar> keys_;
  QStringList commits_;
  qint64 typedAt_ = -1;
  QPointer<QWidget> window_;
  QPointer<QMessageBox> acknowledged_;
  QElapsedTimer clock_;
  int step_ = 0;
  bool busy_ = false;
};

void StartTypingDriver() {
  const QString done = qEnvironmentVariable("TARQ_DRIVER_DONE");
  if (done.isEmpty()) return;
  // Programs the program starts are no users' programs.
  qunsetenv("LD_PRELOAD");
  const QString value = qEnvironmentVariable("TARQ_DRIVER_VALUE", QStringLiteral("555"));
  const QStringList downs = qEnvironmentVariable("TARQ_DRIVER_DOWNS", QStringLiteral("1,1")).split(',');
  const QString then = qEnvironmentVariable("TARQ_DRIVER_THEN");
  const QString period = qEnvironmentVariable("TARQ_DRIVER_PERIOD");
  const QStringList amounts = qEnvironmentVariable("TARQ_DRIVER_AMOUNTS").split(',', Qt::SkipEmptyParts);
  const int keyMs = qEnvironmentVariableIntValue("TARQ_DRIVER_KEY_MS");
  QTimer::singleShot(0, [done, value, downs, then, period, amounts, keyMs] {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
      new TTypingDriver(done, value, downs, then, period, amounts, keyMs > 0 ? keyMs : 150);
  });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartTypingDriver)
