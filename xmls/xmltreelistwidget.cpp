/*
 * Shows a TVXMLTreeList in a QTreeView and passes user input back to it. An item model maps each
 * view index to a node pointer, with the tree's hidden root standing for the invalid index, and
 * reads cell texts, check states and header captions from the tree. A delegate draws each cell in
 * the tree's cell style with grid lines and wrapped text, and that text's height sets the row's
 * height. The widget owns the tree and turns its update hooks into model resets followed by
 * SyncFromTree, which sets expansion and the current row from the nodes; focus, expansion and
 * width changes flow the other way, and the syncing_ flag keeps the two directions from feeding
 * each other.
 */
#include "xmls/xmltreelistwidget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

#include <algorithm>

#include "xmls/xmlcontrols.h"
#include "xmls/xmllistviewwidget.h"

namespace tarq {

// ---- Item model -------------------------------------------------------------

TVXMLTreeItemModel::TVXMLTreeItemModel(TVXMLTreeList& tree, QObject* parent)
    : QAbstractItemModel(parent), tree_(tree) {}

// The node pointer travels in each index's internal pointer; an invalid index, the view's root,
// gives null.
TVXMLTreeNode* TVXMLTreeItemModel::NodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TVXMLTreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TVXMLTreeItemModel::IndexOf(const TVXMLTreeNode* node, int column) const {
  if (node == nullptr) return {};
  // The row is the node's place among its siblings, so this index matches the one index() makes
  // for the same node.
  return createIndex(node->Index(), column, const_cast<TVXMLTreeNode*>(node));
}

QModelIndex TVXMLTreeItemModel::index(int row, int column, const QModelIndex& parent) const {
  if (!hasIndex(row, column, parent)) return {};
  // Top-level rows hang under the tree's hidden root, which stands for the invalid parent index.
  const TVXMLTreeNode* holder = parent.isValid() ? NodeOf(parent) : &tree_.Root();
  TVXMLTreeNode* node = holder->GetChild(row);
  return node != nullptr ? createIndex(row, column, node) : QModelIndex();
}

QModelIndex TVXMLTreeItemModel::parent(const QModelIndex& child) const {
  const TVXMLTreeNode* node = NodeOf(child);
  // A top-level node has no parent, so IndexOf gets null and returns the invalid index, the view's
  // root.
  return node != nullptr ? IndexOf(node->GetParent()) : QModelIndex();
}

int TVXMLTreeItemModel::rowCount(const QModelIndex& parent) const {
  // Only column 0 carries children, as Qt's tree views expect.
  if (parent.column() > 0) return 0;
  return parent.isValid() ? NodeOf(parent)->ChildCount() : tree_.Root().ChildCount();
}

int TVXMLTreeItemModel::columnCount(const QModelIndex&) const {
  // At least one column, so a tree with no configured columns still shows its nodes.
  return std::max<int>(1, static_cast<int>(tree_.Columns.size()));
}

QVariant TVXMLTreeItemModel::data(const QModelIndex& index, int role) const {
  TVXMLTreeNode* node = NodeOf(index);
  if (node == nullptr) return {};
  if (role == Qt::DisplayRole) return QText(tree_.CellText(*node, index.column()));
  // The check box exists only in column 0 of a node that has one; without CheckStateRole data the
  // view draws no indicator.
  if (role == Qt::CheckStateRole && index.column() == 0 && node->HasCheckBox()) {
    switch (node->CheckState()) {
      case TVCheckState::Checked: return Qt::Checked;
      case TVCheckState::Mixed: return Qt::PartiallyChecked;
      case TVCheckState::Unchecked: return Qt::Unchecked;
    }
  }
  return {};
}

bool TVXMLTreeItemModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  TVXMLTreeNode* node = NodeOf(index);
  // Only check clicks in column 0 of a node with a check box are taken; anything else changes
  // nothing.
  if (role != Qt::CheckStateRole || node == nullptr || index.column() != 0 || !node->HasCheckBox())
    return false;
  // A click on a half-checked box checks it.
  tree_.SetCheckState(*node, value.toInt() == Qt::Checked);
  return true;
}

Qt::ItemFlags TVXMLTreeItemModel::flags(const QModelIndex& index) const {
  const TVXMLTreeNode* node = NodeOf(index);
  if (node == nullptr) return Qt::NoItemFlags;
  // No ItemIsEditable: cells are never edited in place, only through the rule's dialog.
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == 0 && node->HasCheckBox()) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

