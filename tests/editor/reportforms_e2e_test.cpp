// The registry of report windows on the demo configuration and the real
// runtime: parts found or created with their pages, registered and reused;
// holders, locks and instance information; closing; the group operations;
// a grid prepared for a model.
#include "editor/reportforms.h"
#include "runtime/messagehook.h"

#include <thread>

#include "platform/datetime.h"
#include "repgrid/repcol.h"
#include "repgrid/repgrid.h"
#include "tests/editor/registryenv.h"
#include "tests/editor/textlines.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;
using test::TFakePart;
using test::Lines;

class ReportFormsEndToEnd : public test::RegistryEnvironment {};

TEST_F(ReportFormsEndToEnd, APartIsMadeWithItsPagesRegisteredOnceAndReused) {
  registry_->AddTransferSource("Годовая отчетность за 2024 год", "/data/2024/data.xbrldb");
  registry_->OpenForm("FIN", nullptr);
  ASSERT_EQ(made_.size(), 1u);
  EXPECT_EQ(made_[0]->PartKey(), "FIN");
  EXPECT_EQ(made_[0]->Caption(), "Бухгалтерская отчетность");
  EXPECT_EQ(parts_.Lines, (Lines{"restrictions none", "page BAL|Бухгалтерский баланс||",
                                 "page PNL|Отчет о финансовых результатах|" + configuration_->ConfigFileName("forms/pnl_imp.xmlm") + "|",
                                 "restore demo\\FIN",
                                 "show FIN"}));
  EXPECT_EQ(made_[0]->TransferSources().Text(), "Годовая отчетность за 2024 год=/data/2024/data.xbrldb\r\n");
  EXPECT_EQ(registry_->Parts(), (std::vector<IReportPart*>{made_[0]}));
  EXPECT_TRUE(made_[0]->OnSaved && made_[0]->OnClosed && made_[0]->OnFirstEdit);

  // The registered part is shown again, nothing made.
  parts_.Lines.clear();
  registry_->OpenForm("FIN", nullptr);
  EXPECT_EQ(made_.size(), 1u);
  EXPECT_EQ(parts_.Lines, Lines{"show FIN"});

  // A form with its own form file is its first page; a key the menu set
  // lacks opens nothing.
  parts_.Lines.clear();
  registry_->OpenForm("RCV", nullptr);
  registry_->OpenForm("NONE", nullptr);
  ASSERT_EQ(made_.size(), 2u);
  EXPECT_EQ(parts_.Lines[1], "page RCV|Расшифровка дебиторской задолженности||");
  EXPECT_EQ(registry_->Parts().size(), 2u);
}

TEST_F(ReportFormsEndToEnd, TheAlternativeRepresentationAndRestrictedCaptions) {
  TStringList restrictions;
  restrictions.Add("dem:CounterpartyAxis=ООО Альфа");
  std::unique_ptr<IReportPart> created;
  IReportPart* part = registry_->FindOrCreateForm("RCV_imp", &restrictions, created);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part, created.get());
  EXPECT_EQ(part->PartKey(), "RCV_imp");
  EXPECT_EQ(part->Caption(), "Расшифровка дебиторской задолженности, ОГРАНИЧЕНО");
  EXPECT_EQ(parts_.Lines[1], "page RCV_imp|Расшифровка дебиторской задолженности||");
  // Found or created, nothing is registered nor shown.
  EXPECT_TRUE(registry_->Parts().empty());
  EXPECT_EQ(parts_.Lines.back(), "restore demo\\RCV_imp");

  // Every occurrence of the suffix goes; an empty list adds nothing.
  TStringList none;
  part = registry_->FindOrCreateForm("RCV_imp_imp", &none, created);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->PartKey(), "RCV_imp");
  EXPECT_EQ(part->Caption(), "Расшифровка дебиторской задолженности");
}

