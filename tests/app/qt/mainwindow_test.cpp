// The program's windowed road in this process on the offscreen platform: the
// process-wide objects on the demo configuration with the real XBRL runtime,
// the main window with its stored settings restored, its tree of the menu
// set with the forms' change and holder information, a report part opened
// from the tree, the progress bar, and the closing in order.
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QCloseEvent>
#include <QTimer>
#include <QToolBar>
#include <QTest>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/qt/dataform.h"
#include "app/qt/linklabel.h"
#include "app/package/qt/preparewindow.h"
#include "app/qt/programwindows.h"
#include "app/qt/settingsform.h"
#include "app/qt/vercheckform.h"
#include "browser/web/pagescript.h"
#include "editor/dialogs/qt/taxisdupview.h"
#include "editor/editform.h"
#include "editor/qt/editformview.h"
#include "editor/reportforms.h"
#include "platform/settingsstore.h"
#include "core/progress.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"
#include "runtime/modelsettings.h"
#include "repgrid/qt/repgridwidget.h"
#include "repgrid/axis.h"
#include "repgrid/reprange.h"
#include "runtime/structure.h"
#include "tests/app/programenv.h"
#include "tests/app/qt/financialswindow.h"
#include "tests/app/qt/modalwindow.h"
#include "tests/platform/qt/screensprocess.h"
#include "xmls/xmltreelistwidget.h"

namespace tarq {
namespace {

using testing::TProgramEnv;

// The debtors' page: its first debtor's row and the amount's column.
constexpr int kFirstDebtorRow = 5;
constexpr int kDebtorAmountCol = 3;

constexpr char kUsersScreen[] = R"({"screens": [{"name": "users", "x": 0, "y": 0, "width": 1024, "height": 768}]})";
constexpr char kWideScreen[] = R"({"screens": [{"name": "wide", "x": 0, "y": 0, "width": 1920, "height": 1080}]})";

using testing::SaveScreen;
using testing::WhenModalShown;

std::string LabelText(const QLabel* label) { return label->text().toStdString(); }

// Takes the addresses the desktop is asked to open.
class TUrlCatcher : public QObject {
  Q_OBJECT

 public:
  std::vector<std::string> Urls;

 public slots:
  void Open(const QUrl& url) { Urls.push_back(url.toString().toStdString()); }
};

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!env_.Prepare()) GTEST_SKIP() << "this build has no XBRL runtime";
  }
  // After the runtime layer's start, which puts its default in place.
  void CaptureMessages() {
    SetMessageHook([this](void*, const std::string& text, const std::string& caption, unsigned) {
      messages_.push_back(caption + "|" + text);
      return kIdOk;
    });
  }
  // The main window's round tells of the program's version once it has
  // looked at a new data place (as another period's is), whenever its tick
  // falls: a test that goes over to one leaves that notice out.
  void CaptureMessagesButTheVersionNotice() {
    SetMessageHook([this](void*, const std::string& text, const std::string& caption, unsigned) {
      if (caption != kVersionNotice) messages_.push_back(caption + "|" + text);
      return kIdOk;
    });
  }
  static constexpr char kVersionNotice[] = "Важно !";
  void TearDown() override {
    SetOpenReportPart(nullptr);
    SetMessageHook({});
  }

  // Chooses the organisation and the period in the settings dialog that a
  // click on link opens, and confirms with OK; false when no such dialog
  // came or it had no such period.
  static bool ChooseInSettings(QWidget* link, const char* ogrn, const char* period) {
    bool chosen = false;
    WhenModalShown([&](QWidget& modal) {
      auto* dialog = dynamic_cast<TsettingsFrm*>(&modal);
      ASSERT_NE(dialog, nullptr) << modal.windowTitle().toStdString();
      dialog->OgrnEdit->setText(QString::fromUtf8(ogrn));
      const int index = dialog->PeriodList->findText(QString::fromUtf8(period));
      ASSERT_GE(index, 0) << period;
      dialog->PeriodList->setCurrentIndex(index);
      chosen = true;
      QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
    });
    QTest::mouseClick(link, Qt::LeftButton);
    return chosen;
  }

  // Waits for window's tree, opens "Бухгалтерская отчетность" from it and
  // waits for its balance sheet's data; null (a failure added) otherwise.
  static TXBRLEditForm* OpenLoadedFinancials(TmainFormWindow& window) {
    if (!QTest::qWaitFor([&] { return window.Tree->isVisible(); }, 30000)) {
      ADD_FAILURE() << LabelText(window.WaitLabel) << " / " << Structure().StatusText();
      return nullptr;
    }
    return testing::OpenFinancials();
  }

  // The node of a top-level item's child form, found by key.
  static TVXMLTreeNode* FindForm(TVXMLTreeList& tree, const std::string& key) {
    for (TVXMLTreeNode* node = tree.GetFirstNode(); node != nullptr; node = node->GetNext()) {
      if (node->TagName == "form" && node->Element.GetAttribute("key") == key) return node;
    }
    return nullptr;
  }

  // Takes window's actions away (no update check at start) and waits until
  // its tree shows; false when it never does.
  static bool TreeShown(TmainFormWindow& window) {
    window.SetActions({});
    if (!QTest::qWaitFor([&] { return window.Tree->isVisible(); }, 30000)) return false;
    QTest::qWait(50);
    return true;
  }

  // The window's least width is more than the tests' own screen holds: a
  // test of placements that must fit runs on a screen as users have; true
  // when it ran there.
  static bool RanOnUsersScreen() {
    if (QGuiApplication::primaryScreen()->availableGeometry().width() >= 1024) return false;
    testing::RunCurrentTestOnScreens(kUsersScreen);
    return true;
  }

  TProgramEnv env_;
  std::vector<std::string> messages_;
};

TEST_F(MainWindow, WithoutAStoredChoiceItWaitsForTheSettings) {
  TProgramModules modules(env_.Options());
  CaptureMessages();
  TProgramWindows windows(Structure(), &env_.Store());
  TmainFormWindow& window = windows.MainWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 30000));
  QTest::qWait(100);
  EXPECT_EQ(LabelText(window.WaitLabel), TmainForm::kDesignedWaitText);
  EXPECT_TRUE(window.WaitLabel->isVisible());
  EXPECT_FALSE(window.Tree->isVisible());
  EXPECT_FALSE(window.LinkTest->isEnabled());
  EXPECT_EQ(Proxy()->StartupState(), TStartupState::NotStarted);
  EXPECT_EQ(LabelText(window.NameLabel), Structure().GetProgramName());
  EXPECT_EQ(LabelText(window.VersionLabel), "Версия: 1.1 от 20.01.2025");
  SaveScreen(window, "main-window-unset");
  window.close();
  // Nothing was chosen, so nothing but the defaults was stored.
  EXPECT_EQ(ReadMainSettings(env_.Store(), "demo").Ogrn, "");
}