QVariant TVXMLTreeItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 ||
      section >= static_cast<int>(tree_.Columns.size()))
    return {};
  if (role == Qt::DisplayRole) return QText(tree_.Columns[static_cast<size_t>(section)].Caption);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
  return {};
}

void TVXMLTreeItemModel::NodeChanged(const TVXMLTreeNode& node) {
  // The range spans every column of the row, so texts and the column-0 check box are redrawn
  // together.
  emit dataChanged(IndexOf(&node, 0), IndexOf(&node, columnCount({}) - 1));
}

// ---- Delegate ---------------------------------------------------------------

TVXMLTreeDelegate::TVXMLTreeDelegate(TVXMLTreeList& tree, QTreeView& view)
    : QStyledItemDelegate(&view), tree_(tree), view_(view) {}

void TVXMLTreeDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // Wrapping lets long text take several lines; sizeHint measures the same wrapped text for the
  // row's height.
  option->features |= QStyleOptionViewItem::WrapText;
  auto* node = static_cast<TVXMLTreeNode*>(index.internalPointer());
  if (node == nullptr) return;
  // option->text is already the DisplayRole text, the tree's CellText, so the style is chosen on
  // what is shown.
  const TVCellStyle style = tree_.CellStyle(*node, index.column(), StdText(option->text));
  QFont font = option->font;
  if (style.Bold) font.setBold(true);
  if (style.Italic) font.setItalic(true);
  if (style.Underline) font.setUnderline(true);
  // Only a font sized in points changes, and never below 1 point: 9 points with SizeDelta -10
  // gives 1.
  if (style.SizeDelta != 0 && font.pointSizeF() > 0)
    font.setPointSizeF(std::max(1.0, font.pointSizeF() + style.SizeDelta));
  option->font = font;
  option->fontMetrics = QFontMetrics(font);
  if (style.Color != 0) {
    // The alpha byte is forced to opaque; a Color of 0 leaves the palette's text colour.
    const QColor color(QRgb(0xFF000000u | style.Color));
    option->palette.setColor(QPalette::Text, color);
  }
  const Qt::Alignment vertical = Qt::AlignVCenter;
  switch (style.Align) {
    case caLeft: option->displayAlignment = Qt::AlignLeft | vertical; break;
    case caCenter: option->displayAlignment = Qt::AlignHCenter | vertical; break;
    case caRight: option->displayAlignment = Qt::AlignRight | vertical; break;
    case caDefault: break;
  }
  // The indent is carried to paint and sizeHint in the rectangle.
  option->rect.setLeft(option->rect.left() + style.Indent);
}

void TVXMLTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  QStyleOptionViewItem cell = option;
  // Styled through this delegate's initStyleOption, so font, colour, alignment and indent reach
  // the drawn item.
  initStyleOption(&cell, index);
  const QWidget* widget = option.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
  // Grid lines between rows and columns.
  painter->save();
  painter->setPen(option.palette.color(QPalette::Midlight));
  // The lines use option.rect, not the indented cell rectangle, so they line up across rows
  // whatever a cell's indent.
  painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
  painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
  painter->restore();
}

QSize TVXMLTreeDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  QStyleOptionViewItem cell = option;
  // With an empty rectangle, initStyleOption leaves the left edge equal to the cell's indent,
  // which is then taken off the column width.
  cell.rect = QRect();
  initStyleOption(&cell, index);
  int width = view_.columnWidth(index.column()) - cell.rect.left();
  if (index.column() == 0) {
    int depth = 1;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) ++depth;
    // Column 0 also loses one indentation step per level, top level included, and 20 pixels when
    // it has a check box. Example: width 200, indent 0, indentation 20, a top-level node with a
    // check box: 200 - 20 - 20 = 160, so text wraps at 152.
    width -= view_.indentation() * depth + (cell.features & QStyleOptionViewItem::HasCheckIndicator ? 20 : 0);
  }
  const QRect text = cell.fontMetrics.boundingRect(QRect(0, 0, std::max(width - 8, 10), 100000),
                                                   Qt::TextWordWrap, cell.text);
  const QSize base = QStyledItemDelegate::sizeHint(option, index);
  // Text 30 pixels high gives max(20, 40) + 1 = 41; the base width is kept, so wrapping never
  // widens a column.
  return QSize(base.width(), std::max(20, text.height() + 10) + 1);
}

// ---- Widget -----------------------------------------------------------------

