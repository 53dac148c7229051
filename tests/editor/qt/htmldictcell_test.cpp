// A cell whose dictionary is an HTML page, in the report editing window on
// the offscreen platform over the real XBRL runtime: a copy of the demo binds
// the legal form to its page of legal forms. The page's window opens next to
// the cell at a size that shows its rows; a row clicked in the page goes
// into the cell, saved with the page, also when the focus left the cell's
// editor while the page was up. The clicks on the cell's button also run on
// X11 (tests/editor/qt/CMakeLists.txt).
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "browser/web/browserwindow.h"
#include "browser/web/securitymanager.h"
#include "dicts/htmldict.h"
#include "dicts/web/htmldictpages.h"
#include "editor/editform.h"
#include "editor/qt/editformview.h"
#include "grid/dictionary.h"
#include "grid/qt/qtscreencanvas.h"
#include "grid/typededitors.h"
#include "repgrid/qt/repgridwidget.h"
#include "repgrid/reprange.h"
#include "runtime/messagehook.h"
#include "tests/editor/linkedconfig.h"
#include "tests/editor/qtedit/openedwindow.h"
#include "tests/editor/registryenv.h"
#include "tests/xmls/widgetdriver.h"

namespace tarq {
namespace {

constexpr char kLegalForm[] = "dem:LegalForm";

// The demo copied into folder (made anew), its legal form picked in the
// demo's HTML page of legal forms in place of its list; returns folder.
std::string HtmlDictConfiguration(const std::string& folder) {
  return test::DemoCopyWithStructure(folder, [](std::string& xml) {
    const std::string list = "concept=\"dem:LegalForm\" editor=\"OPF\"";
    const size_t at = xml.find(list);
    if (at == std::string::npos) {
      ADD_FAILURE() << "the demo's legal form has no list";
      return;
    }
    xml.replace(at, list.size(), "concept=\"dem:LegalForm\" editor=\"opf.html\"");
  });
}

// The dictionary's window, once shown.
TTarqBrowserForm* ShownDictionary() {
  const QList<TTarqBrowserForm*> windows = TTarqBrowserForm::Windows();
  return !windows.isEmpty() && windows.last()->isVisible() ? windows.last() : nullptr;
}

QString Evaluate(TTarqBrowserForm& form, const QString& script) {
  bool ok = false;
  const QVariant value = form.WebBrowser()->EvaluateScript(script, 10000, &ok);
  EXPECT_TRUE(ok) << script.toStdString();
  return value.toString();
}

class HtmlDictCell : public test::RegistryEnvironment {
 protected:
  std::string ConfigurationFolder() override { return HtmlDictConfiguration(folders_ / "config"); }
  void SetUp() override {
    RegistryEnvironment::SetUp();
    if (!Ready()) return;
    InstallQtScreenCanvas();
    SetReportPartFactory([this]() -> std::unique_ptr<IReportPart> { return NewEditFormWithView(registry_.get()); });
    CreateDictionaryRegistry();
    InstallHtmlDictPages();
    // As the program trusts its configuration's pages.
    AddProcessTrustedFolder(configuration_->Folder());
    oldHook_ = SetMessageHook([this](void*, const std::string& text, const std::string& caption, unsigned) {
      messages_.push_back(caption + "|" + text);
      return kIdNo;
    });
    // A page that never closes its window must fail the test, not hang it.
    watchdog_.setSingleShot(true);
    QObject::connect(&watchdog_, &QTimer::timeout, [] {
      ADD_FAILURE() << "the dictionary's page did not close";
      for (TTarqBrowserForm* window : TTarqBrowserForm::Windows()) window->CloseWindow();
    });
    watchdog_.start(150000);
  }
  void TearDown() override {
    watchdog_.stop();
    if (registry_) registry_->FreeParts();
    SetHtmlDictPageRunner(nullptr);
    FreeDictionaryRegistry();
    if (oldHook_) SetMessageHook(oldHook_);
    RegistryEnvironment::TearDown();
  }

