// The transfer submenu of the editing window against the real runtime: the
// data of another period and an XBRL file the user chooses loaded into the
// active page through the transfer dialog, then saved; missing sources and
// a cancelled dialog change nothing; the file dialog's folder and file kept
// with the view options.
#include <filesystem>
#include <fstream>

#include "editor/editform.h"
#include "editor/groups/transferdata.h"
#include "platform/settingsstore.h"
#include "core/instance.h"
#include "platform/streams.h"
#include "tests/editor/demotext.h"
#include "tests/editor/editformenv.h"
#include "tests/editor/instancefacts.h"
#include "tests/editor/textlines.h"

namespace tarq {
namespace {

using test::Lines;

// The transfer dialog's window: notes how the dialog was arranged and
// presses "Загрузить", or cancels.
class TLoadingTransferView : public ITransferDialogView {
 public:
  TLoadingTransferView(Lines& shown, const bool& cancel) : shown_(shown), cancel_(cancel) {}
  TVXMLTreeList& Tree() override { return tree_; }
  bool ShowModal(TtransferOptionsFrm& model) override {
    shown_.push_back(model.Label1 + "|" + (model.RgPeriodsVisible ? "periods" : "no periods") + "|" +
                     model.TargetPeriod);
    if (cancel_) return false;
    return model.LoadClick();
  }

 private:
  Lines& shown_;
  const bool& cancel_;
  TVXMLTreeList tree_;
};

class TransferMenuEndToEnd : public test::EditFormEnvironment {
 protected:
  void SetUp() override {
    EditFormEnvironment::SetUp();
    if (!Ready()) return;
    oldView_ = SetTransferViewMaker([this] { return std::make_unique<TLoadingTransferView>(shown_, cancel_); });
  }
  void TearDown() override {
    FreeTransferOptions();
    SetTransferViewMaker(oldView_);
    EditFormEnvironment::TearDown();
  }

  static std::string DemoFile() { return testing::DemoFolder() + "/data/demo-2024.xbrl"; }
  static std::string Text(TXBRLRepGridEx& page, int col, int row) {
    TXBRLRepRange* cell = page.RangeAt(TPoint{col, row}, true);
    return cell != nullptr ? cell->GetText() : "<no cell>";
  }
  static int XbrlItem(TXBRLEditForm& part) { return static_cast<int>(part.TransferItems().size()) - 1; }
  // Another taxonomy's file under the demo's prefix.
  std::string OtherTaxonomyFile() {
    const std::string other = folders_ / "other.xbrl";
    std::ofstream(other, std::ios::binary) << test::DemoText("dem", "http://other.example/xbrl/2024");
    return other;
  }
  // What a page that takes nothing of that file says.
  static std::string NothingForThePage(const std::string& other) {
    return "Предупреждение|Данные не загружены: в файле \"" + other +
           "\" нет показателей открытой в редакторе части отчета\r\nНе загружены показатели из пространств имен, "
           "неизвестных формам конфигурации (40): http://other.example/xbrl/2024";
  }

  TTransferViewMaker oldView_;
  Lines shown_;
  bool cancel_ = false;
};

TEST_F(TransferMenuEndToEnd, AnXbrlFileChosenInTheWindowFillsTheActivePageAndASaveStoresIt) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  test::TTestEditWindow& window = *windows_.at(0);
  window.ChosenFile = DemoFile();
  Commands();
  part->TransferMenuClick(XbrlItem(*part));

  ASSERT_EQ(window.Asked.size(), 1u);
  EXPECT_EQ(window.Asked[0].Title, "Выберите XBRL-экземпляр");
  EXPECT_EQ(window.Asked[0].Filter, "XML-файлы|*.xml|XBRL-файлы|*.xbrl|Все файлы|*.*");
  EXPECT_EQ(window.Asked[0].DefaultExt, "xml");
  // A file has no period of its own: it goes to the current one, without
  // the choice of time bindings.
  EXPECT_EQ(shown_, Lines{std::string(kTransferToPage) + "|no periods|" + configuration_->GetPeriodValue()});
  TXBRLRepGridEx& balance = part->Page(0);
  EXPECT_EQ(Text(balance, 3, 7), "5400");
  EXPECT_EQ(Text(balance, 4, 7), "5000");
  EXPECT_EQ(Text(balance, 3, 10), "700");
  // Only the open page takes the file's facts.
  EXPECT_EQ(Text(part->Page(1), 3, 5), "");
  EXPECT_FALSE(part->Page(1).Edited);

