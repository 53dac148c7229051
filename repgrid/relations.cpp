/*
 * Works out, on a thread of its own, how the forms of a model menu relate, by scanning each form
 * file with TTaxisParser. The parser gets every cell element and writes into trees shared across
 * forms: which forms use each open axis (under the form's caption path), which forms show each
 * fact key, and which list dimensions with "=*" members carry which concepts per period value.
 * Once every form is read, Execute links each pair of forms that share a fact key into
 * formRelations_. The trees are filled with no lock, so every reader answers empty or null while
 * Running() is true.
 */
#include "repgrid/relations.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "core/periodtree.h"
#include "runtime/facade.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

// What GetValue answers for an attribute the tag does not have.
const std::string kAbsent("\x01");

// Splits at each backslash and keeps empty parts: "a\b" gives {"a","b"}, "a\" gives {"a",""}, and
// "" gives one empty part, so a form with no caption path still adds one child named "" under its
// axis.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', from)) {
    parts.push_back(path.substr(from, at - from));
    from = at + 1;
  }
  parts.push_back(path.substr(from));
  return parts;
}

// The captions of node and of its page, form and item ancestors, outermost
// first, joined by "\".
std::string CaptionPath(TXmlNode node) {
  // Each step prepends, so a form "B" inside an item "A" inside a page "C" gives "C\A\B"; the walk
  // stops at the first ancestor that is not a page, form or item.
  std::string path;
  for (; node; node = node.Parent()) {
    const std::string name = node.Name();
    if (name != "page" && name != "form" && name != "item") break;
    const std::string caption = node.GetAttribute("caption");
    path = path.empty() ? caption : caption + "\\" + path;
  }
  return path;
}

// A snapshot in the tree's own order, so callers can loop with range-for.
std::vector<THashNode*> NodesOf(const THashTree& tree) {
  std::vector<THashNode*> nodes;
  for (THashNode* node = tree.First(); node; node = tree.Next(*node)) nodes.push_back(node);
  return nodes;
}

// With no proxy, EnsureModel does nothing and GetPeriods leaves periods empty.
TTaxisRelations::TSources ProcessSources() {
  TTaxisRelations::TSources sources;
  sources.EnsureModel = [](const std::string& modelKey) {
    if (TProxy* proxy = Proxy()) proxy->EnsureModel(modelKey, false);
  };
  sources.GetPeriods = [](const std::string& modelKey, THashTree& periods) {
    if (TProxy* proxy = Proxy()) proxy->GetModelPeriods(modelKey, periods);
  };
  // The configuration refuses a path that would leave its folder.
  sources.FormFileName = [](const std::string& formFile) { return Structure().ConfigFileName(formFile); };
  return sources;
}

}  // namespace

// The trees are held by reference, so the parser must not outlive them; the caption path is split
// once here rather than on every cell.
TTaxisParser::TTaxisParser(std::string formKey, std::string captionPath, THashTree& axisForms, THashTree& facts,
                           THashTree& openDimensions, const THashTree& periods)
    : formKey_(std::move(formKey)),
      captions_(SplitPath(captionPath)),
      axisForms_(axisForms),
      facts_(facts),
      openDimensions_(openDimensions),
      periods_(periods) {}

