// Facts loaded into models from an XBRL file through the transfer dialog's
// model against the real runtime: the commands in their order, the locks
// that refuse a run, the modes that keep or drop a model's data, and what
// the instance reader could not keep, said.
#include "editor/groups/transferdata.h"

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "core/context.h"
#include "core/fact.h"
#include "core/instance.h"
#include "core/period.h"
#include "platform/datetime.h"
#include "platform/streams.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "tests/editor/demotext.h"
#include "runtime/messagehook.h"
#include "runtime/storecutshort.h"
#include "tests/editor/instancefacts.h"
#include "tests/editor/registryenv.h"
#include "tests/editor/textlines.h"
#include "tests/runtime/sqlitehold.h"
#include "tests/platform/answershapes.h"

namespace tarq {
namespace {

using test::Lines;

class TransferEndToEnd : public test::RegistryEnvironment {
 protected:
  void SetUp() override {
    RegistryEnvironment::SetUp();
    if (!Ready()) return;
    oldHook_ = SetMessageHook([this](void*, const std::string& text, const std::string& caption,
                                     unsigned flags) {
      messages_.push_back(caption + "|" + std::to_string(flags) + "|" + text);
      return 0;
    });
    TTransferServices services;
    services.Facade = [this] { return facade_.get(); };
    services.Forms = registry_.get();
    services.ShowModal = [this] {
      ++shown_;
      return true;
    };
    dialog_ = std::make_unique<TtransferOptionsFrm>(services);
  }
  void TearDown() override {
    dialog_.reset();
    SetMessageHook(oldHook_);
    RegistryEnvironment::TearDown();
  }

  static std::string DemoFile() { return testing::DemoFolder() + "/data/demo-2024.xbrl"; }

  // Runs the transfer of file into models with the caller's mode.
  void Transfer(const Lines& models, const std::string& file, int mode) {
    TStringList list;
    for (const std::string& model : models) list.Add(model);
    dialog_->TransferDataToModels(&list, file, "", mode);
  }

  std::set<std::string> Facts(const std::string& model) {
    TInstance instance;
    facade_->GetXbrl(model, instance, 0, nullptr);
    return test::FactLines(instance);
  }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string file = folders_ / name;
    std::ofstream(file) << text;
    return file;
  }

  // An instance whose only context, at the year's end, holds the amounts
  // of cash given.
  std::string CashFile(const std::string& name, const std::vector<int>& amounts) {
    std::string xml =
        R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance" xmlns:iso4217="http://www.xbrl.org/2003/iso4217" )"
        R"(xmlns:dem="http://www.tarq.example/xbrl/demo"><xbrli:context id="c"><xbrli:entity>)"
        R"(<xbrli:identifier scheme="http://www.cbr.ru">1</xbrli:identifier></xbrli:entity><xbrli:period>)"
        R"(<xbrli:instant>2024-12-31</xbrli:instant></xbrli:period></xbrli:context>)"
        R"(<xbrli:unit id="RUB"><xbrli:measure>iso4217:RUB</xbrli:measure></xbrli:unit>)";
    for (int amount : amounts)
      xml += R"(<dem:Cash contextRef="c" unitRef="RUB" decimals="0">)" + std::to_string(amount) + "</dem:Cash>";
    return Write(name, xml + "</xbrli:xbrl>");
  }

