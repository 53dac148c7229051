/*
 * Builds the formula choice dialog from a TselectAssertionFrm: a headline with clear and help
 * buttons, then one tab per model tab holding its formula text. Only tabs marked Own get an
 * editable memo, with an editable note below it in a splitter; the other tabs are read-only.
 * Switching tabs reports the index to the model and shows the clear, help and note controls only
 * when the model says so. OK first copies the own memo and note back into the model's tab, then
 * closes only if ConfirmOk agrees.
 */
#include "editor/dialogs/qt/selectassertionview.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/dialogs/helpform.h"
#include "editor/qt/dialogparts.h"
#include "platform/qt/standardbuttons.h"

namespace tarq {
namespace {

QPlainTextEdit* FormulaMemo(const std::string& text, bool readOnly, QWidget* parent) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo->setReadOnly(readOnly);
  memo->setPlainText(Qs(text));
  // Bold is cleared explicitly, so the memo text is regular whatever font it inherits.
  QFont regular = memo->font();
  regular.setBold(false);
  memo->setFont(regular);
  return memo;
}

}  // namespace

TselectAssertionView::TselectAssertionView(TselectAssertionFrm& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  setWindowTitle(kSelectAssertionCaption);
  resize(623, 495);

  auto* headPanel = new QFrame(this);
  headPanel->setFrameShape(QFrame::StyledPanel);
  Headline = new QLabel(Qs(model.Headline()), headPanel);
  BtnClear = new QToolButton(headPanel);
  BtnClear->setText("X");
  BtnClear->setToolTip("Очичтить формулу");
  BtnHelp = new QToolButton(headPanel);
  BtnHelp->setText("?");
  BtnHelp->setToolTip("Подсказка");
  auto* head = new QHBoxLayout(headPanel);
  head->addWidget(Headline, 1);
  head->addWidget(BtnClear);
  head->addWidget(BtnHelp);

  Tabs = new QTabWidget(this);
  QFont bold = Tabs->tabBar()->font();
  bold.setBold(true);
  Tabs->tabBar()->setFont(bold);
  Tabs->setStyleSheet("QTabBar::tab { height: 30px; }");
  for (const TFormulaTab& tab : model.Tabs()) {
    auto* page = new QWidget(Tabs);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    QPlainTextEdit* memo = FormulaMemo(tab.Text, !tab.Own, page);
    Memos.push_back(memo);
    if (tab.Own) {
      auto* splitter = new QSplitter(Qt::Vertical, page);
      splitter->setHandleWidth(3);
      splitter->addWidget(memo);
      QPlainTextEdit* note = FormulaMemo(tab.Note, false, splitter);
      splitter->addWidget(note);
      note->setMinimumHeight(40);
      splitter->setSizes({400, 80});
      splitter->setStretchFactor(0, 1);
      layout->addWidget(splitter);
      // If the model has several Own tabs, these two keep the last one built.
      OwnFormulaMemo = memo;
      NoteMemo = note;
    } else {
      layout->addWidget(memo);
    }
    const int index = Tabs->addTab(page, Qs(tab.Caption));
    Tabs->setTabToolTip(index, Qs(tab.Hint));
  }
  Tabs->setCurrentIndex(model.ActiveTab());

  BtnOk = NewStandardButton(QDialogButtonBox::Ok, this);
  BtnOk->setDefault(true);
  BtnCancel = NewStandardButton(QDialogButtonBox::Cancel, this);
  BtnClose = new QPushButton("Закрыть", this);
  // OK and Cancel show together by OkVisible, while Close has its own flag. Cancel and Close both
  // reject.
  BtnOk->setVisible(model.OkVisible());
  BtnCancel->setVisible(model.OkVisible());
  BtnClose->setVisible(model.CloseVisible());

  connect(Tabs, &QTabWidget::currentChanged, this, &TselectAssertionView::TabChanged);
  connect(BtnClear, &QToolButton::clicked, this, [this] {
    model_.ClearOwnFormula();
    if (OwnFormulaMemo != nullptr) OwnFormulaMemo->clear();
  });
  connect(BtnHelp, &QToolButton::clicked, this, [] { ShowHelpTopic(kHelpFormulasTopic); });
  connect(BtnOk, &QPushButton::clicked, this, &TselectAssertionView::TryOk);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(headPanel);
  layout->addWidget(Tabs, 1);
  layout->addLayout(ButtonRow({BtnOk, BtnCancel, BtnClose}));
  // Called directly because the current index was set before the signal was connected. Without
  // this call the model and the tool buttons would not match the starting tab.
  TabChanged(Tabs->currentIndex());
}

void TselectAssertionView::TabChanged(int index) {
  model_.SetActiveTab(index);
  const bool own = model_.OwnToolsVisible();
  BtnClear->setVisible(own);
  BtnHelp->setVisible(own);
  if (NoteMemo != nullptr) NoteMemo->setVisible(own);
}

void TselectAssertionView::TakeMemos() {
  const int own = model_.OwnFormulaTab();
  // Nothing to take when the model has no own tab or no own memo was built.
  if (own < 0 || OwnFormulaMemo == nullptr) return;
  model_.Tabs()[own].Text = Ss(OwnFormulaMemo->toPlainText());
  model_.Tabs()[own].Note = Ss(NoteMemo->toPlainText());
}

void TselectAssertionView::TryOk() {
  // The text is taken before ConfirmOk, so its checks see the text as edited.
  TakeMemos();
  if (model_.ConfirmOk(this)) accept();
}

}  // namespace tarq
