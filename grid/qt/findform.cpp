/*
 * A non-modal search dialog for a grid, whose state lives in a TFindFormModel. Before each action,
 * ToModel copies the check boxes, the direction and the list text into the model. The model then
 * acts, and FromModel writes everything back, including which mode's controls show, the text
 * history and the Find caption. One form is made on first use and shared. ShowFindForm binds it to
 * a grid and shows it, and ReleaseFindForm unbinds it. Options are loaded from user settings on
 * each show and saved on each non-spontaneous hide.
 */
#include "grid/qt/findform.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "platform/exceptions.h"
#include "platform/qt/qtext.h"
#include "platform/settingsstore.h"

namespace tarq {

namespace {

QString Qs(const char* text) { return QString::fromUtf8(text); }

}  // namespace

TFindForm::TFindForm() {
  setWindowTitle(Qs("Поиск"));
  // A tool window kept on top. Being non-modal, it leaves the grid usable while it is open.
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  setModal(false);
  setSizeGripEnabled(true);
  rbSearchSingle = new QRadioButton(Qs("Искать строку"), this);
  rbSearchAny = new QRadioButton(Qs("Искать любую из строку из списка"), this);
  rbSearchSingle->setChecked(true);
  eText = new QComboBox(this);
  eText->setEditable(true);
  // The combo adds nothing itself; its list is refilled from the model's History in FromModel.
  eText->setInsertPolicy(QComboBox::NoInsert);
  mLines = new QPlainTextEdit(this);
  splitLabel = new QLabel(Qs("Разбить на отдельные строки, используя:"), this);
  splitComma = new QPushButton(Qs(","), this);
  splitSemicolumn = new QPushButton(Qs(";"), this);
  splitSpace = new QPushButton(Qs(" "), this);
  cbWhole = new QCheckBox(Qs("Искать строку целиком"), this);
  cbCol = new QCheckBox(Qs("Только в выбранной колонке"), this);
  cbCase = new QCheckBox(Qs("Учитывать регистр"), this);
  cbValues = new QCheckBox(Qs("Только в показателях"), this);
  gDir = new QGroupBox(this);
  gDirUp = new QRadioButton(Qs("Искать выше"), gDir);
  gDirDown = new QRadioButton(Qs("Искать ниже"), gDir);
  btnFind = new QPushButton(Qs(TFindFormModel::kFindCaption), this);
  selBtn = new QPushButton(Qs("Подсветить"), this);
  BitBtn1 = new QPushButton(Qs("Не подсвечивать"), this);
  btnClose = new QPushButton(Qs("Закрыть"), this);
  btnFind->setDefault(true);
  btnFind->setAutoDefault(true);

  auto* modes = new QHBoxLayout;
  modes->addWidget(rbSearchSingle);
  modes->addWidget(rbSearchAny);
  modes->addStretch();
  auto* split = new QHBoxLayout;
  split->addWidget(splitLabel);
  for (QPushButton* button : {splitComma, splitSemicolumn, splitSpace}) {
    button->setFixedWidth(32);
    split->addWidget(button);
  }
  split->addStretch();
  auto* dirLayout = new QVBoxLayout(gDir);
  dirLayout->setContentsMargins(8, 4, 8, 4);
  dirLayout->addWidget(gDirUp);
  dirLayout->addWidget(gDirDown);
  auto* options = new QGridLayout;
  options->setVerticalSpacing(2);
  options->addWidget(cbWhole, 0, 0);
  options->addWidget(cbCol, 1, 0);
  options->addWidget(cbCase, 2, 0);
  options->addWidget(cbValues, 3, 0);
  options->addWidget(gDir, 0, 1, 4, 1);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {btnFind, selBtn, BitBtn1, btnClose}) buttons->addWidget(button);
  // Tight enough for the single mode's 260 pixels.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(4);
  layout->addLayout(modes);
  layout->addWidget(eText);
  layout->addWidget(mLines, 1);
  layout->addLayout(split);
  layout->addLayout(options);
  layout->addStretch();
  layout->addLayout(buttons);

  // Both mode buttons go to one handler, which reads rbSearchAny's state.
  connect(rbSearchSingle, &QRadioButton::clicked, this, [this] { rbSearchSingleClick(); });
  connect(rbSearchAny, &QRadioButton::clicked, this, [this] { rbSearchSingleClick(); });
  // Every edit of the text reaches the model at once, and the Find caption can change with it.
  connect(eText, &QComboBox::editTextChanged, this, [this](const QString& text) {
    model_.SetText(Ss(text));
    btnFind->setText(Qs(model_.FindButtonCaption));
  });
  connect(splitComma, &QPushButton::clicked, this, [this] { splitCommaClick(","); });
  connect(splitSemicolumn, &QPushButton::clicked, this, [this] { splitCommaClick(";"); });
  connect(splitSpace, &QPushButton::clicked, this, [this] { splitCommaClick(" "); });
  connect(btnFind, &QPushButton::clicked, this, [this] { btnFindClick(false); });
  connect(selBtn, &QPushButton::clicked, this, [this] { btnFindClick(true); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    if (model_.Grid) model_.ClearHighlights();
  });
  // Reject hides the dialog, and hideEvent then saves the options.
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

  FromModel();
  resize(480, model_.FormHeight());
}