  EXPECT_TRUE(balance.Edited);
  EXPECT_TRUE(part->Modified());
  EXPECT_TRUE(part->Command(cmd::kSaveBtn).Enabled);
  EXPECT_EQ(part->LockedByText(), "Редактируется: " + configuration_->GetOwnerName());
  EXPECT_EQ(Commands({"LOCK"}), Lines{"LOCK $BAL"});

  EXPECT_TRUE(part->RunCommand(cmd::kSave));
  EXPECT_FALSE(part->Modified());
  EXPECT_EQ(StoredText("BAL", 3, 7), "5400");
  EXPECT_EQ(StoredText("BAL", 4, 7), "5000");
  EXPECT_EQ(StoredText("PNL", 3, 5), "");

  // The dialog starts from the file chosen last, also in a window opened
  // after this one closed.
  window.ChosenFile.clear();
  part->TransferMenuClick(XbrlItem(*part));
  ASSERT_EQ(window.Asked.size(), 2u);
  EXPECT_EQ(window.Asked[1].FileName, DemoFile());
  part->CloseCommand();
  TXBRLEditForm later(registry_.get(), nullptr);
  EXPECT_EQ(later.OpenDialog().FileName, DemoFile());
}

TEST_F(TransferMenuEndToEnd, ThePageKnowsAFilesFactsByTheirNamespace) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  test::TTestEditWindow& window = *windows_.at(0);
  TXBRLRepGridEx& balance = part->Page(0);
  Commands();

  // Another taxonomy's file under the demo's prefix: the page takes nothing,
  // says so, and is as it was.
  const std::string other = OtherTaxonomyFile();
  window.ChosenFile = other;
  part->TransferMenuClick(XbrlItem(*part));
  EXPECT_EQ(messages_, Lines{NothingForThePage(other)});
  EXPECT_EQ(Text(balance, 3, 7), "");
  EXPECT_FALSE(balance.Edited);
  EXPECT_FALSE(part->Modified());
  EXPECT_EQ(Commands({"LOCK"}), Lines{});

  // The demo's own file under the prefix d2 fills the page.
  messages_.clear();
  const std::string renamed = folders_ / "d2.xbrl";
  std::ofstream(renamed, std::ios::binary) << test::DemoText("d2");
  window.ChosenFile = renamed;
  part->TransferMenuClick(XbrlItem(*part));
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_EQ(Text(balance, 3, 7), "5400");
  EXPECT_EQ(Text(balance, 4, 7), "5000");
  EXPECT_TRUE(balance.Edited);
  EXPECT_EQ(Commands({"LOCK"}), Lines{"LOCK $BAL"});
}

// The page was to be emptied before the load, and the file gives it
// nothing: its values stay, it is not taken for edited, and neither a save
// nor the autosave after it deletes a stored fact.
TEST_F(TransferMenuEndToEnd, AFileThatGivesThePageNothingLeavesItAsItWasThoughItWasToBeEmptied) {
  TFileStream file(DemoFile(), fmOpenRead);
  TMemoryStream facts;
  facts.CopyFrom(file, 0);
  facts.SetPosition(0);
  ASSERT_TRUE(facade_->Server().PutXbrl("", facts, nullptr, configuration_->GetDataFileName()));
  const auto stored = [&] {
    TInstance instance;
    facade_->GetXbrl("BAL", instance, 0, nullptr);
    return test::FactLines(instance);
  };
  const std::set<std::string> balanceFacts = stored();
  ASSERT_EQ(balanceFacts.size(), 20u);
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& balance = part->Page(0);
  ASSERT_EQ(Text(balance, 3, 7), "5400");
  TransferOptions().RgExisting = 2;
  ASSERT_EQ(TransferOptions().TransferMode() & 0x20, 0x20);

  const std::string other = OtherTaxonomyFile();
  windows_.at(0)->ChosenFile = other;
  Commands();
  part->TransferMenuClick(XbrlItem(*part));
  EXPECT_EQ(messages_, Lines{NothingForThePage(other)});
  EXPECT_EQ(Text(balance, 3, 7), "5400");
  EXPECT_EQ(Text(balance, 4, 7), "5000");
  EXPECT_EQ(Text(balance, 3, 10), "700");
  EXPECT_FALSE(balance.Edited);
  EXPECT_FALSE(balance.CanUndo());
  EXPECT_FALSE(part->Modified());
  EXPECT_FALSE(part->Command(cmd::kSaveBtn).Enabled);

  part->RunCommand(cmd::kSave);
  part->AutosaveTimerTimer();
  EXPECT_EQ(Commands({"LOCK", "^PUT_XBRL", "PUT", "DELETE"}), Lines{});
  EXPECT_EQ(stored(), balanceFacts);
}

