/*
 * Builds the code editor dialog as a scroll area of per-block sections above an OK and Cancel
 * strip, and keeps those sections in step with the coder model through the view callbacks.
 * BlockEnded creates a section for a finished block that has parameters and feeds the block the
 * coder's current code. BlockRefreshed refills that section's lists, strip and visibility from the
 * model, and BlocksCleared deletes every section. A choice in a list goes back to the model
 * through Chosen, which sets the parameter and rebuilds the coder. The blocks_ map, keyed by block
 * address, is the state every one of these shares.
 */
#include "dicts/qt/coderform.h"

#include <QFrame>
#include <functional>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "dicts/qt/qelcontrols.h"
#include "platform/codepage.h"
#include "platform/qt/qtext.h"

namespace tarq {

namespace {

// A block's parameter panels follow its width, which follows the window's.
class TBlockBox : public QWidget {
 public:
  TBlockBox(QWidget* parent, std::function<void()> resized) : QWidget(parent), resized_(std::move(resized)) {}

 protected:
  // The base runs first so width() already holds the new width when the callback stacks the
  // panels.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    resized_();
  }

 private:
  std::function<void()> resized_;
};

}  // namespace

TCoderForm::TCoderForm() {
  setObjectName("TCoderForm");
  setWindowTitle("Редактирование кода");
  resize(438, 423);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFrameShape(QFrame::NoFrame);
  content_ = new QWidget;
  sections_ = new QVBoxLayout(content_);
  sections_->setContentsMargins(0, 0, 0, 0);
  sections_->setSpacing(0);
  // The stretch stays last so sections pack at the top; BlockEnded inserts each section before it.
  sections_->addStretch(1);
  scroll_->setWidget(content_);
  layout->addWidget(scroll_, 1);

  auto* bottom = new QFrame(this);
  bottom->setFixedHeight(47);
  bottom->setAutoFillBackground(true);
  bottom->setBackgroundRole(QPalette::ToolTipBase);
  auto* buttons = new QHBoxLayout(bottom);
  buttons->addStretch(1);
  OkButton = new QPushButton("OK", bottom);
  OkButton->setDefault(true);
  CancelButton = new QPushButton("Отменить", bottom);
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  layout->addWidget(bottom);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TCoderForm::~TCoderForm() = default;

void TCoderForm::SetCaption(const std::string& caption) { setWindowTitle(Qs(caption)); }

bool TCoderForm::Execute() {
  scroll_->verticalScrollBar()->setValue(0);
  return exec() == QDialog::Accepted;
}

void TCoderForm::BlockEnded(TBlock& block) {
  // A block without parameters has nothing to choose and gets no section.
  if (block.Params.empty()) return;
  // The section lives in the map, and std::map never moves its elements on insertion, so the
  // reference captured below stays valid.
  TSection& section = blocks_[&block];
  section.Top = new QWidget(content_);
  section.Top->setAutoFillBackground(true);
  section.Top->setBackgroundRole(QPalette::ToolTipBase);
  auto* top = new QVBoxLayout(section.Top);
  top->setContentsMargins(8, 4, 8, 0);
  top->setSpacing(0);
  section.Caption = new QLabel(Qs(block.Caption), section.Top);
  QFont bold = section.Caption->font();
  bold.setBold(true);
  section.Caption->setFont(bold);
  section.Caption->setFixedHeight(20);
  top->addWidget(section.Caption);
  section.Strip = new TPosPanel(section.Top);
  // The strip is built from the cells of an empty code, positions and lengths only; values and
  // validity are set in BlockRefreshed.
  for (const auto& cell : block.StripCells({})) section.Strip->AddCell(cell.FirstPosition, cell.Length);
  section.Strip->setFixedHeight(section.Strip->NeededHeight());
  top->addWidget(section.Strip);

  section.Box = new TBlockBox(content_, [this, &section] { StackPanels(section); });
  for (const auto& param : block.Params) {
    auto* panel = new TQelPanel(section.Box, Qs(param->Caption));
    TParam* p = param.get();
    // activated is emitted for a user's choice, not for setCurrentIndex, so filling the lists does
    // not call Chosen.
    connect(panel->List(), qOverload<int>(&QComboBox::activated), this,
            [this, p](int index) { Chosen(*p, index); });
    section.Panels.emplace_back(p, panel);
  }
  // With only the stretch present, count is 1, so the first section's widgets land at 0 and 1.
  const int at = sections_->count() - 1;  // before the closing stretch
  sections_->insertWidget(at, section.Top);
  sections_->insertWidget(at + 1, section.Box);
  // The coder's UTF-8 code is converted to UTF-32 for the block.
  block.ReceiveCode(Utf8ToU32(block.Coder().Code()));
}

void TCoderForm::BlockRefreshed(TBlock& block, const std::u32string& code) {
  auto found = blocks_.find(&block);
  // Blocks without parameters have no section and are ignored.
  if (found == blocks_.end()) return;
  TSection& section = found->second;
  // Painting is held off while lists and panels are rebuilt, and refreshing_ makes Chosen ignore
  // any signal the refill emits.
  section.Box->setUpdatesEnabled(false);
  refreshing_ = true;
  for (auto& [param, panel] : section.Panels) {
    TQelComboBox* list = panel->List();
    list->clear();
    for (TOption* option : param->ActiveOptions()) list->addItem(Qs(option->Caption));
    // A negative SelectedIndex marks the list red and leaves it with no current item.
    list->SetRed(param->SelectedIndex < 0);
    list->setCurrentIndex(param->SelectedIndex);
    panel->LayOut();
  }
  refreshing_ = false;
  for (const auto& cell : block.StripCells(code))
    section.Strip->SetCell(cell.FirstPosition, Qs(cell.Value), cell.Valid);
  section.Strip->LayOut();
  // Stacking after the refill takes in parameters whose visibility changed with the new code.
  StackPanels(section);
  section.Top->setVisible(block.Active);
  section.Box->setVisible(block.Active);
  section.Box->setUpdatesEnabled(true);
}

void TCoderForm::StackPanels(TSection& section) {
  int top = 0;
  // Panels are placed by hand from y = 0 downward: visible heights 30 and 40 put the second at 30
  // and fix the box at 70.
  const int width = section.Box->width();
  for (auto& [param, panel] : section.Panels) {
    const bool visible = param->Visible();
    panel->setVisible(visible);
    if (!visible) continue;
    panel->setGeometry(0, top, width, panel->height());
    panel->LayOut();
    top += panel->height();
  }
  // The fixed height makes the sections' layout give the box exactly its visible panels, zero when
  // none is visible.
  section.Box->setFixedHeight(top);
}

void TCoderForm::BlocksCleared() {
  for (auto& [block, section] : blocks_) {
    // The panels are children of the box and go with it.
    delete section.Top;
    delete section.Box;
  }
  blocks_.clear();
}

void TCoderForm::Chosen(TParam& param, int index) {
  // index counts active options only, so it is looked up in ActiveOptions again and dropped when
  // out of range.
  if (refreshing_ || index < 0) return;
  std::vector<TOption*> active = param.ActiveOptions();
  if (index >= static_cast<int>(active.size())) return;
  TOption& option = *active[index];
  param.Value = option.Value;
  // Painting is held off across the choice and the rebuild, and resumes once both are done.
  setUpdatesEnabled(false);
  param.Choose(option);
  param.Coder().Rebuild();
  setUpdatesEnabled(true);
}

TQelPanel* TCoderForm::PanelOf(const TParam& param) const {
  // Finds the parameter's block section, then scans that section's panels for the parameter.
  auto found = blocks_.find(&param.Block());
  if (found == blocks_.end()) return nullptr;
  for (const auto& [p, panel] : found->second.Panels)
    if (p == &param) return panel;
  return nullptr;
}

TPosPanel* TCoderForm::StripOf(const TBlock& block) const {
  auto found = blocks_.find(&block);
  return found == blocks_.end() ? nullptr : found->second.Strip;
}

QWidget* TCoderForm::SectionOf(const TBlock& block) const {
  auto found = blocks_.find(&block);
  return found == blocks_.end() ? nullptr : found->second.Box;
}

}  // namespace tarq
