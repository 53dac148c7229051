// Validation runs of the demo data place against the real XBRL runtime:
// what the protocol reports, a stop half way, the stored protocol and its
// reopening, an outside XBRL file in a scratch place, and the users' own
// formulas collected from the model settings.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/calcitems.h"
#include "editor/uipump.h"
#include "editor/validation/validationrun.h"
#include "platform/codepage.h"
#include "platform/sysutils.h"
#include "tests/editor/htmlcheck.h"
#include "tests/editor/validationenv.h"

namespace tarq {
namespace {

using test::Occurrences;

// Poll interval passed to every RunValidation call in these tests.
constexpr auto kPoll = std::chrono::milliseconds(5);

// Clicks "Остановить" once, the first time the document holds the text.
class TStopPump : public IUiPump {
 public:
  // Wraps a queue pump: each ProcessMessages first runs the posted work, then decides whether to
  // press Stop.
  TStopPump(std::string when) : when_(std::move(when)) {}
  TxbrlHTMLProtocolForm* Form = nullptr;
  bool Clicked = false;
  void ProcessMessages() override {
    queue_.ProcessMessages();
    // Nothing is searched until a form is attached, Stop is enabled and the protocol has its main
    // block. After one click the pump only relays work.
    if (Form == nullptr || Clicked || !Form->BtnStop.Enabled || Form->MainBlock == nullptr) return;
    if (Form->Document().Body()->InnerText().find(when_) == std::string::npos) return;
    Clicked = true;
    Form->BtnStopClick();
  }
  // Posted work goes to the inner queue and runs on the next ProcessMessages.
  void Post(std::function<void()> work) override { queue_.Post(std::move(work)); }

 private:
  std::string when_;
  TQueuePump queue_;
};

// Records a run's view calls: how often it waited for the document and which files it was asked to
// show.
class TShownFiles : public IValidationView {
 public:
  void WaitForDocument() override { ++Waits; }
  void ShowFile(const std::string& file) override { Files.push_back(file); }
  int Waits = 0;
  std::vector<std::string> Files;
};

class ValidationRunEndToEnd : public test::ValidationEnvironment {
 protected:
  // Mirrors the form's defaults: current data, the stored protocol path, 5 violations and 600
  // seconds.
  TValidationRequest Request(const std::string& selection) const {
    TValidationRequest request;
    request.Selection = selection;
    request.DataFile = kCurrentData;
    request.ProtocolPath = configuration_->GetProtocolFileName();
    request.ViolationsLimit = 5;
    request.TimeLimit = 600;
    return request;
  }
  static std::string Text(const TxbrlHTMLProtocolForm& form) { return form.Document().Body()->InnerText(); }
};

// A full run with the marker and all three roles. The user formula is checked by the editor, and
// the roles go to the runtime in one RUN_TESTS request.
TEST_F(ValidationRunEndToEnd, ReportsExactlyTheTwoBrokenAssertionsAndStoresTheProtocol) {
  AddUserFormula();
  TQueuePump pump;
  TxbrlHTMLProtocolForm form(pump);
  TShownFiles view;
  RunValidation(form, *facade_,
                Request(std::string(kUserFormulasMarker) + "\r\n" + test::kDemoRoleList), &view, kPoll);

  const std::string text = Text(form);
  // The users' formula held; the runtime got the roles without the marker.
  EXPECT_NE(text.find("Проверка по формулам расчета завершена без ошибок. Всего выполнено проверок: 1"),
            std::string::npos)
      << text;
  // There is exactly one request, carrying the demo role list without the marker line and the
  // limits as sent.
  ASSERT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Requests()[0].Selection, test::kDemoRoleList);
  EXPECT_EQ(Requests()[0].Place, configuration_->GetDataFileName());
  EXPECT_EQ(Requests()[0].Violations, 5);
  EXPECT_EQ(Requests()[0].Seconds, 600);
  EXPECT_EQ(Requests()[0].Library, "demo.lib");

