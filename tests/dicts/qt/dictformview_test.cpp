// The pick-list window on the offscreen platform, driven through its widgets
// by a plain dictionary of the demo configuration.
#include "dicts/qt/dictformview.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

#include "dicts/plaindict.h"
#include "platform/settingsstore.h"
#include "tests/platform/tempdir.h"

namespace tarq {
namespace {

const std::string kDemo = std::string(TARQ_TEST_DATA) + "/../../demo/dicts";

// Each test points the user settings at a fresh temporary folder, installs the Qt pick-list view
// as the form runner and loads the demo stock dictionary. WhenShown must be queued before the
// blocking SelectValue or SelectFromList call that opens the window. shown_ counts the windows a
// queued drive actually reached.
class DictFormViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before anything reads the user settings, so the width, sort option and placement the
    // window stores start empty in each test and stay inside the temporary folder.
    setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
    CreateDictionaryRegistry();
    // From here on, SelectValue and SelectFromList open a TDictFormView; TearDown clears the
    // runner again so no later test opens a window.
    InstallDictFormView();
    dict_.SetFilePlace(kDemo);
    dict_.SetFileName("stock.dic");
  }
  void TearDown() override {
    SetDictFormRunner(nullptr);
    FreeDictionaryRegistry();
  }
  // Runs drive on the window once it is shown modally.
  void WhenShown(std::function<void(TDictFormView&)> drive) {
    // A zero-delay timer fires only once an event loop runs, which here is the modal loop of the
    // window the caller is about to open.
    QTimer::singleShot(0, [this, drive] {
      auto* view = qobject_cast<TDictFormView*>(QApplication::activeModalWidget());
      if (!view) {
        // Without a modal window the drive is skipped and the failure is recorded, rather than the
        // drive being run on a null view.
        ADD_FAILURE() << "no pick list shown";
        return;
      }
      ++shown_;
      drive(*view);
      // Closes a window the drive left open, so the blocking call returns instead of waiting
      // forever.
      if (view->isVisible()) view->reject();
    });
  }
  static void ClickRow(TDictFormView& view, int row, bool twice = false) {
    // The centre of the row's rectangle is in viewport coordinates, which is why both clicks go to
    // the viewport and not to the list itself.
    const QPoint at = view.List->visualItemRect(view.List->item(row)).center();
    // A double click is a click and the double-click event that follows it.
    QTest::mouseClick(view.List->viewport(), Qt::LeftButton, {}, at);
    if (twice) QTest::mouseDClick(view.List->viewport(), Qt::LeftButton, {}, at);
  }
  // Types text that QTest's key tables lack (Cyrillic).
  static void Type(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
      // Key code 0 with the character as the event text: widgets that read the text still receive
      // the letter.
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(widget, &press);
      QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(widget, &release);
    }
  }
  static void SaveScreen(QWidget& widget, const QString& name) {
    const QString folder = QString::fromUtf8(TARQ_BINARY_DIR) + "/screens";
    QDir().mkpath(folder);
    widget.grab().save(folder + "/" + name + ".png");
  }

  test::TempDir dir_;
  TPlainDict dict_;
  int shown_ = 0;
};

// Key 210 opens the window on tab 1 at row 1. A row is clicked on tab 2 (key 310), then the search
// moves the choice to row 2, and OK returns that row's key.
TEST_F(DictFormViewTest, PicksOnAnotherTabAndFindsARow) {
  std::string key = "210";
  WhenShown([](TDictFormView& view) {
    EXPECT_EQ(view.windowTitle(), "Запасы и услуги");
    ASSERT_TRUE(view.Tabs->isVisible());
    ASSERT_EQ(view.Tabs->count(), 3);
    EXPECT_EQ(view.Tabs->tabText(1), "Товары");
    EXPECT_EQ(view.Tabs->currentIndex(), 1);
    EXPECT_EQ(view.List->currentRow(), 1);
    EXPECT_FALSE(view.InfoLabel->isVisible());
    EXPECT_FALSE(view.BtnAdd->isVisible());
    EXPECT_FALSE(view.PanelFind->isVisible());

    QTest::mouseClick(view.Tabs, Qt::LeftButton, {}, view.Tabs->tabRect(2).center());
    ASSERT_EQ(view.List->count(), 3);
    ClickRow(view, 1);
    EXPECT_EQ(view.Model().ResultKey(), "310");
    // Wrapped values make rows of different heights, none cut to nothing.
    EXPECT_GT(view.List->visualItemRect(view.List->item(0)).height(), 10);
    SaveScreen(view, "dict_form");

    view.MiFind->trigger();
    EXPECT_TRUE(view.PanelFind->isVisible());
    EXPECT_FALSE(view.BtnFind->isEnabled());
    Type(view.EditFind, "СВЯЗ");
    // Typing alone moves the current row to the first match, before the find button is pressed.
    EXPECT_EQ(view.List->currentRow(), 2);
    EXPECT_TRUE(view.BtnFind->isEnabled());
    QTest::mouseClick(view.BtnFind, Qt::LeftButton);
    EXPECT_FALSE(view.BtnFind->isEnabled());
    EXPECT_TRUE(view.BtnFindPrev->isEnabled());
    SaveScreen(view, "dict_form_find");
    QTest::mouseClick(view.SpeedButton1, Qt::LeftButton);
    EXPECT_FALSE(view.PanelFind->isVisible());
    QTest::mouseClick(view.BtnOk, Qt::LeftButton);
  });
  EXPECT_TRUE(dict_.SelectValue("", 1, "Запасы и услуги", key));
  EXPECT_EQ(shown_, 1);
  // 320 is the row found by the search, which replaced the clicked 310.
  EXPECT_EQ(key, "320");

  const TSettingsStore store = TSettingsStore::User();
  // Closing the window stores its width and state in the user settings.
  EXPECT_EQ(store.ReadString(kDictFormKey, "Width"), "440");
  EXPECT_EQ(store.ReadString(kDictFormKey, "State"), "0");
}

