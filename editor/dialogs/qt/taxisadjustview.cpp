/*
 * Builds the open-axis settings dialog from a TAdjustTaxisForm whose public fields hold the whole
 * state: the chosen axis, five value sources, four flags, a checked concept list and a formula
 * editor with concept and member lists. Edits write straight into those fields or call the model.
 * Where a change can affect other controls, ShowState rebuilds every control from the model and
 * holds showing_ so the signals it causes are not written back. The window rectangle and two sizes
 * are read from user settings on opening and written back when the dialog is destroyed.
 */
#include "editor/dialogs/qt/taxisadjustview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "editor/qt/dialogparts.h"
#include "platform/exceptions.h"
#include "platform/qt/standardbuttons.h"
#include "platform/qt/windowrect.h"
#include "platform/settingsstore.h"

namespace tarq {
namespace {

// Indexed by source: element i labels the radio button that sets TTaxisSource value i.
constexpr const char* kSourceCaptions[5] = {
    "Выбирается из списка уже имеющихся в  отчете значений, либо  добавляется вручную",
    "Свободно задается пользователем в ячейке формы ",
    "Автоматически заполняется порядковым номером элемента списка",
    "Автоматически формируется из значений отмеченных показателей",
    "Автоматически формируется на основании формулы",
};

void ShowCheck(QCheckBox* box, const TAdjustTaxisForm::TCheck& check) {
  box->setChecked(check.Checked);
  box->setEnabled(check.Enabled);
}

}  // namespace

TAdjustTaxisFormView::TAdjustTaxisFormView(TAdjustTaxisForm& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(kAdjustTaxisCaption);
  resize(640, 560);
  Label1 = new QLabel("Идентификатор открытой оси:", this);
  cbTaxis = new QComboBox(this);
  auto* sources = new QGroupBox(this);
  auto* sourceLayout = new QVBoxLayout(sources);
  for (int i = 0; i < 5; ++i) {
    rb[i] = new QRadioButton(kSourceCaptions[i], sources);
    sourceLayout->addWidget(rb[i]);
    connect(rb[i], &QRadioButton::toggled, this, [this, i](bool on) {
      // Ignores the off signal of the button being left, so each switch reaches the model once,
      // through the newly checked button.
      if (showing_ || !on) return;
      model_.SetSource(static_cast<TTaxisSource>(i));
      ShowState();
    });
  }
  cbVisible = new QCheckBox("Виден на отчетной форме", this);
  cbPrint = new QCheckBox("Печатается", this);
  cbImportEx = new QCheckBox("При импорте учитывается лишь в случае дублирования", this);
  cbSetsUnit = new QCheckBox("Задает единицу измерения для монетарных показателей", this);
  // Each box is paired with a pointer to its model flag, so each box's lambda writes its flag
  // directly. Ticking a box does not call ShowState.
  for (auto [box, check] : {std::pair{cbVisible, &model_.cbVisible}, std::pair{cbPrint, &model_.cbPrint},
                            std::pair{cbImportEx, &model_.cbImportEx}, std::pair{cbSetsUnit, &model_.cbSetsUnit}})
    connect(box, &QCheckBox::toggled, this, [this, check](bool on) {
      if (!showing_) check->Checked = on;
    });

  clConcepts = new QListWidget(this);
  connect(clConcepts, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    const int row = clConcepts->row(item);
    // Skips rows outside the model's list, such as -1 for an item the list does not hold.
    if (showing_ || row < 0 || row >= static_cast<int>(model_.clConcepts.size())) return;
    model_.clConcepts[static_cast<size_t>(row)].Checked = item->checkState() == Qt::Checked;
  });