  TMessageHook oldHook_;
  std::unique_ptr<TtransferOptionsFrm> dialog_;
  Lines messages_;
  int shown_ = 0;
};

const Lines kRunCommands = {"LOCK", "UNLOCK", "FORCE_BACKUP", "^GET_XBRL", "^PUT_XBRL"};

TEST_F(TransferEndToEnd, EveryModelIsLoadedUnderOneLockInItsOrder) {
  Commands();
  Transfer({"*"}, DemoFile(), 0x40);
  EXPECT_EQ(shown_, 0);
  EXPECT_EQ(dialog_->TransferMode(), 0x41);
  EXPECT_EQ(Commands(kRunCommands),
            (Lines{"LOCK $BAL\t$PNL\t$RCV", "FORCE_BACKUP", "^GET_XBRL", "^PUT_XBRL", "UNLOCK $BAL",
                   "^GET_XBRL", "^PUT_XBRL", "UNLOCK $PNL", "^GET_XBRL", "^PUT_XBRL", "UNLOCK $RCV",
                   "UNLOCK $BAL\t$PNL\t$RCV"}));
  EXPECT_EQ(messages_, Lines{"Информация|0|Операция успешно выполнена"});
  EXPECT_EQ(dialog_->ProgressPosition, 0);
  EXPECT_TRUE(dialog_->ButtonEnabled);
  // An XBRL file goes to the current period, without the choice of time
  // bindings.
  EXPECT_FALSE(dialog_->RgPeriodsVisible);
  EXPECT_EQ(dialog_->TargetPeriod, configuration_->GetPeriodValue());

  // Every fact of the file reached the models that have its cells.
  TInstance file;
  TFileStream stream(DemoFile(), fmOpenRead);
  ASSERT_TRUE(file.LoadFromStream(stream, 0).empty());
  std::set<std::string> stored;
  for (const char* model : {"BAL", "PNL", "RCV"}) {
    const auto facts = Facts(model);
    EXPECT_FALSE(facts.empty()) << model;
    stored.insert(facts.begin(), facts.end());
  }
  const std::set<std::string> expected = test::FactLines(file);
  ASSERT_EQ(expected.size(), 40u);
  EXPECT_EQ(stored, expected);
  TPeriod at;
  at.Instant = ISOToDate("2024-12-31");
  EXPECT_EQ(Facts("BAL").count("dem:Cash | " + ContextSignature(nullptr, at, nullptr, nullptr) + " | RUB | 700"), 1u);
}

TEST_F(TransferEndToEnd, AFormListedLoadsItsPagesAndClearingSkipsTheModelsOwnData) {
  Transfer({"*"}, DemoFile(), 0x40);
  // One debtor and a new amount of cash: "clear" keeps nothing else of the
  // models it loads, "overwrite" keeps what the file does not hold.
  const std::string one = CashFile("one.xbrl", {900});
  const size_t balance = Facts("BAL").size();
  const auto debtors = Facts("RCV");
  Commands();
  Transfer({"FIN"}, one, 0x04);
  EXPECT_EQ(Commands({"LOCK", "^GET_XBRL"}), (Lines{"LOCK $BAL\t$PNL", "^GET_XBRL", "^GET_XBRL"}));
  EXPECT_EQ(Facts("BAL").size(), balance);
  EXPECT_EQ(Facts("RCV"), debtors);

  Commands();
  Transfer({"BAL"}, one, 0x20);
  EXPECT_EQ(Commands({"LOCK", "^GET_XBRL"}), Lines{"LOCK $BAL"});
  EXPECT_EQ(Facts("BAL").size(), 1u);
}

TEST_F(TransferEndToEnd, AHeldModelRefusesTheRunAndAMissingFileLocksNothing) {
  Transfer({"*"}, DemoFile(), 0x40);
  const auto before = Facts("PNL");
  facade_->Lock("$PNL");
  messages_.clear();
  Commands();
  const std::string empty = Write("empty.xbrl", R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance"/>)");
  Transfer({"*"}, empty, 0x20);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Предупреждение|16|Перенос невозможен, т.к. с моделями \r\nработают пользователи:\r\nPNL "
                          "используется " + configuration_->GetOwnerName());
  EXPECT_EQ(Commands(kRunCommands), Lines{});
  EXPECT_EQ(Facts("PNL"), before);
  facade_->Unlock("$PNL");

  messages_.clear();
  Commands();
  EXPECT_THROW(Transfer({"*"}, folders_ / "absent.xbrl", 0x20), EInOutError);
  EXPECT_EQ(Commands(kRunCommands), Lines{});
  EXPECT_TRUE(messages_.empty());
}

