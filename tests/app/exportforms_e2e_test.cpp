// The export of the demo forms through hidden report grids filled by the
// real runtime: one Word document, sets of Word documents and Excel
// workbooks, each read back by an independent reader (libxml2's HTML
// parser, python3-xlrd).
#include "app/output/exportforms.h"

#include <filesystem>
#include <map>

#include "tests/app/formsenv.h"
#include "tests/app/sheetsread.h"
#include "tests/editor/htmlcheck.h"
#include "xmls/xmltreelist.h"

namespace tarq {
namespace {

using Lines = std::vector<std::string>;
using test::Holds;
using test::ReadWorkbook;

class ExportFormsEndToEnd : public test::FormsEnvironment {
 protected:
  void SetUp() override {
    FormsEnvironment::SetUp();
    if (!Ready()) return;
    frm_ = std::make_unique<TexportFrm>(*configuration_, tree_, Services());
    frm_->Execute();
    frm_->OnProgress = [this](int done, int total) {
      progress_.push_back(std::to_string(done) + "/" + std::to_string(total));
    };
    frm_->CheckAllClick(true);
    folder_ = folders_ / "out";
    std::filesystem::create_directories(folder_);
  }

  std::vector<std::string> FilesInFolder() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TVXMLTreeList tree_;
  std::unique_ptr<TexportFrm> frm_;
  std::string folder_;
  Lines progress_;
};

TEST_F(ExportFormsEndToEnd, TheCheckedFormsMakeOneWordDocumentOpenedAtOnce) {
  TExportOptions& options = frm_->Options();
  options.Headers = true;
  options.PageBreaks = true;
  ASSERT_TRUE(frm_->BitBtn1Click());
  ASSERT_EQ(frm_->Written().size(), 1u);
  const std::string file = frm_->Written().front();
  EXPECT_EQ(opened_, Lines{file + " (deleted later)"});
  EXPECT_TRUE(messages_.empty());
  // Two checked forms: the statements and the debtors.
  EXPECT_EQ(progress_, (Lines{"0/2", "1/2", "2/2"}));

  const std::string html = test::ReadFile(file);
  const test::TParsedHtml parsed = test::ParseHtml(html);
  ASSERT_TRUE(parsed.Parsed);
  EXPECT_TRUE(parsed.Errors.empty()) << parsed.Errors.front();
  const std::string& text = parsed.Text;
  const size_t title = text.find(test::Compact("Титульный лист отчетности"));
  const size_t balance = text.find(test::Compact("Бухгалтерский баланс"));
  const size_t results = text.find(test::Compact("Отчет о финансовых результатах"));
  ASSERT_NE(title, std::string::npos) << text;
  ASSERT_NE(balance, std::string::npos);
  ASSERT_NE(results, std::string::npos);
  // The header comes before its model, the pages in their order.
  EXPECT_LT(title, balance);
  EXPECT_LT(balance, results);
  EXPECT_NE(text.find(test::Compact("ООО Ромашка")), std::string::npos);
  EXPECT_NE(text.find("987654"), std::string::npos) << text;
  // The debtors have no data: their form is left out.
  EXPECT_EQ(text.find(test::Compact("Расшифровка дебиторской задолженности")), std::string::npos);
  // The title page and the balance sheet share their section: one break
  // between the balance sheet and the income statement only.
  size_t breaks = 0;
  for (size_t at = html.find("mso-break-type:section-break"); at != std::string::npos;
       at = html.find("mso-break-type:section-break", at + 1))
    ++breaks;
  EXPECT_EQ(breaks, 1u);
  std::filesystem::remove(file);

  // Empty sections wanted: the debtors' form comes too.
  options.PrintEmpty = true;
  opened_.clear();
  ASSERT_TRUE(frm_->BitBtn1Click());
  const std::string withEmpty = test::ParseHtml(test::ReadFile(frm_->Written().front())).Text;
  EXPECT_NE(withEmpty.find(test::Compact("Расшифровка дебиторской задолженности")), std::string::npos);
  std::filesystem::remove(frm_->Written().front());
}

TEST_F(ExportFormsEndToEnd, WordSetsAreGroupedByModelOrByForm) {
  struct Case {
    bool PerModel;
    bool PrintEmpty;
    Lines Files;
  };
  const std::vector<Case> cases = {
      // The debtors' group had no data: no file for it.
      {true, false, {"Годовая бухгалтерская отчетность_Бухгалтерская отчетность.doc"}},
      {true,
       true,
       {"Годовая бухгалтерская отчетность_Бухгалтерская отчетность.doc",
        "Расшифровки_Расшифровка дебиторской задолженности.doc"}},
      {false, true, {"Годовая бухгалтерская отчетность.doc", "Расшифровки.doc"}},
  };
  TExportOptions& options = frm_->Options();
  options.Kind = TExportKind::WordSet;
  options.DestDir = folder_ + "/";
  options.Clear = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Files.back());
    // A file left from before goes with the clearing the user agrees to.
    test::WriteFile(folder_ + "/old.doc", "old");
    answer_ = kIdYes;
    messages_.clear();
    options.FilePerModel = c.PerModel;
    options.PrintEmpty = c.PrintEmpty;
    ASSERT_TRUE(frm_->BitBtn1Click());
    EXPECT_EQ(FilesInFolder(), c.Files);
    EXPECT_EQ(messages_, (Lines{"Подтверждение|Папка " + folder_ + "\r\nбудет очищена перед экспортом?",
                                "Информация|Операция выполнена. Результат записан в папку:\r\n" + folder_}));
    const test::TParsedHtml first = test::ParseHtml(test::ReadFile(folder_ + "/" + c.Files.front()));
    EXPECT_TRUE(first.Parsed);
    EXPECT_NE(first.Text.find(test::Compact("Бухгалтерский баланс")), std::string::npos);
    EXPECT_EQ(first.Text.find(test::Compact("Расшифровка дебиторской задолженности")), std::string::npos);
  }

