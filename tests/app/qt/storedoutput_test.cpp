// What the main window's outputs write is what the user sees: the program
// in this process on the offscreen platform with the real XBRL runtime on
// the demo configuration. An editing window's unsaved amount brings the
// close's question before the XBRL file, the print and the export, and
// the written files (the XBRL file, the PDF's text, the workbook read back
// by xlrd) hold what the answer chose. After a change of period, the
// package takes the models its chooser shows for the new period.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/output/qt/formswindows.h"
#include "app/package/qt/preparewindow.h"
#include "app/package/qt/selectmodelsdialog.h"
#include "app/qt/programwindows.h"
#include "app/qt/settingsform.h"
#include "editor/editform.h"
#include "editor/reportforms.h"
#include "platform/streams.h"
#include "repgrid/reprange.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"
#include "tests/app/programenv.h"
#include "tests/app/qt/financialswindow.h"
#include "tests/app/qt/modalwindow.h"
#include "tests/app/qt/printedpages.h"
#include "tests/app/sheetsread.h"
#include "tests/core/scratchfolder.h"
#include "tests/xmls/treeclicks.h"
#include "xmls/xmltreelist.h"
#include "xmls/xmltreelistwidget.h"

namespace tarq {
namespace {

namespace fs = std::filesystem;
using testing::TProgramEnv;
using testing::WhenModalShown;

// The first amount of the balance sheet.
constexpr TPoint kFirstAmount{3, 7};
constexpr char kSaveQuestion[] = "Подтверждение|Бухгалтерская отчетность\r\nСохранить изменения?";

// Ticks the form or page of key in a window's tree of the menu.
void TickModel(TVXMLTreeList& tree, const std::string& key) {
  if (TVXMLTreeNode* node = test::NodeOf(tree, key)) tree.SetCheckState(*node, true);
}

template <typename Window>
std::function<bool(QWidget&)> ModalOf() {
  return [](QWidget& modal) { return dynamic_cast<Window*>(&modal) != nullptr; };
}

class StoredOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!env_.Prepare()) GTEST_SKIP() << "this build has no XBRL runtime";
    env_.StoreDemoChoice();
    modules_ = std::make_unique<TProgramModules>(env_.Options());
    SetMessageHook([this](void*, const std::string& text, const std::string& caption, unsigned flags) {
      // The version notice of a new data place comes whenever the main
      // window's timer ticks: not these tests' business.
      if (caption == "Важно !") return kIdOk;
      messages_.push_back(caption + "|" + text);
      if (text.find("Сохранить изменения?") != std::string::npos) return answer_;
      return (flags & kMbYesNo) == kMbYesNo ? kIdYes : kIdOk;
    });
    windows_ = std::make_unique<TProgramWindows>(Structure(), &env_.Store());
    ASSERT_TRUE(Ready());
    dest_ = env_ / "dest";
    fs::create_directories(dest_);
  }
  void TearDown() override {
    windows_.reset();
    modules_.reset();
    SetMessageHook({});
  }

  TmainFormWindow& Main() { return windows_->MainWindow(); }
  bool Ready() {
    return QTest::qWaitFor([&] { return Main().Tree->isVisible(); }, 30000);
  }

  // The window with 9001 stored and 7777 typed over it, unsaved.
  TXBRLEditForm* UnsavedOverStored() {
    TXBRLEditForm* part = testing::OpenFinancials();
    if (part == nullptr) return nullptr;
    part->Page(0).RangeAt(kFirstAmount, true)->SetText("9001");
    part->SaveCommand();
    EXPECT_FALSE(part->Modified());
    part->Page(0).RangeAt(kFirstAmount, true)->SetText("7777");
    EXPECT_TRUE(part->Modified());
    return part;
  }
  static std::string Shown(TXBRLEditForm& part) { return part.Page(0).RangeAt(kFirstAmount, true)->GetText(); }

  // "Подготовка к отправке" in the XBRL file's mode into dest_, of all
  // models or of the chosen ones; the steps run on the package window
  // before "Выполнить". The file's path.
  std::string MakeXbrlFile(bool allModels, const std::function<void(TprepareWindow&)>& steps = {}) {
    std::string file;
    WhenModalShown(
        [&](QWidget& modal) {
          auto& prepare = static_cast<TprepareWindow&>(modal);
          prepare.rbXBRL->click();
          if (prepare.cbValidate->isChecked()) prepare.cbValidate->click();
          (allModels ? prepare.rbAllModels : prepare.rbSelectedModels)->click();
          prepare.eDestDir->clear();
          QTest::keyClicks(prepare.eDestDir, QString::fromStdString(dest_));
          if (steps) steps(prepare);
          file = dest_ + "/" + prepare.Model().XbrlFileLabel();
          QTest::mouseClick(prepare.BitBtn1, Qt::LeftButton);
        },
        ModalOf<TprepareWindow>());
    QTest::mouseClick(Main().LinkPrepare, Qt::LeftButton);
    return file;
  }

  TProgramEnv env_;
  std::unique_ptr<TProgramModules> modules_;
  std::unique_ptr<TProgramWindows> windows_;
  std::vector<std::string> messages_;
  int answer_ = kIdCancel;
  std::string dest_;
};