TEST_F(MainWindow, ShowsTheModelTreeOpensAPartAndClosesInOrder) {
  env_.StoreDemoChoice();
  std::vector<std::string> opened;
  {
    TProgramModules modules(env_.Options());
    CaptureMessages();
    TProgramWindows windows(Structure(), &env_.Store());
    TmainFormWindow& window = windows.MainWindow();
    TVXMLTreeList& tree = window.Tree->Model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Tree->isVisible(); }, 30000))
        << LabelText(window.WaitLabel) << " / " << Structure().StatusText();
    EXPECT_FALSE(window.WaitLabel->isVisible());
    for (TLinkLabel* link : {window.LinkTest, window.LinkData, window.LinkExport,
                             window.LinkPrint, window.LinkPrepare})
      EXPECT_TRUE(link->isEnabled()) << link->text().toStdString();
    EXPECT_EQ(Structure().Ogrn(), testing::kDemoOgrn);
    EXPECT_EQ(Structure().PeriodCaption(), testing::kDemoAnnual);

    // The annual menu: two folders, the statements and the receivables.
    ASSERT_EQ(tree.TopLevelCount(), 2);
    EXPECT_EQ(tree.CellText(*tree.TopLevel(0), 0), "Годовая бухгалтерская отчетность");
    TVXMLTreeNode* fin = FindForm(tree, "FIN");
    TVXMLTreeNode* rcv = FindForm(tree, "RCV");
    ASSERT_NE(fin, nullptr);
    ASSERT_NE(rcv, nullptr);
    EXPECT_EQ(tree.CellText(*rcv, 1), "RCV");

    // What the façade knows of the forms shows in their columns: the change
    // and comment of the form, and who holds it or one of its pages.
    TProxy& facade = *Proxy();
    ASSERT_TRUE(facade.SetInstanceInfo("RCV", "changed", "12.03.2025 10:15:00"));
    ASSERT_TRUE(facade.SetInstanceInfo("RCV", "comments", "сверено"));
    ASSERT_TRUE(facade.SetInstanceInfo("RCV", "user", "pc7/ann"));
    // The information and the locks are refreshed on the façade's thread: an
    // answer asked for just before a change may still come in without it;
    // the next one has it.
    EXPECT_TRUE(QTest::qWaitFor([&] {
      return tree.CellText(*rcv, 3) != "" && tree.CellText(*rcv, 4) == "pc7/ann" &&
             tree.CellText(*rcv, 5) == "сверено";
    }, 30000));
    EXPECT_EQ(tree.CellText(*rcv, 3), "12.03.2025 10:15:00");
    EXPECT_EQ(tree.CellText(*rcv, 5), "сверено");
    EXPECT_EQ(tree.CellText(*rcv, 4), "pc7/ann");  // nobody holds it: who changed it
    ASSERT_TRUE(facade.Lock("$RCV"));
    const std::string owner = Structure().GetOwnerName();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tree.CellText(*rcv, 4) == owner; }, 30000))
        << tree.CellText(*rcv, 4);
    TVCellStyle held = tree.CellStyle(*rcv, 4, owner);
    EXPECT_TRUE(held.Bold);
    EXPECT_NE(held.Color, 0u);
    // The statements share facts with the receivables: held with them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tree.CellText(*fin, 4) == "*" + owner + "*"; }, 30000))
        << tree.CellText(*fin, 4);
    ASSERT_TRUE(facade.Unlock("$RCV"));
    ASSERT_TRUE(facade.Lock("$PNL"));
    // A page of the form is held.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tree.CellText(*fin, 4) == owner; }, 30000))
        << tree.CellText(*fin, 4);
    TVCellStyle pageHeld = tree.CellStyle(*fin, 4, owner);
    EXPECT_FALSE(pageHeld.Bold);
    EXPECT_EQ(pageHeld.Color, held.Color);
    EXPECT_TRUE(tree.CellStyle(*fin, 0, "").Underline);

    // The progress broadcast drives the bar.
    ShowProgress(1, "Получение данных из хранилища", 3, 8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Progress->isVisible(); }, 30000));
    EXPECT_EQ(window.Progress->maximum(), 8);
    EXPECT_EQ(window.Progress->value(), 3);
    EXPECT_EQ(window.ProgressText->text().toStdString(), "Получение данных из хранилища.");
    ShowProgress(0, "", 0, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Progress->isVisible(); }, 30000));

    // The 1-second timer writes the version line with the data place.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return LabelText(window.VersionLabel).find("Маршрут") != std::string::npos; },
        30000));
    EXPECT_NE(
        LabelText(window.SettingsLabel).find("ОГРН: 1234567890123, Отчетный период: 2024 год"),
        std::string::npos)
        << LabelText(window.SettingsLabel);
    EXPECT_NE(LabelText(window.VersionLabel).find(", Маршрут: " + env_.DataRoot()),
              std::string::npos)
        << LabelText(window.VersionLabel);

    // Every column caption shows whole at the window's first size.
    QHeaderView* header = window.Tree->header();
    for (int column = 0; column < header->count(); ++column) {
      const QString caption = window.Tree->model()->headerData(column, Qt::Horizontal).toString();
      EXPECT_GE(header->sectionSize(column), header->fontMetrics().horizontalAdvance(caption) + 8)
          << caption.toStdString();
    }

    window.Tree->expandAll();
    QTest::qWait(50);
    SaveScreen(window, "main-window");

    // A new data place had no program version stored: the first tick
    // stored this one and said so.
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_[0].substr(0, messages_[0].find('|')), kVersionNotice);
    EXPECT_EQ(Proxy()->GetInstanceInfo("general", "version"), "1.1");
    messages_.clear();

    // A form opens in its editing window, registered with the registry.
    tree.SetFocusedNode(rcv);
    QTest::keyClick(window.Tree, Qt::Key_Return);
    TXBRLEditFormView* editing = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* view = qobject_cast<TXBRLEditFormView*>(widget); view && view->isVisible()) editing = view;
          return editing != nullptr;
        },
        30000));
    ASSERT_EQ(EditorReportForms()->Parts().size(), 1u);
    EXPECT_EQ(EditorReportForms()->Parts()[0]->PartKey(), "RCV");
    EXPECT_EQ(editing->Part(), EditorReportForms()->Parts()[0]);
    EXPECT_TRUE(messages_.empty()) << messages_[0];
    SaveScreen(*editing, "main-window-opened-part");
    // Its "На главную" brings the main window to the front.
    editing->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editing));
    QToolButton* home = nullptr;
    for (QToolButton* button : editing->TopPanel->findChildren<QToolButton*>())
      if (button->defaultAction() == editing->Action(cmd::kHomeBtn)) home = button;
    ASSERT_NE(home, nullptr);
    QTest::mouseClick(home, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 30000));
    // The tree opens parts through what is installed.
    SetOpenReportPart([&](const std::string& key) { opened.push_back(key); });
    QTest::keyClick(window.Tree, Qt::Key_Return);
    tree.SetFocusedNode(fin);
    const QRect cell = window.Tree->visualRect(window.Tree->ItemModel().IndexOf(fin));
    // An item view takes a double click after the press of its first click.
    QTest::mouseClick(window.Tree->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(window.Tree->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(opened, (std::vector<std::string>{"RCV", "FIN"}));
    // A folder opens and closes.
    TVXMLTreeNode* folder = tree.TopLevel(0);
    tree.SetFocusedNode(folder);
    const bool expanded = folder->Expanded();
    QTest::keyClick(window.Tree, Qt::Key_Return);
    EXPECT_NE(folder->Expanded(), expanded);

    // A page asks whether the program could close: the editing window is
    // asked and agrees, and nothing closes.
    TTarqBrowser page(nullptr);
    EXPECT_TRUE(page.canClose());
    EXPECT_TRUE(editing->isVisible());
    EXPECT_EQ(EditorReportForms()->Parts().size(), 1u);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.Model().Closing());

    // A page closes the program: its main window, not the editing window.
    TProxy* running = Proxy();
    page.closeBrowser(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Model().Closing(); }, 30000));
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(running->Terminated());
    EXPECT_EQ(LabelText(window.WaitLabel), "Сохранение данных. Подождите.");
  }
  // Everything is down: the façade's thread joined, the configuration gone.
  EXPECT_EQ(Proxy(), nullptr);
  EXPECT_THROW(Structure(), Exception);
  // The choice was stored back.
  const TMainSettings stored = ReadMainSettings(env_.Store(), "demo");
  EXPECT_EQ(stored.Ogrn, testing::kDemoOgrn);
  EXPECT_EQ(stored.PeriodCaption, testing::kDemoAnnual);
  EXPECT_EQ(stored.DataPath, env_.DataRoot());
}