// Another client takes a model after the run read the locks and before its
// LOCK arrives: the LOCK's refusal refuses the run as the check does, for a
// load into models and for the update of the whole place alike.
TEST_F(TransferEndToEnd, AModelTakenJustBeforeTheRunsLockRefusesTheRun) {
  Transfer({"*"}, DemoFile(), 0x40);
  const std::string place = configuration_->GetDataFileName();
  const std::string one = CashFile("one.xbrl", {900});
  struct TCase {
    const char* Name;
    std::function<void()> Run;
    const char* Refusal;
  };
  const TCase cases[] = {
      {"load", [&] { Transfer({"*"}, one, 0x20); }, kTransferLocked},
      {"update", [&] { Transfer({"*"}, place, 0x40); }, kUpdateLocked},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::map<std::string, std::set<std::string>> before;
    for (const char* model : {"BAL", "PNL", "RCV"}) before[model] = Facts(model);
    TtarqXBRLServer other;
    bool taken = false;
    client_->SetAnswer([&](const std::string& name) -> std::unique_ptr<TArgsReader> {
      if (name == "LOCK" && !taken) taken = other.Lock("$PNL", "pc2/bob", place);
      return nullptr;
    });
    messages_.clear();
    Commands();
    c.Run();
    client_->SetAnswer({});
    ASSERT_TRUE(taken);
    EXPECT_EQ(messages_, Lines{std::string("Предупреждение|16|") + c.Refusal + "\r\nPNL используется pc2/bob"});
    // What LOCK granted is let go at once, and nothing was written.
    EXPECT_EQ(Commands(kRunCommands), (Lines{"LOCK $BAL\t$PNL\t$RCV", "UNLOCK $BAL\t$RCV"}));
    for (const char* model : {"BAL", "PNL", "RCV"}) EXPECT_EQ(Facts(model), before[model]) << model;
    TStringList locks;
    ASSERT_TRUE(facade_->GetLocks(locks));
    EXPECT_EQ(locks.Text(), "$PNL=pc2/bob\r\n");
    ASSERT_TRUE(other.Unlock("$PNL", place));
  }
}

TEST_F(TransferEndToEnd, ARunThatFailsLeavesEachModelAsItWasOrFullyLoaded) {
  Transfer({"*"}, DemoFile(), 0x40);
  const auto results = Facts("PNL");
  // The total of receivables is the balance sheet's fact too, which the
  // first model's write replaces.
  auto debtors = Facts("RCV");
  std::erase_if(debtors, [](const std::string& fact) { return fact.rfind("dem:Receivables ", 0) == 0; });
  messages_.clear();
  // The second model's write fails: the first is loaded whole, the others
  // are as they were, and every lock is released.
  client_->FailAt("^PUT_XBRL", 2);
  Commands();
  EXPECT_THROW(Transfer({"*"}, CashFile("one.xbrl", {900}), 0x20), Exception);
  EXPECT_EQ(Commands({"LOCK", "UNLOCK"}),
            (Lines{"LOCK $BAL\t$PNL\t$RCV", "UNLOCK $BAL", "UNLOCK $BAL\t$PNL\t$RCV"}));
  EXPECT_EQ(Facts("BAL").size(), 1u);
  EXPECT_EQ(Facts("PNL"), results);
  EXPECT_EQ(Facts("RCV"), debtors);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(dialog_->ProgressPosition, 0);
  EXPECT_TRUE(dialog_->ButtonEnabled);
  TStringList locks;
  facade_->GetLocks(locks);
  EXPECT_EQ(locks.Count(), 0) << locks.Text();
}

// Another program takes the data file (BEGIN IMMEDIATE) just after the
// load stored its first model: the load stops and says, in Russian, which
// model it loaded and which it did not; the loaded one is unticked, the
// rest stay ticked, and "Загрузить" once the file is free loads just those.
TEST_F(TransferEndToEnd, ALoadTheStoreCutsShortSaysWhatItLoadedAndLeavesTheRestTicked) {
  std::optional<testing::TSqliteHold> hold;
  TTransferServices services;
  services.Facade = [this] { return facade_.get(); };
  services.Forms = registry_.get();
  services.ModelStored = [&](const std::string& model) {
    if (model != "BAL" || hold) return;
    hold.emplace(configuration_->GetDataFileName(), std::initializer_list<const char*>{"BEGIN IMMEDIATE"});
    EXPECT_TRUE(hold->Held());
  };
  dialog_ = std::make_unique<TtransferOptionsFrm>(services);
  std::string said;
  try {
    Transfer({"*"}, DemoFile(), 0x40);
  } catch (const EStoreCutShort& error) {
    said = error.what();
  }
  hold.reset();
  EXPECT_EQ(said, std::string("Операция прервана: хранилище данных занято другим процессом.\r\n") +
                      "Выполнено: Бухгалтерский баланс (BAL)\r\n"
                      "Не выполнено: Отчет о финансовых результатах (PNL), "
                      "Расшифровка дебиторской задолженности (RCV)\r\n" +
                      kTransferCutShortTodo + "\r\nОтвет хранилища: " + kBusyDatabaseText);
  EXPECT_EQ(dialog_->CheckedModelKeys(), (Lines{"PNL", "RCV"}));
  EXPECT_FALSE(dialog_->CbAll);
  EXPECT_TRUE(dialog_->ButtonEnabled);
  EXPECT_FALSE(Facts("BAL").empty());
  EXPECT_TRUE(Facts("PNL").empty());
  EXPECT_TRUE(messages_.empty()) << messages_.front();

  // Once the file is free, the same dialog loads what is left.
  EXPECT_TRUE(dialog_->LoadClick());
  EXPECT_EQ(messages_, Lines{"Информация|0|Операция успешно выполнена"});
  EXPECT_FALSE(Facts("PNL").empty());
  EXPECT_FALSE(Facts("RCV").empty());
}

