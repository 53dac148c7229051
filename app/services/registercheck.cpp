/*
 * Checks a report's counterparties against the ЕГРЮЛ register service and writes register values
 * back on request. TEgrulCheck::Execute uses TEgrulServices to gather the facts of each concept
 * read by ReadEgrulConcepts, together with its mapped facts in the same context. It groups them by
 * model, row and concept into ConceptMaps and prunes the menu tree to the models found. Check then
 * queries the service for each record of the chosen models and adds findings with flags;
 * ShowFindings totals the flags, shows the protocol and rebuilds the maps. TEgrulProtocol turns
 * the flags into report rows and corrections, which the free functions lay out on a grid and
 * export.
 */
#include "app/services/registercheck.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "core/fact.h"
#include "core/uniquenames.h"
#include "grid/cellhtml.h"
#include "grid/fastgrid.h"
#include "grid/dimension.h"
#include "grid/range.h"
#include "platform/codepage.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/httpclient.h"
#include "platform/settingsstore.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "repgrid/excelexport.h"
#include "repgrid/repgrid.h"
#include "repgrid/wordexport.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"

namespace tarq {

// In CheckRecord, a country value equal to this member counts as domestic, the same as an empty
// country.
const char* const kRussiaMember = "mem-int:Strana_643RusRossiyaMember";
// The user settings key and value name under which the service's search address is kept.
const char* const kEgrulSettingsKey = "Software\\Morvanel\\xbrlReports\\Egrul";
const char* const kEgrulSearchUrlValue = "SearchUrl";

namespace {

// Returns true for empty text too. CheckRecord also demands ten characters, so an empty INN is
// skipped.
bool IsAllDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Names compare without blanks and case.
std::string Comparable(const std::string& text) {
  // Only spaces are dropped and the rest is uppercased, so "Ab  C" and "ab c" give the same key.
  std::string squeezed;
  for (char c : text)
    if (c != ' ') squeezed += c;
  return AnsiUpperCase(squeezed);
}

// Flags accumulate by OR and texts are joined with "; ", so one record can carry several findings.
void AddFinding(TEgrulRecord& record, int flag, const std::string& text) {
  record.Flags |= flag;
  if (!record.Findings.empty()) record.Findings += "; ";
  record.Findings += text;
}

// The model key's model and row: its first two parts.
bool SplitModelKey(const std::string& key, std::string& model, std::string& row) {
  // For "m1:r2:x" the model is "m1" and the row is "r2". For "m1:r2" the row runs to the end. A
  // key without ':' is rejected, and its fact is skipped.
  const size_t first = key.find(':');
  if (first == std::string::npos) return false;
  model = key.substr(0, first);
  const size_t second = key.find(':', first + 1);
  row = key.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  return true;
}

// Removes node and then each ancestor left without "form", "page" or
// "item" children, up to the document element.
void RemoveWithEmptyParents(TXmlNode node) {
  TXmlNode parent = node.Parent();
  parent.RemoveChild(node);
  // The loop stops when the parent's parent is not an element, which is at the document element,
  // so that element is never removed.
  while (parent && parent.Parent() && parent.Parent().NodeType() == TXmlNodeType::Element) {
    const TXmlNodeList children = parent.ChildElements();
    const bool kept = std::any_of(children.begin(), children.end(), [](const TXmlNode& child) {
      const std::string name = child.Name();
      return name == "form" || name == "page" || name == "item";
    });
    // An ancestor that still holds a form, page or item stays, and so does everything above it.
    if (kept) return;
    TXmlNode up = parent.Parent();
    up.RemoveChild(parent);
    parent = up;
  }
}

TProxy& CurrentProxy() {
  TProxy* proxy = Proxy();
  // Each service call looks the proxy up anew, so a missing proxy fails the call that needs it
  // rather than the setup.
  if (proxy == nullptr) throw Exception("Нет связи с хранилищем данных");
  return *proxy;
}

}  // namespace

std::vector<TEgrulConcept> ReadEgrulConcepts(const TXmlNode& root) {
  std::vector<TEgrulConcept> concepts;
  for (const TXmlNode& element : root.SelectNodes("//conceptEditor")) {
    // Any editor attribute that contains "egrul" qualifies.
    if (element.GetAttribute("editor").find("egrul") == std::string::npos) continue;
    TEgrulConcept item;
    item.Concept = element.GetAttribute("concept");
    item.Map = SplitText(element.GetAttribute("map"), ';');
    // Longer maps are cut to kEgrulPositions. Shorter ones stay short, and their missing positions
    // get no value.
    if (item.Map.size() > static_cast<size_t>(kEgrulPositions)) item.Map.resize(kEgrulPositions);
    concepts.push_back(std::move(item));
  }
  return concepts;
}

std::string EgrulQueryUrl(const std::string& searchUrl, const std::string& date,
                          const std::string& inn) {
  // The parts are joined as given: a base "S", a date "D" and an INN "I" give "S?dat=D&inn=I".
  return searchUrl + "?dat=" + date + "&inn=" + inn;
}

TEgrulAnswer FetchEgrulAnswer(const std::string& url, size_t maxBytes, int timeoutSeconds) {
  TEgrulAnswer answer;
  THttpRequest request;
  request.Url = url;
  // Both the time limit and the size cap go to the HTTP client, which reports overruns through
  // TooLong and OutOfTime.
  request.Limits = {std::chrono::seconds(timeoutSeconds), static_cast<int64_t>(maxBytes)};
  request.OnData = [&](const char* data, size_t size) {
    answer.Body.append(data, size);
    return true;
  };
  const THttpResponse response = PerformHttpRequest(request);
  // The checks run in this order, so a size overrun is reported even when a failure code is also
  // set.
  if (response.TooLong) {
    answer.Error = "ответ сервиса длиннее " + std::to_string(maxBytes) + " байт";
  } else if (response.OutOfTime) {
    answer.Error = "сервис не ответил за " + std::to_string(timeoutSeconds) + " с";
  } else if (response.Failure == THttpFailure::Connect || response.Failure == THttpFailure::Url ||
             response.Failure == THttpFailure::Session) {
    // Only connection, address and session failures mark the service unreachable. CheckRecord
    // aborts the whole check on these, while other errors only count the INN as unanswered.
    answer.Unreachable = true;
    answer.Error = response.ErrorText.empty() ? "нет соединения" : response.ErrorText;
  } else if (response.Failure != THttpFailure::None) {
    answer.Error = response.ErrorText.empty() ? "ответ прерван" : response.ErrorText;
  } else if (response.Status < 200 || response.Status > 299) {
    answer.Error = "HTTP " + std::to_string(response.Status);
  } else {
    answer.Read = true;
    return answer;
  }
  // A partly received body is dropped, so Body is non-empty only when Read is set.
  answer.Body.clear();
  return answer;
}

std::string EgrulSearchUrl() {
  std::string url;
  // url starts empty, so the result stays empty unless the setting supplies an address.
  ReadUserSetting(kEgrulSettingsKey, kEgrulSearchUrlValue, url);
  return url;
}

TEgrulServices DefaultEgrulServices() {
  TEgrulServices services;
  // GetFacts and SetFacts turn a false result from the proxy into an Exception. ProcessMessages is
  // left unset here, so Check skips it unless a caller adds it.
  services.GetFacts = [](const std::string& conceptName, TFactsList& facts) {
    if (!CurrentProxy().GetFacts(&facts, conceptName, nullptr, nullptr, nullptr, true))
      throw Exception("Не удалось получить показатели " + conceptName);
  };
  services.ConceptLabel = [](const std::string& conceptName) {
    std::string label;
    CurrentProxy().ConceptLabel(conceptName, label);
    return label;
  };
  services.SetFacts = [](const TFactsList& facts) {
    if (!CurrentProxy().SetFacts(facts)) throw Exception("Не удалось записать исправления");
  };
  // Uses FetchEgrulAnswer's declared default size and time limits.
  services.Query = [](const std::string& url) { return FetchEgrulAnswer(url); };
  return services;
}

// ---- The check ---------------------------------------------------------------------

TEgrulCheck::TEgrulCheck(std::vector<TEgrulConcept> concepts, TXmlNode menuSet,
                         std::string periodValue, std::string searchUrl, TEgrulServices services)
    : concepts_(std::move(concepts)),
      menuSet_(std::move(menuSet)),
      periodValue_(std::move(periodValue)),
      searchUrl_(std::move(searchUrl)),
      services_(std::move(services)) {}

void TEgrulCheck::Execute() {
  // Execute starts from empty maps, so records lose any findings of an earlier check.
  ConceptMaps.Clear();
  for (const TEgrulConcept& item : concepts_) {
    TFactsList mainFacts(true);
    services_.GetFacts(item.Concept, mainFacts);
    // context id -> (conceptName -> fact)
    std::map<std::string, std::map<std::string, const TFact*>> contexts;
    for (int i = 0; i < mainFacts.Count(); ++i) {
      const TFact* fact = mainFacts.GetItem(i);
      // emplace keeps the first fact of a concept in a context and ignores a later duplicate.
      contexts[fact->GetContextRef()].emplace(item.Concept, fact);
    }
    // A concept without facts costs no further queries.
    if (contexts.empty()) continue;
    // These lists own the facts that contexts points into, so they must live until the records are
    // filled below.
    std::vector<std::unique_ptr<TFactsList>> related;
    for (const std::string& conceptName : item.Map) {
      if (conceptName.empty() || conceptName == "@") continue;
      related.push_back(std::make_unique<TFactsList>(true));
      services_.GetFacts(conceptName, *related.back());
      for (int i = 0; i < related.back()->Count(); ++i) {
        const TFact* fact = related.back()->GetItem(i);
        auto context = contexts.find(fact->GetContextRef());
        // Mapped facts join only contexts that have a main fact; others are dropped.
        if (context != contexts.end()) context->second.emplace(conceptName, fact);
      }
    }
    for (const auto& [contextId, facts] : contexts) {
      // at cannot fail here, since each context entry was created from a main fact.
      const TFact* main = facts.at(item.Concept);
      std::string model, row;
      if (!SplitModelKey(main->ModelKey, model, row)) continue;
      // Contexts with the same model and row share one record, so a later context overwrites the
      // positions written by an earlier one.
      TEgrulRecord& record = ConceptMaps.Models[model].Rows[row].Records[item.Concept];
      for (size_t p = 0; p < item.Map.size(); ++p) {
        const std::string& conceptName = item.Map[p];
        if (conceptName.empty()) continue;
        const TFact* fact = nullptr;
        // The entry "@" stands for the main fact itself; empty entries leave their position unset.
        if (conceptName == "@") {
          fact = main;
        } else if (auto found = facts.find(conceptName); found != facts.end()) {
          fact = found->second;
        }
        if (fact == nullptr) continue;
        TEgrulPosition& position = record.Positions[p];
        position.Value = fact->GetValue();
        position.Concept = fact->GetConcept();
        position.ModelKey = fact->ModelKey;
        position.ContextId = fact->GetContextRef();
      }
    }
  }

  Tree = TXmlDocument();
  // Without a menu set, the tree is an empty "<set/>".
  Tree.LoadXML(menuSet_ ? menuSet_.Xml() : std::string("<set/>"));
  for (const TXmlNode& part : Tree.SelectNodes("//form[@key and @xmlm] | //page[@key and @xmlm]")) {
    // Forms and pages whose key has no model in the maps are removed, along with ancestors left
    // empty.
    if (ConceptMaps.Models.count(part.GetAttribute("key")) == 0) RemoveWithEmptyParents(part);
  }
}

// Reads the keys of forms and pages marked checked='1' in Tree, the pruned copy built by Execute.
std::vector<std::string> TEgrulCheck::CollectChecked() const {
  std::vector<std::string> keys;
  for (const TXmlNode& part :
       Tree.SelectNodes("//*[(self::form or self::page) and @key and @xmlm and @checked='1']"))
    keys.push_back(part.GetAttribute("key"));
  return keys;
}

int TEgrulCheck::Check(const std::vector<std::string>& keys) {
  unanswered_ = 0;
  int total = 0;
  // The total counts the rows of each listed key found in the maps. A key listed twice is counted
  // twice, and unknown keys are ignored.
  for (const std::string& key : keys)
    if (auto model = ConceptMaps.Models.find(key); model != ConceptMaps.Models.end())
      total += static_cast<int>(model->second.Rows.size());
  int findings = 0, done = 0;
  for (const std::string& key : keys) {
    auto model = ConceptMaps.Models.find(key);
    if (model == ConceptMaps.Models.end()) continue;
    for (auto& [rowCode, row] : model->second.Rows) {
      // Progress is reported twice per row: before the row, with the running findings count, and
      // after it, with empty text and the advanced count.
      if (OnProgress)
        OnProgress("Проверка модели \"" + key + "\" строки \"" + rowCode + "\"\r\n" +
                        "Обнаружено нарушений: " + std::to_string(findings),
                    done, total);
      // An Exception from CheckRecord, such as an unreachable service, leaves Check at once
      // without the summary messages.
      findings += CheckCounterparty(row);
      ++done;
      if (OnProgress) OnProgress("", done, total);
      if (services_.ProcessMessages) services_.ProcessMessages();
    }
  }
  // A warning for unanswered INNs comes first. The no-errors message appears only when nothing was
  // found and every INN got an answer.
  if (unanswered_ > 0)
    MessageHook(Owner,
                "Сервис ЕГРЮЛ не дал ответа по " + std::to_string(unanswered_) +
                    " ИНН; эти юридические лица не проверены.",
                "Внимание", kMbOk | kMbIconWarning);
  if (findings > 0) {
    ShowFindings();
  } else if (unanswered_ == 0) {
    MessageHook(Owner, "Ошибок не обнаружено", "Информация", kMbOk | kMbIconInformation);
  }
  return findings;
}

int TEgrulCheck::CheckCounterparty(TEgrulRow& row) {
  int count = 0;
  for (auto& [conceptName, record] : row.Records) {
    CheckRecord(record);
    if (!record.Findings.empty()) ++count;
  }
  return count;
}

void TEgrulCheck::CheckRecord(TEgrulRecord& record) {
  // The INN, country and OGRN come from the positions filled by Execute.
  const std::string inn = record.At(kEgrulInnPos).Value;
  const std::string& country = record.At(kEgrulCountryPos).Value;
  // Only a ten-digit INN of a domestic or countryless party is queried. A twelve-digit INN or a
  // foreign country skips the record without a finding.
  if (!IsAllDigits(inn) || (!country.empty() && country != kRussiaMember) || inn.size() != 10)
    return;
  const TEgrulAnswer answer = services_.Query(EgrulQueryUrl(searchUrl_, periodValue_, inn));
  if (answer.Unreachable)
    throw Exception("Сервис проверки по ЕГРЮЛ недоступен (" + searchUrl_ + "): " + answer.Error);
  TXmlDocument document;
  // An answer that failed, that does not parse within kEgrulAnswerMaxNodes, or that has no root
  // counts as unanswered, not as a finding.
  if (!answer.Read || !document.TryLoadXML(answer.Body, kEgrulAnswerMaxNodes) || !document.DocumentElement()) {
    ++unanswered_;
    return;
  }
  TDateTime reportDate = 0;
  // The report date is parsed for each record, and a bad one stops the check with EConvertError.
  if (!TryStrToDate(periodValue_, reportDate)) throw EConvertError("Неверная дата отчета " + periodValue_);
  TXmlNode chosen;
  TDateTime chosenDate = 0;
  for (const TXmlNode& result : document.SelectNodes("/results/result")) {
    const std::string status = result.GetAttribute("status");
    // Results with status "1000" or "0" are ignored.
    if (status == "1000" || status == "0") continue;
    TDateTime date = 0;
    if (!TryStrToDate(result.GetAttribute("sdate"), date) || date > reportDate) continue;
    // The latest result dated on or before the report date wins. Given results from a month
    // before, a week before and a day after the report date, the week-before one is chosen; a tie
    // keeps the first.
    if (!chosen || date > chosenDate) {
      chosen = result;
      chosenDate = date;
    }
  }
  if (!chosen) {
    // When no result qualifies, the record gets only this finding and no comparisons.
    AddFinding(record, kEgrulNotFound, "ИНН (" + inn + ") не найден в ЕГРЮЛ");
    return;
  }
  record.FullName = chosen.GetAttribute("full_name");
  record.Address = chosen.GetAttribute("address");
  record.Ogrn = chosen.GetAttribute("ogrn");
  record.SpecialName = chosen.GetAttribute("special_name");
  record.Cancelled = chosen.GetAttribute("cancelled");
  const std::string& ogrn = record.At(kEgrulOgrnPos).Value;
  // OGRN is compared exactly, and only when the report has one.
  if (!ogrn.empty() && ogrn != record.Ogrn)
    AddFinding(record, kEgrulOgrn,
               "ОГРН в отчете (" + ogrn + ") не совпадает с ОГРН в ЕГРЮЛ (" + record.Ogrn + ")");
  // The entries refer to the record's own fields, which outlive the loop.
  struct Compared {
    int Position, Flag;
    const std::string& Register;
    const char* Text;
    const char* Where;
  } compared[] = {
      {kEgrulNamePos, kEgrulName, record.FullName, "Название в отчете (",
       ") не совпадает с названием в ЕГРЮЛ ("},
      {kEgrulAddressPos, kEgrulAddress, record.Address, "Адрес в отчете (",
       ") не совпадает с адресом в ЕГРЮЛ ("},
      {kEgrulSpecialNamePos, kEgrulSpecialName, record.SpecialName, "Унифицированное имя в отчете (",
       ") не совпадает с унифицированным именем в списке Банка России ("},
  };
  for (const Compared& c : compared) {
    const std::string& value = record.At(c.Position).Value;
    // Names, addresses and unified names compare through Comparable, and an empty report value is
    // never a finding.
    if (!value.empty() && Comparable(value) != Comparable(c.Register))
      AddFinding(record, c.Flag, c.Text + value + c.Where + c.Register + ")");
  }
  if (!record.Cancelled.empty())
    AddFinding(record, kEgrulCancelled,
               "Регистрация юр.лица по сведениям в ЕГРЮЛ прекращена " + record.Cancelled);
}

void TEgrulCheck::ShowFindings() {
  // Flags are rebuilt from the records up: each row takes the flags of its records with findings,
  // each model those of its rows, and the maps those of its models.
  ConceptMaps.Flags = 0;
  for (auto& [modelKey, model] : ConceptMaps.Models) {
    model.Flags = 0;
    for (auto& [rowCode, row] : model.Rows) {
      row.Flags = 0;
      for (auto& [conceptName, record] : row.Records) {
        if (record.Findings.empty()) continue;
        row.Flags |= record.Flags;
        // Labels are fetched only for records with findings, and only for positions 1 to
        // kEgrulCountryPos that have a concept.
        for (int p = 1; p <= kEgrulCountryPos; ++p) {
          TEgrulPosition& position = record.At(p);
          if (!position.Concept.empty()) position.Label = services_.ConceptLabel(position.Concept);
        }
      }
      model.Flags |= row.Flags;
    }
    ConceptMaps.Flags |= model.Flags;
  }
  if (ShowProtocol) ShowProtocol(ConceptMaps);
  // Execute rebuilds the maps after the protocol is shown, so ShowProtocol must finish using them
  // during its call; afterwards the findings and flags are gone.
  Execute();
}

// ---- The protocol ------------------------------------------------------------------

TEgrulProtocol::TEgrulProtocol(TEgrulMaps& maps, TEgrulServices services)
    : maps_(maps), services_(std::move(services)) {}

void TEgrulProtocol::Execute() {
  Rows.clear();
  // The groups come in this fixed order, and each adds rows only when the maps carry its flag.
  AddGroup(kEgrulNotFound, "ИНН отсутствуют в ЕГРЮЛ", 0);
  AddGroup(kEgrulCancelled, "Юрлица исключенные из ЕГРЮЛ", 0);
  AddGroup(kEgrulName, "Наименование не соответствует ЕГРЮЛ", kEgrulNamePos);
  AddGroup(kEgrulOgrn, "ОГРН не соответствует ЕГРЮЛ", kEgrulOgrnPos);
  AddGroup(kEgrulAddress, "Адрес не соответствует ЕГРЮЛ", kEgrulAddressPos);
  AddGroup(kEgrulSpecialName, "Унифицированное имя не соответствует списку Банка России",
           kEgrulSpecialNamePos);
  const int flags = maps_.Flags;
  // Correction is possible only when a flag with a register value to copy is present; a missing
  // INN or a cancellation alone allows none.
  CorrectEnabled = (flags & (kEgrulName | kEgrulOgrn | kEgrulAddress | kEgrulSpecialName)) != 0;
  // The first entry is always enabled and covers name, OGRN and address, but not the unified name.
  Corrections = {
      {"Взять все из ЕГРЮЛ", kEgrulName | kEgrulOgrn | kEgrulAddress, true},
      {"Взять названия из ЕГРЮЛ", kEgrulName, (flags & kEgrulName) != 0},
      {"Взять адреса из ЕГРЮЛ", kEgrulAddress, (flags & kEgrulAddress) != 0},
      {"Взять ОГРН из ЕГРЮЛ", kEgrulOgrn, (flags & kEgrulOgrn) != 0},
      {"Взять унифицированные имена из списка Банка Росии", kEgrulSpecialName,
       (flags & kEgrulSpecialName) != 0},
  };
}

void TEgrulProtocol::AddGroup(int flag, const std::string& title, int position) {
  if ((maps_.Flags & flag) == 0) return;
  // The title row is added once, before the first group that has rows.
  if (Rows.empty()) Rows.push_back({TEgrulProtocolRow::Title, {"Протокол проверки по ЕГРЮЛ"}});
  Rows.push_back({TEgrulProtocolRow::GroupTitle, {title}});
  TEgrulProtocolRow header{TEgrulProtocolRow::Header, {"Модель", "Строка", "Показатель ИНН", "ИНН"}};
  // Position 0 marks the groups without a compared value. These show the name instead, plus the
  // cancellation date for the cancelled group.
  if (position == 0) {
    header.Cells.push_back("Показатель названия в отчете");
    header.Cells.push_back("Название в отчете");
    if (flag == kEgrulCancelled) header.Cells.push_back("Дата исключения");
  } else {
    header.Cells.push_back("Показатель в отчете");
    header.Cells.push_back("Значение в отчете");
    header.Cells.push_back("Значение в ЕГРЮЛ");
  }
  Rows.push_back(std::move(header));
  // Model and row flags let whole models and rows be skipped without visiting their records.
  for (const auto& [modelKey, model] : maps_.Models) {
    if ((model.Flags & flag) == 0) continue;
    for (const auto& [rowCode, row] : model.Rows) {
      if ((row.Flags & flag) == 0) continue;
      for (const auto& [conceptName, record] : row.Records) {
        if ((record.Flags & flag) == 0) continue;
        TEgrulProtocolRow line{TEgrulProtocolRow::Data,
                               {modelKey, rowCode, record.At(kEgrulInnPos).Label,
                                record.At(kEgrulInnPos).Value}};
        if (position == 0) {
          line.Cells.push_back(record.At(kEgrulNamePos).Label);
          line.Cells.push_back(record.At(kEgrulNamePos).Value);
          if (flag == kEgrulCancelled) line.Cells.push_back(record.Cancelled);
        } else {
          // The register value is picked by the group's position, with the unified name as the
          // fallback.
          const std::string& registered = position == kEgrulNamePos      ? record.FullName
                                          : position == kEgrulOgrnPos    ? record.Ogrn
                                          : position == kEgrulAddressPos ? record.Address
                                                                         : record.SpecialName;
          line.Cells.push_back(record.At(position).Label);
          line.Cells.push_back(record.At(position).Value);
          line.Cells.push_back(registered);
        }
        Rows.push_back(std::move(line));
      }
    }
  }
}

bool TEgrulProtocol::Correct(int flags) {
  // Nothing is written unless the user confirms with OK.
  if (MessageHook(Owner, "Данные из ЕГРЮЛ заменят данные в отчете.\r\nПродолжить ?", "Вопрос",
                  kMbOkCancel | kMbIconQuestion) != kIdOk)
    return false;
  struct Target {
    int Flag, Position;
    std::string TEgrulRecord::*Value;
  } targets[] = {
      {kEgrulName, kEgrulNamePos, &TEgrulRecord::FullName},
      {kEgrulOgrn, kEgrulOgrnPos, &TEgrulRecord::Ogrn},
      {kEgrulAddress, kEgrulAddressPos, &TEgrulRecord::Address},
      {kEgrulSpecialName, kEgrulSpecialNamePos, &TEgrulRecord::SpecialName},
  };
  TFactsList facts(true);
  for (const auto& [modelKey, model] : maps_.Models) {
    for (const auto& [rowCode, row] : model.Rows) {
      for (const auto& [conceptName, record] : row.Records) {
        // Only the chosen flags that the record actually carries are corrected.
        const int shared = record.Flags & flags;
        if (shared == 0) continue;
        for (const Target& target : targets) {
          if ((shared & target.Flag) == 0) continue;
          const TEgrulPosition& position = record.At(target.Position);
          // A position with no report fact behind it has no context or concept to write to, so it
          // is skipped.
          if (position.ContextId.empty() || position.Concept.empty()) continue;
          auto fact = std::make_unique<TFact>();
          fact->SetContextRef(position.ContextId);
          fact->SetConcept(position.Concept);
          fact->ModelKey = position.ModelKey;
          // The new fact takes the report fact's context, concept and model key, with the
          // register's value.
          fact->SetValue(record.*target.Value);
          facts.Add(fact.release());
        }
      }
    }
  }
  // All corrections go in one SetFacts call, which throws when the proxy refuses them. The success
  // message and the true result follow only after it succeeds.
  services_.SetFacts(facts);
  MessageHook(Owner, "Исправления выполнены", "Сообщение", kMbOk | kMbIconInformation);
  return true;
}

// ---- The protocol grid -------------------------------------------------------------

void FillEgrulProtocolGrid(TFastGrid& grid, const std::vector<TEgrulProtocolRow>& rows) {
  constexpr int columns = TEgrulProtocol::kColumns;
  // The grid is first cut to one row, then given kColumns columns and one row per protocol row,
  // with at least one row.
  grid.SetMaxRow(1);
  grid.SetMaxCol(columns);
  grid.SetMaxRow(std::max<int>(1, static_cast<int>(rows.size())));
  for (size_t i = 0; i < rows.size(); ++i) {
    const TEgrulProtocolRow& row = rows[i];
    const int r = static_cast<int>(i) + 1;
    if (row.Kind == TEgrulProtocolRow::Title || row.Kind == TEgrulProtocolRow::GroupTitle) {
      // Title and group-title rows are merged across all columns as one range.
      auto* range = static_cast<TFastRange*>(grid.ObtainRange({1, r, columns, r}));
      range->SetText(row.Cells.empty() ? std::string() : row.Cells[0]);
      TFastStyle& style = *range->GetOwnStyle();
      style.Font.SetSize(14);
      style.Font.SetStyle(fsBold);
      style.SetHAlign(3);
      style.SetWordWrap(true);
      continue;
    }
    for (int c = 1; c <= columns; ++c) {
      TFastRange* range = grid.ObtainCellRange(c, r);
      const size_t cell = static_cast<size_t>(c - 1);
      // Cells past the row's own values are written empty, so every row spans all columns with
      // borders.
      range->SetText(cell < row.Cells.size() ? row.Cells[cell] : std::string());
      TFastStyle& style = *range->GetOwnStyle();
      style.SetHAlign(3);
      style.SetWordWrap(true);
      for (int side = sdLeft; side <= sdBottom; ++side) style.SetBorder(side, 1);
      if (row.Kind == TEgrulProtocolRow::Header) style.Font.SetStyle(fsBold);
    }
  }
}

void LayoutEgrulProtocolGrid(TFastGrid& grid, int clientWidth, int pixelsPerInch) {
  // Each column gets an equal share of the width less 150 pixels, with a minimum of 20; for 850
  // pixels and seven columns that is 100.
  const int width = std::max(20, (clientWidth - 150) / TEgrulProtocol::kColumns);
  for (int c = 1; c <= grid.GetMaxCol(); ++c) grid.SetColWidth(c, width);
  if (clientWidth > 0) {
    // This converts 180 mm to pixels: at 96 pixels per inch it is 680, and a client width of 850
    // then gives a print scale of 80.
    const int printable = static_cast<int>(180.0 / 25.4 * pixelsPerInch);
    grid.SetPrintScale(100 * printable / clientWidth);
  }
}

void FitEgrulProtocolRows(TFastGrid& grid) {
  for (int r = 1; r <= grid.GetMaxRow(); ++r) {
    // Rows are at least 20 pixels high.
    int height = 20;
    for (int c = 1; c <= grid.GetMaxCol(); ++c) {
      TRect merged;
      grid.GetMergedRect({c, r}, merged);
      // Only the top-left cell of a merged area is measured, so a merged title counts once.
      if (merged.Left != c || merged.Top != r) continue;
      if (TFastRange* range = grid.ObtainCellRange(c, r)) height = std::max(height, range->GetAutoHeight(0));
    }
    grid.GetRow(r).SetHeight(height);
  }
}

std::string SaveEgrulProtocolWorkbook(TXBRLRepGrid& grid) {
  // Writes the grid to a new temporary file as a sheet named "protocol" and returns the file's
  // name.
  const std::string file = MakeTempFileName("excel", "xls");
  TFastGridExcel excel;
  excel.ExportSheet(file, "protocol", false, true, &grid);
  return file;
}

std::string SaveEgrulProtocolDocument(TXBRLRepGrid& grid) {
  TMemoryStream body;
  TFastStyles styles;
  bool first = true;
  int orientation = 0;
  // The grid is rendered as HTML into memory and then saved with its styles into a temporary file
  // with the .doc extension.
  WriteGridHtml(body, grid, first, orientation, styles, false, true, nullptr);
  const std::string file = MakeTempFileName("word", ".doc");
  SaveHtmlFile(body, file, styles);
  return file;
}

}  // namespace tarq
