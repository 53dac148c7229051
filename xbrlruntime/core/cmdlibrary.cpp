// The taxonomy library of a place: its upload and version check, and what the
// client reads of it (roles, assertion texts, concept labels, the check of a
// user's own formula). Commands that do not name a library use the one the
// place received last.
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "xbrlruntime/core/commands.h"
#include "xbrlruntime/core/eventlog.h"
#include "xbrlruntime/core/librarycache.h"
#include "xbrlruntime/core/runtimecore.h"
#include "xbrlruntime/core/sqlitedb.h"

namespace tarq {

namespace {

// Problems of a library go to the log, but only so many of them.
constexpr size_t kProblemsLogged = 20;

std::shared_ptr<const TLibrary> PlaceLibrary(TCommand& c) {
  auto db = c.OpenForReading();
  return db != nullptr ? LoadPlaceLibrary(*db, c.Core.Libraries(), "") : nullptr;
}

// True when the place holds the library under that version; the parse is
// then kept for validations of other places (an uploaded outside file).
void IsPbcActual(TCommand& c) {
  const std::string name = c.In.ReadString();
  const std::string version = c.In.ReadString();
  bool actual = false;
  if (auto db = c.OpenForReading()) {
    TSqlStatement select(*db, "SELECT version_id FROM library WHERE name = ?");
    select.Bind(1, name);
    actual = select.Step() && select.Text(0) == version;
    if (actual) LoadPlaceLibrary(*db, c.Core.Libraries(), name);
  }
  c.Out.WriteBoolean(actual);
}

// The text is stored as it came even when parts of it cannot be read: those
// are logged, and a validation reports them.
void UpgradePbc(TCommand& c) {
  const std::string name = c.In.ReadString();
  const std::string version = c.In.ReadString();
  TMemoryStream text;
  c.In.ReadStream(text);
  const std::string_view content(static_cast<const char*>(text.Memory()),
                                 static_cast<size_t>(text.Size()));
  std::shared_ptr<const TLibrary> library = c.Core.Libraries().Load(name, content);
  auto db = c.OpenForWriting(false);
  TSqlTransaction transaction(*db);
  TSqlStatement store(*db,
                      "INSERT OR REPLACE INTO library(name, version_id, text, uploaded) "
                      "VALUES (?, ?, ?, ?)");
  store.Bind(1, name).Bind(2, version).BindBlob(3, text.Memory(), text.Size()).Bind(4, Now()).Run();
  const std::vector<std::string>& problems = library->Problems();
  for (size_t i = 0; i < problems.size() && i < kProblemsLogged; ++i)
    AddLogEntry(*db, kLogError, "Библиотека таксономии " + name + ", " + problems[i]);
  if (problems.size() > kProblemsLogged)
    AddLogEntry(*db, kLogError,
                "Библиотека таксономии " + name + ": еще ошибок " +
                    std::to_string(problems.size() - kProblemsLogged));
  AddLogEntry(*db, kLogSuccess,
              "Загружена библиотека таксономии " + name + " версии " + version);
  transaction.Commit();
}

void GetRoles(TCommand& c) {
  TStringList roles;
  if (auto library = PlaceLibrary(c))
    for (const std::string& role : library->Roles()) roles.Add(role);
  c.Out.WriteStrings(&roles);
}

// Empty for an assertion the library lacks: the client shows nothing then.
void AssertionDetails(TCommand& c) {
  const std::string id = c.In.ReadString();
  std::string details;
  if (auto library = PlaceLibrary(c))
    if (const TAssertion* assertion = library->FindAssertion(id)) details = TLibrary::Details(*assertion);
  c.Out.WriteString(details);
}

void ConceptLabel(TCommand& c) {
  const std::string conceptName = c.In.ReadString();
  std::string label = conceptName;
  if (auto library = PlaceLibrary(c))
    if (const TLibraryConcept* item = library->FindConcept(conceptName); item && !item->Label.empty())
      label = item->Label;
  c.Out.WriteString(label);
}

// Empty when the formula can compute a cell: an assertion of the library, or
// a formula over concepts the library knows (any concept when it lists
// none). Variables mean nothing outside an assertion.
void TestFormula(TCommand& c) {
  const std::string formula = c.In.ReadString();
  std::shared_ptr<const TLibrary> library = PlaceLibrary(c);
  std::string result;
  if (library == nullptr || library->FindAssertion(formula) == nullptr) {
    try {
      std::shared_ptr<const TExpression> expression = TExpression::Parse(formula);
      if (!expression->Variables().empty()) {
        const std::string& name = expression->Variables().front();
        throw EFormulaError(expression->PositionOf(name),
                            "переменная $" + name + " не определена в формуле показателя");
      }
      if (library != nullptr && library->HasConcepts())
        for (const std::string& conceptName : expression->Concepts())
          if (library->FindConcept(conceptName) == nullptr) {
            result = "Неизвестный показатель " + conceptName;
            break;
          }
    } catch (const EFormulaError& e) {
      result = e.Message();
    }
  }
  c.Out.WriteString(result);
}

constexpr TCommandInfo kLibraryCommands[] = {
    {"IS_PBC_ACTUAL", TPlaceKind::DataFile, IsPbcActual},
    {"UPGRADE_PBC", TPlaceKind::DataFile, UpgradePbc},
    {"GET_ROLES", TPlaceKind::DataFile, GetRoles},
    {"ASSERTION_DETAILS", TPlaceKind::DataFile, AssertionDetails},
    {"CONCEPT_LABEL", TPlaceKind::DataFile, ConceptLabel},
    {"TEST_FORMULA", TPlaceKind::DataFile, TestFormula},
};

}  // namespace

std::span<const TCommandInfo> LibraryCommands() { return kLibraryCommands; }

}  // namespace tarq