TEST_F(TransferEndToEnd, WhatTheReaderCannotKeepIsSaid) {
  // A second fact of a concept in one context cannot be kept.
  const std::string twice = CashFile("twice.xbrl", {900, 901});
  Transfer({"BAL"}, twice, 0x20);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0].rfind("Предупреждение|48|Не все данные файла \"" + twice + "\" могут быть загружены:\r\n", 0),
            0u)
      << messages_[0];
  EXPECT_NE(messages_[0].find("dem:Cash"), std::string::npos) << messages_[0];
  EXPECT_EQ(messages_[1], "Информация|0|Операция успешно выполнена");
  EXPECT_EQ(Facts("BAL").size(), 1u);
}

// An XBRL file shaped to cost far more than its bytes (facts of concepts
// each new) is refused at once in the user's words: no model is written,
// and every lock is let go.
TEST_F(TransferEndToEnd, AFileThatWouldCostMoreThanItsBytesIsRefusedAndNothingIsWritten) {
  Transfer({"*"}, DemoFile(), 0x40);
  std::map<std::string, std::set<std::string>> before;
  for (const char* model : {"BAL", "PNL", "RCV"}) before[model] = Facts(model);
  std::string xml = R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance" )"
                    R"(xmlns:dem="http://www.tarq.example/xbrl/demo">)";
  for (int i = 0; i < TXmlPushParser::kMaxNames; ++i) xml += "<dem:n" + std::to_string(i) + "/>";
  const std::string file = Write("names.xbrl", xml + "</xbrli:xbrl>");
  messages_.clear();
  Commands();
  try {
    Transfer({"*"}, file, 0x20);
    ADD_FAILURE() << "read";
  } catch (const EXmlError& error) {
    EXPECT_EQ(error.Message(), test::kWorkRefused);
  }
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Commands({"^PUT_XBRL", "LOCK", "UNLOCK"}), (Lines{"LOCK $BAL\t$PNL\t$RCV", "UNLOCK $BAL\t$PNL\t$RCV"}));
  for (const char* model : {"BAL", "PNL", "RCV"}) EXPECT_EQ(Facts(model), before[model]) << model;
  TStringList locks;
  ASSERT_TRUE(facade_->GetLocks(locks));
  EXPECT_EQ(locks.Count(), 0) << locks.Text();
}

