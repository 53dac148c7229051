/*
 * Builds the text of the report on repeated open-axis value sets and runs its dialog. GroupLines
 * turns each tree node with more than one place into labelled lines, AppendSection adds a heading
 * only for non-empty lines, and TaxisDuplicatesText joins the column section and the row section.
 * ShowTaxisDuplicates fills one static form, shows it through the runner and reads the answer from
 * Continue.
 */
#include "editor/dialogs/taxisdupform.h"

#include <utility>

#include "core/hashtree.h"

namespace tarq {
namespace {

TTaxisDupRunner& TaxisDupRunner() {
  static TTaxisDupRunner runner;
  return runner;
}

void AppendLine(std::string& text, const std::string& line) {
  text += line;
  text += "\r\n";
}

// The lines of one tree: every place of every set found more than once,
// an empty line after each such set.
std::string GroupLines(const THashTree& tree, const char* placeLabel) {
  std::string lines;
  const IHashNodes nodes = tree.GetNodes();
  for (THashNode* node : nodes->Items()) {
    if (!node->HasStrings()) continue;
    const TStringList& places = *node->GetStrings();
    // A value set found in a single place is no repetition.
    if (places.Count() <= 1) continue;
    for (int i = 0; i < places.Count(); ++i)
      AppendLine(lines, placeLabel + places[i] + "\tЗначения осей: " + node->GetName());
    AppendLine(lines, "");
  }
  return lines;
}

void AppendSection(std::string& text, const char* header, const std::string& lines) {
  if (lines.empty()) return;
  AppendLine(text, header);
  AppendLine(text, "");
  text += lines;
}

}  // namespace

std::string TaxisDuplicatesText(const THashTree& columns, const THashTree& rows) {
  std::string text;
  AppendSection(text, "По группам колонок:", GroupLines(columns, "Колонка: "));
  AppendSection(text, "По группам строк:", GroupLines(rows, "Строка: "));
  // A memo's text carries no break after its last line.
  if (text.ends_with("\r\n")) text.resize(text.size() - 2);
  return text;
}

void TtaxisDupForm::Fill(const std::string& caption, const THashTree& columns,
                         const THashTree& rows) {
  Caption = caption;
  // Continue is reset on every fill, so a runner that never sets it answers cancel.
  Continue = false;
  Box = TaxisDuplicatesText(columns, rows);
}

TTaxisDupRunner SetTaxisDupRunner(TTaxisDupRunner runner) {
  // std::exchange hands back the previous runner so that the caller can put it back.
  return std::exchange(TaxisDupRunner(), std::move(runner));
}

bool ShowTaxisDuplicates(const std::string& caption, const THashTree& columns,
                         const THashTree& rows) {
  static TtaxisDupForm form;
  form.Fill(caption, columns, rows);
  if (TaxisDupRunner()) TaxisDupRunner()(form);
  return form.Continue;
}

}  // namespace tarq