TEST_F(MainWindow, LinksOpenTheirWindows) {
  env_.StoreDemoChoice();
  TProgramModules modules(env_.Options());
  CaptureMessages();
  TProgramWindows windows(Structure(), &env_.Store());
  TmainFormWindow& window = windows.MainWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Tree->isVisible(); }, 30000))
      << LabelText(window.WaitLabel);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !messages_.empty(); }, 30000));  // the version stored
  messages_.clear();

  // "Операции с данными": the data window, its support page first.
  bool shown = false;
  WhenModalShown([&](QWidget& modal) {
    auto* data = dynamic_cast<TfrmData*>(&modal);
    ASSERT_NE(data, nullptr) << modal.windowTitle().toStdString();
    shown = true;
    EXPECT_EQ(data->Pages->tabText(data->Pages->currentIndex()), QStringLiteral("Техподдержка"));
    EXPECT_NE(data->Pages->indexOf(data->BackupsTab), -1);
    SaveScreen(*data, "main-link-data-operations");
  });
  QTest::mouseClick(window.LinkData, Qt::LeftButton);
  EXPECT_TRUE(shown);

  // "Подготовка к отправке": the package window with the names the
  // configuration's destination makes for this organisation and period.
  const std::string stem = Structure().GetEntryPoint() + "_" + testing::kDemoOgrn + "_20241231";
  shown = false;
  WhenModalShown([&](QWidget& modal) {
    auto* prepare = dynamic_cast<TprepareWindow*>(&modal);
    ASSERT_NE(prepare, nullptr) << modal.windowTitle().toStdString();
    shown = true;
    EXPECT_EQ(prepare->Model().XbrlFileLabel(), "XBRL_" + stem + ".xml");
    EXPECT_EQ(prepare->Model().PacketLabel(), stem + ".zip");
    SaveScreen(*prepare, "main-link-prepare");
  });
  QTest::mouseClick(window.LinkPrepare, Qt::LeftButton);
  EXPECT_TRUE(shown);

  // "Экспорт" and "Печать отчета": their windows on the menu of the period.
  std::vector<std::string> titles;
  for (QLabel* link : {window.LinkExport, window.LinkPrint}) {
    WhenModalShown([&](QWidget& modal) {
      titles.push_back(modal.windowTitle().toStdString());
      auto* tree = modal.findChild<TVXMLTreeListWidget*>();
      ASSERT_NE(tree, nullptr);
      EXPECT_GT(tree->Model().TopLevelCount(), 0);
    });
    QTest::mouseClick(link, Qt::LeftButton);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Экспорт", "Печать отчета"}));

  // The parts whose windows are not put in place say so; then the links
  // open those. The register check is the program's own, and without its
  // service's address it says so.
  SetShellWindow(TShellWindow::Export, nullptr);
  SetShellWindow(TShellWindow::Print, nullptr);
  QTest::mouseClick(window.LinkExport, Qt::LeftButton);
  QTest::mouseClick(window.LinkPrint, Qt::LeftButton);
  window.TestMenu->actions().at(1)->trigger();
  EXPECT_EQ(messages_, (std::vector<std::string>{
                           "Информация|Раздел \"Экспорт\" еще не встроен в программу.",
                           "Информация|Раздел \"Печать\" еще не встроен в программу.",
                           "Ошибка|Не задан адрес сервиса проверки по ЕГРЮЛ: значение SearchUrl "
                           "раздела Software\\Morvanel\\xbrlReports\\Egrul настроек"}));
  std::vector<std::string> opened;
  const auto install = [&](TShellWindow which, const char* name) {
    SetShellWindow(which, [&opened, &window, name](void* owner) {
      opened.push_back(std::string(name) + (owner == &window ? " (main window)" : ""));
    });
  };
  install(TShellWindow::Export, "export");
  install(TShellWindow::Print, "print");
  install(TShellWindow::EgrulCheck, "egrul");
  QTest::mouseClick(window.LinkExport, Qt::LeftButton);
  QTest::mouseClick(window.LinkPrint, Qt::LeftButton);
  window.TestMenu->actions().at(1)->trigger();
  for (TShellWindow which : {TShellWindow::Export, TShellWindow::Print, TShellWindow::EgrulCheck})
    SetShellWindow(which, nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"export (main window)", "print (main window)",
                                              "egrul (main window)"}));

  // "Проверка обновлений": the versions the versions file lists above the
  // installed 1.1, in a window of its own.
  const std::string versions = env_ / "versions.xml";
  testing::WriteFile(versions,
                     "<versions><history>"
                     "<version id=\"1.1\"><date>20.01.2025</date></version>"
                     "<version id=\"1.2\"><date>01.02.2025</date>"
                     "<features>Проверка по ЕГРЮЛ</features><features>Печать форм</features>"
                     "</version></history></versions>");
  window.Model().Versions().URL = versions;
  QTest::mouseClick(window.LinkVersions, Qt::LeftButton);
  TVerCheckForm* check = nullptr;
  for (QDialog* dialog : window.findChildren<QDialog*>())
    if (auto* found = dynamic_cast<TVerCheckForm*>(dialog); found && found->isVisible()) check = found;
  ASSERT_NE(check, nullptr);
  EXPECT_FALSE(check->InternetPanel->isVisible());
  EXPECT_TRUE(check->UpdatePanel->isVisible());
  EXPECT_EQ(check->RemoteLabel->text(), QStringLiteral("1.2 от 01.02.2025"));
  ASSERT_EQ(check->Changes->topLevelItemCount(), 1);
  EXPECT_EQ(check->Changes->topLevelItem(0)->childCount(), 2);
  SaveScreen(*check, "main-link-versions");
  // The choice to check at every start goes with the window's closing.
  check->AutoCheckUpdate->setChecked(true);
  check->close();
  EXPECT_TRUE(window.Model().Versions().TestEachTime);

  // The picture opens the maker's site.
  TUrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
  QTest::mouseClick(window.Picture, Qt::LeftButton);
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  EXPECT_EQ(catcher.Urls, std::vector<std::string>{TmainForm::kMakerSite});

  window.close();
}