void TFindForm::FitModeHeight() {
  // The minimum of the controls the mode shows, not of those it just hid.
  layout()->activate();
  resize(width(), model_.FormHeight());
  const QScreen* shown = screen();
  if (shown == nullptr) return;
  // The list mode's height reaches below the screen from where the user
  // left the dialog: it moves up, and is cut to a screen shorter than it.
  const QRect area = shown->availableGeometry();
  // border is the frame's extra height: title bar and edges.
  const int border = frameGeometry().height() - height();
  // Example: an available height of 700, a border of 30 and a height of 800 give 670, unless
  // minimumHeight is larger.
  if (height() + border > area.height()) resize(width(), std::max(area.height() - border, minimumHeight()));
  const QRect frame = frameGeometry();
  // The top is kept inside the area and moved up so the bottom fits. For example, an area from 0
  // to 799 and a frame 400 tall at top 500 move to 400.
  const int top = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
  if (top != frame.top()) move(frame.left(), top);
}

namespace {

// The one form once made; none before the first use.
TFindForm* madeForm = nullptr;

}  // namespace

TFindForm& TFindForm::Instance() {
  // Made once on the first call and never deleted here. madeForm records it so ReleaseFindForm can
  // check for it without making one.
  static TFindForm* form = madeForm = new TFindForm;
  return *form;
}

void TFindForm::showEvent(QShowEvent* event) {
  try {
    model_.LoadOptions(TSettingsStore::User());
  } catch (const Exception&) {
    // Without a configuration folder the dialog starts from its defaults.
  }
  // Every show starts in single-string mode.
  model_.SetAnyMode(false);
  FromModel();
  FitModeHeight();
  eText->setFocus();
  eText->lineEdit()->selectAll();
  QDialog::showEvent(event);
}

void TFindForm::hideEvent(QHideEvent* event) {
  // Spontaneous hides, which come from the window system, skip saving; hide calls and Close save.
  if (!event->spontaneous()) {
    ToModel();
    try {
      TSettingsStore store = TSettingsStore::User();
      model_.SaveOptions(store);
    } catch (const Exception&) {
      // Options that cannot be kept are only lost for the next run.
    }
  }
  QDialog::hideEvent(event);
}

void TFindForm::btnFindClick(bool highlight) {
  // Nothing happens while no grid is bound.
  if (!model_.Grid) return;
  ToModel();
  model_.Find(highlight);
  FromModel();
  // A line the model found in the list is selected in mLines. For example, FoundLine 2 selects the
  // third block from its start to its end.
  if (model_.FoundLine >= 0) {
    QTextCursor cursor(mLines->document()->findBlockByNumber(model_.FoundLine));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    mLines->setTextCursor(cursor);
  }
}

void TFindForm::rbSearchSingleClick() {
  ToModel();
  model_.SetAnyMode(rbSearchAny->isChecked());
  FromModel();
  FitModeHeight();
}

void TFindForm::splitCommaClick(const char* separator) {
  ToModel();
  // The separator is the character shown on the pressed button.
  model_.SplitLines(separator);
  FromModel();
}

void TFindForm::ToModel() {
  model_.Whole = cbWhole->isChecked();
  model_.Col = cbCol->isChecked();
  model_.Case = cbCase->isChecked();
  model_.Values = cbValues->isChecked();
  model_.Direction = gDirUp->isChecked() ? TFindFormModel::dirUp : TFindFormModel::dirDown;
  model_.Memo = Ss(mLines->toPlainText());
}

void TFindForm::FromModel() {
  cbWhole->setChecked(model_.Whole);
  cbCol->setChecked(model_.Col);
  cbCase->setChecked(model_.Case);
  cbValues->setChecked(model_.Values);
  (model_.Direction == TFindFormModel::dirUp ? gDirUp : gDirDown)->setChecked(true);
  (model_.AnyMode() ? rbSearchAny : rbSearchSingle)->setChecked(true);
  eText->setVisible(!model_.AnyMode());
  for (QWidget* widget : {static_cast<QWidget*>(mLines), static_cast<QWidget*>(splitLabel),
                          static_cast<QWidget*>(splitComma), static_cast<QWidget*>(splitSemicolumn),
                          static_cast<QWidget*>(splitSpace)})
    widget->setVisible(model_.AnyMode());
  // The text is replaced only when it differs, so the cursor and undo history stay otherwise.
  if (Ss(mLines->toPlainText()) != model_.Memo) mLines->setPlainText(Qs(model_.Memo));
  {
    // Refilling the history is no edit of the search text.
    const QSignalBlocker blocker(eText);
    // The text is taken before clear, which changes the edit text.
    const std::string text = model_.Text();
    eText->clear();
    for (const std::string& entry : model_.History) eText->addItem(Qs(entry));
    eText->setEditText(Qs(text));
  }
  btnFind->setText(Qs(model_.FindButtonCaption));
}

void ReleaseFindForm(const TFastGrid& grid) {
  // Acts only on the form bound to this grid and never makes the form.
  if (madeForm == nullptr || madeForm->Model().Grid != &grid) return;
  // Unbound first: closing the form clears its highlights on the bound grid.
  madeForm->Model().Grid = nullptr;
  madeForm->hide();
}

void ShowFindForm(TFastGrid& grid, TFindFormModel::TMessage message) {
  TFindForm& form = TFindForm::Instance();
  // Binding moves the form to this grid and replaces the message it holds.
  form.Model().Grid = &grid;
  form.Model().Message = std::move(message);
  form.show();
  form.raise();
  form.activateWindow();
}

}  // namespace tarq
