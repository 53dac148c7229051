/*
 * Sets up a tree list to show a menu set as folders ("item"), forms and pages, and keeps the key
 * of the focused form or page as the user's choice. Prepare loads a copy of the menu set with
 * import twins added, and only when the tree is still empty. Change updates the key whenever focus
 * moves, and DoubleClick opens or closes folders and reports whether OK may close. SelectModel
 * hands the configuration's menu set to the runner the program installed, which shows the window.
 */
#include "app/import/selectmodel.h"

#include "runtime/structure.h"

namespace tarq {

namespace {

TSelectModelRunner selectModelRunner;

TVTagItem ModelRule(const char* tag, std::vector<std::string> children) {
  TVTagItem rule;
  rule.TagName = tag;
  rule.Tags = std::move(children);
  return rule;
}

TXMLColumnItem ModelColumn(const char* xpath, int width) {
  TXMLColumnItem column;
  column.XPath = xpath;
  column.Width = width;
  return column;
}

}  // namespace

TselectModelFrm::TselectModelFrm(TVXMLTreeList& tree) : tree_(tree) {
  tree_.AllTags = {ModelRule("item", {"item", "form"}), ModelRule("form", {"page"}),
                   ModelRule("page", {})};
  tree_.RootTags = {"item", "form"};
  tree_.XMLTag = "menu";
  tree_.EnableChecks = false;
  tree_.EditDblClick = false;
  tree_.EditEnterKey = false;
  tree_.Columns = {ModelColumn("@caption", 166), ModelColumn("@description", 321),
                   ModelColumn("@key", 241)};
  tree_.Columns[0].HideTagCaption = true;
  tree_.Loaded();
}

TXmlDocument TselectModelFrm::MenuWithImportTwins(const TXmlNode& menuSet) {
  TXmlDocument copy;
  copy.LoadXML(menuSet.Xml());
  TXmlNodeList models = copy.SelectNodes("/*/menu//form | /*/menu//page");
  // Walking the list backwards handles a form's pages before the form itself, so the form's deep
  // clone also copies the page twins already added inside it.
  for (auto it = models.rbegin(); it != models.rend(); ++it) {
    TXmlNode& model = *it;
    // A model needs both a key and a form file to get a twin.
    if (model.GetAttribute("key").empty() || model.GetAttribute("xmlm").empty()) continue;
    const std::string import = model.GetAttribute("xmlm_import");
    if (import.empty()) continue;
    TXmlNode twin = model.CloneNode(true);
    twin.SetAttribute("xmlm", import);
    twin.SetAttribute("key", model.GetAttribute("key") + "_imp");
    twin.SetAttribute("caption", model.GetAttribute("caption") + " [=]");
    model.Parent().InsertBefore(twin, model);
  }
  return copy;
}

void TselectModelFrm::Prepare(const TXmlNode& menuSet) {
  // The tree is loaded only on first use; later calls keep the loaded tree, and a null menu set
  // loads nothing.
  if (tree_.CountTags("item") == 0 && tree_.CountTags("form") == 0 && menuSet) {
    menu_ = MenuWithImportTwins(menuSet);
    tree_.LoadXML(menu_.DocumentElement());
  }
  key_.clear();
}

void TselectModelFrm::Change() {
  key_.clear();
  TVXMLTreeNode* node = tree_.GetFocusedNode();
  if (node == nullptr || !node->Element) return;
  // Folders and models without a form file leave the key empty, so OK stays disabled.
  if ((node->TagName == "form" || node->TagName == "page") &&
      !node->Element.GetAttribute("xmlm").empty())
    key_ = node->Element.GetAttribute("key");
}

bool TselectModelFrm::DoubleClick() {
  TVXMLTreeNode* node = tree_.GetFocusedNode();
  if (node != nullptr && node->TagName == "item") node->SetExpanded(!node->Expanded());
  return OkEnabled();
}

void SetSelectModelRunner(TSelectModelRunner run) { selectModelRunner = std::move(run); }

bool SelectModel(std::string& key) {
  if (!selectModelRunner) return false;
  return selectModelRunner(Structure().GetMenuSet(), key);
}

}  // namespace tarq
