/*
 * Parses the line-based library text into concepts, roles and assertions, and answers lookups on
 * the result. TLibraryReader walks the lines once, keeping the current section and the item that
 * section fills. Each "name=value" line goes to that section's handler, and every problem is
 * appended to the library's list with its line number instead of raising. After the last line,
 * Finish gathers role titles, parses the fallback and test expressions, and reports any that fail
 * or that use undeclared variables.
 */
#include "xbrlruntime/core/library.h"

#include <algorithm>

#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "xbrlruntime/core/modelperiods.h"
#include "xbrlruntime/core/texts.h"

namespace tarq {

namespace {

// Matching is exact and case-sensitive; any other text gives Unknown, which the reader reports.
TConceptType TypeOf(std::string_view text) {
  static const std::pair<const char*, TConceptType> kTypes[] = {
      {"monetary", TConceptType::Monetary}, {"decimal", TConceptType::Decimal},
      {"integer", TConceptType::Integer},   {"string", TConceptType::String},
      {"date", TConceptType::Date},         {"boolean", TConceptType::Boolean}};
  for (const auto& [name, type] : kTypes)
    if (text == name) return type;
  return TConceptType::Unknown;
}

// Whether the period expression of a variable can be resolved at all; tried
// on a report date, as every evaluation gives one.
bool PeriodResolves(const std::string& expression) {
  TStringList variables;
  variables.Add("refPeriodEnd=2024-12-31");
  return ResolvePeriodExpression(expression, variables).has_value();
}

}  // namespace

std::string TAssertionVariable::DimensionsText() const {
  std::string text;
  // Pairs are comma-joined in their written order; an empty member shows as "dem:Kind=".
  for (const auto& [dimension, member] : Dimensions) {
    if (!text.empty()) text += ',';
    text += dimension + "=" + member;
  }
  return text;
}

const TAssertionVariable* TAssertion::FindVariable(std::string_view name) const {
  for (const TAssertionVariable& variable : Variables)
    if (variable.Name == name) return &variable;
  return nullptr;
}

class TLibraryReader {
 public:
  explicit TLibraryReader(TLibrary& library) : library_(library) {}

  void Read(std::string_view text) {
    // A UTF-8 byte order mark would otherwise become part of the first line.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    int number = 0;
    for (const std::string& raw : SplitText(text, '\n')) {
      // Counting comes before the skips, so numbers match file lines, blank and comment lines
      // included.
      ++number;
      const std::string line = Trim(raw);
      if (line.empty() || line[0] == ';') continue;
      if (line[0] == '[') {
        Section(line, number);
        continue;
      }
      const size_t equals = line.find('=');
      if (equals == std::string::npos) {
        Problem(number, "строка не вида \"имя=значение\"");
        continue;
      }
      // Only the first '=' splits, so a value may contain more; "label = A=B" gives the key label
      // and the value "A=B".
      Value(TrimRight(line.substr(0, equals)), TrimLeft(line.substr(equals + 1)), number);
    }
    Finish();
  }

 private:
  enum class TSection { None, Concept, Role, Assertion, Skipped };

  void Problem(int line, const std::string& text) {
    library_.problems_.push_back("строка " + std::to_string(line) + ": " + text);
  }

  void Section(const std::string& line, int number) {
    // Set first so that values under a rejected header are dropped silently rather than each
    // reported.
    section_ = TSection::Skipped;
    if (line.back() != ']') {
      Problem(number, "не закрыта скобка раздела");
      return;
    }
    const std::string inner = Trim(line.substr(1, line.size() - 2));
    // The kind ends at the first blank and the trimmed rest is the name: "[assertion DEM_TOTAL]"
    // gives assertion and DEM_TOTAL.
    const size_t blank = inner.find(' ');
    const std::string kind = inner.substr(0, blank);
    const std::string name = blank == std::string::npos ? "" : Trim(inner.substr(blank + 1));
    if (kind != "concept" && kind != "role" && kind != "assertion") {
      Problem(number, "неизвестный раздел \"" + kind + "\"");
      return;
    }
    if (name.empty()) {
      Problem(number, "у раздела нет имени");
      return;
    }
    if (kind == "concept") {
      // A later section of the same name (an appended library) replaces it.
      TLibraryConcept& item = library_.concepts_[name];
      item = TLibraryConcept();
      item.Name = name;
      // The pointer stays valid as later concepts are inserted, since std::map does not move its
      // nodes.
      concept_ = &item;
      section_ = TSection::Concept;
    } else if (kind == "role") {
      DeclareRole(name);
      section_ = TSection::Role;
    } else {
      // A known assertion is cleared in place and keeps its first position. An index rather than a
      // pointer is kept, because later emplace_back calls may reallocate the vector.
      auto [it, added] = library_.assertionIndex_.emplace(name, library_.assertions_.size());
      if (added) library_.assertions_.emplace_back();
      assertion_ = it->second;
      TAssertion& item = library_.assertions_[assertion_];
      item = TAssertion();
      item.Id = name;
      // Later problems with this assertion cite its latest header line.
      lines_[name] = number;
      section_ = TSection::Assertion;
    }
  }

