// The register check against a real HTTP service on loopback: the conceptName
// maps built from facts, the tree of parts, the findings of matching,
// mismatching and failing answers, the protocol's groups and the
// corrections written back as facts.
#include "app/services/registercheck.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/fact.h"
#include "platform/exceptions.h"
#include "runtime/messagehook.h"
#include "tests/app/egrulservice.h"
#include "tests/platform/answershapes.h"

namespace tarq {
namespace {

using testing::TEgrulService;

// One fact as the fake store holds it; the fields point at string literals, so copies stay valid
// for the whole run.
struct TStoredFact {
  const char* Concept;
  const char* Context;
  const char* Value;
  const char* ModelKey;
};

// Seven counterparties of the form RCV and one of the page BAL; the map
// names every position with a meaning.
const std::vector<TStoredFact> kFacts = {
    {"egr:Inn", "C1", "7701000001", "RCV:010.1:3"},
    {"egr:Name", "C1", "ООО \"Ромашка\"", "RCV:010.1:4"},
    {"egr:Address", "C1", "Москва, ул. Лесная, 1", "RCV:010.1:5"},
    {"egr:Ogrn", "C1", "1027700000011", "RCV:010.1:6"},
    {"egr:Inn", "C2", "7701000002", "RCV:010.2:3"},
    {"egr:Name", "C2", "ООО Лютик", "RCV:010.2:4"},
    {"egr:Inn", "C3", "7701000003", "RCV:010.3:3"},
    {"egr:Inn", "C4", "7701000004", "RCV:010.4:3"},
    {"egr:Address", "C4", "Тверь", "RCV:010.4:5"},
    {"egr:Ogrn", "C4", "1000000000000", "RCV:010.4:6"},
    {"egr:Special", "C4", "ВАСИЛЕК", "RCV:010.4:7"},
    {"egr:Inn", "C5", "7701000005", "RCV:010.5:3"},
    {"egr:Inn", "C6", "7701000006", "RCV:010.6:3"},
    {"egr:Inn", "C7", "770100000799", "RCV:010.7:3"},  // a person
    {"egr:Inn", "C8", "7701000008", "RCV:010.8:3"},
    {"egr:Country", "C8", "mem-int:Strana_276DeuGermaniyaMember", "RCV:010.8:8"},
    {"egr:Inn", "C9", "77O1000009", "RCV:010.9:3"},  // a letter O
    {"egr:Inn", "B1", "7701000001", "BAL:100:3"},
    {"egr:Name", "B1", "ооо \"РОМАШКА\"", "BAL:100:4"},
    {"egr:Inn", "X1", "7701000001", "nokey"},  // no row to put it in
    {"egr:Name", "Z9", "ООО Без ИНН", "RCV:010.9:4"},  // no main fact in its context
};

// Besides BAL and RCV, the menu holds PNL and TAX, which have no stored facts, and a nested branch
// whose only content is TAX; the tree test expects PNL, TAX and that branch to be dropped.
const char kCheckedMenuSet[] =
    "<set><menu>"
    "<item caption=\"Отчетность\">"
    "<form key=\"FIN\" caption=\"Финансы\"><page key=\"BAL\" xmlm=\"bal.xmlm\" caption=\"Баланс\"/>"
    "<page key=\"PNL\" xmlm=\"pnl.xmlm\" caption=\"Прибыль\"/></form>"
    "</item>"
    "<item caption=\"Пустой раздел\"><item caption=\"Вложенный\">"
    "<form key=\"TAX\" xmlm=\"tax.xmlm\" caption=\"Налоги\"/></item></item>"
    "<item caption=\"Контрагенты\"><form key=\"RCV\" xmlm=\"rcv.xmlm\" caption=\"Дебиторы\"/></item>"
    "</menu></set>";

class RegisterCheckTest : public ::testing::Test {
 protected:
  // The service is started before any check asks for its Url; the hook records every message as
  // "caption|text" and returns answer_, so a test picks a question's outcome by setting answer_
  // first.
  void SetUp() override {
    service_.Start();
    SetMessageHook([this](void*, const std::string& text, const std::string& caption, unsigned) {
      messages_.push_back(caption + "|" + text);
      return answer_;
    });
    menu_.LoadXML(kCheckedMenuSet);
  }
  // The hook captures this; clearing it keeps later code from calling into a destroyed fixture.
  void TearDown() override { SetMessageHook({}); }