void TTaxisParser::StartElement(const std::string& name, TAttrList& attrs) {
  if (name != "cell") return;
  // Reads taxis_1, taxis_2 and so on up to the first one missing, so a gap in the numbering hides
  // the rest; kAbsent lets an attribute with an empty value still count.
  for (int n = 1;; ++n) {
    const std::string axis = attrs.GetValue("taxis_" + std::to_string(n), kAbsent);
    if (axis == kAbsent) break;
    // Builds the path axis, caption 1, ..., caption N and stores the form key at its end; a later
    // form with the same path under the same axis replaces the earlier key.
    THashNode* node = axisForms_.FindOrAdd(axis);
    for (const std::string& caption : captions_) node = node->GetChildren()->FindOrAdd(caption);
    node->SetValue(formKey_);
  }

  const std::string conceptName = attrs.GetValue("concept", kAbsent);
  const std::string period = attrs.GetValue("period", kAbsent);
  // A cell without concept or period adds no fact and no open dimension, though its axes are
  // already recorded above.
  if (conceptName == kAbsent || period == kAbsent) return;
  std::vector<std::string> entries;
  // Scenario entries are read the same way, with repeats dropped and first order kept.
  for (int n = 1;; ++n) {
    const std::string entry = attrs.GetValue("scenario_" + std::to_string(n), kAbsent);
    if (entry == kAbsent) break;
    if (std::find(entries.begin(), entries.end(), entry) == entries.end()) entries.push_back(entry);
  }
  const std::string periodValue = GetTreeValue(&periods_, period);
  const bool listCell = attrs.GetValue("list", kAbsent) != kAbsent || attrs.GetValue("style") == "10";
  for (const std::string& entry : entries)
    if (listCell && entry.size() >= 2 && entry.ends_with("=*")) {
      THashNode* dimension = openDimensions_.FindOrAdd(entry.substr(0, entry.size() - 2));
      dimension->GetChildren()->FindOrAdd(periodValue)->GetChildren()->FindOrAdd(conceptName);
    }
  // One fact, whatever order the cell names its members in.
  std::sort(entries.begin(), entries.end());
  // For concept "Rev", period value "P1" and entries {"B=y","A=x"}, the sorted key is
  // "Rev\tP1\tA=x\r\nB=y\r\n".
  std::string key = conceptName + "\t" + periodValue + "\t";
  for (const std::string& entry : entries) key += entry + "\r\n";
  // Added once per cell, so a form with two cells of one fact is listed twice and is later linked
  // to itself.
  facts_.FindOrAdd(key)->GetStrings()->Add(formKey_);
}

TTaxisRelations::TTaxisRelations(const TXmlNode& menu, TSources sources)
    : menu_(menu), sources_(std::move(sources)) {
  // Started last, once every member exists; the lambda uses this, so the object must live until
  // Stop has joined.
  thread_ = std::thread([this] { Execute(); });
}

TTaxisRelations::~TTaxisRelations() { Stop(); }

void TTaxisRelations::Stop() {
  stopping_.store(true);
  // Execute checks stopping_ only between forms, so a form being parsed is finished first; joining
  // from the thread itself would throw, so that case is skipped.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TTaxisRelations::Execute() {
  // Local: only the links made from it outlive Execute.
  THashTree facts;
  try {
    const TXmlNodeList nodes =
        menu_.SelectNodes(".//form[@xmlm!='' and @key!=''] | .//page[@xmlm!='' and @key!='']");
    for (const TXmlNode& node : nodes) {
      if (stopping_.load()) break;
      const std::string key = node.GetAttribute("key");
      // A form that cannot be read relates to nothing; the others still do.
      try {
        if (sources_.EnsureModel) sources_.EnsureModel(key);
        THashTree periods;
        if (sources_.GetPeriods) sources_.GetPeriods(key, periods);
        const std::string file = sources_.FormFileName(node.GetAttribute("xmlm"));
        std::error_code error;
        // The error_code overload keeps a bad path from throwing; such a form is skipped.
        if (file.empty() || !std::filesystem::is_regular_file(file, error)) continue;
        TTaxisParser parser(key, CaptionPath(node), axisForms_, facts, openDimensions_, periods);
        parser.SetFileName(file);
        parser.Parse();
      } catch (const std::exception&) {
      }
    }
    // After a stop, no links are made and GetRelatedForms finds nothing.
    if (!stopping_.load()) {
      for (THashNode* fact : NodesOf(facts)) {
        const TStringList& forms = *fact->GetStrings();
        if (forms.Count() < 2) continue;
        for (int i = 0; i < forms.Count(); ++i)
          for (int j = 0; j < forms.Count(); ++j)
            if (i != j) formRelations_.FindOrAdd(forms[i])->GetChildren()->SetInt(forms[j], 1);
      }
    }
  } catch (const std::exception&) {
  }
  // Reached even after a stop or an exception; the release pairs with the acquire in Running, so a
  // reader seeing false also sees the filled trees.
  running_.store(false, std::memory_order_release);
}