TEST_F(MainWindow, SwitchingTheStorageProcessClosesTheProgramToStartItAgain) {
  env_.StoreDemoChoice();
  TProgramModules modules(env_.Options());
  SetMessageHook([this](void*, const std::string& text, const std::string& caption, unsigned flags) {
    messages_.push_back(caption + "|" + text);
    return (flags & kMbYesNo) == kMbYesNo ? kIdYes : kIdOk;
  });
  TProgramWindows windows(Structure(), &env_.Store());
  TmainFormWindow& window = windows.MainWindow();
  window.SetActions(ProgramActions(Structure(), window));
  bool closed = false;
  QObject::connect(&window, &TmainFormWindow::Closed, [&closed] { closed = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Tree->isVisible(); }, 30000))
      << LabelText(window.WaitLabel);
  messages_.clear();
  SetRestartRequested(false);

  const bool proxy = Structure().UseRuntimeProxy();
  bool shown = false;
  WhenModalShown([&](QWidget& modal) {
    auto* dialog = dynamic_cast<TsettingsFrm*>(&modal);
    ASSERT_NE(dialog, nullptr) << modal.windowTitle().toStdString();
    shown = true;
    dialog->ProxyBox->setChecked(!proxy);
    QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
  });
  QTest::mouseClick(window.LinkSettings, Qt::LeftButton);
  ASSERT_TRUE(shown);
  EXPECT_NE(std::find(messages_.begin(), messages_.end(),
                      "Вопрос|Изменен режим отдельного процесса для хранилища.\r\nПрограмма должна "
                      "быть перезапущена!"),
            messages_.end());
  // Closed the way the user closes it, and to be started again.
  EXPECT_TRUE(closed);
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(RestartRequested());
  SetRestartRequested(false);
}

// The window's first size (no placement stored) is never below 1100 pixels
// nor wider than the screen, and shows every column of the tree where the
// screen is wide enough; on the screens of another test it must be.
TEST_F(MainWindow, TheFirstSizeShowsEveryColumnWhereTheScreenAllows) {
  env_.StoreDemoChoice();
  TProgramModules modules(env_.Options());
  CaptureMessages();
  TProgramWindows windows(Structure(), &env_.Store());
  TmainFormWindow& window = windows.MainWindow();
  ASSERT_TRUE(TreeShown(window));
  QHeaderView* header = window.Tree->header();
  const int last = header->count() - 1;
  const bool roomy = window.screen()->availableGeometry().width() >= header->length() + 100;
  if (testing::OnTestScreens()) {
    ASSERT_TRUE(roomy) << window.screen()->availableGeometry().width();
  }
  const int available = window.screen()->availableGeometry().width();
  EXPECT_GE(window.width(), std::min(1100, available));
  // A screen narrower than the window's least width (the tests' own) cannot
  // hold it whatever is chosen.
  EXPECT_LE(window.width(), std::max(available, window.minimumSizeHint().width()));
  if (roomy) {
    EXPECT_LE(header->sectionViewportPosition(last) + header->sectionSize(last), header->viewport()->width());
    SaveScreen(window, "main-window-first-size");
  }
  window.close();
}

// The test above on a screen as wide as users' have (the tests' own screen
// is narrower), in a process of its own.
TEST(MainWindowScreen, OnAWideScreenTheFirstSizeShowsEveryColumn) {
  testing::RunTestOnScreens(kWideScreen, "MainWindow.TheFirstSizeShowsEveryColumnWhereTheScreenAllows");
}