TEST_F(TransferMenuEndToEnd, AMissingSourceOrACancelledDialogChangesNothing) {
  const std::string gone = folders_ / "gone/old.xbrl";
  registry_->AddTransferSource("Старый период", gone);
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(part->TransferItems().size(), 2u);
  test::TTestEditWindow& window = *windows_.at(0);
  struct TCase {
    int Item;
    std::string Chosen;
    bool Cancel;
    Lines Said;
  };
  const std::vector<TCase> cases = {
      {0, "", false, {"Ошибка|Файл \"" + gone + "\" не найден"}},
      {1, folders_ / "none.xbrl", false, {"Ошибка|Файл \"" + (folders_ / "none.xbrl") + "\" не найден"}},
      {1, "", false, {}},      // no file chosen
      {1, DemoFile(), true, {}},  // the dialog cancelled
  };
  Commands();
  for (const TCase& test : cases) {
    messages_.clear();
    shown_.clear();
    window.ChosenFile = test.Chosen;
    cancel_ = test.Cancel;
    part->TransferMenuClick(test.Item);
    EXPECT_EQ(messages_, test.Said) << test.Item << " " << test.Chosen;
    EXPECT_EQ(shown_.size(), test.Cancel ? 1u : 0u) << test.Item << " " << test.Chosen;
    EXPECT_EQ(Text(part->Page(0), 3, 7), "") << test.Item << " " << test.Chosen;
    EXPECT_FALSE(part->Page(0).Edited) << test.Item << " " << test.Chosen;
    EXPECT_FALSE(part->Modified()) << test.Item << " " << test.Chosen;
  }
  EXPECT_EQ(Commands({"LOCK", "PUT", "DELETE"}), Lines{});
}

TEST_F(TransferMenuEndToEnd, TheFileDialogsFolderAndFileAreKeptWithTheViewOptions) {
  TSettingsStore store = TSettingsStore::User();
  store.WriteValue(kEditFormRegistryKey, "transferDir", "/srv/reports");
  store.WriteValue(kEditFormRegistryKey, "transferFile", "q1.xbrl");
  TXBRLEditForm part(registry_.get(), nullptr);
  EXPECT_EQ(part.OpenDialog().InitialDir, "/srv/reports");
  EXPECT_EQ(part.OpenDialog().FileName, "q1.xbrl");
  part.OpenDialog().FileName = "/srv/reports/q2.xbrl";
  part.WriteSettings();
  EXPECT_EQ(TSettingsStore::User().ReadString(kEditFormRegistryKey, "transferDir"), "/srv/reports");
  EXPECT_EQ(TSettingsStore::User().ReadString(kEditFormRegistryKey, "transferFile"), "/srv/reports/q2.xbrl");
}

// The first quarter of 2025, whose transfer source is the year 2024.
class TransferFromAnotherPeriod : public TransferMenuEndToEnd {
 protected:
  std::string PeriodCaption() override { return "1 квартал 2025 года"; }
};

TEST_F(TransferFromAnotherPeriod, TheYearsDataFillsThePreviousYearEndOfTheQuarter) {
  const std::string year = configuration_->GetDataFileName(folders_ / "data", "2024 год");
  TFileStream file(DemoFile(), fmOpenRead);
  TMemoryStream facts;
  facts.CopyFrom(file, 0);
  facts.SetPosition(0);
  ASSERT_TRUE(facade_->Server().PutXbrl("", facts, nullptr, year));
  registry_->AddTransferSource("Годовая отчетность за 2024 год", year);
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(part->TransferItems().size(), 2u);
  EXPECT_EQ(part->TransferItems()[0].SourceCaption, "Годовая отчетность за 2024 год");
  Commands();
  part->TransferMenuClick(0);

  EXPECT_EQ(shown_, Lines{std::string(kTransferToPage) + "|periods|31.12.2024"});
  EXPECT_TRUE(windows_.at(0)->Asked.empty());
  // The year's end is the quarter's previous year end; the quarter's own
  // date has no facts in the year's data.
  TXBRLRepGridEx& balance = part->Page(0);
  EXPECT_EQ(Text(balance, 4, 7), "5400");
  EXPECT_EQ(Text(balance, 4, 10), "700");
  EXPECT_EQ(Text(balance, 3, 7), "");
  EXPECT_TRUE(part->Modified());
  EXPECT_EQ(Commands({"LOCK"}), Lines{"LOCK $BAL"});
  EXPECT_TRUE(part->RunCommand(cmd::kSave));
  EXPECT_EQ(StoredText("BAL", 4, 7), "5400");
  EXPECT_EQ(StoredText("BAL", 3, 7), "");
}

}  // namespace
}  // namespace tarq