  // "Нет" keeps what the folder holds; opening the folder replaces the
  // closing message.
  test::WriteFile(folder_ + "/old.doc", "old");
  answer_ = kIdNo;
  options.OpenInExplorer = true;
  messages_.clear();
  opened_.clear();
  ASSERT_TRUE(frm_->BitBtn1Click());
  EXPECT_EQ(FilesInFolder(), (Lines{"old.doc", "Годовая бухгалтерская отчетность.doc", "Расшифровки.doc"}));
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(opened_, Lines{folder_});
}

TEST_F(ExportFormsEndToEnd, ExcelWorkbooksNameTheirSheetsAndShowListValuesAsAsked) {
  struct Case {
    int Lists;
    Lines Sheets;
    std::string LegalForm;
  };
  const std::vector<Case> cases = {
      // Sheet names are cut to the 31 characters a workbook allows.
      {0, {"Бухгалтерская отчетность_Бухгал", "Бухгалтерская отчетность_Отчет "}, "ООО"},
      {1, {"BAL", "PNL"}, "Общество с ограниченной ответственностью"},
      {2, {"BAL", "PNL"}, "01"},
  };
  TExportOptions& options = frm_->Options();
  options.Kind = TExportKind::ExcelSet;
  options.DestDir = folder_;
  options.Headers = true;
  options.RubThousands = true;
  options.Round1000 = true;
  const std::string file = folder_ + "/Годовая бухгалтерская отчетность_Бухгалтерская отчетность.xls";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lists);
    options.Lists = c.Lists;
    ASSERT_TRUE(frm_->BitBtn1Click());
    EXPECT_EQ(frm_->Written(), Lines{file});
    const std::map<std::string, Lines> book = ReadWorkbook(file);
    Lines names;
    for (const auto& [name, lines] : book) names.push_back(name);
    std::sort(names.begin(), names.end());
    Lines expected = c.Sheets;
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(names, expected);
    const Lines& balance = book.at(c.Sheets.front());
    // The header form's rows stand in the sheet, filled from its facts.
    EXPECT_TRUE(Holds(balance, "\"Титульный лист отчетности\"")) << ::testing::PrintToString(balance);
    EXPECT_TRUE(Holds(balance, "\"ООО Ромашка\""));
    EXPECT_TRUE(Holds(balance, "\"" + c.LegalForm + "\"")) << ::testing::PrintToString(balance);
    // Roubles in whole thousands.
    EXPECT_TRUE(Holds(balance, " 1500.0")) << ::testing::PrintToString(balance);
    EXPECT_TRUE(Holds(book.at(c.Sheets.back()), " 988.0"));
  }
}