// The window's place, the tree's column widths and the choice of the update
// check at start come back at the next start of the program.
TEST_F(MainWindow, PlacementAndColumnWidthsComeBackAtTheNextStart) {
  if (RanOnUsersScreen()) return;
  const std::string key = MainSettingsKey("demo");
  {
    TProgramModules modules(env_.Options());
    CaptureMessages();
    TProgramWindows windows(Structure(), &env_.Store());
    TmainFormWindow& window = windows.MainWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 30000));
    QTest::qWait(50);
    window.setGeometry(40, 60, 900, 520);
    window.Tree->header()->resizeSection(3, 210);
    // Narrower than its caption, as the user chose: it comes back so.
    window.Tree->header()->resizeSection(4, 160);
    window.Model().Versions().TestEachTime = true;
    window.close();
  }
  EXPECT_EQ(env_.Store().ReadString(key, "Width"), "900");
  EXPECT_EQ(env_.Store().ReadString(key, "Height"), "520");
  EXPECT_EQ(env_.Store().ReadString(key, "VXMLTreeList1.ColWidths"), "340,121,358,210,160,180");
  EXPECT_EQ(env_.Store().ReadString(key, "RepVersions1.TestEachTime"), "1");

  TProgramModules modules(env_.Options());
  CaptureMessages();
  TProgramWindows windows(Structure(), &env_.Store());
  TmainFormWindow& window = windows.MainWindow();
  window.SetActions({});  // no update check at start here
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.width() == 900; }, 30000)) << window.width();
  EXPECT_EQ(window.geometry(), QRect(40, 60, 900, 520));
  EXPECT_EQ(window.Tree->columnWidth(3), 210);
  EXPECT_EQ(window.Tree->columnWidth(4), 160);
  EXPECT_EQ(window.Model().Tree().ColWidths(), "340,121,358,210,160,180");
  EXPECT_TRUE(window.Model().Versions().TestEachTime);
  window.close();
}

// A placement stored on a larger screen, or on a monitor no longer
// attached, comes back whole on the screen, maximised when it was.
TEST_F(MainWindow, AStoredPlacementComesBackWholeOnTheScreen) {
  if (RanOnUsersScreen()) return;
  env_.StoreDemoChoice();
  const std::string key = MainSettingsKey("demo");
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* What;
    QRect Stored;
    bool Maximized;
  } cases[] = {
      {"larger than the screen", QRect(area.x() + 300, area.bottom() - 100, area.width() + 400, area.height() - 150),
       false},
      {"wholly off the screen", QRect(area.right() + 300, area.y() + 100, 600, 400), false},
      {"maximised off the screen", QRect(area.right() + 300, area.y() + 100, 600, 400), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    env_.Store().WriteValue(key, "Left", std::to_string(c.Stored.x()));
    env_.Store().WriteValue(key, "Top", std::to_string(c.Stored.y()));
    env_.Store().WriteValue(key, "Width", std::to_string(c.Stored.width()));
    env_.Store().WriteValue(key, "Height", std::to_string(c.Stored.height()));
    env_.Store().WriteValue(key, "State", c.Maximized ? "2" : "0");
    TProgramModules modules(env_.Options());
    CaptureMessages();
    TProgramWindows windows(Structure(), &env_.Store());
    TmainFormWindow& window = windows.MainWindow();
    ASSERT_TRUE(TreeShown(window));
    EXPECT_EQ(window.isMaximized(), c.Maximized);
    const QRect normal = window.isMaximized() ? window.normalGeometry() : window.geometry();
    const QRect frame = window.frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height();
    EXPECT_TRUE(area.contains(normal)) << normal.x() << "," << normal.y() << " " << normal.width() << "x"
                                       << normal.height();
    if (!c.Maximized) SaveScreen(window, QString("main-window-placement-%1").arg(&c - cases));
    window.close();
  }
}

// The organisation and the period chosen in "Настройка" are stored at once,
// not only when the program closes.
TEST_F(MainWindow, TheSettingsChosenAreStoredAtOnce) {
  TMainSettings folder;
  folder.DataPath = env_.DataRoot();
  WriteMainSettings(env_.Store(), "demo", folder);
  TProgramModules modules(env_.Options());
  CaptureMessages();
  TProgramWindows windows(Structure(), &env_.Store());
  TmainFormWindow& window = windows.MainWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 30000));
  ASSERT_TRUE(ChooseInSettings(window.WaitLabel, testing::kDemoOgrn, testing::kDemoAnnual));
  EXPECT_EQ(Structure().Ogrn(), testing::kDemoOgrn);
  const TMainSettings stored = ReadMainSettings(env_.Store(), "demo");
  EXPECT_EQ(stored.Ogrn, testing::kDemoOgrn);
  EXPECT_EQ(stored.PeriodCaption, testing::kDemoAnnual);
  EXPECT_EQ(stored.DataPath, env_.DataRoot());
  window.close();
}

// "Настройка" with another period while a report window holds what was
// typed (still in its cell's editor): before the storage goes over to the
// other period, the window closes as its user closes it. Отмена keeps the
// window and the period; Да saves into the period the window was opened
// on; Нет gives the edit up. Nothing reaches the other period.
TEST_F(MainWindow, AnotherPeriodClosesTheReportWindowsAsTheirUserDoesFirst) {
  constexpr char kQuarter[] = "1 квартал 2025 года";
  env_.StoreDemoChoice();
  TProgramModules modules(env_.Options());
  int answer = kIdCancel;
  SetMessageHook([&](void*, const std::string& text, const std::string& caption, unsigned) {
    // The main window's timer tells of the program's version once it has
    // looked at the data place, whenever its tick falls: not this test's
    // business.
    if (caption == kVersionNotice) return kIdOk;
    messages_.push_back(caption + "|" + text);
    return text.find("Сохранить изменения?") != std::string::npos ? answer : kIdOk;
  });
  TProgramWindows windows(Structure(), &env_.Store());
  TmainFormWindow& window = windows.MainWindow();
  window.SetActions(ProgramActions(Structure(), window));
  const auto ready = [&] { return QTest::qWaitFor([&] { return window.Tree->isVisible(); }, 30000); };
  ASSERT_TRUE(ready()) << LabelText(window.WaitLabel);
  // Opens the balance sheet and types into its first amount, leaving the
  // value in the cell's editor.
  const auto typeIntoBalance = [&](const QString& value) -> TXBRLEditForm* {
    TXBRLEditForm* part = testing::OpenFinancials();
    auto* view = part != nullptr ? dynamic_cast<TXBRLEditFormView*>(&part->Window()) : nullptr;
    if (view == nullptr) return nullptr;
    TXBRLRepGridWidget* grid = view->Grids[0];
    grid->Grid().SetCursorCell(TPoint{3, 7});
    QApplication::setActiveWindow(view);
    grid->setFocus();
    QTest::keyClicks(grid, value.left(1));
    if (QWidget* editor = QApplication::focusWidget(); editor != nullptr && editor != grid)
      QTest::keyClicks(editor, value.mid(1));
    return part;
  };
  const auto choosePeriod = [&](const char* period) {
    EXPECT_TRUE(ChooseInSettings(window.LinkSettings, testing::kDemoOgrn, period));
  };
  const auto storedBalance = [] {
    TXBRLRepGrid balance;
    EditorReportForms()->PrepareModelGrid(balance, "BAL", false, false);
    EditorReportForms()->LoadModelData(balance);
    return balance.RangeAt(TPoint{3, 7}, true)->GetText();
  };
  const std::string question = "Подтверждение|Бухгалтерская отчетность\r\nСохранить изменения?";

  TXBRLEditForm* part = typeIntoBalance("4242");
  ASSERT_NE(part, nullptr);
  answer = kIdCancel;
  messages_.clear();
  choosePeriod(kQuarter);
  EXPECT_EQ(messages_, std::vector<std::string>{question});
  EXPECT_EQ(Structure().PeriodCaption(), testing::kDemoAnnual);
  ASSERT_EQ(EditorReportForms()->Parts().size(), 1u);
  EXPECT_TRUE(part->Window().IsVisible());
  EXPECT_EQ(part->Page(0).RangeAt(TPoint{3, 7}, true)->GetText(), "4242");
  EXPECT_EQ(storedBalance(), "");
  EXPECT_EQ(ReadMainSettings(env_.Store(), "demo").PeriodCaption, testing::kDemoAnnual);

  answer = kIdYes;
  messages_.clear();
  choosePeriod(kQuarter);
  ASSERT_TRUE(ready());
  EXPECT_EQ(messages_, std::vector<std::string>{question});
  EXPECT_EQ(Structure().PeriodCaption(), kQuarter);
  EXPECT_TRUE(EditorReportForms()->Parts().empty());
  EXPECT_EQ(storedBalance(), "");

  // The quarter's part has a caption of its own.
  ASSERT_NE(typeIntoBalance("555"), nullptr);
  answer = kIdNo;
  messages_.clear();
  choosePeriod(testing::kDemoAnnual);
  ASSERT_TRUE(ready());
  EXPECT_EQ(messages_,
            std::vector<std::string>{"Подтверждение|Бухгалтерская отчетность за квартал\r\nСохранить изменения?"});
  EXPECT_TRUE(EditorReportForms()->Parts().empty());
  EXPECT_EQ(Structure().PeriodCaption(), testing::kDemoAnnual);
  EXPECT_EQ(storedBalance(), "4242");
  choosePeriod(kQuarter);
  ASSERT_TRUE(ready());
  EXPECT_EQ(storedBalance(), "");
}