TEST_F(TransferEndToEnd, FactsAreKnownByTheirNamespaceWhateverPrefixTheFileGivesIt) {
  TInstance demo;
  TFileStream stream(DemoFile(), fmOpenRead);
  ASSERT_TRUE(demo.LoadFromStream(stream, 0).empty());
  const std::set<std::string> expected = test::FactLines(demo);
  ASSERT_EQ(expected.size(), 40u);
  const auto stored = [&] {
    std::set<std::string> facts;
    for (const char* model : {"BAL", "PNL", "RCV"}) {
      const auto some = Facts(model);
      facts.insert(some.begin(), some.end());
    }
    return facts;
  };

  // The demo's own facts under the prefix d2: every one reaches its models,
  // the open axis's members with them.
  Transfer({"*"}, Write("d2.xbrl", test::DemoText("d2")), 0x20);
  EXPECT_EQ(stored(), expected);
  EXPECT_EQ(messages_, Lines{"Информация|0|Операция успешно выполнена"});

  // Another taxonomy's file whose prefix is the demo's: nothing of it is
  // taken for the demo's, and a load that stores nothing says so.
  const std::string other = Write("other.xbrl", StringReplaceAll(test::DemoText("dem", "http://other.example/xbrl/2024"),
                                                                 ">5400<", ">7777<"));
  // Nor does it empty the models it was to replace.
  for (const int mode : {0x04, 0x20}) {
    SCOPED_TRACE(mode);
    messages_.clear();
    Transfer({"*"}, other, mode);
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(messages_,
              Lines{"Предупреждение|16|Данные не загружены: в файле \"" + other +
                    "\" нет показателей отмеченных моделей\r\nНе загружены показатели из пространств имен, "
                    "неизвестных формам конфигурации (40): http://other.example/xbrl/2024"});
  }

  // Both in one file: the demo's fact is stored, the other's is counted.
  messages_.clear();
  const std::string both = Write(
      "both.xbrl",
      R"(<xbrli:xbrl xmlns:xbrli="http://www.xbrl.org/2003/instance" xmlns:iso4217="http://www.xbrl.org/2003/iso4217" )"
      R"(xmlns:dem="http://other.example/xbrl/2024" xmlns:x="http://www.tarq.example/xbrl/demo">)"
      R"(<xbrli:context id="c"><xbrli:entity><xbrli:identifier scheme="http://www.cbr.ru">1</xbrli:identifier>)"
      R"(</xbrli:entity><xbrli:period><xbrli:instant>2024-12-31</xbrli:instant></xbrli:period></xbrli:context>)"
      R"(<xbrli:unit id="RUB"><xbrli:measure>iso4217:RUB</xbrli:measure></xbrli:unit>)"
      R"(<dem:FixedAssets contextRef="c" unitRef="RUB" decimals="0">7777</dem:FixedAssets>)"
      R"(<x:Cash contextRef="c" unitRef="RUB" decimals="0">900</x:Cash></xbrli:xbrl>)");
  Transfer({"BAL"}, both, 0x04);
  const auto balance = Facts("BAL");
  const std::string yearEnd = ContextSignature(nullptr, [] {
    TPeriod at;
    at.Instant = ISOToDate("2024-12-31");
    return at;
  }(), nullptr, nullptr);
  EXPECT_EQ(balance.count("dem:Cash | " + yearEnd + " | RUB | 900"), 1u);
  EXPECT_EQ(balance.count("dem:FixedAssets | " + yearEnd + " | RUB | 5400"), 1u);
  EXPECT_EQ(messages_, Lines{"Информация|48|Операция успешно выполнена\r\nНе загружены показатели из "
                             "пространств имен, неизвестных формам конфигурации (1): "
                             "http://other.example/xbrl/2024"});
}

// A copy of a file whose facts are all stored already stores nothing and
// changes nothing, and that is no failure: the facts in place are counted
// and said, each once though the total of receivables is met by two models.
TEST_F(TransferEndToEnd, ACopyThatFindsEveryFactInPlaceSucceedsAndCountsThem) {
  Transfer({"*"}, DemoFile(), 0x40);
  EXPECT_EQ(messages_, Lines{"Информация|0|Операция успешно выполнена"});
  std::map<std::string, std::set<std::string>> before;
  for (const char* model : {"BAL", "PNL", "RCV"}) before[model] = Facts(model);
  for (const int run : {2, 3}) {
    SCOPED_TRACE(run);
    messages_.clear();
    Commands();
    Transfer({"*"}, DemoFile(), 0x40);
    EXPECT_EQ(messages_, Lines{"Информация|48|Операция успешно выполнена\r\nНовых показателей нет: все 40 "
                               "показателей файла уже есть в хранилище"});
    EXPECT_EQ(Commands({"^PUT_XBRL"}), Lines{});
    for (const char* model : {"BAL", "PNL", "RCV"}) EXPECT_EQ(Facts(model), before[model]) << model;
  }
  // One model: its own facts are counted, not the file's others.
  messages_.clear();
  Transfer({"PNL"}, DemoFile(), 0x40);
  EXPECT_EQ(messages_, Lines{"Информация|48|Операция успешно выполнена\r\nНовых показателей нет: все " +
                             std::to_string(before["PNL"].size()) + " показателей файла уже есть в хранилище"});
}

