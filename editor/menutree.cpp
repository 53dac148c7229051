/*
 * Configures a tree list for the menu with checked items, forms and pages, and walks its nodes
 * each one's children before it.
 */
#include "editor/menutree.h"

#include "xmls/xmltreelist.h"

namespace tarq {

namespace {

// Recursion visits a node's whole subtree before the node, siblings in order.
void WalkBelow(TVXMLTreeNode& parent, const std::function<void(TVXMLTreeNode&)>& visit) {
  for (TVXMLTreeNode* child = parent.GetFirstChild(); child != nullptr;
       child = child->GetNextSibling()) {
    WalkBelow(*child, visit);
    visit(*child);
  }
}

}  // namespace

void SetupMenuTree(TVXMLTreeList& tree) {
  TVTagItem item;
  item.TagName = "item";
  item.Tags = {"item", "form"};
  // Each of the three tags stores its check state in the "checked" attribute.
  item.CheckAttribute = "checked";
  TVTagItem form;
  form.TagName = "form";
  form.Tags = {"page"};
  form.CheckAttribute = "checked";
  TVTagItem page;
  page.TagName = "page";
  page.CheckAttribute = "checked";
  tree.AllTags = {item, form, page};
  tree.CollectionTag = "menu";
  tree.RootTags = {"item", "form"};
  tree.EnableChecks = true;
  tree.EnableReorder = false;
  tree.AutoMenu = false;
  TXMLColumnItem caption;
  caption.XPath = "@caption";
  caption.Width = 304;
  // The rules have no captions to show before the menu's own.
  caption.HideTagCaption = true;
  TXMLColumnItem description;
  description.XPath = "@description";
  description.Caption = "Описание";
  description.Width = 469;
  tree.Columns = {caption, description};
  tree.Loaded();
}

void WalkChildrenFirst(TVXMLTreeList& tree, const std::function<void(TVXMLTreeNode&)>& visit) {
  // Top-level nodes are taken in order, each after everything under it.
  for (int i = 0; i < tree.TopLevelCount(); ++i) {
    TVXMLTreeNode& top = *tree.TopLevel(i);
    WalkBelow(top, visit);
    visit(top);
  }
}

}  // namespace tarq