// The round's box telling of the program's version (a data place last
// worked on by an older program) waits while the user types into a cell of
// a report window, and comes at the first round after the entry's end: the
// amount is whole in its cell, none of its keys taken by the box.
TEST_F(MainWindow, TheVersionNoticeWaitsForTheEndOfAnEntry) {
  env_.StoreDemoChoice();
  TProgramModules modules(env_.Options());
  int notices = 0;
  SetMessageHook([&](void*, const std::string& text, const std::string& caption, unsigned) {
    if (caption == kVersionNotice)
      ++notices;
    else
      messages_.push_back(caption + "|" + text);
    return kIdOk;
  });
  TProgramWindows windows(Structure(), &env_.Store());
  TmainFormWindow& window = windows.MainWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Tree->isVisible(); }, 30000)) << LabelText(window.WaitLabel);
  // This version has been told of on this new data place.
  ASSERT_TRUE(QTest::qWaitFor([&] { return notices > 0; }, 30000));
  TXBRLEditForm* part = testing::OpenFinancials();
  ASSERT_NE(part, nullptr);
  auto* view = dynamic_cast<TXBRLEditFormView*>(&part->Window());
  ASSERT_NE(view, nullptr);
  TXBRLRepGridWidget* grid = view->Grids[0];
  grid->Grid().SetCursorCell(TPoint{3, 7});
  QApplication::setActiveWindow(view);
  grid->setFocus();
  QTest::keyClicks(grid, "1");
  QWidget* editor = QApplication::focusWidget();
  ASSERT_TRUE(editor != nullptr && editor != grid);
  QTest::keyClicks(editor, "2");
  ASSERT_TRUE(part->EntryOpen());
  // An older program worked on the place meanwhile.
  ASSERT_TRUE(Proxy()->SetInstanceInfo("general", "version", "1.0"));
  notices = 0;
  window.Model().TimerTick();
  EXPECT_EQ(notices, 0);
  ASSERT_EQ(QApplication::focusWidget(), editor);
  QTest::keyClicks(editor, "34");
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_FALSE(part->EntryOpen());
  window.Model().TimerTick();
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(part->Page(0).RangeAt(TPoint{3, 7}, true)->GetText(), "1234");
  EXPECT_EQ(messages_, std::vector<std::string>{});
}

// A window that the storage left behind (the period changed without it
// being asked) writes nothing into the new period: its save is refused and
// its edit stays in the window.
TEST_F(MainWindow, AReportWindowNeverSavesIntoAnotherPeriod) {
  env_.StoreDemoChoice();
  TProgramModules modules(env_.Options());
  CaptureMessagesButTheVersionNotice();
  TProgramWindows windows(Structure(), &env_.Store());
  TmainFormWindow& window = windows.MainWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Tree->isVisible(); }, 30000)) << LabelText(window.WaitLabel);
  TXBRLEditForm* part = testing::OpenFinancials();
  ASSERT_NE(part, nullptr);
  part->Page(0).RangeAt(TPoint{3, 7}, true)->SetText("4242");
  ASSERT_TRUE(part->Modified());
  Structure().SetPeriodCaption("1 квартал 2025 года");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Tree->isVisible(); }, 30000)) << LabelText(window.WaitLabel);
  messages_.clear();
  part->SaveCommand();
  EXPECT_EQ(messages_, std::vector<std::string>{std::string("Ошибка|") + kNotSavedMoved});
  EXPECT_TRUE(part->Modified());
  EXPECT_EQ(part->Page(0).RangeAt(TPoint{3, 7}, true)->GetText(), "4242");
  TXBRLRepGrid balance;
  EditorReportForms()->PrepareModelGrid(balance, "BAL", false, false);
  EditorReportForms()->LoadModelData(balance);
  EXPECT_EQ(balance.RangeAt(TPoint{3, 7}, true)->GetText(), "");
  EditorReportForms()->FreeParts();
}