TVXMLTreeListWidget::TVXMLTreeListWidget(QWidget* parent)
    : QTreeView(parent),
      tree_(std::make_unique<TVXMLTreeList>()),
      itemModel_(new TVXMLTreeItemModel(*tree_, this)) {
  setModel(itemModel_);
  setItemDelegate(new TVXMLTreeDelegate(*tree_, *this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  setUniformRowHeights(false);
  setWordWrap(true);
  // With no in-place editors, double-click and Enter open the rule's dialog, which is also why
  // double-click does not expand a row.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setExpandsOnDoubleClick(false);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);
  // Questions the tree asks belong to this window.
  tree_->OwnerWindow = this;
  // One model reset per tree command; afterwards expansion and the current row are set again from
  // the nodes.
  tree_->OnBeginUpdate = [this] { itemModel_->BeginReset(); };
  tree_->OnEndUpdate = [this] {
    itemModel_->EndReset();
    SyncFromTree();
  };
  tree_->OnNodeChanged = [this](TVXMLTreeNode& node) { itemModel_->NodeChanged(node); };
  tree_->OnFocusChanged = [this] { SyncFromTree(); };
  tree_->OnColumnsChanged = [this] { RefreshColumns(); };
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            // A current change made by SyncFromTree is not sent back to the tree, whose
            // OnFocusChanged would call SyncFromTree again.
            if (syncing_) return;
            syncing_ = true;
            tree_->SetFocusedNode(itemModel_->NodeOf(current));
            syncing_ = false;
          });
  connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    // Expansion the user makes is stored in the node so rebuilds can restore it; expansion set by
    // SyncExpansion is ignored.
    if (TVXMLTreeNode* node = itemModel_->NodeOf(index); node != nullptr && !syncing_)
      node->SetExpanded(true);
  });
  connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
    if (TVXMLTreeNode* node = itemModel_->NodeOf(index); node != nullptr && !syncing_)
      node->SetExpanded(false);
  });
  connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
    // Widths the user drags are stored in Columns; widths RefreshColumns sets came from there, so
    // they are not written back.
    if (!syncing_ && column < static_cast<int>(tree_->Columns.size()))
      tree_->Columns[static_cast<size_t>(column)].Width = size;
    scheduleDelayedItemsLayout();  // wrapped rows take new heights
  });
}

TVXMLTreeListWidget::~TVXMLTreeListWidget() {
  // The hooks point into this widget; clearing them keeps the tree, destroyed after this body,
  // from calling back into it.
  tree_->OnBeginUpdate = nullptr;
  tree_->OnEndUpdate = nullptr;
  tree_->OnNodeChanged = nullptr;
  tree_->OnFocusChanged = nullptr;
  tree_->OnColumnsChanged = nullptr;
}

void TVXMLTreeListWidget::Loaded() {
  // A flat list shows no expand decoration at the top level.
  if (tree_->Loaded()) setRootIsDecorated(false);
  RefreshColumns();
}

void TVXMLTreeListWidget::RefreshColumns() {
  // The reset makes the view read the column count again, which follows Columns.
  itemModel_->BeginReset();
  itemModel_->EndReset();
  syncing_ = true;
  for (size_t i = 0; i < tree_->Columns.size(); ++i)
    setColumnWidth(static_cast<int>(i), tree_->Columns[i].Width);
  syncing_ = false;
  SyncFromTree();
}

void TVXMLTreeListWidget::FitColumnsToCaptions() {
  for (size_t i = 0; i < tree_->Columns.size(); ++i) {
    int& width = tree_->Columns[i].Width;
    // Columns only grow to fit their captions; a wider column keeps its width.
    width = std::max(width, header()->sectionSizeHint(static_cast<int>(i)));
  }
  RefreshColumns();
}

void TVXMLTreeListWidget::SyncExpansion(const TVXMLTreeNode& parent) {
  for (int i = 0; i < parent.ChildCount(); ++i) {
    const TVXMLTreeNode& child = *parent.GetChild(i);
    // Leaves are skipped, since a node without children cannot be expanded in the view.
    if (child.ChildCount() == 0) continue;
    setExpanded(itemModel_->IndexOf(&child), child.Expanded());
    SyncExpansion(child);
  }
}