// With no model checked, "Загрузить" says so before it reads the source:
// nothing is read, locked or written. A list loaded again starts with
// "Выбрать / Снять все" as its checks are.
TEST_F(TransferEndToEnd, ALoadWithNoModelCheckedSaysSoAndReadsNothing) {
  dialog_->TransferDataToModels(nullptr, DemoFile(), "", 0);
  dialog_->CheckAllClick(true);
  EXPECT_TRUE(dialog_->CbAll);
  for (const std::string& file : {DemoFile(), std::string(folders_ / "absent.xbrl")}) {
    SCOPED_TRACE(file);
    dialog_->TransferDataToModels(nullptr, file, "", 0);
    EXPECT_FALSE(dialog_->CbAll);
    EXPECT_TRUE(dialog_->CheckedModelKeys().empty());
    messages_.clear();
    Commands();
    bool done = true;
    EXPECT_NO_THROW(done = dialog_->LoadClick());
    EXPECT_FALSE(done);
    EXPECT_EQ(messages_, Lines{std::string("Предупреждение|16|") + kTransferNoModels});
    EXPECT_EQ(Commands(kRunCommands), Lines{});
  }
  // The update checks every model, and the box shows it.
  dialog_->TransferDataToModels(nullptr, configuration_->GetDataFileName(), "", 0);
  EXPECT_TRUE(dialog_->CbAll);
}

TEST_F(TransferEndToEnd, TheDialogIsArrangedForItsModes) {
  // No list: the user checks the models in the dialog.
  dialog_->TransferDataToModels(nullptr, DemoFile(), "31.12.2023", 0);
  EXPECT_EQ(shown_, 1);
  EXPECT_EQ(dialog_->Caption, kTransferCaption);
  EXPECT_EQ(dialog_->Label1, kTransferToModels);
  EXPECT_TRUE(dialog_->TreeVisible);
  EXPECT_TRUE(dialog_->RgPeriodsVisible);
  EXPECT_EQ(dialog_->TargetPeriod, "31.12.2023");
  EXPECT_TRUE(dialog_->CheckedModelKeys().empty());
  dialog_->CheckAllClick(true);
  EXPECT_EQ(dialog_->CheckedModelKeys(), (Lines{"BAL", "PNL", "RCV"}));
  struct TCase {
    int Existing, Periods;
    bool Taxis;
    int Mode;
  };
  for (const TCase& c : {TCase{0, 0, false, 'A'}, TCase{1, 0, false, 'E'}, TCase{2, 1, true, 'a' + 2 + 0x10},
                         TCase{0, 1, false, 'A' + 2}}) {
    dialog_->RgExisting = c.Existing;
    dialog_->RgPeriods = c.Periods;
    dialog_->CbTaxis = c.Taxis;
    EXPECT_EQ(dialog_->TransferMode(), c.Mode);
  }

  // The current data file: the update of all models, one write of the place.
  Transfer({"*"}, DemoFile(), 0x40);
  Commands();
  dialog_->TransferDataToModels(nullptr, configuration_->GetDataFileName(), "", 0);
  EXPECT_EQ(dialog_->Caption, kUpdateCaption);
  EXPECT_FALSE(dialog_->LoadVisible);
  EXPECT_TRUE(dialog_->InfoLabelVisible);
  EXPECT_EQ(dialog_->CheckedModelKeys(), (Lines{"BAL", "PNL", "RCV"}));
  messages_.clear();
  const auto balance = Facts("BAL");
  EXPECT_TRUE(dialog_->UpdateClick());
  EXPECT_EQ(Commands({"^PUT_XBRL", "LOCK", "UNLOCK"}),
            (Lines{"LOCK $BAL\t$PNL\t$RCV", "^PUT_XBRL", "UNLOCK $BAL\t$PNL\t$RCV"}));
  EXPECT_EQ(messages_, Lines{"Информация|0|Операция успешно выполнена"});
  EXPECT_EQ(Facts("BAL"), balance);
}

}  // namespace
}  // namespace tarq