  FormulaPanel = new QWidget(this);
  MFormula = new QPlainTextEdit(FormulaPanel);
  LConcepts = new QListWidget(FormulaPanel);
  LMembers = new QListWidget(FormulaPanel);
  auto* lists = new QSplitter(Qt::Vertical, FormulaPanel);
  lists->addWidget(LConcepts);
  lists->addWidget(LMembers);
  auto* formulaLayout = new QHBoxLayout(FormulaPanel);
  formulaLayout->setContentsMargins(0, 0, 0, 0);
  formulaLayout->addWidget(MFormula, 3);
  formulaLayout->addWidget(lists, 2);
  connect(MFormula, &QPlainTextEdit::textChanged, this, [this] {
    // The whole text is copied on every change. The setPlainText call in ShowState is not copied
    // back, because showing_ is set.
    if (!showing_) model_.MFormula = Ss(MFormula->toPlainText());
  });
  connect(LConcepts, &QListWidget::currentRowChanged, this, [this](int row) {
    if (showing_) return;
    // Picking a concept lets the model fill LMembers, which then replaces the member list.
    model_.LConceptsChoose(row);
    LMembers->clear();
    for (const std::string& member : model_.LMembers) LMembers->addItem(Qs(member));
  });
  // Double-clicking inserts the model's text for that concept at the cursor.
  connect(LConcepts, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    MFormula->insertPlainText(Qs(model_.ConceptInsertion(LConcepts->row(item))));
  });
  connect(LMembers, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    MFormula->insertPlainText(Qs(model_.MemberInsertion(LMembers->row(item))));
  });

  connect(cbTaxis, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (showing_) return;
    model_.cbTaxisChange(index);
    ShowState();
  });

  BitBtn1 = NewStandardButton(QDialogButtonBox::Ok, this);
  BitBtn1->setDefault(true);
  BitBtn2 = NewStandardButton(QDialogButtonBox::Cancel, this);
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    if (model_.BitBtn1Click()) accept();
    // Also runs after a refused OK, so whatever BitBtn1Click changed in the model is shown.
    ShowState();
  });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(cbTaxis);
  layout->addWidget(sources);
  layout->addWidget(cbVisible);
  layout->addWidget(cbPrint);
  layout->addWidget(cbImportEx);
  layout->addWidget(cbSetsUnit);
  layout->addWidget(clConcepts, 1);
  layout->addWidget(FormulaPanel, 1);
  layout->addLayout(ButtonRow({BitBtn1, BitBtn2}));

  // Filling the combo selects its first entry and emits currentIndexChanged, which showing_ keeps
  // from reaching cbTaxisChange. ShowState then sets the model's index.
  showing_ = true;
  for (const TAdjustTaxisForm::TAxisEntry& entry : model_.cbTaxis) cbTaxis->addItem(Qs(entry.Text));
  showing_ = false;
  ShowState();
  RestorePlacement();
}

TAdjustTaxisFormView::~TAdjustTaxisFormView() { SavePlacement(); }

void TAdjustTaxisFormView::ShowState() {
  showing_ = true;
  cbTaxis->setCurrentIndex(model_.cbTaxisIndex);
  for (int i = 0; i < 5; ++i) {
    rb[i]->setEnabled(model_.SourceEnabled[i]);
    // Only the button whose index equals Source is checked; with Source outside 0 to 4, none is.
    rb[i]->setChecked(model_.Source == i);
  }
  ShowCheck(cbVisible, model_.cbVisible);
  ShowCheck(cbPrint, model_.cbPrint);
  ShowCheck(cbImportEx, model_.cbImportEx);
  ShowCheck(cbSetsUnit, model_.cbSetsUnit);
  clConcepts->clear();
  for (const TAdjustTaxisForm::TConceptEntry& entry : model_.clConcepts) {
    auto* item = new QListWidgetItem(Qs(entry.Caption), clConcepts);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(entry.Checked ? Qt::Checked : Qt::Unchecked);
  }
  clConcepts->setVisible(model_.ConceptsShown());
  FormulaPanel->setVisible(model_.FormulaShown());
  // The text is replaced only when it differs, so a refresh after typing does not reset the
  // cursor.
  if (Ss(MFormula->toPlainText()) != model_.MFormula) MFormula->setPlainText(Qs(model_.MFormula));
  LConcepts->clear();
  for (const TAdjustTaxisForm::TFormulaConcept& entry : model_.LConcepts) LConcepts->addItem(Qs(entry.Concept));
  LMembers->clear();
  for (const std::string& member : model_.LMembers) LMembers->addItem(Qs(member));
  showing_ = false;
}

void TAdjustTaxisFormView::RestorePlacement() {
  try {
    const TSettingsStore store = TSettingsStore::User();
    const std::string key = model_.StorageKey();
    RestoreWindowRect(this, store, key);
    std::string concepts, formula;
    if (store.ReadValue(key, "LConcepts.Height", concepts))
      LConcepts->setMinimumHeight(std::max(40, std::atoi(concepts.c_str())));
    if (store.ReadValue(key, "MFormula.Width", formula))
      MFormula->setMinimumWidth(std::max(80, std::atoi(formula.c_str())));
  } catch (const Exception&) {
    // No configuration: the window opens as designed.
  }
}

void TAdjustTaxisFormView::SavePlacement() {
  try {
    TSettingsStore store = TSettingsStore::User();
    const std::string key = model_.StorageKey();
    SaveWindowRect(this, store, key);
    // Sizes are stored as decimal text, the form RestorePlacement parses.
    store.WriteValue(key, "LConcepts.Height", std::to_string(LConcepts->height()));
    store.WriteValue(key, "MFormula.Width", std::to_string(MFormula->width()));
  } catch (const Exception&) {
    // The placement is a convenience; losing it is no error.
  }
}

}  // namespace tarq