TEST_F(StoredOutput, TheXbrlFileAsksForTheUnsavedAmountAndHoldsWhatTheAnswerChose) {
  TXBRLEditForm* part = UnsavedOverStored();
  ASSERT_NE(part, nullptr);

  // "Отмена": nothing written, the amount stays in the window.
  answer_ = kIdCancel;
  messages_.clear();
  const std::string file = MakeXbrlFile(true);
  EXPECT_EQ(messages_, std::vector<std::string>{kSaveQuestion});
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(part->Modified());

  // "Нет": the file holds what is stored; the window keeps its edit unsaved.
  answer_ = kIdNo;
  messages_.clear();
  ASSERT_EQ(MakeXbrlFile(true), file);
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.front(), kSaveQuestion);
  ASSERT_TRUE(fs::exists(file));
  std::string xml = testing::ReadFile(file).value_or("");
  EXPECT_NE(xml.find(">9001<"), std::string::npos) << xml;
  EXPECT_EQ(xml.find(">7777<"), std::string::npos);
  EXPECT_TRUE(part->Modified());
  EXPECT_EQ(Shown(*part), "7777");

  // "Да": saved first, so the file holds what the window shows.
  answer_ = kIdYes;
  fs::remove(file);
  ASSERT_EQ(MakeXbrlFile(true), file);
  xml = testing::ReadFile(file).value_or("");
  EXPECT_NE(xml.find(">7777<"), std::string::npos) << xml;
  EXPECT_EQ(xml.find(">9001<"), std::string::npos);
  EXPECT_FALSE(part->Modified());
}

TEST_F(StoredOutput, ThePrintSavesTheUnsavedAmountWhenToldAndPrintsIt) {
  TXBRLEditForm* part = UnsavedOverStored();
  ASSERT_NE(part, nullptr);
  answer_ = kIdYes;
  messages_.clear();
  std::string text;
  WhenModalShown(
      [&](QWidget& modal) {
        auto& print = static_cast<TprintXBRLWindow&>(modal);
        TickModel(print.Tree->Model(), "BAL");
        QTest::mouseClick(print.BitBtn1, Qt::LeftButton);
        TFastPages& pages = print.Model().Printing().Pages();
        pages.Run();
        const std::vector<std::string> files = testing::PageFiles(pages.Folder());
        ASSERT_FALSE(files.empty());
        const std::string pdf = env_ / "balance.pdf";
        testing::PrintToPdf(files, pdf);
        for (size_t page = 1; page <= files.size(); ++page) text += testing::PdfPageText(pdf, static_cast<int>(page));
      },
      ModalOf<TprintXBRLWindow>());
  QTest::mouseClick(Main().LinkPrint, Qt::LeftButton);
  EXPECT_EQ(messages_, std::vector<std::string>{kSaveQuestion});
  EXPECT_FALSE(part->Modified());
  EXPECT_NE(text.find("7 777"), std::string::npos) << text;
  EXPECT_EQ(text.find("9 001"), std::string::npos) << text;
}