  EXPECT_NE(text.find("Проверка структуры XBRL-экземпляра завершена без ошибок."), std::string::npos);
  // Each violation prints one "Срабатывание " line, so two lines mean only the two broken
  // assertions fired.
  EXPECT_EQ(Occurrences(text, "Срабатывание "), 2u) << text;
  EXPECT_NE(text.find("Соотношение:   DEM_BAL_EQUITY_ROLL; Срабатывание 1 "), std::string::npos);
  EXPECT_NE(text.find("Соотношение:   DEM_RCV_TOTAL; Срабатывание 1 "), std::string::npos);
  EXPECT_EQ(form.ViolationsTotal, 2);
  EXPECT_GT(form.PassedTotal, 0);
  // The total counts the passed checks plus the two violations. With PassedTotal 10 the line reads
  // "Всего выполнено проверок: 12, Успешно: 10, Нарушений: 2".
  EXPECT_NE(text.find("Логический контроль завершен с ошибками. Всего выполнено проверок: " +
                      std::to_string(form.PassedTotal + 2) + ", Успешно: " +
                      std::to_string(form.PassedTotal) + ", Нарушений: 2"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Проверка завершена: "), std::string::npos);
  EXPECT_EQ(text.find("остановлена"), std::string::npos);
  // After a normal end the form is idle with Stop off and print and browser on.
  EXPECT_TRUE(form.Idle);
  EXPECT_FALSE(form.BtnStop.Enabled);
  EXPECT_TRUE(form.btnPrint.Enabled);
  EXPECT_TRUE(form.btnBrowser.Enabled);
  // The view was asked to wait for the document at least once.
  EXPECT_GT(view.Waits, 0);

  // Stored in windows-1251, saying so before the end of its head, and whole.
  const std::string stored = testing::ReadFile(configuration_->GetProtocolFileName()).value_or("");
  // The declarations are checked by position: they must end exactly where "</head>" begins.
  const size_t head = stored.find("</head>");
  ASSERT_NE(head, std::string::npos);
  const std::string metas =
      "<meta http-equiv=\"Content-Language\" content=\"ru\">"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">";
  // Keeps the substr below from starting before the file does.
  ASSERT_GE(head, metas.size());
  EXPECT_EQ(stored.substr(head - metas.size(), metas.size()), metas);
  EXPECT_EQ(stored.find("charset=utf-8"), std::string::npos);
  // The stored bytes are decoded so the Russian text can be searched and the HTML parsed without
  // errors.
  const std::string decoded = Cp1251ToUtf8(stored);
  EXPECT_NE(decoded.find("DEM_RCV_TOTAL; Срабатывание 1"), std::string::npos);
  const test::TParsedHtml parsed = test::ParseHtml(decoded);
  ASSERT_TRUE(parsed.Parsed);
  EXPECT_EQ(parsed.Errors, std::vector<std::string>{});

  // Reopened: the stored file is fetched and shown, nothing is run.
  TxbrlHTMLProtocolForm reopened(pump);
  TShownFiles reopenedView;
  TValidationRequest show;
  show.ProtocolPath = configuration_->GetProtocolFileName();
  // A request with only the protocol path shows the stored file through the view and sends nothing
  // to the runtime.
  RunValidation(reopened, *facade_, show, &reopenedView, kPoll);
  ASSERT_EQ(reopenedView.Files.size(), 1u);
  // The shown file holds the stored bytes unchanged.
  EXPECT_EQ(testing::ReadFile(reopenedView.Files[0]).value_or(""), stored);
  EXPECT_TRUE(reopened.btnPrint.Enabled);
  EXPECT_TRUE(reopened.btnBrowser.Enabled);
  // There is still one request, so reopening ran nothing.
  EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(ValidationRunEndToEnd, StoppedHalfWayEndsCleanlyAndTheWindowRunsAgain) {
  // Stop is pressed once the balance role's name shows in the protocol.
  TStopPump pump("Бухгалтерский баланс");
  TxbrlHTMLProtocolForm form(pump);
  pump.Form = &form;
  RunValidation(form, *facade_, Request(test::kDemoRoleList), nullptr, kPoll);
  ASSERT_TRUE(pump.Clicked);

  std::string text = Text(form);
  EXPECT_NE(text.find("Ожидание прерывания операции по запросу пользователя..."), std::string::npos);
  EXPECT_NE(text.find("Проверка остановлена пользователем: "), std::string::npos) << text;
  // The balance began; nothing after the stop was taken.
  EXPECT_EQ(text.find("Отчет о финансовых результатах"), std::string::npos) << text;
  EXPECT_EQ(text.find("Расшифровка дебиторской задолженности"), std::string::npos);
  EXPECT_EQ(text.find("DEM_RCV_TOTAL"), std::string::npos);
  // After the stop the form is idle with no Stack, and the stored protocol records the stop.
  EXPECT_TRUE(form.Idle);
  EXPECT_FALSE(form.BtnStop.Enabled);
  EXPECT_EQ(form.Stack, nullptr);
  const std::string stored = Cp1251ToUtf8(testing::ReadFile(configuration_->GetProtocolFileName()).value_or(""));
  EXPECT_NE(stored.find("Проверка остановлена пользователем: "), std::string::npos);

  // The same window, run again to its end, reports the two violations.
  RunValidation(form, *facade_, Request(test::kDemoRoleList), nullptr, kPoll);
  // The same form, stopped before, now runs to the end with both violations.
  text = Text(form);
  EXPECT_EQ(form.ViolationsTotal, 2);
  EXPECT_NE(text.find("Проверка завершена: "), std::string::npos);
  EXPECT_EQ(Occurrences(text, "Срабатывание "), 2u);
}

// The stop comes while the user's formulas are checked and ends only that part. The assertion
// checks still run and report both violations.
TEST_F(ValidationRunEndToEnd, AStopDuringTheUsersFormulasLeavesTheAssertionChecksToRun) {
  AddUserFormula();
  TStopPump pump("Начало проверки по отсутствующим в таксономии формулам расчета");
  TxbrlHTMLProtocolForm form(pump);
  pump.Form = &form;
  RunValidation(form, *facade_,
                Request(std::string(kUserFormulasMarker) + "\r\n" + test::kDemoRoleList), nullptr, kPoll);
  ASSERT_TRUE(pump.Clicked);
  const std::string text = Text(form);
  EXPECT_EQ(form.ViolationsTotal, 2);
  EXPECT_NE(text.find("DEM_RCV_TOTAL; Срабатывание 1"), std::string::npos);
  EXPECT_NE(text.find("Проверка остановлена пользователем: "), std::string::npos);
}

// An outside file is uploaded into a scratch place, checked there and removed. The real data place
// and the file itself stay.
TEST_F(ValidationRunEndToEnd, AnOutsideFileIsCheckedInAScratchPlaceThatGoesAfterwards) {
  AddUserFormula();
  const std::string file = folders_ / "outside/report.xbrl";
  ForceDirs(folders_ / "outside");
  testing::WriteFile(file, test::BrokenDemoInstance(configuration_->GetEntityIdentifier()));
  TQueuePump pump;
  TxbrlHTMLProtocolForm form(pump);
  TValidationRequest request = Request(std::string(kUserFormulasMarker) + "\r\n" + test::kDemoRoleList);
  request.DataFile = file;
  // With no protocol path, the protocol is not stored.
  request.ProtocolPath.clear();
  RunValidation(form, *facade_, request, nullptr, kPoll);

  const std::string text = Text(form);
  // The protocol names the loaded file by its name alone.
  EXPECT_NE(text.find("Загрузка XBRL-экземпляра, файл: report.xbrl ..."), std::string::npos) << text;
  EXPECT_NE(text.find("XBRL-экземпляр загружен"), std::string::npos);
  // The users' formulas belong to the current data only.
  EXPECT_EQ(text.find("формулам расчета"), std::string::npos);
  EXPECT_EQ(form.ViolationsTotal, 2);
  ASSERT_EQ(Requests().size(), 1u);
  const std::string scratch = Requests()[0].Place;
  EXPECT_NE(scratch, configuration_->GetDataFileName());
  EXPECT_NE(scratch.find("/*"), std::string::npos) << scratch;
  EXPECT_FALSE(std::filesystem::exists(scratch));
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(std::filesystem::exists(configuration_->GetDataFileName()));
  // Not stored: nothing to open in the browser.
  EXPECT_FALSE(form.btnBrowser.Enabled);
  EXPECT_FALSE(std::filesystem::exists(configuration_->GetProtocolFileName()));
}

// A formula is collected when its defaultFormulas value is "Своя формула" or "Своя" and its
// userFormulas value is set and not "*". It is also left out when a disabledFormulas entry,
// counted from 1 without gaps, names its key.
TEST_F(ValidationRunEndToEnd, UsersFormulasComeFromEveryModelsSettings) {
  TStringList bal;
  // The part after the concept names the period: "@date" gives 31.12.2024, "@pye" gives
  // 31.12.2023, and "@yb-@date" gives 01.01.2024 to 31.12.2024.
  bal.Add("defaultFormulas#dem:TotalAssets#@date=Своя формула");
  bal.Add("userFormulas#dem:TotalAssets#@date=dem:Cash * 2");
  // The "\\r\\n" written in the settings is read back as a real line break.
  bal.Add("formulaTexts#dem:TotalAssets#@date=Строка 1\\r\\nстрока 2");
  // A key with "=" in it is written with "&eq;" where the value is chosen.
  bal.Add("defaultFormulas#dem:Cash#@pye#dem:A#a&eq;b#dem:B#dem:M2=Своя");
  bal.Add("userFormulas#dem:Cash#@pye#dem:A#a&eq;b#dem:B#dem:M2=dem:Inventories");
  // Not the user's own, none, or disabled.
  bal.Add("defaultFormulas#dem:Equity#@date=Формула таксономии");
  bal.Add("defaultFormulas#dem:Inventories#@date=Своя");
  bal.Add("userFormulas#dem:Inventories#@date=*");
  bal.Add("defaultFormulas#dem:FixedAssets#@date=Своя");
  bal.Add("userFormulas#dem:FixedAssets#@date=dem:Cash");
  // The disabled entry matches the key in any letter case, so FixedAssets is left out.
  bal.Add("disabledFormulas#1=DEM:FIXEDASSETS#@DATE");
  bal.Add("defaultFormulas#dem:Receivables#@date=Своя");
  bal.Add("userFormulas#dem:Receivables#@date=dem:Cash");
  // Numbered past a gap: does not count.
  bal.Add("disabledFormulas#3=dem:Receivables#@date");
  WriteModelSettings(*facade_, "BAL", bal);
  TStringList pnl;
  // correctFormulas=1 marks each collected item of its model; BAL has no such line, so its items
  // stay false.
  pnl.Add("correctFormulas=1");
  pnl.Add("defaultFormulas#dem:NetProfit#@yb-@date=Своя формула");
  pnl.Add("userFormulas#dem:NetProfit#@yb-@date=dem:GrossProfit");
  WriteModelSettings(*facade_, "PNL", pnl);

  TQueuePump pump;
  TxbrlHTMLProtocolForm form(pump);
  TValidationRun run(form, *facade_);
  const std::unique_ptr<TCalculateItems> items = run.CollectUserFormulas();
  // There are four items: TotalAssets, Cash and Receivables from BAL in their order, then
  // NetProfit from PNL.
  ASSERT_EQ(items->Count(), 4);
  const std::string entity = configuration_->GetEntityIdentifier();

  const TCalculateItem& total = *items->GetItem(0);
  EXPECT_EQ(total.Model, "BAL");
  EXPECT_EQ(total.Concept, "dem:TotalAssets");
  EXPECT_EQ(total.ActiveFormula, "dem:Cash * 2");
  EXPECT_EQ(total.FormulaText, "Строка 1\r\nстрока 2");
  EXPECT_EQ(total.Context.Entity, entity);
  EXPECT_EQ(DateToStr(total.Context.Period.Instant), "31.12.2024");
  EXPECT_FALSE(total.CorrectFormulas);

  const TCalculateItem& cash = *items->GetItem(1);
  EXPECT_EQ(cash.Concept, "dem:Cash");
  EXPECT_EQ(cash.ActiveFormula, "dem:Inventories");
  EXPECT_EQ(DateToStr(cash.Context.Period.Instant), "31.12.2023");
  // The pairs after the period become scenario members: "dem:A" with "a=b" and "dem:B" with
  // "dem:M2".
  ASSERT_NE(cash.Context.Scenario.GetItem(1), nullptr);
  EXPECT_EQ(cash.Context.Scenario.GetItem(0)->GetName(), "dem:A");
  EXPECT_EQ(cash.Context.Scenario.GetItem(0)->GetValue(), "a=b");
  EXPECT_EQ(cash.Context.Scenario.GetItem(1)->GetName(), "dem:B");
  EXPECT_EQ(cash.Context.Scenario.GetItem(1)->GetValue(), "dem:M2");

  EXPECT_EQ(items->GetItem(2)->Concept, "dem:Receivables");

  const TCalculateItem& net = *items->GetItem(3);
  EXPECT_EQ(net.Model, "PNL");
  EXPECT_TRUE(net.CorrectFormulas);
  // A duration leaves Instant at 0 and fills the start and end dates.
  EXPECT_EQ(net.Context.Period.Instant, 0);
  EXPECT_EQ(DateToStr(net.Context.Period.StartDate), "01.01.2024");
  EXPECT_EQ(DateToStr(net.Context.Period.EndDate), "31.12.2024");
}

// The marker alone, as PartValidationRequest builds it, checks the user formula and sends no
// request to the runtime.
TEST_F(ValidationRunEndToEnd, OnlyTheMarkerChecksTheUsersFormulasAndNoAssertion) {
  AddUserFormula();
  TQueuePump pump;
  TxbrlHTMLProtocolForm form(pump);
  // As the report editing window asks: nothing stored.
  RunValidation(form, *facade_, PartValidationRequest(kUserFormulasMarker), nullptr, kPoll);
  const std::string text = Text(form);
  EXPECT_NE(text.find("Проверка по формулам расчета завершена без ошибок. Всего выполнено проверок: 1"),
            std::string::npos)
      << text;
  // The assertion part still closes, with zero checks.
  EXPECT_NE(text.find("Логический контроль завершен без ошибок. Всего выполнено проверок: 0"), std::string::npos);
  EXPECT_TRUE(Requests().empty());
  // Print works on the shown protocol; the browser stays off because nothing was stored.
  EXPECT_TRUE(form.btnPrint.Enabled);
  EXPECT_FALSE(form.btnBrowser.Enabled);
  EXPECT_FALSE(std::filesystem::exists(configuration_->GetProtocolFileName()));
}

// The outside file is not well-formed XML, so the upload fails and RunValidation throws.
TEST_F(ValidationRunEndToEnd, AFailedUploadEndsTheRunAndLeavesNoScratchPlace) {
  const std::string file = folders_ / "outside/broken.xbrl";
  ForceDirs(folders_ / "outside");
  testing::WriteFile(file, "<xbrli:xbrl xmlns:xbrli=\"http://www.xbrl.org/2003/instance\"><unclosed>");
  TQueuePump pump;
  TxbrlHTMLProtocolForm form(pump);
  TValidationRequest request = Request(test::kDemoRoleList);
  request.DataFile = file;
  EXPECT_THROW(RunValidation(form, *facade_, request, nullptr, kPoll), Exception);
  // Even after the failure the form is idle, with Stop off and no Stack.
  EXPECT_TRUE(form.Idle);
  EXPECT_FALSE(form.BtnStop.Enabled);
  EXPECT_EQ(form.Stack, nullptr);
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(std::filesystem::exists(file));
  // The organisation folders of the data root: the real one only.
  const std::string root = configuration_->DataPath();
  std::vector<std::string> folders;
  // rfind("*", 0) == 0 tests whether a folder name starts with "*", the prefix seen in the scratch
  // place path.
  for (const auto& entry : std::filesystem::directory_iterator(root))
    if (entry.path().filename().string().rfind("*", 0) == 0) folders.push_back(entry.path().string());
  EXPECT_EQ(folders, std::vector<std::string>{});
  // A window whose run failed runs the next one.
  RunValidation(form, *facade_, Request(test::kDemoRoleList), nullptr, kPoll);
  // The next run on the same form reaches both violations.
  EXPECT_EQ(form.ViolationsTotal, 2);
}

// Each thread entry is cut out of the comma-separated text while spaced separators stay, so "A,
// 4_threads, B" becomes "A, , B".
TEST(ValidationRunTexts, ThreadEntriesLeaveTheExclusionsTheirSeparators) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A, 4_threads, B", "A, , B"},
      {"4_threads, A", ", A"},
      {"A,1_thread,B", "A,B"},
      {"A, 16_threads", "A, "},
      {"A, 17_threads, 14_threadsX", "A, 17_threads, 14_threadsX"},
      {"", ""},
  };
  // "17_threads" is past the sixteen offered counts, and "14_threadsX" has trailing text, so both
  // stay.
  for (const auto& [exclusions, expected] : cases)
    EXPECT_EQ(RemoveThreadEntries(exclusions), expected) << exclusions;
}

// The marker counts only as the whole first line. It is then cut together with its line break, and
// CheckUserFormulas is set.
TEST(ValidationRunTexts, TheMarkerLineAsksForTheUsersFormulas) {
  TQueuePump pump;
  TxbrlHTMLProtocolForm form(pump);
  const std::string marker = kUserFormulasMarker;
  struct TCase {
    std::string Selection, Expected;
    bool Formulas;
  };
  // Anywhere else, or joined to other text, the marker leaves the selection as given and user
  // formulas off.
  for (const TCase& c : std::vector<TCase>{{marker, "", true},
                                          {marker + "\r\nРоль", "Роль", true},
                                          {"Роль\r\n" + marker, "Роль\r\n" + marker, false},
                                          {marker + "Роль", marker + "Роль", false}}) {
    TValidationRequest request;
    request.Selection = c.Selection;
    SetValidationState(form, request);
    EXPECT_EQ(form.Selection, c.Expected);
    EXPECT_EQ(form.CheckUserFormulas, c.Formulas) << c.Selection;
  }
}

// ProtocolHtml declares windows-1251 just before "</head>" and mentions no utf-8.
TEST(ValidationRunTexts, TheStoredProtocolIsWindows1251) {
  TProtocolDocument doc;
  AddTextElement(doc, doc.Body(), "Протокол € ✓", "center", 10, "bold", "black");
  const std::string html = ProtocolHtml(doc);
  // "&#10003;" is the decimal reference for U+2713, the "✓" character.
  EXPECT_EQ(html.find("utf-8"), std::string::npos);
  EXPECT_NE(html.find("charset=windows-1251\"></head>"), std::string::npos);
  // "€" has a windows-1251 byte; "✓" has none and is written as a reference.
  EXPECT_NE(html.find(Utf8ToCp1251("Протокол € ") + "&#10003;"), std::string::npos);
}

}  // namespace
}  // namespace tarq