// Clicks on the editing window's "Сохранить", "Пересчитать" and "На
// главную" made while it recalculates wait for it and run in order after
// it; a close of the main window meanwhile is refused with its reason.
// Whatever came before, the next close of the main window asks about the
// unsaved amount, and closes the program.
TEST_F(MainWindow, AfterHeldToolbarClicksMetARefusedCloseTheMainWindowAsksAndCloses) {
  env_.StoreDemoChoice();
  TProgramModules modules(env_.Options());
  CaptureMessages();
  TProgramWindows windows(Structure(), &env_.Store());
  // The refusal is told in a box of the platform's own.
  const TMessageHook platformBox =
      SetPlatformMessageBox([this](void*, const std::string& text, const std::string& caption, unsigned) {
        messages_.push_back(caption + "|" + text);
        return kIdOk;
      });
  struct TBoxBack {
    TMessageHook box;
    ~TBoxBack() { SetPlatformMessageBox(box); }
  } boxBack{platformBox};
  TmainFormWindow& window = windows.MainWindow();
  TXBRLEditForm* part = OpenLoadedFinancials(window);
  ASSERT_NE(part, nullptr);
  auto* view = dynamic_cast<TXBRLEditFormView*>(&part->Window());
  ASSERT_NE(view, nullptr);
  const auto button = [view](const char* id) -> QWidget* {
    QAction* action = view->Action(id);
    if (QWidget* shown = view->Buttons->widgetForAction(action)) return shown;
    for (auto* tool : view->findChildren<QToolButton*>())
      if (tool->defaultAction() == action) return tool;
    return nullptr;
  };
  for (const char* id : {cmd::kSaveBtn, cmd::kCalculateBtn, cmd::kHomeBtn}) ASSERT_NE(button(id), nullptr) << id;

  part->Page(0).RangeAt(TPoint{3, 7}, true)->SetText("1500");
  part->GridDataChange(part->Page(0));
  ASSERT_TRUE(part->Modified());
  bool clicked = false;
  QTimer probe;
  probe.setInterval(0);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (clicked || part->BusyOperation() != kBusyRecalculating) return;
    clicked = true;
    for (const char* id : {cmd::kSaveBtn, cmd::kCalculateBtn, cmd::kHomeBtn})
      QTest::mouseClick(button(id), Qt::LeftButton);
    // As the window system sends it: after what waits in its queue.
    QCoreApplication::postEvent(window.windowHandle(), new QCloseEvent);
  });
  probe.start();
  messages_.clear();
  view->Action(cmd::kCalculateBtn)->trigger();
  probe.stop();
  ASSERT_TRUE(clicked);
  ASSERT_TRUE(window.isVisible());
  const std::string refusal = "Уведомление|Окно закрыть невозможно до окончания\r\nактивной операции пересчета";
  EXPECT_NE(std::find(messages_.begin(), messages_.end(), refusal), messages_.end())
      << ::testing::PrintToString(messages_);
  // The held clicks run: a save, a recalculation, the main window in front.
  const auto stored = [] {
    TXBRLRepGrid balance;
    EditorReportForms()->PrepareModelGrid(balance, "BAL", false, false);
    EditorReportForms()->LoadModelData(balance);
    return balance.RangeAt(TPoint{3, 7}, true)->GetText();
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return part->BusyOperation().empty() && stored() == "1500"; }, 30000));
  // The held recalculation and the main window's turn have run.
  QTest::qWait(250);
  ASSERT_TRUE(QTest::qWaitFor([&] { return part->BusyOperation().empty(); }, 30000));
  part->Page(0).RangeAt(TPoint{3, 8}, true)->SetText("700");
  part->GridDataChange(part->Page(0));
  ASSERT_TRUE(part->Modified());

  const std::string question = "Подтверждение|" + part->Caption() + "\r\nСохранить изменения?";
  // Not saved: the program closes.
  SetMessageHook([this](void*, const std::string& text, const std::string& caption, unsigned) {
    messages_.push_back(caption + "|" + text);
    return kIdNo;
  });
  messages_.clear();
  QCoreApplication::postEvent(window.windowHandle(), new QCloseEvent);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Model().Closing(); }, 30000)) << ::testing::PrintToString(messages_);
  EXPECT_NE(std::find(messages_.begin(), messages_.end(), question), messages_.end())
      << ::testing::PrintToString(messages_);
}

// SIGTERM ends the program as closing the main window does, asking
// nothing: the open editing window saves the amount typed and closes as
// its own close does (the form's settings, its place, its lock released),
// and the main window stores its settings.
TEST_F(MainWindow, SigtermClosesEveryWindowAsItsCloseDoesAskingNothing) {
  env_.StoreDemoChoice();
  TProgramModules modules(env_.Options());
  CaptureMessages();
  {
    TProgramWindows windows(Structure(), &env_.Store());
    TmainFormWindow& window = windows.MainWindow();
    TXBRLEditForm* part = OpenLoadedFinancials(window);
    ASSERT_NE(part, nullptr);
    part->Page(0).RangeAt(TPoint{3, 7}, true)->SetText("4242");
    part->Page(0).DontPrintEmptyRows = true;
    ASSERT_TRUE(part->Modified());
    TStringList locks;
    ASSERT_TRUE(Proxy()->GetLocks(locks));
    ASSERT_EQ(locks.IndexOfName("$BAL"), 0) << locks.Text();

    struct sigaction action {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &action), 0);
    ASSERT_NE(action.sa_handler, SIG_DFL) << "the program would die at SIGTERM";
    messages_.clear();
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Model().Closing(); }, 30000));
    EXPECT_TRUE(windows.Ending());
    EXPECT_TRUE(EditorReportForms()->Parts().empty());
  }
  // Nothing was asked: the hook saw no question.
  for (const std::string& message : messages_) EXPECT_EQ(message.find("Сохранить"), std::string::npos) << message;
  TProxy& facade = *Proxy();
  TStringList locks;
  ASSERT_TRUE(facade.GetLocks(locks));
  EXPECT_EQ(locks.Count(), 0) << locks.Text();
  TXBRLRepGrid balance;
  EditorReportForms()->PrepareModelGrid(balance, "BAL", false, false);
  EditorReportForms()->LoadModelData(balance);
  EXPECT_EQ(balance.RangeAt(TPoint{3, 7}, true)->GetText(), "4242");
  TStringList settings;
  ReadModelSettings(facade, "BAL", settings);
  EXPECT_EQ(settings.Values("dontPrintEmptyRows"), "1") << settings.Text();
  EXPECT_TRUE(TSettingsStore::User().KeyExists(std::string(kEditorPlacementKey) + "demo\\FIN"));
  EXPECT_NE(env_.Store().ReadString(MainSettingsKey("demo"), "Width"), "");
}

