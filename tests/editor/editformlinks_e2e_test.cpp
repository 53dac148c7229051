// The editing window's related forms, autofill, page dictionaries and
// validation statistics over the real runtime, on a copy of the demo with a
// second form on the debtors' open axis and a statistics service on loopback.
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "dicts/dictform.h"
#include "editor/editcommands.h"
#include "editor/validation/protocolform.h"
#include "editor/validation/statistics.h"
#include "editor/validation/validationrun.h"
#include "grid/dictionary.h"
#include "repgrid/relations.h"
#include "repgrid/taxismembers.h"
#include "runtime/runtimelog.h"
#include "runtime/structure.h"
#include "runtime/tarqfilesystem.h"
#include "runtime/taxisrelations.h"
#include "tests/browser/loopbackserver.h"
#include "tests/editor/editformenv.h"
#include "tests/editor/linkedconfig.h"
#include "tests/editor/textlines.h"

namespace tarq {
namespace {

using namespace std::chrono_literals;
using test::Lines;

constexpr char kAxis[] = "dem:CounterpartyAxis";
constexpr char kStatisticsXml[] =
    R"(<?xml version="1.0" encoding="UTF-8"?><statistics><assertion id="A1" passed="2"/></statistics>)";

class EditFormLinksEndToEnd : public test::EditFormEnvironment {
 protected:
  // The statistics service starts before the configuration that names it.
  std::string ConfigurationFolder() override {
    service_.Server().Get("/stats", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      queries_.push_back(request.params.count("prefix") ? request.get_param_value("prefix") + "|" +
                                                              request.get_param_value("version") + "|" +
                                                              request.get_param_value("lib") + "|" +
                                                              request.get_param_value("period") + "|" +
                                                              request.get_param_value("ogrn")
                                                        : "?");
      if (refuse_) response.status = 404;
      else response.set_content(kStatisticsXml, "text/xml");
    });
    service_.Server().Put("/stats", [this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard lock(mutex_);
      posted_ += request.body;
    });
    service_.Start();
    return test::LinkedConfiguration(folders_ / "config", service_.Url("/stats"));
  }
  void SetUp() override {
    EditFormEnvironment::SetUp();
    if (!Ready()) return;
    CreateDictionaryRegistry();
    // The statistics document is loaded and posted through the storage layer.
    CreateFileSystem();
    gateFuture_ = gate_.get_future().share();
    test::InstallTestRelations(*facade_, *configuration_, [this] { gateFuture_.wait(); });
  }
  void TearDown() override {
    OpenGate();
    test::FreeTestRelations();
    SetDictFormRunner(nullptr);
    SetPartValidationRunner(nullptr);
    if (registry_) registry_->FreeParts();
    FreeDictionaryRegistry();
    FreeFileSystem();
    EditFormEnvironment::TearDown();
  }

  void OpenGate() {
    if (gateOpen_) return;
    gateOpen_ = true;
    gate_.set_value();
  }
  // The relations of the configuration's menu, worked out to the end.
  void RelationsWorkedOut() {
    OpenGate();
    ASSERT_TRUE(test::RelationsWorkedOut());
  }

  TXBRLEditForm* Part(const std::string& key) {
    for (IReportPart* part : registry_->Parts())
      if (part->PartKey() == key) return dynamic_cast<TXBRLEditForm*>(part);
    return nullptr;
  }
  static std::string Text(TXBRLRepGridEx& page, int col, int row) {
    TXBRLRepRange* cell = page.RangeAt(TPoint{col, row}, true);
    return cell != nullptr ? cell->GetText() : "<no cell>";
  }
  // The rows whose key cell names a debtor, and their names.
  static std::vector<int> DebtorRows(TXBRLRepGridEx& page, Lines* names = nullptr) {
    std::vector<int> rows;
    for (int r = 1; r <= page.GetMaxRow(); ++r)
      if (Text(page, 1, r).rfind("Дебитор", 0) == 0) {
        rows.push_back(r);
        if (names != nullptr) names->push_back(Text(page, 1, r));
      }
    return rows;
  }
  static void Select(TXBRLRepGridEx& page, TRect rect) { page.SetSelection(rect, true); }
  // The menu as "caption/caption=key" lines.
  static Lines MenuLines(const TTaxisMenuItem& menu, const std::string& path = {}) {
    Lines lines;
    for (const auto& item : menu.Items) {
      const std::string at = path.empty() ? item->Caption : path + "/" + item->Caption;
      if (item->Items.empty()) lines.push_back(at + "=" + item->FormKey);
      for (const std::string& line : MenuLines(*item, at)) lines.push_back(line);
    }
    return lines;
  }
  static TTaxisMenuItem& FirstForm(TTaxisMenuItem& menu) {
    TTaxisMenuItem* item = &menu;
    while (!item->Items.empty()) item = item->Items.front().get();
    return *item;
  }
  // Pumps the part's window until the statistics request has ended.
  void WaitForStatistics(TXBRLEditForm& part) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!part.Command(cmd::kStatisticsBtn).Enabled && std::chrono::steady_clock::now() < deadline) {
      part.Window().Pump().ProcessMessages();
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(part.Command(cmd::kStatisticsBtn).Enabled);
  }
  Lines Queries() {
    std::lock_guard lock(mutex_);
    return queries_;
  }
  std::string Posted() {
    std::lock_guard lock(mutex_);
    return posted_;
  }