  TEgrulServices Services() {
    TEgrulServices services;
    // Facts are read from facts_ at call time and filtered by concept; each concept asked is
    // logged in gets_, and release hands the raw pointer to the list.
    services.GetFacts = [this](const std::string& conceptName, TFactsList& facts) {
      gets_.push_back(conceptName);
      for (const TStoredFact& stored : facts_) {
        if (conceptName != stored.Concept) continue;
        auto fact = std::make_unique<TFact>();
        fact->SetConcept(stored.Concept);
        fact->SetContextRef(stored.Context);
        fact->SetValue(stored.Value);
        fact->ModelKey = stored.ModelKey;
        facts.Add(fact.release());
      }
    };
    services.ConceptLabel = [](const std::string& conceptName) { return "Метка " + conceptName; };
    // Writes are recorded as "context|concept|model key|value", the form the correction test
    // compares.
    services.SetFacts = [this](const TFactsList& facts) {
      for (int i = 0; i < facts.Count(); ++i) {
        const TFact& fact = *facts.GetItem(i);
        written_.push_back(fact.GetContextRef() + "|" + fact.GetConcept() + "|" + fact.ModelKey +
                           "|" + fact.GetValue());
      }
    };
    // query_ is copied here, so it must be set before MakeCheck; unset, the real fetch goes to the
    // loopback service.
    services.Query = query_ ? query_ : [](const std::string& url) { return FetchEgrulAnswer(url); };
    return services;
  }
  // The map's positions are the record's 1-based positions: At(1) is the ИНН itself, At(2) the
  // name, At(5) OGRN and At(7) the country; the empty fourth entry maps nothing.
  std::unique_ptr<TEgrulCheck> MakeCheck(const std::string& url) {
    auto check = std::make_unique<TEgrulCheck>(
        std::vector<TEgrulConcept>{{"egr:Inn",
                                    {"@", "egr:Name", "egr:Address", "", "egr:Ogrn", "egr:Special",
                                     "egr:Country"}}},
        menu_.DocumentElement(), "31.03.2025", url, Services());
    // Rows are copied right after Execute because the check rebuilds its maps after the protocol
    // closes.
    check->ShowProtocol = [this](TEgrulMaps& maps) {
      protocol_ = std::make_unique<TEgrulProtocol>(maps, Services());
      protocol_->Execute();
      shownRows_ = protocol_->Rows;
      // The protocol is modal: it acts on the maps while it is shown.
      if (whileShown_) whileShown_(*protocol_);
    };
    return check;
  }
  // Each at() throws std::out_of_range when the model, row or concept is absent, so a missing
  // record fails the test instead of reading garbage.
  const TEgrulRecord& Record(TEgrulCheck& check, const std::string& model, const std::string& row) {
    return check.ConceptMaps.Models.at(model).Rows.at(row).Records.at("egr:Inn");
  }