THashTree* TTaxisRelations::GetRelatedForms(const std::string& formKey) {
  if (Running()) return nullptr;
  THashNode* node = formRelations_.FindNode(formKey);
  return node && node->HasChildren() ? node->GetChildren() : nullptr;
}

// Mirrors the caption path tree; a branch all of whose forms are left out is dropped, and the
// unique_ptr frees its item at continue.
bool TTaxisRelations::AddMenuItems(TTaxisMenuItem& parent, THashTree& tree, const TTaxisMenuItem::TOpenEvent& open,
                                   const TStringList& leaveOut, const std::shared_ptr<const TValuesProc>& values) {
  for (THashNode* node : NodesOf(tree)) {
    auto item = std::make_unique<TTaxisMenuItem>();
    item->Caption = node->GetName();
    item->OnOpen = open;
    if (node->HasChildren()) {
      if (!AddMenuItems(*item, *node->GetChildren(), open, leaveOut, values)) continue;
    } else {
      if (leaveOut.IndexOf(node->GetValue()) >= 0) continue;
      item->FormKey = node->GetValue();
      // The values of the window that built this menu, not of the last one
      // built: two windows each hold a menu of their own.
      item->OnClick = [values](TTaxisMenuItem& clicked) { OpenRelatedForm(clicked, *values); };
    }
    parent.Items.push_back(std::move(item));
  }
  return !parent.Items.empty();
}

void TTaxisRelations::BuildRelatedFormsMenu(TTaxisMenuItem& menuItem, const std::string& axis,
                                            const TTaxisMenuItem::TOpenEvent& open, const TStringList& leaveOut,
                                            TValuesProc values) {
  // Cleared first, so while running, or for an unknown axis, the menu is empty.
  menuItem.Items.clear();
  if (Running()) return;
  THashNode* node = axisForms_.FindNode(axis);
  if (node && node->HasChildren())
    AddMenuItems(menuItem, *node->GetChildren(), open, leaveOut,
                 std::make_shared<const TValuesProc>(std::move(values)));
}

void TTaxisRelations::GetOpenDimensions(TStringList& list) {
  list.Clear();
  if (Running()) return;
  for (THashNode* node : NodesOf(openDimensions_)) list.Add(node->GetName());
}

void TTaxisRelations::GetOpenDimensionConcepts(const std::string& dimension, const std::string& periodValue,
                                               TStringList& list) {
  list.Clear();
  if (Running()) return;
  THashNode* node = openDimensions_.FindNode(dimension);
  if (!node || !node->HasChildren()) return;
  // Lookups go dimension, then period value, then the concept names beneath it.
  THashNode* period = node->GetChildren()->FindNode(periodValue);
  if (!period || !period->HasChildren()) return;
  for (THashNode* conceptNode : NodesOf(*period->GetChildren())) list.Add(conceptNode->GetName());
}

// Static, so a click needs only the item and its captured values, not the relations object.
void TTaxisRelations::OpenRelatedForm(TTaxisMenuItem& item, const TValuesProc& values) {
  if (item.FormKey.empty()) return;
  TStringList list;
  if (values) values(list);
  if (item.OnOpen) item.OnOpen(item.FormKey, list);
}

void RegisterTaxisRelationsFactory() {
  SetTaxisRelationsFactory([](const TXmlNode& menu) -> std::shared_ptr<ITaxisRelations> {
    return std::make_shared<TTaxisRelations>(menu, ProcessSources());
  });
}

bool RelatedFormsOf(const std::string& formKey, std::vector<std::string>& forms) {
  forms.clear();
  // False when the holder keeps no object or one of another ITaxisRelations type; forms was
  // cleared before either case.
  const auto relations = std::dynamic_pointer_cast<TTaxisRelations>(TaxisRelations());
  if (!relations) return false;
  const THashTree* related = relations->GetRelatedForms(formKey);
  if (related == nullptr) return false;
  for (THashNode* node : NodesOf(*related)) forms.push_back(node->GetName());
  return true;
}

}  // namespace tarq
