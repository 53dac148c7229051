/*
 * Parses the text forms of a validation job's output into the values the protocol renderer uses.
 * It splits progress-record lines into six fields and reads variable facts from JSON. Other
 * helpers trim, rewrite and split formulas and filter items. The functions keep no state, and
 * parse failures become platform Exceptions that carry the offending text.
 */
#include "editor/validation/protocoltexts.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "platform/exceptions.h"

namespace tarq {

namespace {

constexpr char kFieldSeparator = '\b';

// An empty field reads as 0. Anything else must be a whole integer, so "12x" or " 3" throws with
// the full line in the message.
int NumberField(std::string_view field, std::string_view line) {
  if (field.empty()) return 0;
  int value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size())
    throw Exception("Неверная запись протокола: " + std::string(line));
  return value;
}

std::string MemberText(const nlohmann::json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) return {};
  if (found->is_string()) return found->get<std::string>();
  // Members that are not strings keep their JSON text: 5 becomes "5" and true becomes "true".
  // Invalid UTF-8 is replaced rather than thrown on.
  return found->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TFactRow FactOf(const nlohmann::json& object) {
  TFactRow row;
  if (!object.is_object()) {
    // A bare value stands for a fact of that value.
    row.Value = object.is_string() ? object.get<std::string>()
                                   : object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return row;
  }
  row.Value = MemberText(object, "value");
  row.Info = MemberText(object, "info");
  row.Period = MemberText(object, "period");
  row.ContextId = MemberText(object, "contextId");
  row.Concept = MemberText(object, "concept");
  return row;
}

// Rules for $names in SplitFormula: a letter or underscore first, then also digits, '-' and '.'.
bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

TestProgressRecord ParseProgressRecord(std::string_view line) {
  std::string_view fields[6];
  size_t start = 0;
  for (int i = 0; i < 6; ++i) {
    // The sixth field keeps the rest of the line, separators included, and missing fields stay
    // empty. For "1\b2" the second field takes "2" and start passes the end, which ends the loop.
    if (start > line.size()) break;
    const size_t end = i == 5 ? std::string_view::npos : line.find(kFieldSeparator, start);
    fields[i] = line.substr(start, end == std::string_view::npos ? line.size() - start : end - start);
    start = end == std::string_view::npos ? line.size() + 1 : end + 1;
  }
  TestProgressRecord record;
  record.Kind = NumberField(fields[0], line);
  record.Number = NumberField(fields[1], line);
  record.Count = NumberField(fields[2], line);
  record.Id = fields[3];
  record.Text = fields[4];
  record.Data = fields[5];
  return record;
}

TVariableFacts ReadVariableFacts(std::string_view json) {
  nlohmann::json value;
  try {
    // Parse errors are rethrown as Exception with the library's message.
    value = nlohmann::json::parse(json.begin(), json.end());
  } catch (const nlohmann::json::exception& e) {
    throw Exception(e.what());
  }
  TVariableFacts result;
  // A value that is not an array is one fact and marks the result Single; an array, even of one
  // item, is not Single.
  if (!value.is_array()) {
    result.Single = true;
    result.Facts.push_back(FactOf(value));
    return result;
  }
  for (const nlohmann::json& item : value) {
    // An inner array stands for its first element; an empty one adds no fact.
    if (item.is_array()) {
      if (!item.empty()) result.Facts.push_back(FactOf(item.front()));
    } else {
      result.Facts.push_back(FactOf(item));
    }
  }
  return result;
}

std::string CutText(std::string_view text, size_t count) {
  size_t i = 0;
  // count is in UTF-8 characters, since continuation bytes are skipped: "Привет" cut to 3 keeps 6
  // bytes, "При", and never half a character.
  for (size_t n = 0; i < text.size() && n < count; ++n) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(text.substr(0, i));
}

std::string BuildVariableLine(std::string_view name, std::string_view value, std::string_view info,
                              std::string_view period, std::string_view contextId,
                              std::string_view conceptName) {
  // The cells are name, value, info ("-" when empty), period, context id and concept, cut to 100,
  // 100, 100, 22, 10 and 100 characters.
  return CutText(name, 100) + '\t' + CutText(value, 100) + '\t' +
         (info.empty() ? std::string("-") : CutText(info, 100)) + '\t' + CutText(period, 22) + '\t' +
         CutText(contextId, 10) + '\t' + CutText(conceptName, 100);
}

std::string SpaceBeforeVariables(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    const char c = text[i];
    // A space goes after '*', '+', '-' or ':' when it directly precedes '$': "a+$b" becomes "a+
    // $b".
    if ((c == '*' || c == '+' || c == '-' || c == ':') && i + 1 < text.size() && text[i + 1] == '$')
      out += ' ';
  }
  return out;
}

