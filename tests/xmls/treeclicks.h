// Finding a node of a menu tree by its key, and ticking it as the user does:
// a click on the tick box of its row in the tree's widget.
#pragma once

#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

#include "xmls/xmltreelist.h"
#include "xmls/xmltreelistwidget.h"

namespace tarq::test {

// The node whose element has the key; null (a failure added) when none has.
inline TVXMLTreeNode* NodeOf(TVXMLTreeList& tree, const std::string& key) {
  for (TVXMLTreeNode* node = tree.GetFirstNode(); node != nullptr; node = node->GetNext())
    if (node->Element && node->Element.GetAttribute("key") == key) return node;
  ADD_FAILURE() << key;
  return nullptr;
}

inline void ClickCheckBox(TVXMLTreeListWidget* view, TVXMLTreeNode* node) {
  ASSERT_NE(node, nullptr);
  QStyleOptionViewItem option;
  option.initFrom(view);
  option.rect = view->visualRect(view->ItemModel().IndexOf(node, 0));
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
}

}  // namespace tarq::test