// SIGTERM while "Сохранить изменения?" is on screen, asked because a new
// period chosen in "Настройка" closes the editing window: the question is
// answered as the unattended end answers its own, so the amount typed is
// saved in the period it was typed in, and the new period, which the user
// never saw through, is neither taken nor stored.
TEST_F(MainWindow, SigtermWhileANewPeriodAsksToSaveSavesTheValueAndKeepsThePeriod) {
  env_.StoreDemoChoice();
  TProgramModules modules(env_.Options());
  // The version notice of the new data place comes on the main window's
  // first tick, whenever that falls: acknowledged unseen, so that the box
  // on screen is the question.
  SetMessageHook([](void* owner, const std::string& text, const std::string& caption, unsigned flags) {
    return caption == kVersionNotice ? kIdOk : DefaultMessageBox(owner, text, caption, flags);
  });
  {
    TProgramWindows windows(Structure(), &env_.Store());
    TmainFormWindow& window = windows.MainWindow();
    TXBRLEditForm* part = OpenLoadedFinancials(window);
    ASSERT_NE(part, nullptr);
    part->Page(0).RangeAt(TPoint{3, 7}, true)->SetText("3333");
    std::string asked;
    WhenModalShown(
        [&](QWidget& box) {
          asked = static_cast<QMessageBox&>(box).text().toStdString();
          ASSERT_EQ(::raise(SIGTERM), 0);
          EXPECT_TRUE(QTest::qWaitFor([&] { return !box.isVisible(); }, 30000));
        },
        [](QWidget& modal) { return qobject_cast<QMessageBox*>(&modal) != nullptr; });
    EXPECT_TRUE(ChooseInSettings(window.LinkSettings, testing::kDemoOgrn, "1 квартал 2025 года"));
    EXPECT_EQ(asked, "Бухгалтерская отчетность\r\nСохранить изменения?");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Model().Closing(); }, 30000));
    EXPECT_TRUE(EditorReportForms()->Parts().empty());
    EXPECT_EQ(Structure().PeriodCaption(), testing::kDemoAnnual);
  }
  EXPECT_EQ(ReadMainSettings(env_.Store(), "demo").PeriodCaption, testing::kDemoAnnual);
  TXBRLRepGrid balance;
  EditorReportForms()->PrepareModelGrid(balance, "BAL", false, false);
  EditorReportForms()->LoadModelData(balance);
  EXPECT_EQ(balance.RangeAt(TPoint{3, 7}, true)->GetText(), "3333");
}

// SIGTERM while the debtors' page holds two debtors without a name, which
// the report of repeated open-axis values refuses: the report is answered
// as its default does (the page's save stopped), whether the closing save
// shows it or it is on screen with the choice to go on checked but not
// confirmed. Nothing of the debtors is stored, and the program ends instead
// of waiting on the report.
TEST_F(MainWindow, SigtermWithRepeatedDebtorsKeepsThemUnstoredAndEnds) {
  env_.StoreDemoChoice();
  const struct {
    const char* Road;
    bool SavedByHand;
  } roads[] = {{"the closing save shows the report", false}, {"the report is on screen", true}};
  for (const auto& road : roads) {
    SCOPED_TRACE(road.Road);
    TProgramModules modules(env_.Options());
    CaptureMessages();
    int reportsLeftOpen = 0;
    {
      TProgramWindows windows(Structure(), &env_.Store());
      TmainFormWindow& window = windows.MainWindow();
      ASSERT_TRUE(QTest::qWaitFor([&] { return window.Tree->isVisible(); }, 30000)) << LabelText(window.WaitLabel);
      TXBRLEditForm* debtors = testing::OpenReportWindow("RCV");
      ASSERT_NE(debtors, nullptr);
      TXBRLRepGridEx& page = debtors->Page(0);
      page.RangeAt(TPoint{kDebtorAmountCol, kFirstDebtorRow}, true)->SetText("7171");
      const int second = page.RowAxis().ItemLast(kFirstDebtorRow) + 1;
      ASSERT_GT(page.RowAxis().ExecuteItemCommand(kFirstDebtorRow, TXBRLAxis::icAddAfter), 0);
      page.RangeAt(TPoint{kDebtorAmountCol, second}, true)->SetText("7272");
      ASSERT_TRUE(debtors->Modified());
      // A report left on screen would hold the end for good: closed here,
      // long after the end should have come, and counted.
      QTimer watchdog;
      watchdog.setSingleShot(true);
      QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (auto* report = qobject_cast<TtaxisDupView*>(QApplication::activeModalWidget())) {
          ++reportsLeftOpen;
          report->RbCancel->setChecked(true);
          report->reject();
        }
      });
      watchdog.start(30000);
      if (road.SavedByHand) {
        WhenModalShown(
            [&](QWidget& modal) {
              static_cast<TtaxisDupView&>(modal).RbContinue->setChecked(true);
              ASSERT_EQ(::raise(SIGTERM), 0);
              EXPECT_TRUE(QTest::qWaitFor([&] { return !modal.isVisible(); }, 30000));
            },
            [](QWidget& modal) { return qobject_cast<TtaxisDupView*>(&modal) != nullptr; });
        debtors->SaveCommand();
      } else {
        ASSERT_EQ(::raise(SIGTERM), 0);
      }
      ASSERT_TRUE(QTest::qWaitFor([&] { return window.Model().Closing(); }, 60000));
      EXPECT_TRUE(EditorReportForms()->Parts().empty());
    }
    EXPECT_EQ(reportsLeftOpen, 0);
    TXBRLRepGrid stored;
    EditorReportForms()->PrepareModelGrid(stored, "RCV", false, false);
    EditorReportForms()->LoadModelData(stored);
    for (int r = 1; r <= stored.GetMaxRow(); ++r) {
      TXBRLRepRange* cell = stored.RangeAt(TPoint{kDebtorAmountCol, r}, true);
      if (cell == nullptr) continue;
      EXPECT_NE(cell->GetText(), "7171") << r;
      EXPECT_NE(cell->GetText(), "7272") << r;
    }
  }
}

TEST(LinkLabel, BoldUnderTheMouseOnlyWhenEnabled) {
  TLinkLabel link(QStringLiteral("Настройка"));
  link.Loaded();
  EXPECT_TRUE(link.font().underline());
  EXPECT_FALSE(link.font().bold());
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&link, &enter);
  EXPECT_TRUE(link.font().bold());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&link, &leave);
  EXPECT_FALSE(link.font().bold());
  link.setEnabled(false);
  QApplication::sendEvent(&link, &enter);
  EXPECT_FALSE(link.font().bold());
}

}  // namespace
}  // namespace tarq

#include "mainwindow_test.moc"