TEST_F(StoredOutput, TheExportLeavesTheUnsavedAmountInTheWindowWhenToldAndWritesWhatIsStored) {
  TXBRLEditForm* part = UnsavedOverStored();
  ASSERT_NE(part, nullptr);
  answer_ = kIdNo;
  messages_.clear();
  std::vector<std::string> written;
  WhenModalShown(
      [&](QWidget& modal) {
        auto& exporting = static_cast<TexportWindow&>(modal);
        exporting.rbFileSetExcel->click();
        exporting.eDestDir->setText(QString::fromStdString(dest_));
        TickModel(exporting.Tree->Model(), "BAL");
        QTest::mouseClick(exporting.BitBtn1, Qt::LeftButton);
        written = exporting.Model().Written();
      },
      ModalOf<TexportWindow>());
  QTest::mouseClick(Main().LinkExport, Qt::LeftButton);
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.front(), kSaveQuestion);
  ASSERT_EQ(written.size(), 1u);
  const auto book = test::ReadWorkbook(written.front());
  ASSERT_EQ(book.size(), 1u);
  EXPECT_TRUE(test::Holds(book.begin()->second, " 9001.0")) << ::testing::PrintToString(book.begin()->second);
  EXPECT_FALSE(test::Holds(book.begin()->second, " 7777.0"));
  EXPECT_TRUE(part->Modified());
  EXPECT_EQ(Shown(*part), "7777");
}

// The year's choice is the balance sheet; the first quarter has no list of
// its own, so its chooser shows the balance sheet ticked, and the package
// of the chosen models holds the quarter's balance without the chooser's OK.
TEST_F(StoredOutput, AfterAPeriodChangeThePackageTakesTheModelsTheChooserShows) {
  bool chosen = false;
  WhenModalShown(
      [&](QWidget& modal) {
        auto& prepare = static_cast<TprepareWindow&>(modal);
        prepare.rbSelectedModels->click();
        WhenModalShown(
            [&](QWidget& dialog) {
              auto& chooser = static_cast<TselectPrepareModelsDialog&>(dialog);
              TickModel(chooser.Model().Tree(), "BAL");
              QTest::mouseClick(chooser.BitBtn1, Qt::LeftButton);
              chosen = true;
            },
            ModalOf<TselectPrepareModelsDialog>());
        QTest::mouseClick(prepare.btnChooseModels, Qt::LeftButton);
      },
      ModalOf<TprepareWindow>());
  QTest::mouseClick(Main().LinkPrepare, Qt::LeftButton);
  ASSERT_TRUE(chosen);

  bool periodChosen = false;
  WhenModalShown(
      [&](QWidget& modal) {
        auto& dialog = static_cast<TsettingsFrm&>(modal);
        const int index = dialog.PeriodList->findText(QStringLiteral("1 квартал 2025 года"));
        ASSERT_GE(index, 0);
        dialog.PeriodList->setCurrentIndex(index);
        periodChosen = true;
        QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
      },
      ModalOf<TsettingsFrm>());
  QTest::mouseClick(Main().LinkSettings, Qt::LeftButton);
  ASSERT_TRUE(periodChosen);
  ASSERT_TRUE(Ready());
  ASSERT_EQ(Structure().PeriodCaption(), "1 квартал 2025 года");

  TXBRLEditForm* part = testing::OpenFinancials();
  ASSERT_NE(part, nullptr);
  part->Page(0).RangeAt(kFirstAmount, true)->SetText("555");
  part->SaveCommand();
  ASSERT_FALSE(part->Modified());

  messages_.clear();
  TVCheckState shown = TVCheckState::Unchecked;
  const std::string file = MakeXbrlFile(false, [&](TprepareWindow& prepare) {
    WhenModalShown(
        [&](QWidget& dialog) {
          auto& chooser = static_cast<TselectPrepareModelsDialog&>(dialog);
          if (TVXMLTreeNode* node = test::NodeOf(chooser.Model().Tree(), "BAL")) shown = node->CheckState();
          QTest::mouseClick(chooser.BitBtn2, Qt::LeftButton);
        },
        ModalOf<TselectPrepareModelsDialog>());
    QTest::mouseClick(prepare.btnChooseModels, Qt::LeftButton);
  });
  EXPECT_EQ(shown, TVCheckState::Checked);
  ASSERT_TRUE(fs::exists(file)) << ::testing::PrintToString(messages_);
  const std::string xml = testing::ReadFile(file).value_or("");
  EXPECT_NE(xml.find(">555<"), std::string::npos) << xml;
  EXPECT_EQ(messages_.back(), "Информация|Операция выполнена. Результат записан в папку:\r\n" + dest_);
}

}  // namespace
}  // namespace tarq