TEST_F(DictFormViewTest, KeepsTheSortOptionAndCancelKeepsTheValue) {
  TStringList list;
  for (const char* line : {"Сталь=s", "Медь=m", "Алюминий=a"}) list.Add(line);
  std::string result;
  WhenShown([](TDictFormView& view) {
    EXPECT_EQ(view.windowTitle(), "Выбор из списка");
    EXPECT_FALSE(view.Tabs->isVisible());
    EXPECT_EQ(view.List->currentRow(), 0);
    view.MiSort->trigger();
    EXPECT_EQ(view.List->item(0)->text(), "Алюминий=a");
    EXPECT_EQ(view.List->currentRow(), 2);  // the chosen row stays chosen
    ClickRow(view, 1);
    EXPECT_EQ(view.Model().ResultKey(), "Медь");
    QTest::mouseClick(view.BtnCancel, Qt::LeftButton);
  });
  // Cancel returns false and leaves the result at the value passed in. Sorting reorders only the
  // window's rows; the caller's list keeps its order.
  EXPECT_FALSE(SelectFromList(list, "Сталь", false, result));
  EXPECT_EQ(result, "Сталь");
  EXPECT_EQ(list[0], "Сталь=s");

  // The next window opens sorted; a double click chooses and closes.
  WhenShown([](TDictFormView& view) {
    // The sort option was stored by the previous window and read back by this one.
    EXPECT_TRUE(view.MiSort->isChecked());
    EXPECT_EQ(view.List->item(0)->text(), "Алюминий=a");
    ClickRow(view, 0, true);
  });
  EXPECT_TRUE(SelectFromList(list, "Сталь", false, result));
  EXPECT_EQ(shown_, 2);
  // The result is the text before "=" in the chosen row.
  EXPECT_EQ(result, "Алюминий");
}

TEST_F(DictFormViewTest, AddsAValueTypedByHand) {
  TStringList list;
  list.Add("шт=штука");
  std::string result;
  WhenShown([](TDictFormView& view) {
    EXPECT_TRUE(view.BtnAdd->isVisible());
    EXPECT_TRUE(view.BtnLoad->isVisible());
    EXPECT_TRUE(view.InfoLabel->isVisible());
    EXPECT_EQ(view.InfoLabel->text(), "Единица измерения");
    // Queued before the click, because the click blocks inside the input dialog's own modal loop;
    // this timer fills in and accepts that dialog.
    QTimer::singleShot(0, [] {
      auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(input, nullptr);
      EXPECT_EQ(input->windowTitle(), "Другой элемент");
      EXPECT_EQ(input->labelText(), "Введите значение вручную");
      input->setTextValue("кг");
      input->accept();
    });
    QTest::mouseClick(view.BtnAdd, Qt::LeftButton);
  });
  // The true argument lets the user add a value, and the last argument is the text shown in the
  // info label.
  EXPECT_TRUE(SelectFromList(list, "шт", true, result, "Единица измерения"));
  EXPECT_EQ(result, "кг");
}

// A placement stored on a larger screen or a monitor no longer attached
// comes back whole on the screen; one that fits comes back as stored.
TEST_F(DictFormViewTest, AStoredPlacementComesBackWholeOnTheScreen) {
  // The area of the primary screen that windows may occupy.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* What;
    QRect Stored;
    bool Fits;
  } cases[] = {
      {"fits", QRect(area.x() + 40, area.y() + 30, 400, 300), true},
      {"larger than the screen", QRect(area.x() + 200, area.y() + 100, area.width() + 300, area.height() + 200), false},
      {"wholly off the screen", QRect(area.right() + 300, area.y() + 50, 440, 480), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TSettingsStore store = TSettingsStore::User();
    // Writes the placement the window will read when it opens.
    store.WriteValue(kDictFormKey, "Left", std::to_string(c.Stored.x()));
    store.WriteValue(kDictFormKey, "Top", std::to_string(c.Stored.y()));
    store.WriteValue(kDictFormKey, "Width", std::to_string(c.Stored.width()));
    store.WriteValue(kDictFormKey, "Height", std::to_string(c.Stored.height()));
    // Capturing c by reference is fine here, because the drive runs inside this iteration's
    // SelectValue call.
    WhenShown([&](TDictFormView& view) {
      const QRect frame = view.frameGeometry();
      EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                        << frame.height();
      if (c.Fits) {
        EXPECT_EQ(QRect(view.pos(), view.size()), c.Stored);
      }
    });
    std::string key;
    // The result is not checked; WhenShown closes the window with reject.
    dict_.SelectValue("", 1, "Запасы и услуги", key);
  }
  // Three windows shown means no case was skipped for want of a modal window.
  EXPECT_EQ(shown_, 3);
}

}  // namespace
}  // namespace tarq