  TEgrulService service_;
  TXmlDocument menu_;
  // Tests narrow this list before Execute, since GetFacts reads it only then.
  std::vector<TStoredFact> facts_ = kFacts;
  std::vector<std::string> messages_, gets_, written_;
  std::unique_ptr<TEgrulProtocol> protocol_;
  std::vector<TEgrulProtocolRow> shownRows_;
  std::function<void(TEgrulProtocol& protocol)> whileShown_;
  std::function<TEgrulAnswer(const std::string& url)> query_;
  int answer_ = kIdOk;
};

// Only editors naming egrul or egrulCheck are taken, at any depth; c:Form, whose editor is only
// OPF, is skipped. The twelve-entry map of b:Inn comes back as its first ten entries, "@" through
// "9".
TEST(RegisterConcepts, ReadFromEveryConceptEditorThatNamesTheRegister) {
  TXmlDocument doc;
  doc.LoadXML(
      "<root><conceptEditor concept=\"a:Inn\" editor=\"egrul\" map=\"@;a:Name;;;a:Ogrn\"/>"
      "<set><conceptEditor concept=\"b:Inn\" editor=\"OPF,egrulCheck\" "
      "map=\"@;1;2;3;4;5;6;7;8;9;10;11\"/></set>"
      "<conceptEditor concept=\"c:Form\" editor=\"OPF\" map=\"@\"/></root>");
  const std::vector<TEgrulConcept> concepts = ReadEgrulConcepts(doc.DocumentElement());
  ASSERT_EQ(concepts.size(), 2u);
  EXPECT_EQ(concepts[0].Concept, "a:Inn");
  EXPECT_EQ(concepts[0].Map, (std::vector<std::string>{"@", "a:Name", "", "", "a:Ogrn"}));
  EXPECT_EQ(concepts[1].Map.size(), 10u);
  EXPECT_EQ(concepts[1].Map.back(), "9");
}

TEST_F(RegisterCheckTest, MapsAndTreeHoldThePartsWithCounterparties) {
  auto check = MakeCheck(service_.Url());
  check->Execute();
  // The concepts are read once each in map order, and the empty slot is never asked for.
  EXPECT_EQ(gets_, (std::vector<std::string>{"egr:Inn", "egr:Name", "egr:Address", "egr:Ogrn",
                                             "egr:Special", "egr:Country"}));
  ASSERT_EQ(check->ConceptMaps.Models.size(), 2u);
  // Nine rows, 010.1 to 010.9: C9 and Z9 share 010.9, and X1's "nokey" yields no row.
  EXPECT_EQ(check->ConceptMaps.Models.at("RCV").Rows.size(), 9u);
  const TEgrulRecord& first = Record(*check, "RCV", "010.1");
  EXPECT_EQ(first.At(1).Value, "7701000001");
  EXPECT_EQ(first.At(2).Value, "ООО \"Ромашка\"");
  EXPECT_EQ(first.At(2).ContextId, "C1");
  EXPECT_EQ(first.At(2).ModelKey, "RCV:010.1:4");
  EXPECT_EQ(first.At(5).Concept, "egr:Ogrn");
  // C1 stores no egr:Special fact, so that position stays empty.
  EXPECT_EQ(first.At(6).Value, "");
  EXPECT_EQ(Record(*check, "RCV", "010.8").At(7).Value, "mem-int:Strana_276DeuGermaniyaMember");

  // The page without counterparties and the branch left empty are gone.
  EXPECT_EQ(check->Tree.DocumentElement().Xml(),
            "<set><menu>"
            "<item caption=\"Отчетность\">"
            "<form key=\"FIN\" caption=\"Финансы\"><page key=\"BAL\" xmlm=\"bal.xmlm\" "
            "caption=\"Баланс\"/></form>"
            "</item>"
            "<item caption=\"Контрагенты\"><form key=\"RCV\" xmlm=\"rcv.xmlm\" "
            "caption=\"Дебиторы\"/></item>"
            "</menu></set>");
  // Nothing is checked at first; once every keyed node is checked, the keyed form FIN is still not
  // returned, only BAL and RCV, in document order.
  EXPECT_TRUE(check->CollectChecked().empty());
  for (TXmlNode node : check->Tree.SelectNodes("//*[@key]")) node.SetAttribute("checked", "1");
  EXPECT_EQ(check->CollectChecked(), (std::vector<std::string>{"BAL", "RCV"}));
}

TEST_F(RegisterCheckTest, AnswersGiveFindingsAndTheProtocolItsGroups) {
  auto check = MakeCheck(service_.Url());
  check->Execute();
  std::vector<std::string> progress;
  check->OnProgress = [&](const std::string& status, int done, int total) {
    if (!status.empty()) progress.push_back(status + "|" + std::to_string(done) + "/" + std::to_string(total));
  };
  // Corrections go to the positions that have a context and a concept; a
  // question not answered OK writes nothing.
  std::vector<std::string> corrections;
  // Cancel first must write nothing; the messages of both rounds are then moved to corrections, so
  // messages_ keeps only the check's closing notice.
  whileShown_ = [&](TEgrulProtocol& protocol) {
    const size_t before = messages_.size();
    answer_ = kIdCancel;
    EXPECT_FALSE(protocol.Correct(kEgrulName | kEgrulOgrn | kEgrulAddress));
    EXPECT_TRUE(written_.empty());
    answer_ = kIdOk;
    EXPECT_TRUE(protocol.Correct(kEgrulName | kEgrulOgrn | kEgrulAddress));
    EXPECT_TRUE(protocol.Correct(kEgrulSpecialName));
    corrections.assign(messages_.begin() + static_cast<long>(before), messages_.end());
    messages_.resize(before);
  };
  // The result 3 equals the number of distinct rows in the protocol below: 010.2, 010.3 and 010.4.
  // Seven queries go out: C7's twelve-digit ИНН, C8 (which has a country fact) and C9's letter O
  // are skipped, and 7701000001 is asked again for BAL.
  EXPECT_EQ(check->Check({"RCV", "BAL"}), 3);
  // Persons, foreign and malformed ИНН are never asked for.
  EXPECT_EQ(service_.Queries(),
            (std::vector<std::string>{"31.03.2025|7701000001", "31.03.2025|7701000002",
                                      "31.03.2025|7701000003", "31.03.2025|7701000004",
                                      "31.03.2025|7701000005", "31.03.2025|7701000006",
                                      "31.03.2025|7701000001"}));
  // One entry per row, nine of RCV plus one of BAL; done counts the rows finished, so 010.4 is
  // entry 3 with 3/10, and its two violations are those found earlier in 010.2 and 010.3.
  ASSERT_EQ(progress.size(), 10u);
  EXPECT_EQ(progress[0], "Проверка модели \"RCV\" строки \"010.1\"\r\nОбнаружено нарушений: 0|0/10");
  EXPECT_EQ(progress[3], "Проверка модели \"RCV\" строки \"010.4\"\r\nОбнаружено нарушений: 2|3/10");
  // Two answers could not be read: said, and not passed for a clean check.
  EXPECT_EQ(messages_, (std::vector<std::string>{
                           "Внимание|Сервис ЕГРЮЛ не дал ответа по 2 ИНН; эти юридические лица "
                           "не проверены."}));
  // Two of the seven queries gave no readable answer; the oversize test shows 7701000005 answering
  // HTTP 500.
  EXPECT_EQ(check->Unanswered(), 2);

  // Case and blanks aside the name matches; the other findings as answered.
  // (The maps were built again after the protocol: the findings are in the
  // protocol shown.)
  ASSERT_NE(protocol_, nullptr);
  std::vector<std::string> rows;
  for (const TEgrulProtocolRow& row : shownRows_) {
    std::string text = std::to_string(row.Kind);
    for (const std::string& cell : row.Cells) text += "|" + cell;
    rows.push_back(text);
  }
  const std::vector<std::string> expected = {
      "0|Протокол проверки по ЕГРЮЛ",
      "1|ИНН отсутствуют в ЕГРЮЛ",
      "2|Модель|Строка|Показатель ИНН|ИНН|Показатель названия в отчете|Название в отчете",
      "3|RCV|010.3|Метка egr:Inn|7701000003||",
      "1|Юрлица исключенные из ЕГРЮЛ",
      "2|Модель|Строка|Показатель ИНН|ИНН|Показатель названия в отчете|Название в отчете|Дата исключения",
      "3|RCV|010.4|Метка egr:Inn|7701000004|||20.03.2025",
      "1|Наименование не соответствует ЕГРЮЛ",
      "2|Модель|Строка|Показатель ИНН|ИНН|Показатель в отчете|Значение в отчете|Значение в ЕГРЮЛ",
      "3|RCV|010.2|Метка egr:Inn|7701000002|Метка egr:Name|ООО Лютик|ООО \"ЛЮТИК-2\"",
      "1|ОГРН не соответствует ЕГРЮЛ",
      "2|Модель|Строка|Показатель ИНН|ИНН|Показатель в отчете|Значение в отчете|Значение в ЕГРЮЛ",
      "3|RCV|010.4|Метка egr:Inn|7701000004|Метка egr:Ogrn|1000000000000|1027700000044",
      "1|Адрес не соответствует ЕГРЮЛ",
      "2|Модель|Строка|Показатель ИНН|ИНН|Показатель в отчете|Значение в отчете|Значение в ЕГРЮЛ",
      "3|RCV|010.4|Метка egr:Inn|7701000004|Метка egr:Address|Тверь|г. Тверь, ул. Мира, 4",
      "1|Унифицированное имя не соответствует списку Банка России",
      "2|Модель|Строка|Показатель ИНН|ИНН|Показатель в отчете|Значение в отчете|Значение в ЕГРЮЛ",
      "3|RCV|010.4|Метка egr:Inn|7701000004|Метка egr:Special|ВАСИЛЕК|ВАСИЛЁК",
  };
  EXPECT_EQ(rows, expected);
  EXPECT_TRUE(protocol_->CorrectEnabled);
  ASSERT_EQ(protocol_->Corrections.size(), 5u);
  for (const auto& item : protocol_->Corrections) EXPECT_TRUE(item.Enabled) << item.Caption;

  EXPECT_EQ(corrections, (std::vector<std::string>{
                              "Вопрос|Данные из ЕГРЮЛ заменят данные в отчете.\r\nПродолжить ?",
                              "Вопрос|Данные из ЕГРЮЛ заменят данные в отчете.\r\nПродолжить ?",
                              "Сообщение|Исправления выполнены",
                              "Вопрос|Данные из ЕГРЮЛ заменят данные в отчете.\r\nПродолжить ?",
                              "Сообщение|Исправления выполнены"}));
  // Four writes from the two accepted rounds, in the order Correct made them; the cancelled round
  // left none.
  EXPECT_EQ(written_, (std::vector<std::string>{
                          "C2|egr:Name|RCV:010.2:4|ООО \"ЛЮТИК-2\"",
                          "C4|egr:Ogrn|RCV:010.4:6|1027700000044",
                          "C4|egr:Address|RCV:010.4:5|г. Тверь, ул. Мира, 4",
                          "C4|egr:Special|RCV:010.4:7|ВАСИЛЁК"}));
}

// An answer shaped to cost far more than its bytes as a tree is not read:
// its ИНН counts as unanswered, which the check says at its end.
TEST_F(RegisterCheckTest, AnswersThatWouldCostMoreThanTheirBytesAreNotRead) {
  // A single fact makes each shape cost exactly one query.
  facts_ = {{"egr:Inn", "C1", "7701000001", "RCV:010.1:3"}};
  for (const test::TAnswerShape& shape : test::AnswerShapes(kEgrulAnswerMaxNodes)) {
    SCOPED_TRACE(shape.Name);
    messages_.clear();
    // Captures shape by reference and is reassigned on each pass; the check is rebuilt below so
    // that Services copies the new query_.
    query_ = [&](const std::string&) {
      TEgrulAnswer answer;
      answer.Read = true;
      answer.Body = shape.Xml;
      return answer;
    };
    auto check = MakeCheck(service_.Url());
    check->Execute();
    EXPECT_EQ(check->Check({"RCV"}), 0);
    EXPECT_EQ(check->Unanswered(), 1);
    EXPECT_EQ(messages_, (std::vector<std::string>{
                             "Внимание|Сервис ЕГРЮЛ не дал ответа по 1 ИНН; эти юридические лица "
                             "не проверены."}));
  }
}

TEST_F(RegisterCheckTest, ACleanCheckSaysSoAndShowsNoProtocol) {
  // The name differs only in case and doubled blanks, which the matching ignores.
  facts_ = {{"egr:Inn", "C1", "7701000001", "RCV:010.1:3"},
            {"egr:Name", "C1", "ооо  \"ромашка\"", "RCV:010.1:4"}};
  auto check = MakeCheck(service_.Url());
  check->Execute();
  EXPECT_EQ(check->Check({"RCV"}), 0);
  EXPECT_EQ(protocol_, nullptr);
  EXPECT_EQ(messages_, std::vector<std::string>{"Информация|Ошибок не обнаружено"});
}

TEST_F(RegisterCheckTest, AnUnreachableServiceStopsTheCheck) {
  std::string url;
  {
    // The service is started and destroyed in this scope, so the kept url points to a port nobody
    // listens on.
    TEgrulService gone;
    gone.Start();
    url = gone.Url();
  }
  auto check = MakeCheck(url);
  check->Execute();
  try {
    check->Check({"RCV"});
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("Сервис проверки по ЕГРЮЛ недоступен"), std::string::npos)
        << e.what();
  }
  // The failure comes as an exception; no message is shown.
  EXPECT_TRUE(messages_.empty());
}

TEST_F(RegisterCheckTest, OversizedAndFailedAnswersAreNotRead) {
  // The service's answer is longer than the limit of 64 given here, so it is dropped unread
  // without counting as unreachable.
  const TEgrulAnswer large = FetchEgrulAnswer(EgrulQueryUrl(service_.Url(), "31.03.2025", "7701000001"), 64);
  EXPECT_FALSE(large.Read);
  EXPECT_FALSE(large.Unreachable);
  EXPECT_TRUE(large.Body.empty());
  const TEgrulAnswer failed = FetchEgrulAnswer(EgrulQueryUrl(service_.Url(), "31.03.2025", "7701000005"));
  EXPECT_FALSE(failed.Read);
  EXPECT_EQ(failed.Error, "HTTP 500");
  const TEgrulAnswer good = FetchEgrulAnswer(EgrulQueryUrl(service_.Url(), "31.03.2025", "7701000001"));
  EXPECT_TRUE(good.Read);
  // The date and ИНН are appended as the query parameters dat and inn.
  EXPECT_EQ(EgrulQueryUrl("http://h/search", "31.03.2025", "7701000001"),
            "http://h/search?dat=31.03.2025&inn=7701000001");
}

}  // namespace
}  // namespace tarq