  void DeclareRole(const std::string& role) {
    if (std::find(declared_.begin(), declared_.end(), role) == declared_.end())
      declared_.push_back(role);
  }

  void Value(const std::string& key, const std::string& value, int number) {
    switch (section_) {
      case TSection::None:
        Problem(number, "значение вне раздела");
        return;
      case TSection::Skipped:
        return;
      case TSection::Role:
        Problem(number, "у роли нет значений, \"" + key + "\" не учитывается");
        return;
      case TSection::Concept:
        if (key == "label") {
          concept_->Label = value;
        } else if (key == "type") {
          concept_->Type = TypeOf(value);
          if (concept_->Type == TConceptType::Unknown)
            Problem(number, "неизвестный тип \"" + value + "\"");
        } else {
          Problem(number, "неизвестное имя \"" + key + "\"");
        }
        return;
      case TSection::Assertion:
        AssertionValue(library_.assertions_[assertion_], key, value, number);
        return;
    }
  }

  // Found or appended by name, so var.x and fallback.x lines may come in either order and fill one
  // variable.
  TAssertionVariable& Variable(TAssertion& assertion, const std::string& name) {
    for (TAssertionVariable& variable : assertion.Variables)
      if (variable.Name == name) return variable;
    assertion.Variables.emplace_back();
    assertion.Variables.back().Name = name;
    return assertion.Variables.back();
  }

  void AssertionValue(TAssertion& assertion, const std::string& key, const std::string& value,
                      int number) {
    if (key == "role") {
      if (!value.empty()) assertion.Roles.push_back(value);
    } else if (key == "severity") {
      // Any other value is reported and then treated as ERROR, since only an exact "WARNING" sets
      // Warning.
      if (value != "ERROR" && value != "WARNING")
        Problem(number, "уровень \"" + value + "\" неизвестен, нужен ERROR или WARNING");
      assertion.Warning = value == "WARNING";
    } else if (key == "message") {
      assertion.Message = value;
    } else if (key == "test") {
      assertion.Test = value;
    } else if (key.starts_with("var.") && key.size() > 4) {
      ReadVariable(Variable(assertion, key.substr(4)), value, number);
    } else if (key.starts_with("fallback.") && key.size() > 9) {
      Variable(assertion, key.substr(9)).FallbackText = value;
    } else {
      Problem(number, "неизвестное имя \"" + key + "\"");
    }
  }

  // CONCEPT[; period=EXPR][; dims=D=M,D2=*]
  void ReadVariable(TAssertionVariable& variable, const std::string& value, int number) {
    const std::vector<std::string> parts = SplitText(value, ';');
    variable.Concept = Trim(parts[0]);
    if (variable.Concept.empty()) Problem(number, "не указан показатель переменной");
    for (size_t i = 1; i < parts.size(); ++i) {
      const std::string part = Trim(parts[i]);
      const size_t equals = part.find('=');
      const std::string name = Trim(part.substr(0, equals));
      // An option without '=' gets an empty setting, which for period is still checked and
      // reported.
      const std::string setting = equals == std::string::npos ? "" : Trim(part.substr(equals + 1));
      if (name == "period") {
        variable.Period = setting;
        if (!PeriodResolves(setting))
          Problem(number, "период \"" + setting + "\" не определяется");
      } else if (name == "dims") {
        for (const std::string& entry : SplitText(setting, ',')) {
          const size_t sign = entry.find('=');
          // Entries split at their first '=' and an empty member is kept: "dem:Axis=*,dem:Kind="
          // yields (dem:Axis, *) and (dem:Kind, empty).
          if (sign == std::string::npos || Trim(entry.substr(0, sign)).empty()) {
            Problem(number, "измерение \"" + entry + "\" не вида \"измерение=элемент\"");
            continue;
          }
          variable.Dimensions.emplace_back(Trim(entry.substr(0, sign)), Trim(entry.substr(sign + 1)));
        }
      } else {
        Problem(number, "неизвестный параметр переменной \"" + name + "\"");
      }
    }
  }