TEST_F(ReportFormsEndToEnd, HoldersOfTheModelAndOfItsRelatedForms) {
  std::vector<std::string> asked;
  SetRelatedFormsSource([&](const std::string& form, std::vector<std::string>& related) {
    asked.push_back(form);
    if (form == "PNL") return false;  // still being worked out
    related = {"BAL", "RCV"};
    return true;
  });
  EXPECT_EQ(registry_->GetLockHolder("FIN"), "");

  // Another computer holds RCV: the refresh of the locks table shows it.
  TtarqXBRLServer other;
  ASSERT_TRUE(other.Lock("$RCV", "pc2/bob", configuration_->GetDataFileName()));
  for (int i = 0; i < 3000 && registry_->GetLockHolder("RCV").empty(); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(registry_->GetLockHolder("RCV"), "pc2/bob");
  EXPECT_EQ(registry_->GetLockHolder("FIN"), "*pc2/bob*");
  EXPECT_EQ(registry_->GetLockHolder("PNL"), "");
  // A held model needs no relations.
  asked.clear();
  registry_->GetLockHolder("RCV");
  EXPECT_EQ(asked, Lines{});
}

TEST_F(ReportFormsEndToEnd, AModelIsLockedAtTheFirstEditUnlessThisUserHoldsIt) {
  registry_->OpenForm("FIN", nullptr);
  ASSERT_EQ(made_.size(), 1u);
  Commands();
  made_[0]->OnFirstEdit(*made_[0], "BAL", TStoreWait::Full);
  EXPECT_EQ(Commands({"LOCK"}), Lines{"LOCK $BAL"});
  EXPECT_EQ(registry_->GetLockHolder("BAL"), configuration_->GetOwnerName());
  // Held already by this user: nothing is sent.
  made_[0]->OnFirstEdit(*made_[0], "BAL", TStoreWait::Full);
  EXPECT_EQ(Commands({"LOCK"}), Lines{});
}

TEST_F(ReportFormsEndToEnd, ASaveNotesWhenAndByWhomUnderThePartKey) {
  registry_->OpenForm("FIN", nullptr);
  ASSERT_EQ(made_.size(), 1u);
  Commands();
  const std::string dayBefore = DateToStr(Date());
  made_[0]->OnSaved(*made_[0], true);
  const std::string dayAfter = DateToStr(Date());
  EXPECT_EQ(Commands({"SET_INSTANCE_INFO"}),
            (Lines{"SET_INSTANCE_INFO FIN changed", "SET_INSTANCE_INFO FIN user"}));
  // A refresh under way may bring the place's older information back for a
  // moment, also one read between the two stores; a later one shows both.
  std::string user, changed;
  for (int i = 0; i < 3000; ++i) {
    user = facade_->GetInstanceInfo("FIN", "user");
    changed = facade_->GetInstanceInfo("FIN", "changed");
    if (!user.empty() && !changed.empty()) break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(user, configuration_->GetOwnerName());
  EXPECT_TRUE(changed.rfind(dayBefore, 0) == 0 || changed.rfind(dayAfter, 0) == 0) << changed;
}

TEST_F(ReportFormsEndToEnd, ClosingUnregistersStoresThePlacementAndUnlocksEachLoadedModel) {
  registry_->OpenForm("FIN", nullptr);
  ASSERT_EQ(made_.size(), 1u);
  TFakePart& part = *made_[0];
  part.LoadedModels.Add("BAL");
  part.LoadedModels.Add("PNL");
  facade_->Lock("$BAL");
  facade_->Lock("$PNL");
  parts_.Lines.clear();
  Commands();
  TCloseAction action = TCloseAction::Hide;
  part.OnClosed(part, action);
  EXPECT_EQ(action, TCloseAction::Free);
  EXPECT_TRUE(registry_->Parts().empty());
  EXPECT_EQ(parts_.Lines, Lines{"save demo\\FIN"});
  EXPECT_EQ(Commands({"UNLOCK"}), (Lines{"UNLOCK $BAL", "UNLOCK $PNL"}));
  // The closed part is freed at the registry's next operation, not during
  // its own close.
  EXPECT_EQ(parts_.Freed, 0);
  registry_->OpenForm("NONE", nullptr);
  EXPECT_EQ(parts_.Freed, 1);
}

TEST_F(ReportFormsEndToEnd, AfterAFatalRuntimeErrorClosingStoresAndSendsNothing) {
  registry_->OpenForm("FIN", nullptr);
  ASSERT_EQ(made_.size(), 1u);
  TFakePart& part = *made_[0];
  part.LoadedModels.Add("BAL");
  parts_.Lines.clear();
  facade_->Server().SetFatalError("Нет связи с XBRL сервером");
  Commands();
  TCloseAction action = TCloseAction::Hide;
  part.OnClosed(part, action);
  EXPECT_EQ(action, TCloseAction::Free);
  EXPECT_TRUE(registry_->Parts().empty());
  EXPECT_EQ(parts_.Lines, Lines{});
  EXPECT_EQ(Commands({"UNLOCK"}), Lines{});
}

TEST_F(ReportFormsEndToEnd, ClosingTheProgramAsksFromTheLastPartAndStopsAtTheFirstRefusal) {
  for (const char* key : {"FIN", "RCV", "RCV_imp"}) registry_->OpenForm(key, nullptr);
  ASSERT_EQ(made_.size(), 3u);
  parts_.Lines.clear();
  EXPECT_TRUE(registry_->CloseQueryAll());
  EXPECT_EQ(parts_.Lines, (Lines{"close? RCV_imp", "close? RCV", "close? FIN"}));

  made_[1]->MayClose = false;
  parts_.Lines.clear();
  EXPECT_FALSE(registry_->CloseQueryAll());
  EXPECT_EQ(parts_.Lines, (Lines{"close? RCV_imp", "close? RCV"}));
}

TEST_F(ReportFormsEndToEnd, AtTheProgramsEndEveryPartClosesAsItsWindowDoesFromTheLast) {
  for (const char* key : {"FIN", "RCV", "RCV_imp"}) registry_->OpenForm(key, nullptr);
  ASSERT_EQ(made_.size(), 3u);
  made_[0]->LoadedModels.Add("BAL");
  made_[1]->LoadedModels.Add("RCV");
  facade_->Lock("$BAL");
  facade_->Lock("$RCV");
  // One part's close fails: it is told, and the others still close.
  made_[2]->FailClose = true;
  Lines shown;
  const TMessageHook hook = SetMessageHook(
      [&](void*, const std::string& text, const std::string& caption, unsigned) {
        shown.push_back(caption + "|" + text);
        return kIdOk;
      });
  parts_.Lines.clear();
  Commands();
  registry_->CloseParts();
  SetMessageHook(hook);
  EXPECT_EQ(parts_.Lines,
            (Lines{"close RCV_imp", "close RCV", "save demo\\RCV", "close FIN", "save demo\\FIN"}));
  EXPECT_EQ(shown, Lines{"Ошибка|Ошибка закрытия RCV_imp"});
  EXPECT_EQ(Commands({"UNLOCK"}), (Lines{"UNLOCK $RCV", "UNLOCK $BAL"}));
  EXPECT_EQ(registry_->Parts(), std::vector<IReportPart*>{made_[2]});
}

TEST_F(ReportFormsEndToEnd, GroupOperationsRunOnAHiddenPartOrOnTheRegisteredOne) {
  Lines statuses;
  auto status = [&](TXBRLRepGrid*, const std::string& text) { statuses.push_back(text); };

  // No registered part: one is made for the call, never shown nor
  // registered, and freed.
  registry_->RecalculateModel("RCV", status);
  registry_->ClearZeroNumerics("FIN", status);
  registry_->RecalculateModel("NONE", status);
  EXPECT_EQ(statuses, (Lines{"recalculate RCV", "clear zeros FIN"}));
  EXPECT_EQ(parts_.Made, 2);
  EXPECT_EQ(parts_.Freed, 2);
  EXPECT_TRUE(registry_->Parts().empty());
  for (const std::string& line : parts_.Lines) EXPECT_NE(line.rfind("show", 0), 0u) << line;

  // The registered part is used as it is and kept; its status receiver is
  // cleared afterwards, also when the operation fails.
  registry_->OpenForm("RCV", nullptr);
  TFakePart& open = *made_.back();
  registry_->ClearZeroNumerics("RCV", status);
  EXPECT_EQ(statuses.back(), "clear zeros RCV");
  EXPECT_FALSE(open.OnStatus);
  open.FailGroupStep = true;
  EXPECT_THROW(registry_->RecalculateModel("RCV", status), Exception);
  EXPECT_FALSE(open.OnStatus);
  EXPECT_EQ(parts_.Made, 3);
  EXPECT_EQ(parts_.Freed, 2);
  EXPECT_EQ(registry_->Parts(), (std::vector<IReportPart*>{&open}));
}

TEST_F(ReportFormsEndToEnd, AGridIsPreparedForItsModel) {
  TXBRLRepGrid grid;
  Commands();
  registry_->PrepareModelGrid(grid, "RCV", false, true);
  EXPECT_EQ(grid.modelId, "RCV");
  EXPECT_EQ(grid.GetWorkMode(), wmWork);
  EXPECT_GT(grid.GetMaxRow(), 0);
  EXPECT_EQ(grid.Entity, configuration_->GetEntityIdentifier());
  EXPECT_EQ(grid.Schema, "http://www.tarq.example/xbrl/demo/2024/demo-annual.xsd");
  EXPECT_EQ(grid.GetDefaultPeriod(), "31.12.2024");
  EXPECT_EQ(grid.KeyTaxis.CommaText(), "dem:CounterpartyAxis");
  EXPECT_EQ(grid.HeaderFooterFolder, configuration_->Folder() + "/headers_footers");
  EXPECT_GT(grid.PeriodTree.Count(), 0);
  const Lines commands = Commands({"GET_MODEL_ID", "PUT_MODEL_STREAM", "GET_PERIODS"});
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), "GET_MODEL_ID");
  EXPECT_EQ(commands.back(), "GET_PERIODS");

  // The configuration's editors bind the debtors' key cells and the legal
  // form, when asked for.
  EXPECT_NE(grid.TaxisBindings.FindNode("dem:CounterpartyAxis"), nullptr);
  EXPECT_NE(grid.TaxisBindings.FindNode("dem:LegalForm"), nullptr);
  TXBRLRepGrid plain;
  registry_->PrepareModelGrid(plain, "RCV", false, false);
  EXPECT_EQ(plain.TaxisBindings.Count(), 0);
}

TEST_F(ReportFormsEndToEnd, AGridsFormSettingsAreSavedAndTheNextPreparedGridTakesThem) {
  TXBRLRepGrid grid;
  registry_->PrepareModelGrid(grid, "RCV", false, false);
  int column = 0;
  for (int c = 1; c <= grid.GetMaxCol() && column == 0; ++c)
    if (!grid.RepCol(c)->NodeId.empty() && grid.IsColVisible(c)) column = c;
  ASSERT_NE(column, 0);
  grid.SetColVisible(column, false);
  registry_->SaveModelSettings(grid);

  TXBRLRepGrid next;
  registry_->PrepareModelGrid(next, "RCV", false, false);
  EXPECT_FALSE(next.IsColVisible(column));
}

}  // namespace
}  // namespace tarq