std::string ReplaceComparisonWords(std::string_view text) {
  std::string out(text);
  // Only the first occurrence of each word is replaced, keeping the width: "$a gt $b" becomes "$a
  // >  $b". A word at position 0 is left alone.
  for (const auto& [word, sign] : {std::pair{" ge ", ">="}, std::pair{" gt ", "> "},
                                   std::pair{" le ", "<="}, std::pair{" lt ", "< "}}) {
    const size_t at = out.find(word);
    if (at != std::string::npos && at > 0) out.replace(at + 1, 2, sign);
  }
  return out;
}

std::string FormatFilterItem(std::string_view text) {
  const size_t tab = text.find('\t');
  // A text without a tab, or with an unknown key, comes back unchanged; "select" keeps only the
  // part after the tab.
  if (tab == std::string_view::npos) return std::string(text);
  const std::string_view key = text.substr(0, tab);
  const std::string rest(text.substr(tab + 1));
  if (key == "conceptName") return "Концепт     " + rest;
  if (key == "typedDimension") return "Измерение     " + rest;
  if (key == "explicitDimension") return "Измерение   " + rest;
  if (key == "test") return "Условие проверки   " + rest;
  if (key == "periodInstant") return "Период    " + rest;
  if (key == "periodEnd") return "Окончание периода    " + rest;
  if (key == "periodStart") return "Начало периода    " + rest;
  if (key == "select") return rest;
  return std::string(text);
}

std::string ComplementDimension(std::string_view text) {
  size_t from = std::string_view::npos;
  // typedDimension is sought before explicitDimension. The result is the text between the word and
  // "complement": "explicitDimension\tx\tcomplement" gives "\tx\t". Without either word the whole
  // text returns; a missing or earlier "complement" gives empty.
  for (std::string_view word : {std::string_view("typedDimension"), std::string_view("explicitDimension")}) {
    const size_t at = text.find(word);
    if (at != std::string_view::npos) {
      from = at + word.size();
      break;
    }
  }
  if (from == std::string_view::npos) return std::string(text);
  const size_t to = text.find("complement");
  if (to == std::string_view::npos || to < from) return {};
  return std::string(text.substr(from, to - from));
}

TFormulaParts SplitFormula(std::string_view formula) {
  TFormulaParts parts;
  std::string piece;
  // Pieces always holds one more entry than Names: "$a+1" gives pieces "" and "+1" and the name
  // "$a". A '$' not followed by a letter or underscore stays in the piece.
  for (size_t i = 0; i < formula.size();) {
    if (formula[i] == '$' && i + 1 < formula.size() && IsNameStart(formula[i + 1])) {
      size_t end = i + 2;
      while (end < formula.size() && IsNameChar(formula[end])) ++end;
      parts.Pieces.push_back(std::move(piece));
      piece.clear();
      parts.Names.emplace_back(formula.substr(i, end - i));
      i = end;
    } else {
      piece += formula[i++];
    }
  }
  parts.Pieces.push_back(std::move(piece));
  return parts;
}

}  // namespace tarq