  // The legal form's cell on the balance sheet.
  static TPoint LegalFormCell(TXBRLRepGrid& page) {
    for (int row = 1; row <= page.GetMaxRow(); ++row)
      for (int col = 1; col <= page.GetMaxCol(); ++col)
        if (TXBRLRepRange* cell = page.RangeAt(TPoint{col, row}, true); cell && cell->GetConcept() == kLegalForm)
          return TPoint{col, row};
    return TPoint{0, 0};
  }
  // The "..." button of the open editor.
  static QToolButton* DotsButton(TXBRLRepGridWidget* grid) {
    for (QToolButton* button : grid->viewport()->findChildren<QToolButton*>())
      if (button->isVisible() && button->text() == "...") return button;
    return nullptr;
  }
  // Opens the cell's editor with a double click and clicks its button; act
  // runs on the dictionary's page once it has loaded. Returns whether the
  // page was shown.
  bool PickWith(TXBRLRepGridWidget* grid, TPoint at, std::function<void(TTarqBrowserForm&)> act) {
    TXBRLRepGrid& page = grid->RepGrid();
    const TPixelRect rect = page.CellRectToClient(TRect{at.X, at.Y, at.X, at.Y}, 0);
    const QPoint centre((rect.Left + rect.Right) / 2 - rect.Height(), (rect.Top + rect.Bottom) / 2);
    page.SetCursorCell(at);
    QApplication::setActiveWindow(grid->window());
    grid->setFocus();
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_NE(dynamic_cast<TFastBtnEditor*>(page.GetEditor()), nullptr);
    QToolButton* dots = DotsButton(grid);
    if (dots == nullptr) {
      ADD_FAILURE() << "no button";
      return false;
    }
    bool shown = false;
    test::WhenShown([] { return ShownDictionary(); },
                    [&shown, act](QWidget* window) {
                      auto& form = *static_cast<TTarqBrowserForm*>(window);
                      shown = true;
                      if (!form.WebBrowser()->WaitForReady(90000)) {
                        ADD_FAILURE() << "the page did not load";
                        form.CloseWindow();
                        return;
                      }
                      act(form);
                    });
    QTest::mouseClick(dots, Qt::LeftButton);
    // The editor's widgets that went meanwhile, deleted.
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return shown;
  }
  // The row with code clicked in the page: it answers and closes the
  // window, after this call returns.
  static void ClickRow(TTarqBrowserForm& form, const char* code) {
    Evaluate(form, QString("setTimeout(function () { document.getElementById('row%1').click(); }, 0); 'ok'")
                       .arg(code));
  }

  std::vector<std::string> messages_;
  TMessageHook oldHook_;
  QTimer watchdog_;
};

TEST_F(HtmlDictCell, APickOpensNextToTheCellShowsThePageAndIsStoredAlsoWhenTheFocusLeftTheEditor) {
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "FIN");
  ASSERT_NE(view, nullptr);
  TXBRLEditForm* part = view->Part();
  TXBRLRepGridWidget* grid = view->Grids[0];
  TXBRLRepGridEx& page = part->Page(0);
  const TPoint at = LegalFormCell(page);
  ASSERT_GT(at.X, 0);
  ASSERT_EQ(page.RangeAt(at, true)->ItemType(), itDictButton);

  // The window opens below or above the cell and shows the page's every row
  // whole.
  QRect cell;
  bool shown = PickWith(grid, at, [&](TTarqBrowserForm& form) {
    const TPixelRect r = page.CellRectToClient(TRect{at.X, at.Y, at.X, at.Y}, 0);
    cell = QRect(grid->viewport()->mapToGlobal(QPoint(r.Left, r.Top)),
                 grid->viewport()->mapToGlobal(QPoint(r.Right, r.Bottom)));
    // The editor over the cell is a pixel inside it; a window system may
    // add a few more.
    const QRect window = form.frameGeometry();
    EXPECT_TRUE(std::abs(window.top() - cell.bottom()) <= 4 || std::abs(window.bottom() - cell.top()) <= 4)
        << window.top() << " " << window.bottom() << " cell " << cell.top() << " " << cell.bottom();
    // Its left edge at the cell's, unless the screen ends before its right.
    EXPECT_TRUE(std::abs(window.left() - cell.left()) <= 4 ||
                (window.left() < cell.left() && window.right() == form.screen()->availableGeometry().right()))
        << window.left() << " " << window.right() << " cell " << cell.left();
    EXPECT_EQ(Evaluate(form, "String(document.querySelectorAll('tr.row').length)"), "3");
    EXPECT_EQ(Evaluate(form, "(function () { var rows = document.querySelectorAll('tr'); for (var i = 0;"
                             " i < rows.length; i++) { var r = rows[i].getBoundingClientRect();"
                             " if (r.bottom > window.innerHeight || r.right > window.innerWidth) return 'cut: ' + i; }"
                             " return 'whole'; })()"),
              "whole");
    // The page paints after it has loaded.
    QTest::qWait(300);
    QPixmap picture = view->grab();
    QPainter painter(&picture);
    painter.drawPixmap(form.mapToGlobal(QPoint(0, 0)) - view->mapToGlobal(QPoint(0, 0)), form.grab());
    painter.end();
    const QString folder = QString::fromUtf8(TARQ_BINARY_DIR) + "/screens";
    QDir().mkpath(folder);
    EXPECT_TRUE(picture.save(folder + "/html_dict_cell.png"));
    ClickRow(form, "02");
  });
  ASSERT_TRUE(shown);
  EXPECT_EQ(page.RangeAt(at, true)->GetText(), "02");
  EXPECT_TRUE(view->Action(cmd::kSave)->isEnabled());
  page.HideEditor();

