// The report of repeated open-axis value sets that a save found: the user
// reads at most ten repetitions and either stops the save to correct them
// or lets it go on and lose part of the data. TtaxisDupForm is the dialog's
// model; its window (editor/dialogs/qt/) shows it through the installed runner.
#pragma once

#include <functional>
#include <string>

namespace tarq {

class THashTree;

constexpr char kTaxisDupCaption[] = "Дублирование наборов значений открытых осей";
constexpr char kTaxisDupHeadline[] =
    "Обнаружено повторение наборов значений открытых осей. Ниже показано не более 10 повторений:";
constexpr char kTaxisDupCancel[] = "Прервать сохранение и внести исправления";
constexpr char kTaxisDupContinue[] =
    "Продолжить сохранение и потерять часть данных для повторяющихся наборов значений открытых осей";

class TtaxisDupForm {
 public:
  std::string Caption = kTaxisDupCaption;
  // The memo's lines, CR LF between them.
  std::string Box;
  // The state of rbContinue; rbCancel is its opposite.
  bool Continue = false;

  // Starts a new report: caption, cancel checked, the memo filled from the
  // trees (node name: the value set; node strings: where it repeats).
  void Fill(const std::string& caption, const THashTree& columns, const THashTree& rows);
};

// The memo text for both trees: a section per tree that has a set repeated
// in more than one place, "По группам колонок:" then "По группам строк:".
std::string TaxisDuplicatesText(const THashTree& columns, const THashTree& rows);

// Shows the form modally; the answer is read from Continue afterwards.
using TTaxisDupRunner = std::function<void(TtaxisDupForm& form)>;
// Without a runner the report answers as the dialog's default: cancel.
// Returns the runner it replaces.
TTaxisDupRunner SetTaxisDupRunner(TTaxisDupRunner runner);

// True when the user chose to continue the save.
bool ShowTaxisDuplicates(const std::string& caption, const THashTree& columns,
                         const THashTree& rows);

}  // namespace tarq