  void AssertionProblem(const TAssertion& assertion, const std::string& text) {
    library_.problems_.push_back("Соотношение " + assertion.Id + " (строка " +
                                 std::to_string(lines_[assertion.Id]) + "): " + text);
  }

  void Finish() {
    // Declared roles come first in file order; roles that assertions only name are appended in
    // assertion order, without duplicates.
    library_.roles_ = declared_;
    for (TAssertion& assertion : library_.assertions_) {
      for (const std::string& role : assertion.Roles)
        if (std::find(library_.roles_.begin(), library_.roles_.end(), role) == library_.roles_.end())
          library_.roles_.push_back(role);
      for (TAssertionVariable& variable : assertion.Variables) {
        if (variable.Concept.empty())
          AssertionProblem(assertion, "у переменной $" + variable.Name + " нет показателя");
        if (variable.FallbackText.empty()) continue;
        // A fallback that fails to parse leaves Fallback null; the rest of the assertion is still
        // checked.
        try {
          variable.Fallback = TExpression::Parse(variable.FallbackText);
        } catch (const EFormulaError& e) {
          AssertionProblem(assertion, "значение по умолчанию $" + variable.Name + ": " + e.Message());
        }
      }
      // Without a test, or with one that fails to parse, Expression stays null and the variable
      // check below is skipped.
      if (assertion.Test.empty()) {
        AssertionProblem(assertion, "не задана проверка (test)");
        continue;
      }
      try {
        assertion.Expression = TExpression::Parse(assertion.Test);
      } catch (const EFormulaError& e) {
        AssertionProblem(assertion, e.Message());
        continue;
      }
      // Each variable the test uses must be declared with a concept; declared variables the test
      // never uses raise nothing.
      for (const std::string& name : assertion.Expression->Variables())
        if (assertion.FindVariable(name) == nullptr || assertion.FindVariable(name)->Concept.empty())
          AssertionProblem(assertion, "переменная $" + name + " не объявлена");
    }
  }

  TLibrary& library_;
  TSection section_ = TSection::None;
  TLibraryConcept* concept_ = nullptr;
  size_t assertion_ = 0;
  std::vector<std::string> declared_;
  std::map<std::string, int> lines_;
};

std::shared_ptr<const TLibrary> TLibrary::Parse(std::string_view text) {
  auto library = std::make_shared<TLibrary>();
  TLibraryReader(*library).Read(text);
  return library;
}

const TAssertion* TLibrary::FindAssertion(std::string_view id) const {
  auto found = assertionIndex_.find(id);
  // std::less<> lets the string_view be looked up without building a std::string.
  return found == assertionIndex_.end() ? nullptr : &assertions_[found->second];
}

std::vector<const TAssertion*> TLibrary::AssertionsOfRole(std::string_view role) const {
  std::vector<const TAssertion*> result;
  for (const TAssertion& assertion : assertions_)
    if (std::find(assertion.Roles.begin(), assertion.Roles.end(), role) != assertion.Roles.end())
      result.push_back(&assertion);
  return result;
}

const TLibraryConcept* TLibrary::FindConcept(std::string_view name) const {
  auto found = concepts_.find(name);
  return found == concepts_.end() ? nullptr : &found->second;
}

std::string TLibrary::Details(const TAssertion& assertion) {
  std::string text = assertion.Id + ": " + assertion.Message + "\r\n" + assertion.Test;
  for (const TAssertionVariable& variable : assertion.Variables) {
    text += "\r\n$" + variable.Name + " = " + variable.Concept;
    // Period, dims and fallback are appended only when set.
    if (!variable.Period.empty()) text += "; period=" + variable.Period;
    if (!variable.Dimensions.empty()) text += "; dims=" + variable.DimensionsText();
    if (!variable.FallbackText.empty()) text += "; fallback=" + variable.FallbackText;
  }
  return text;
}

}  // namespace tarq