TEST_F(ExportFormsEndToEnd, ASetStopsBeforeWritingWithoutItsFolder) {
  TExportOptions& options = frm_->Options();
  options.Kind = TExportKind::ExcelSet;
  options.DestDir = "";
  EXPECT_FALSE(frm_->BitBtn1Click());
  options.DestDir = folder_ + "/missing";
  EXPECT_FALSE(frm_->BitBtn1Click());
  EXPECT_EQ(messages_, (Lines{"Информация|Не указана папка для записи набора файлов",
                              "Информация|Не найдена папка для записи набора файлов\r\n" + folder_ + "/missing"}));
  // "Отмена" to the clearing stops too, and the folder keeps its files.
  options.DestDir = folder_;
  options.Clear = true;
  test::WriteFile(folder_ + "/old.xls", "old");
  answer_ = kIdCancel;
  EXPECT_FALSE(frm_->BitBtn1Click());
  EXPECT_EQ(FilesInFolder(), Lines{"old.xls"});
  EXPECT_TRUE(progress_.empty());
  EXPECT_TRUE(opened_.empty());
}

// The statements' form gets a form file of its own besides its two pages.
class ExportFormWithPages : public ExportFormsEndToEnd {
 protected:
  void AdjustConfiguration(const std::string& folder) override {
    std::string structure = test::ReadFile(folder + "/structure.xml");
    const std::string form = "<form key=\"FIN\"";
    structure.replace(structure.find(form), form.size(), form + " xmlm=\"forms/rcv.xmlm\"");
    test::WriteFile(folder + "/structure.xml", structure);
  }
};

TEST_F(ExportFormWithPages, AFormWithItsOwnModelAndTwoPagesGivesThreeSheets) {
  TExportOptions& options = frm_->Options();
  options.Kind = TExportKind::ExcelSet;
  options.DestDir = folder_;
  options.PrintEmpty = true;
  struct Case {
    int Lists;
    Lines Sheets;
  };
  for (const Case& c : {Case{0,
                             {"Бухгалтерская отчетность", "Бухгалтерская отчетность_Бухгал",
                              "Бухгалтерская отчетность_Отчет "}},
                        Case{1, {"BAL", "FIN", "PNL"}}}) {
    SCOPED_TRACE(c.Lists);
    options.Lists = c.Lists;
    ASSERT_TRUE(frm_->BitBtn1Click());
    const std::map<std::string, Lines> book =
        ReadWorkbook(folder_ + "/Годовая бухгалтерская отчетность_Бухгалтерская отчетность.xls");
    Lines names;
    for (const auto& [name, lines] : book) names.push_back(name);
    std::sort(names.begin(), names.end());
    Lines expected = c.Sheets;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
  }
}

// A form partly ticked gives its ticked pages, not its own model.
TEST_F(ExportFormWithPages, APageTickedOnItsOwnGivesItsSheetAlone) {
  TExportOptions& options = frm_->Options();
  options.Kind = TExportKind::ExcelSet;
  options.DestDir = folder_;
  options.PrintEmpty = true;
  options.Lists = 1;
  frm_->CheckAllClick(false);
  for (TVXMLTreeNode* node = tree_.GetFirstNode(); node != nullptr; node = node->GetNext())
    if (node->Element && node->Element.GetAttribute("key") == "PNL") tree_.SetCheckState(*node, true);
  ASSERT_TRUE(frm_->BitBtn1Click());
  const std::map<std::string, Lines> book =
      ReadWorkbook(folder_ + "/Годовая бухгалтерская отчетность_Бухгалтерская отчетность.xls");
  Lines names;
  for (const auto& [name, lines] : book) names.push_back(name);
  EXPECT_EQ(names, Lines{"PNL"});
  EXPECT_EQ(progress_, (Lines{"0/1", "1/1"}));
}

}  // namespace
}  // namespace tarq
