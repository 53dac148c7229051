/*
 * Shared support for the forms output windows. It sets up and loads the menu tree with check
 * boxes, collects the ticked forms with their caption paths and ticked pages, and finds the façade
 * and a report-form registry. It also hooks the plain dictionaries into a grid and reads and
 * writes a window's options in the user's settings store. CheckedForms walks the tree depth first,
 * so forms come in tree order, which the export's grouping relies on. Settings-store failures are
 * swallowed, so a window keeps its designed options.
 */
#include "app/output/formsoutput.h"

#include <cstdlib>

#include "core/hashtree.h"
#include "dicts/plaindict.h"
#include "editor/menutree.h"
#include "editor/reportforms.h"
#include "platform/exceptions.h"
#include "platform/settingsstore.h"
#include "platform/sysutils.h"
#include "repgrid/repgrid.h"
#include "runtime/dictionaries.h"
#include "runtime/facade.h"
#include "runtime/structure.h"
#include "xmls/xmltreelist.h"

namespace tarq {

namespace {

// The nodes from the top-level ancestor down to node.
std::vector<const TVXMLTreeNode*> Lineage(const TVXMLTreeNode& node) {
  std::vector<const TVXMLTreeNode*> line;
  // Each ancestor is inserted at the front, so line[0] ends up being the topmost node.
  for (const TVXMLTreeNode* at = &node; at != nullptr; at = at->GetParent()) line.insert(line.begin(), at);
  // The hidden root above the top level is no menu node.
  while (!line.empty() && !line.front()->Element) line.erase(line.begin());
  return line;
}

void CollectChecked(const TVXMLTreeNode& node, std::vector<TCheckedForm>& forms) {
  // A partly ticked form counts too; Whole is set only when it is fully ticked.
  if (node.TagName == "form" && node.CheckState() != TVCheckState::Unchecked) {
    const std::vector<const TVXMLTreeNode*> line = Lineage(node);
    TCheckedForm form;
    form.Element = node.Element;
    form.Caption = node.Element.GetAttribute("caption");
    form.Whole = node.CheckState() == TVCheckState::Checked;
    // Example: for the line [A, B, C] of captions, FullPath is "A_B_C", TopCaption "A" and
    // CaptionPath "B_", to which "C" is added. A top-level form alone gets no TopCaption, and its
    // CaptionPath is its own caption.
    for (size_t i = 0; i < line.size(); ++i) {
      const std::string caption = line[i]->Element.GetAttribute("caption");
      if (i > 0) form.FullPath += "_";
      form.FullPath += caption;
      if (i == 0 && line.size() > 1) form.TopCaption = caption;
      if (i > 0 && i + 1 < line.size()) form.CaptionPath += caption + "_";
    }
    form.CaptionPath += form.Caption;
    // A whole form takes all its pages, otherwise only the ticked ones; pages without an element
    // are skipped.
    for (TVXMLTreeNode* child = node.GetFirstChild(); child != nullptr; child = child->GetNextSibling())
      if (child->TagName == "page" && child->Element && (form.Whole || child->CheckState() == TVCheckState::Checked))
        form.Pages.push_back(child->Element);
    forms.push_back(std::move(form));
  }
  // The walk goes on into the form's children, so forms nested under a form are collected after
  // it.
  for (TVXMLTreeNode* child = node.GetFirstChild(); child != nullptr; child = child->GetNextSibling())
    CollectChecked(*child, forms);
}

bool EndsWithDic(const std::string& id) {
  // The test ignores case, so "a.DIC" matches; ids shorter than four characters never do.
  return id.size() >= 4 && LowerCase(id.substr(id.size() - 4)) == ".dic";
}

}  // namespace

void SetupFormsTree(TVXMLTreeList& tree) {
  SetupMenuTree(tree);
  // Every tag rule reads and writes its check state in the "check" attribute.
  for (TVTagItem& rule : tree.AllTags) rule.CheckAttribute = "check";
  // With editing by double-click and by Enter turned off, clicks only tick.
  tree.EditDblClick = false;
  tree.EditEnterKey = false;
  tree.Columns.at(0).Width = 306;
  tree.Columns.at(1).Width = 460;
  tree.Loaded();
}

void LoadFormsTree(TVXMLTreeList& tree, const TXmlNode& menuSet) {
  TXmlDocument empty;
  empty.LoadXML("<set/>");
  // A deep copy is loaded, so the tree never holds the configuration's own node; a set without a
  // "menu" child loads as the empty set.
  const TXmlNode copy = menuSet && menuSet.SelectSingleNode("menu") ? menuSet.CloneNode(true)
                                                                      : empty.DocumentElement();
  tree.LoadXML(copy);
}

void CheckAllForms(TVXMLTreeList& tree, bool checked) {
  if (!checked)
    tree.UncheckAll();
  else
    tree.CheckAll();
}

std::vector<TXmlNode> TCheckedForm::Models() const {
  std::vector<TXmlNode> models;
  // Example: a partly ticked form with two ticked pages, only one of them carrying "xmlm", gives
  // one model.
  if (Whole && !Element.GetAttribute("xmlm").empty()) models.push_back(Element);
  for (const TXmlNode& page : Pages)
    if (!page.GetAttribute("xmlm").empty()) models.push_back(page);
  return models;
}

std::vector<TCheckedForm> CheckedForms(const TVXMLTreeList& tree) {
  std::vector<TCheckedForm> forms;
  for (int i = 0; i < tree.TopLevelCount(); ++i) CollectChecked(*tree.TopLevel(i), forms);
  return forms;
}

// ---- Services ------------------------------------------------------------------------

TFormsOutputContext::TFormsOutputContext(const TFormsOutputServices& services) : services_(services) {}

TFormsOutputContext::~TFormsOutputContext() = default;

TProxy& TFormsOutputContext::Facade() {
  TProxy* facade = services_.Facade ? services_.Facade() : Proxy();
  // There is no fallback: without a façade the output stops with an exception.
  if (facade == nullptr) throw Exception("Нет связи с хранилищем данных");
  return *facade;
}

const THashTree* TFormsOutputContext::ValueDictionaries() const {
  return services_.ValueDictionaries != nullptr ? services_.ValueDictionaries : Dictionaries();
}

TEditorReportForms& TFormsOutputContext::Registry() {
  TEditorReportForms* registry = services_.Registry ? services_.Registry() : EditorReportForms();
  if (registry != nullptr) return *registry;
  // Preparing and filling a grid needs no report window: a registry of our
  // own serves when the program has none.
  if (!own_) {
    // The registry of our own draws on the same façade source as the context.
    std::function<TProxy*()> facade = services_.Facade ? services_.Facade : std::function<TProxy*()>(Proxy);
    own_ = std::make_unique<TEditorReportForms>(facade);
  }
  return *own_;
}

// ---- Dictionaries --------------------------------------------------------------------

std::shared_ptr<IFastDictionary> LoadPlainDictionary(const TStructure& configuration, const std::string& id,
                                                     const std::string& filePlace, const std::string& fileName) {
  // Only ids ending in ".dic" get a plain dictionary; any other id gets null.
  if (!EndsWithDic(id)) return nullptr;
  std::string path;
  try {
    path = configuration.ConfigFileName(fileName);
  } catch (const EFormatError&) {
    // A form naming a file outside the configuration gets no dictionary.
    return nullptr;
  }
  auto dictionary = std::make_shared<TPlainDict>();
  // The coder id, the file place and the resolved path are set between BeginInit and EndInit.
  dictionary->BeginInit();
  dictionary->SetCoderId(id);
  dictionary->SetFilePlace(filePlace);
  dictionary->SetFileName(path);
  dictionary->EndInit();
  return dictionary;
}

std::string GetDictText(const THashTree* dictionaries, const std::string& list, const std::string& value) {
  // Without dictionaries the value is returned unchanged. Otherwise the list and then the value
  // are looked up under a read lock, and a miss at either step keeps the value.
  if (dictionaries == nullptr) return value;
  dictionaries->BeginRead();
  std::string text = value;
  if (THashNode* node = dictionaries->FindNode(list); node != nullptr && node->HasChildren())
    if (THashNode* item = node->GetChildren()->FindNode(value)) text = item->GetValue();
  dictionaries->EndRead();
  return text;
}

void LoadFormDictionaries(TXBRLRepGrid& grid, const TStructure& configuration, const THashTree* dictionaries,
                          bool texts) {
  // The handler holds configuration by reference, so the grid must not use it after the
  // configuration is gone.
  grid.OnLoadDictionary = [&configuration](TXBRLRepGrid&, const std::string& id, const std::string&,
                                           const std::string& filePlace, const std::string& fileName,
                                           std::shared_ptr<IFastDictionary>& dictionary) {
    dictionary = LoadPlainDictionary(configuration, id, filePlace, fileName);
  };
  if (texts)
    grid.onGetDictText = [dictionaries](TXBRLRepGrid&, const std::string& list, const std::string& value,
                                        std::string& text) {
      const std::string found = GetDictText(dictionaries, list, value);
      // The grid's text is replaced only when a description different from the value is found.
      if (found != value) text = found;
    };
  else
    grid.onGetDictText = nullptr;
  grid.LoadDictionaries("");
}

// ---- Stored options ------------------------------------------------------------------

std::string FormOptionsKey(const std::string& key, const std::string& prefix) {
  // The prefix becomes a subkey: "key\prefix"; with an empty prefix the key is used alone.
  return prefix.empty() ? key : key + "\\" + prefix;
}

void ReadFormOptions(const std::string& key, const TStoredOptions& options) {
  try {
    const TSettingsStore store = TSettingsStore::User();
    std::string value;
    for (const auto& [name, flag] : options.Flags)
      if (store.ReadValue(key, name, value)) *flag = value == "1" || SameText(value, "True");
    for (const auto& [name, number] : options.Numbers)
      if (store.ReadValue(key, name, value)) *number = std::atoi(value.c_str());
    for (const auto& [name, text] : options.Texts)
      if (store.ReadValue(key, name, value)) *text = value;
  } catch (const Exception&) {
    // No settings store: the window opens as designed.
  }
}

void WriteFormOptions(const std::string& key, const TStoredOptions& options) {
  try {
    TSettingsStore store = TSettingsStore::User();
    // Flags are written as "1" and "0", which the reader turns back into the same values.
    for (const auto& [name, flag] : options.Flags) store.WriteValue(key, name, *flag ? "1" : "0");
    for (const auto& [name, number] : options.Numbers) store.WriteValue(key, name, std::to_string(*number));
    for (const auto& [name, text] : options.Texts) store.WriteValue(key, name, *text);
  } catch (const Exception&) {
  }
}

}  // namespace tarq