  test::TLoopbackServer service_;
  std::mutex mutex_;
  Lines queries_;
  std::string posted_;
  std::atomic<bool> refuse_{false};
  std::promise<void> gate_;
  std::shared_future<void> gateFuture_;
  bool gateOpen_ = false;
};

TEST_F(EditFormLinksEndToEnd, AnItemsKeyCellOffersTheOtherFormsOfItsAxisOnceTheyAreWorkedOut) {
  PutDebtors(2);
  StartTaxisRelations(configuration_->GetMenu());
  TXBRLEditForm* part = Open("RCV");
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  const std::vector<int> rows = DebtorRows(page);
  ASSERT_EQ(rows.size(), 2u);
  const int first = rows[0];

  // While the forms are still being read the menu stays empty and hidden.
  Select(page, TRect{1, first, 1, first});
  EXPECT_FALSE(part->Command(cmd::kRelations).Visible);
  EXPECT_TRUE(part->RelationsMenu().Items.empty());

  RelationsWorkedOut();
  // The menu follows the next change of the selection.
  Select(page, TRect{1, 1, 1, 1});
  Select(page, TRect{1, first, 1, first});
  EXPECT_TRUE(part->Command(cmd::kRelations).Visible);
  // The window's own form is left out, and with it its empty menu branch.
  EXPECT_EQ(MenuLines(part->RelationsMenu()),
            (Lines{std::string(test::kLinkedItem) + "/" + test::kLinkedCaption + "=" + test::kLinkedForm}));

  struct Case {
    const char* what;
    TRect selection;
    bool shown;
  };
  const Case cases[] = {
      {"a debtor's key cell", TRect{1, first, 1, first}, true},
      {"the title: no open axis", TRect{1, 1, 1, 1}, false},
      {"an amount: a concept", TRect{3, first, 3, first}, false},
      {"key cell and amount: the last cell decides", TRect{1, first, 3, first}, false},
      {"two debtors: a second range", TRect{1, first, 1, rows[1]}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Select(page, c.selection);
    EXPECT_EQ(part->Command(cmd::kRelations).Visible, c.shown);
  }
  // An emptied key cell offers nothing.
  Type(page, 1, first, "");
  Select(page, TRect{1, first, 1, first});
  EXPECT_FALSE(part->Command(cmd::kRelations).Visible);
}

TEST_F(EditFormLinksEndToEnd, ARelatedFormOpensRestrictedToTheItemOfTheWindowWhoseMenuWasClicked) {
  PutDebtors(2);
  StartTaxisRelations(configuration_->GetMenu());
  RelationsWorkedOut();
  TXBRLEditForm* debtors = Open("RCV");
  ASSERT_NE(debtors, nullptr);
  TXBRLRepGridEx& page = debtors->Page(0);
  Lines names;
  const std::vector<int> rows = DebtorRows(page, &names);
  ASSERT_EQ(rows.size(), 2u);
  Select(page, TRect{1, rows[0], 1, rows[0]});
  ASSERT_TRUE(debtors->Command(cmd::kRelations).Visible);
  FirstForm(debtors->RelationsMenu()).Click();

  TXBRLEditForm* terms = Part(test::kLinkedForm);
  ASSERT_NE(terms, nullptr);
  ASSERT_NE(terms->Restrictions(), nullptr);
  EXPECT_EQ(terms->Restrictions()->Text(), std::string(kAxis) + "=" + names[0] + "\r\n");
  EXPECT_EQ(terms->Caption(), std::string(test::kLinkedCaption) + kRestrictedCaption);
  // Only the chosen debtor is shown there.
  Lines shown;
  DebtorRows(terms->Page(0), &shown);
  EXPECT_EQ(shown, Lines{names[0]});

  // Both windows build their menus; the one built last is the debtors'
  // window's, on the second debtor. A click in the other window still
  // restricts by its own selection, also once the debtors' window is gone.
  TXBRLRepGridEx& termsPage = terms->Page(0);
  const int termsRow = DebtorRows(termsPage)[0];
  Select(termsPage, TRect{1, termsRow, 1, termsRow});
  ASSERT_TRUE(terms->Command(cmd::kRelations).Visible);
  EXPECT_EQ(FirstForm(terms->RelationsMenu()).FormKey, "RCV");
  Select(page, TRect{1, rows[1], 1, rows[1]});
  debtors->Window().Close();
  FirstForm(terms->RelationsMenu()).Click();
  TXBRLEditForm* reopened = Part("RCV");
  ASSERT_NE(reopened, nullptr);
  ASSERT_NE(reopened->Restrictions(), nullptr);
  EXPECT_EQ(reopened->Restrictions()->Text(), std::string(kAxis) + "=" + names[0] + "\r\n");
}

TEST_F(EditFormLinksEndToEnd, AutofillTakesEachSelectedKeyCellThroughItsDictionaryUntilStopped) {
  PutDebtors(2);
  TXBRLEditForm* part = Open("RCV");
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  const std::vector<int> rows = DebtorRows(page);
  ASSERT_EQ(rows.size(), 2u);
  const Lines taxIds{Text(page, 2, rows[0]), Text(page, 2, rows[1])};
  ASSERT_EQ(taxIds[0].rfind("770000000", 0), 0u) << taxIds[0];
  for (int row : rows) Type(page, 2, row, "");
  // The key cells' member dictionary of the page, listing through this
  // test's façade.
  std::shared_ptr<TXBRLTaxisDict> members;
  for (const auto& loaded : page.LoadedDictionaries)
    if (auto found = std::dynamic_pointer_cast<TXBRLTaxisDict>(loaded)) members = found;
  ASSERT_NE(members, nullptr);
  EXPECT_EQ(members->GetTaxis(), kAxis);
  members->Lister = [this](TStringList& lines, const std::string& axis, const TStringList& maps,
                           const std::string& conceptName) {
    return facade_->ListTaxisMembers(lines, axis, maps, conceptName);
  };
  // The amounts are no key cells: they are passed over.
  const TRect selection{1, rows[0], 3, rows[1]};
  Select(page, selection);
  ASSERT_TRUE(part->Command(cmd::kAutofill).Enabled);

  // The pick list of each key cell opens on its member, which is taken.
  Lines picked;
  bool stopAtFirst = false;
  SetDictFormRunner([&](TDictForm& form) {
    picked.push_back(form.ResultKey());
    EXPECT_TRUE(part->Command(cmd::kStopBtn).Visible);
    if (stopAtFirst) part->RunCommand(cmd::kStopBtn);
    return true;
  });
  stopAtFirst = true;
  EXPECT_TRUE(part->RunCommand(cmd::kAutofill));
  EXPECT_EQ(picked, Lines{Text(page, 1, rows[0])});
  EXPECT_EQ(Text(page, 2, rows[0]), taxIds[0]);
  EXPECT_EQ(Text(page, 2, rows[1]), "");
  EXPECT_FALSE(part->Command(cmd::kStopBtn).Visible);
  EXPECT_FALSE(part->Command(cmd::kStopBtn).Enabled);

  picked.clear();
  stopAtFirst = false;
  Select(page, selection);
  EXPECT_TRUE(part->RunCommand(cmd::kAutofill));
  EXPECT_EQ(picked, (Lines{Text(page, 1, rows[0]), Text(page, 1, rows[1])}));
  EXPECT_EQ(Text(page, 2, rows[1]), taxIds[1]);
  EXPECT_FALSE(part->Command(cmd::kStopBtn).Visible);

  // A selection without key cells offers no autofill.
  Select(page, TRect{3, rows[0], 3, rows[1]});
  EXPECT_FALSE(part->Command(cmd::kAutofill).Enabled);
}

TEST_F(EditFormLinksEndToEnd, PageDictionariesComeByTheirExtensionAndAFailedOneIsLogged) {
  TXBRLEditForm* part = Open("RCV");
  ASSERT_NE(part, nullptr);
  TXBRLRepGridEx& page = part->Page(0);
  const auto load = [&](const std::string& id, const std::string& options) {
    std::shared_ptr<IFastDictionary> dictionary;
    page.OnLoadDictionary(page, id, options, std::string(), id, dictionary);
    return dictionary;
  };
  const std::string id = std::string(kAxis) + ".taxis";
  const auto members = std::dynamic_pointer_cast<TXBRLTaxisDict>(load(id, "opts"));
  ASSERT_NE(members, nullptr);
  EXPECT_EQ(members->GetTaxis(), kAxis);
  EXPECT_EQ(members->GetOptions(), "opts");
  std::shared_ptr<IFastDictionary> found;
  EXPECT_TRUE(FindDictionary(id, found));
  // A page of a missing file is no dictionary, and no error either.
  Lines logged;
  const TRuntimeLogSink before = SetRuntimeLogSink([&](const std::string& line) { logged.push_back(line); });
  EXPECT_EQ(load("missing.htm", ""), nullptr);
  EXPECT_TRUE(logged.empty());
  // One that cannot be made leaves the page without it, and says why.
  FreeDictionaryRegistry();
  EXPECT_EQ(load("dem:OtherAxis.taxis", "opts"), nullptr);
  SetRuntimeLogSink(before);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("dem:OtherAxis.taxis"), std::string::npos) << logged[0];
}