void TVXMLTreeListWidget::SyncFromTree() {
  if (syncing_) return;
  syncing_ = true;
  SyncExpansion(tree_->Root());
  const QModelIndex current = itemModel_->IndexOf(tree_->GetFocusedNode());
  if (current.isValid()) {
    // The focused node becomes the only selected row and is scrolled into view; with no focused
    // node the selection is cleared.
    selectionModel()->setCurrentIndex(
        current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(current);
  } else {
    selectionModel()->clear();
  }
  syncing_ = false;
}

void TVXMLTreeListWidget::LoadXML(const TXmlNode& node) { tree_->LoadXML(node); }

void TVXMLTreeListWidget::SaveXML(const TXmlNode& node) {
  if (IsControlActive(this)) tree_->SaveXML(node);
}

// ---- Input ------------------------------------------------------------------

void TVXMLTreeListWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!tree_->EditDblClick) {
    QTreeView::mouseDoubleClickEvent(event);
    return;
  }
  const QModelIndex index = indexAt(event->position().toPoint());
  // A press outside any item gives column -1, clamped here, and the invalid index then yields an
  // empty XPath.
  const size_t column = static_cast<size_t>(std::max(0, index.column()));
  const std::string xpath =
      index.isValid() && column < tree_->Columns.size() ? tree_->Columns[column].XPath : "";
  event->accept();
  // The focused node is edited, with the XPath of the double-clicked column as the dialog's data.
  Run([&] { tree_->EditFocused(xpath); });
}

void TVXMLTreeListWidget::keyPressEvent(QKeyEvent* event) {
  // Dropping the keypad flag makes keypad plus and minus act like the main keys.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  // The control keys work only while the editing menu exists, that is with AutoMenu on.
  if (menu_ != nullptr && modifiers == Qt::ControlModifier) {
    // The keys of the editing menu, while its item would be enabled.
    const TVTreeMenuState state = tree_->MenuState();
    const bool reorder = tree_->EnableReorder;
    const bool checks = tree_->EnableChecks;
    std::function<void()> command;
    bool handled = true;
    switch (event->key()) {
      // Ctrl+Delete is always consumed here, even when deleting is not allowed, so the view never
      // sees it.
      case Qt::Key_Delete:
        if (state.Delete) command = [this] { tree_->DeleteFocused(); };
        break;
      case Qt::Key_Up:
        // Without reordering, Ctrl+Up and Ctrl+Down fall through to QTreeView.
        handled = reorder;
        if (reorder && state.Up) command = [this] { tree_->MoveFocusedUp(); };
        break;
      case Qt::Key_Down:
        handled = reorder;
        if (reorder && state.Down) command = [this] { tree_->MoveFocusedDown(); };
        break;
      case Qt::Key_Plus:
        handled = checks;
        if (checks) command = [this] { tree_->CheckAll(); };
        break;
      case Qt::Key_Minus:
        handled = checks;
        if (checks) command = [this] { tree_->UncheckAll(); };
        break;
      default: handled = false;
    }
    if (handled) {
      event->accept();
      if (command) Run(command);
      return;
    }
  }
  // Every other key, Enter included, goes to QTreeView first; Enter then also opens the focused
  // node's dialog.
  QTreeView::keyPressEvent(event);
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!enter || !tree_->EditEnterKey) return;
  // Taken here, the key does not also press the dialog's default button.
  event->accept();
  Run([&] { tree_->EditFocused(""); });
}

void TVXMLTreeListWidget::contextMenuEvent(QContextMenuEvent* event) {
  // Without AutoMenu the view's default context handling applies.
  if (menu_ == nullptr) {
    QTreeView::contextMenuEvent(event);
    return;
  }
  // Builds the menu on first use and sets its items for the focused node before it opens.
  AutoMenuPopup();
  menu_->exec(event->globalPos());
}

// ---- Editing menu -----------------------------------------------------------

void TVXMLTreeListWidget::SetAutoMenu(bool on) {
  tree_->AutoMenu = on;
  if (on == (menu_ != nullptr)) return;
  if (on) {
    // Created empty; BuildMenu fills it at the first popup, once the settings it reads (rules,
    // EnableReorder, EnableChecks) are in.
    menu_ = new QMenu(this);
    connect(menu_, &QMenu::aboutToShow, this, &TVXMLTreeListWidget::AutoMenuPopup);
    setContextMenuPolicy(Qt::DefaultContextMenu);
  } else {
    delete menu_;
    menu_ = nullptr;
    // The actions were children of the menu, so their pointers are cleared with it.
    edit_ = delete_ = clearSection_ = clearAll_ = up_ = down_ = nullptr;
    insertAbove_ = add_ = insertBelow_ = nullptr;
  }
}

