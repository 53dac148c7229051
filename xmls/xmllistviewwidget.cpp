#include "xmls/xmllistviewwidget.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/exceptions.h"
#include "runtime/messagehook.h"
#include "runtime/storecutshort.h"
#include "xmls/xmlcontrols.h"

namespace tarq {

void ShowExceptionMessage(QWidget* owner, const std::exception& error, const std::string& notDone) {
  const std::string caption = StdText(QApplication::applicationName());
  if (!notDone.empty() && IsStoreUnavailable(error)) {
    MessageHook(owner, StoreUnavailableText(error, notDone), caption, kMbOk | kMbIconError);
    return;
  }
  // A silent abort (the user chose to stop, or the store answered that its
  // data file is busy) says nothing: its command simply did not run.
  if (dynamic_cast<const EAbort*>(&error) != nullptr) return;
  MessageHook(owner, error.what(), caption, kMbOk | kMbIconError);
}

namespace {

// A row as high as the style's check box leaves the boxes of rows one under
// another touching, each box's lower edge painted over by the next row's:
// rows with a box keep a pixel clear above and below it.
class TCheckRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (index.data(Qt::CheckStateRole).isValid()) {
      const QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
      size.setHeight(std::max(size.height(), style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget) + 4));
    }
    return size;
  }
};

}  // namespace

TXMLListViewWidget::TXMLListViewWidget(QWidget* parent)
    : QTreeWidget(parent), model_(std::make_unique<TXMLListView>()) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setItemDelegate(new TCheckRowDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);  // captions are not edited in place
  header()->setSectionsClickable(true);
  header()->setStretchLastSection(true);
  model_->OwnerWindow = this;
  model_->OnChanged = [this] {
    if (!syncingSelection_) Refresh();
  };
  connect(this, &QTreeWidget::currentItemChanged, this, [this] { CurrentChanged(); });
  connect(this, &QTreeWidget::itemChanged, this, &TXMLListViewWidget::ItemChanged);
  connect(header(), &QHeaderView::sectionClicked, this,
          [this](int column) { Run([&] { model_->SortByColumn(column); }); });
  Refresh();
}

TXMLListViewWidget::~TXMLListViewWidget() { model_->OnChanged = nullptr; }

void TXMLListViewWidget::SetCheckboxes(bool shown) {
  checkboxes_ = shown;
  Refresh();
}

void TXMLListViewWidget::Refresh() {
  refreshing_ = true;
  const std::vector<TXMLListColumn>& columns = model_->Columns;
  const int columnCount = std::max<int>(1, static_cast<int>(columns.size()));
  // Widths are set when the columns come, so that the user's own stay.
  const bool newColumns = columnCount != this->columnCount();
  setColumnCount(columnCount);
  for (size_t i = 0; i < columns.size(); ++i) {
    const int index = static_cast<int>(i);
    headerItem()->setText(index, QText(columns[i].Caption));
    headerItem()->setTextAlignment(index, Qt::AlignCenter);
    if (newColumns) setColumnWidth(index, columns[i].Width);
  }
  clear();
  for (int row = 0; row < model_->Count(); ++row) {
    const TXMLListItem& item = model_->Item(row);
    auto* line = new QTreeWidgetItem(this);
    for (int column = 0; column < columnCount; ++column)
      line->setText(column, QText(TXMLListView::ColumnText(item, column)));
    if (checkboxes_) line->setCheckState(0, item.Checked() ? Qt::Checked : Qt::Unchecked);
  }
  const int selected = model_->SelectedIndex();
  if (selected >= 0) setCurrentItem(topLevelItem(selected));
  refreshing_ = false;
}

void TXMLListViewWidget::CurrentChanged() {
  if (refreshing_) return;
  const int index = currentItem() != nullptr ? indexOfTopLevelItem(currentItem()) : -1;
  syncingSelection_ = true;
  model_->SetSelectedIndex(index);
  syncingSelection_ = false;
}

void TXMLListViewWidget::ItemChanged(QTreeWidgetItem* item, int column) {
  if (refreshing_ || column != 0 || !checkboxes_) return;
  const int index = indexOfTopLevelItem(item);
  if (index >= 0 && index < model_->Count())
    model_->Item(index).SetChecked(item->checkState(0) == Qt::Checked);
}

void TXMLListViewWidget::LoadXML(const TXmlNode& node) { model_->LoadXML(node); }

void TXMLListViewWidget::SaveXML(const TXmlNode& node) {
  if (IsControlActive(this)) model_->SaveXML(node);
}

void TXMLListViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeWidget::mouseDoubleClickEvent(event);
  if (model_->EditDblClick) Run([&] { model_->EditSelected(); });
}

void TXMLListViewWidget::keyPressEvent(QKeyEvent* event) {
  QTreeWidget::keyPressEvent(event);
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!enter || !model_->EditEnterKey) return;
  // Taken here, the key does not also press the dialog's default button.
  event->accept();
  Run([&] { model_->EditSelected(); });
}

}  // namespace tarq