TEST_F(EditFormLinksEndToEnd, StatisticsAreAskedOfTheServiceAndTheCheckPostsItsMarksThere) {
  TXBRLEditForm* part = Open("FIN");
  ASSERT_NE(part, nullptr);
  statuses_.clear();
  EXPECT_TRUE(part->RunCommand(cmd::kStatisticsBtn));
  EXPECT_FALSE(part->Command(cmd::kStatisticsBtn).Enabled);
  WaitForStatistics(*part);
  EXPECT_EQ(statuses_, (Lines{"Запущена операция получения статистики с сервера", "Статистика успешно получена"}));
  EXPECT_EQ(Queries(), Lines{"demo|" + configuration_->GetLastVersionId() + "|demo|" +
                             configuration_->GetPeriodValue() + "|" + configuration_->Ogrn()});
  ASSERT_NE(part->StatisticsDocument, nullptr);
  ASSERT_TRUE(part->StatisticsDocument->HasRoot());

  // Asking again wants a yes; no keeps the document.
  const auto held = part->StatisticsDocument;
  answer_ = kIdNo;
  messages_.clear();
  part->RunCommand(cmd::kStatisticsBtn);
  EXPECT_EQ(messages_, Lines{"Запрос|Статистика уже была получена ранее.\r\nХотите обновить?"});
  EXPECT_EQ(part->StatisticsDocument, held);
  EXPECT_EQ(Queries().size(), 1u);

  // The check hands the document on, and its marks go back to the service.
  std::function<void(TxbrlHTMLProtocolForm&)> done;
  SetPartValidationRunner([&](TProxy&, const TValidationRequest& request) {
    EXPECT_EQ(request.StatisticsDocument, held);
    EXPECT_EQ(request.StatisticsUrl, part->StatisticsUrl);
    done = request.OnDone;
  });
  EXPECT_TRUE(part->RunCommand(cmd::kTest));
  ASSERT_TRUE(done);
  MarkStatistics(held->Xml(), "A1", "OK");
  TQueuePump pump;
  TxbrlHTMLProtocolForm protocol(pump);
  done(protocol);
  EXPECT_EQ(Posted(), "\r\nA1=1");

  // A service that refuses leaves no statistics to hand on.
  refuse_ = true;
  answer_ = kIdYes;
  statuses_.clear();
  part->RunCommand(cmd::kStatisticsBtn);
  WaitForStatistics(*part);
  EXPECT_EQ(statuses_.back(), "Статистика недоступна");
  EXPECT_FALSE(part->StatisticsDocument->HasRoot());
  done = nullptr;
  SetPartValidationRunner([&](TProxy&, const TValidationRequest& request) {
    EXPECT_EQ(request.StatisticsDocument, nullptr);
    done = request.OnDone;
  });
  part->RunCommand(cmd::kTest);
  EXPECT_FALSE(done);
}

}  // namespace
}  // namespace tarq