  // While the page is up the focus goes back to the editing window, to
  // another control than the cell's editor: the grid ends the edit, and the
  // row clicked then is the cell's all the same.
  shown = PickWith(grid, at, [&](TTarqBrowserForm& form) {
    QApplication::setActiveWindow(view);
    view->Pages->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          return page.GetEditor() == nullptr;
        },
        5000));
    ClickRow(form, "03");
  });
  ASSERT_TRUE(shown);
  EXPECT_EQ(page.RangeAt(at, true)->GetText(), "03");
  EXPECT_TRUE(view->Action(cmd::kSave)->isEnabled());
  EXPECT_EQ(messages_, std::vector<std::string>{});

  QApplication::setActiveWindow(view);
  QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(view->Action(cmd::kSave)->isEnabled());
  TXBRLRepGrid stored;
  registry_->PrepareModelGrid(stored, "BAL", false, false);
  registry_->LoadModelData(stored);
  EXPECT_EQ(stored.RangeAt(at, true)->GetText(), "03");
}

// A user's clicks reach the program as the window system hands them over:
// at a place on the top-level window, which finds the widget there, and
// with the release coming later than the press, once what the press set off
// has run. Twenty clicks at the button's place open the page twenty times;
// Escape closes it each time, and the cell keeps its value and its editor.
TEST_F(HtmlDictCell, ClicksAtTheButtonsPlaceOnTheWindowOpenThePageEveryTimeAndEscapeClosesIt) {
  TXBRLEditFormView* view = test::OpenShownWindow(*registry_, "FIN");
  ASSERT_NE(view, nullptr);
  TXBRLRepGridWidget* grid = view->Grids[0];
  TXBRLRepGridEx& page = view->Part()->Page(0);
  const TPoint at = LegalFormCell(page);
  ASSERT_GT(at.X, 0);
  const std::string value = page.RangeAt(at, true)->GetText();
  QWindow* window = view->windowHandle();
  ASSERT_NE(window, nullptr);
  const auto onWindow = [window](const QWidget* widget, QPoint point) {
    return window->mapFromGlobal(widget->mapToGlobal(point));
  };

  for (int click = 1; click <= 20; ++click) {
    SCOPED_TRACE("click " + std::to_string(click));
    QApplication::setActiveWindow(view);
    const TPixelRect rect = page.CellRectToClient(TRect{at.X, at.Y, at.X, at.Y}, 0);
    const QPoint cell((rect.Left + rect.Right) / 2 - rect.Height(), (rect.Top + rect.Bottom) / 2);
    QTest::mouseDClick(window, Qt::LeftButton, {}, onWindow(grid->viewport(), cell));
    QApplication::processEvents();
    ASSERT_NE(dynamic_cast<TFastBtnEditor*>(page.GetEditor()), nullptr);
    QToolButton* dots = DotsButton(grid);
    ASSERT_NE(dots, nullptr);
    const QPoint place = onWindow(dots, dots->rect().center());

    // Escape on the page's window once its page has loaded.
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      TTarqBrowserForm* form = ShownDictionary();
      if (form == nullptr) return;
      poll.stop();
      shown = true;
      EXPECT_TRUE(form->WebBrowser()->WaitForReady(90000)) << "the page did not load";
      QTest::keyClick(form->windowHandle(), Qt::Key_Escape);
    });
    poll.start(5);
    QTest::mousePress(window, Qt::LeftButton, {}, place);
    QApplication::processEvents();
    QTest::mouseRelease(window, Qt::LeftButton, {}, place);
    poll.stop();
    ASSERT_TRUE(shown) << "the page did not open";
    EXPECT_EQ(ShownDictionary(), nullptr) << "Escape left the page open";
    EXPECT_EQ(page.RangeAt(at, true)->GetText(), value);
    // The page's window took the focus as a window does when it becomes
    // active: the edit it was opened from goes on, as under a dialog.
    QApplication::processEvents();
    EXPECT_NE(dynamic_cast<TFastBtnEditor*>(page.GetEditor()), nullptr) << "the edit ended";

    page.HideEditor();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(messages_, std::vector<std::string>{});
}

}  // namespace
}  // namespace tarq
