// The window of an XML tree list: a multi-column tree view over a
// TVXMLTreeList, which it owns, through a Qt item model. It shows the nodes
// with their check boxes and cell styles, passes clicks, double clicks and
// keys on to the tree, offers the tree's editing menu, and binds the tree to
// the dialog's element like any bound control.
#pragma once

#include <QAbstractItemModel>
#include <QAction>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <memory>
#include <string>

#include "xmls/xmlbound.h"
#include "xmls/xmllistviewwidget.h"
#include "xmls/xmltreelist.h"

class QMenu;

namespace tarq {

// The tree's nodes as a Qt item model; column 0 carries the check boxes.
class TVXMLTreeItemModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  TVXMLTreeItemModel(TVXMLTreeList& tree, QObject* parent);

  QModelIndex index(int row, int column, const QModelIndex& parent) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent) const override;
  int columnCount(const QModelIndex& parent) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  TVXMLTreeNode* NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOf(const TVXMLTreeNode* node, int column = 0) const;

  void BeginReset() { beginResetModel(); }
  void EndReset() { endResetModel(); }
  void NodeChanged(const TVXMLTreeNode& node);
  void HeaderChanged();

 private:
  TVXMLTreeList& tree_;
};

// Draws a cell in the font, indent and alignment its element asks for, and
// gives rows room for wrapped text.
class TVXMLTreeDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  TVXMLTreeDelegate(TVXMLTreeList& tree, QTreeView& view);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  TVXMLTreeList& tree_;
  QTreeView& view_;
};

// A menu item that creates a node of its tag.
class TTagMenuItem : public QAction {
  Q_OBJECT

 public:
  TTagMenuItem(const QString& caption, std::string tagName, QObject* parent)
      : QAction(caption, parent), TagName(std::move(tagName)) {}
  const std::string TagName;
};

class TVXMLTreeListWidget : public QTreeView, public IXMLBoundControl {
  Q_OBJECT

 public:
  explicit TVXMLTreeListWidget(QWidget* parent = nullptr);
  ~TVXMLTreeListWidget() override;

  TVXMLTreeList& Model() const { return *tree_; }
  TVXMLTreeItemModel& ItemModel() const { return *itemModel_; }
  // After the settings are in: captions and widths of the columns, and a
  // flat list shows no root lines.
  void Loaded();
  // Columns shown anew from the tree's settings.
  void RefreshColumns();
  // Widens the columns set so far to at least their header captions (widths
  // designed for a smaller font clip them); widths set later stay as set.
  void FitColumnsToCaptions();

  // The tree owns its editing menu while this is on; it is filled at its
  // first popup.
  void SetAutoMenu(bool on);
  QMenu* AutoMenuWidget() const { return menu_; }
  // Fills the menu when empty and sets its items' state for the focused node.
  void AutoMenuPopup();

  void LoadXML(const TXmlNode& node) override;
  // Only while the widget is active.
  void SaveXML(const TXmlNode& node) override;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void BuildMenu();
  void SyncFromTree();
  void SyncExpansion(const TVXMLTreeNode& parent);
  // Runs a command of the tree; its errors go to the message hook.
  template <typename Command>
  void Run(Command command) {
    RunShowingErrors(this, command);
  }

  std::unique_ptr<TVXMLTreeList> tree_;
  TVXMLTreeItemModel* itemModel_;
  QMenu* menu_ = nullptr;
  bool syncing_ = false;
  // The menu's items whose state follows the focused node.
  QAction* edit_ = nullptr;
  QAction* delete_ = nullptr;
  QAction* clearSection_ = nullptr;
  QAction* clearAll_ = nullptr;
  QAction* up_ = nullptr;
  QAction* down_ = nullptr;
  QMenu* insertAbove_ = nullptr;
  QMenu* add_ = nullptr;
  QMenu* insertBelow_ = nullptr;
};

}  // namespace tarq