void TVXMLTreeListWidget::BuildMenu() {
  auto command = [this](const char* caption, std::function<void()> action,
                        const QKeySequence& keys = {}) {
    QAction* item = menu_->addAction(QString::fromUtf8(caption));
    // The keys are shown here and handled by the tree itself.
    item->setShortcut(keys);
    item->setShortcutContext(Qt::WidgetShortcut);
    connect(item, &QAction::triggered, this, [this, action] { Run(action); });
    return item;
  };
  auto submenu = [this](const char* caption, const std::vector<const TVTagItem*>& rules,
                        TVNewNodeMode mode) -> QMenu* {
    // A submenu with no rules is not made and its pointer stays null; AutoMenuPopup skips null
    // submenus.
    if (rules.empty()) return nullptr;
    QMenu* sub = menu_->addMenu(QString::fromUtf8(caption));
    for (const TVTagItem* rule : rules) {
      auto* item = new TTagMenuItem(QText(rule->AddCaption), rule->TagName, sub);
      sub->addAction(item);
      connect(item, &QAction::triggered, this, [this, item, mode] {
        // The item carries its rule's tag, which is read when it is triggered.
        Run([&] { tree_->NewNode(mode, item->TagName); });
      });
    }
    return sub;
  };
  edit_ = command("Изменить", [this] { tree_->EditFocused(""); });
  menu_->setDefaultAction(edit_);
  menu_->addSeparator();
  // The Create submenu is not kept, so its items stay visible whatever node is focused.
  submenu("Создать", tree_->CreateRules(), nmCreate);
  // The three submenus share AddRules; AutoMenuPopup hides, per focused node, the items that do
  // not fit.
  const std::vector<const TVTagItem*> rules = tree_->AddRules();
  insertAbove_ = submenu("Вставить выше", rules, nmInsertAbove);
  add_ = submenu("Добавить", rules, nmAdd);
  insertBelow_ = submenu("Вставить ниже", rules, nmInsertBelow);
  menu_->addSeparator();
  delete_ = command("Удалить", [this] { tree_->DeleteFocused(); }, QKeySequence(Qt::CTRL | Qt::Key_Delete));
  clearSection_ = command("Очистить секцию", [this] { tree_->ClearSection(); });
  clearAll_ = command("Очистить Все", [this] { tree_->ClearAll(); });
  // Without reordering up_ and down_ stay null, which AutoMenuPopup checks.
  if (tree_->EnableReorder) {
    menu_->addSeparator();
    up_ = command("Вверх", [this] { tree_->MoveFocusedUp(); }, QKeySequence(Qt::CTRL | Qt::Key_Up));
    down_ = command("Вниз", [this] { tree_->MoveFocusedDown(); },
                    QKeySequence(Qt::CTRL | Qt::Key_Down));
  }
  if (tree_->EnableChecks) {
    menu_->addSeparator();
    // The check items are always enabled, so no pointer to them is kept.
    command("Отметить все", [this] { tree_->CheckAll(); }, QKeySequence(Qt::CTRL | Qt::Key_Plus));
    command("Снять отметку со всех", [this] { tree_->UncheckAll(); },
            QKeySequence(Qt::CTRL | Qt::Key_Minus));
  }
}

void TVXMLTreeListWidget::AutoMenuPopup() {
  if (menu_ == nullptr) return;
  // A menu that already has actions is not built again.
  if (menu_->actions().isEmpty()) BuildMenu();
  const TVTreeMenuState state = tree_->MenuState();
  edit_->setEnabled(state.Edit);
  delete_->setEnabled(state.Delete);
  clearSection_->setEnabled(state.ClearSection);
  clearAll_->setEnabled(state.ClearAll);
  if (up_ != nullptr) up_->setEnabled(state.Up);
  if (down_ != nullptr) down_->setEnabled(state.Down);
  auto show = [](QMenu* sub, const std::function<bool(const std::string&)>& offered) {
    if (sub == nullptr) return;
    bool any = false;
    for (QAction* action : sub->actions()) {
      auto* item = qobject_cast<TTagMenuItem*>(action);
      // An item shows when the tree offers its tag for the focused node; a submenu with no visible
      // item is hidden whole.
      const bool visible = item != nullptr && offered(item->TagName);
      action->setVisible(visible);
      any = any || visible;
    }
    sub->menuAction()->setVisible(any);
  };
  // Insert above and Insert below both place a sibling of the focused node, so both follow
  // CanInsertSibling.
  auto sibling = [this](const std::string& tag) { return tree_->CanInsertSibling(tag); };
  show(insertAbove_, sibling);
  show(add_, [this](const std::string& tag) { return tree_->CanAddChild(tag); });
  show(insertBelow_, sibling);
}

}  // namespace tarq
