/*
 * Fills the model chooser's tree from a clone of the period's menu set, and reads and writes the
 * list file through IPackageData. Fill decides whether to reload by comparing a place string, made
 * of the data folder and the menu set's id, with filledFor_. It ticks the new tree from the stored
 * list or from the former ticks, and keeps the taken-over ticks in derived_ for PackageKeys.
 * Accept writes the current ticks and clears derived_, after which only the stored list counts.
 */
#include "app/package/preparemodels.h"

#include "app/package/preparepackage.h"
#include "editor/menutree.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/settingsstore.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "platform/xmldom.h"
#include "xmls/xmltreelist.h"

namespace tarq {
namespace {

// The key of a form or page node; empty for any other.
std::string ModelKey(const TVXMLTreeNode& node) {
  // Items and nodes without an element give "", so they are never ticked or listed.
  if (!node.Element || (node.TagName != "form" && node.TagName != "page")) return {};
  return node.Element.GetAttribute("key");
}

std::string ListFileName(IPackageData& data) { return data.DataFolder() + kPrepareModelsFile; }

}  // namespace

std::string PrepareModelsText(const std::vector<std::string>& keys) {
  std::string text;
  // Each key is converted from UTF-8 to windows-1251 and ended with CR LF. Keys "a" and "b" give
  // "a\r\nb\r\n"; no keys give "".
  for (const std::string& key : keys) text += Utf8ToCp1251(key) + "\r\n";
  return text;
}

std::vector<std::string> PrepareModelsKeys(const std::string& bytes) {
  TStringList lines;
  // The bytes are read as windows-1251, and each line of the text becomes one key, in file order.
  lines.SetText(Cp1251ToUtf8(bytes));
  std::vector<std::string> keys;
  for (int i = 0; i < lines.Count(); ++i) keys.push_back(lines[i]);
  return keys;
}

TselectPrepareModelsFrm::TselectPrepareModelsFrm(TVXMLTreeList& tree) : tree_(tree) {
  SetupMenuTree(tree_);
}

bool TselectPrepareModelsFrm::Fill(IPackageData& data) {
  const TXmlNode set = data.GetMenuSet();
  // The data folder names the organisation, the period and the data place.
  const std::string place = data.DataFolder() + "|" + (set ? set.GetAttribute("id") : std::string());
  // The tree counts as filled once it holds items or forms, so an empty tree is always loaded
  // again.
  const bool filled = tree_.CountTags("item") > 0 || tree_.CountTags("form") > 0;
  // Same place and a filled tree: the user's ticks stay, and false tells the caller that nothing
  // was reloaded.
  if (filled && place == filledFor_) return false;
  // The ticks are read before loading, because LoadXML replaces the nodes that hold them.
  const std::vector<std::string> former = filled ? CheckedKeys() : std::vector<std::string>();
  filledFor_ = place;
  // A copy, so that ticks never reach the configuration.
  const TXmlNode copy = set ? set.CloneNode(true) : TXmlNode();
  derived_.clear();
  if (!copy || !copy.SelectSingleNode("menu")) {
    if (!filled) return false;
    // No menu for the new period: none of the former one's forms stays.
    TXmlDocument empty;
    empty.LoadXML("<set><menu/></set>");
    tree_.LoadXML(empty.DocumentElement());
    return true;
  }
  tree_.LoadXML(copy);
  const std::vector<std::string> stored = StoredKeys(data);
  // A stored list wins and derived_ stays empty. Without one, the former ticks are reapplied by
  // key, and only the keys that matched in the new tree become derived_. Former ticks {A, B} on a
  // menu holding only A give derived_ {A}.
  Tick(stored.empty() ? former : stored);
  derived_ = stored.empty() ? CheckedKeys() : std::vector<std::string>();
  return true;
}

std::vector<std::string> TselectPrepareModelsFrm::PackageKeys(IPackageData& data) {
  // Fill runs first so that derived_ belongs to this place.
  Fill(data);
  std::vector<std::string> stored = StoredKeys(data);
  // A stored list always wins over derived_.
  return stored.empty() ? derived_ : stored;
}

std::vector<std::string> TselectPrepareModelsFrm::StoredKeys(IPackageData& data) {
  const std::string file = ListFileName(data);
  if (!data.FileExists(file)) return {};
  TMemoryStream stream;
  data.GetStream(file, stream);
  const std::string bytes(static_cast<const char*>(stream.Memory()),
                          static_cast<size_t>(stream.Size()));
  // An empty file counts as no list, like a missing one.
  if (bytes.empty()) return {};
  return PrepareModelsKeys(bytes);
}

void TselectPrepareModelsFrm::Tick(const std::vector<std::string>& keys) {
  // No keys leave every box as it was loaded.
  if (keys.empty()) return;
  TStringList list;
  for (const std::string& key : keys) list.Add(key);
  WalkChildrenFirst(tree_, [&](TVXMLTreeNode& node) {
    const std::string key = ModelKey(node);
    if (!key.empty() && list.IndexOf(key) >= 0) tree_.SetCheckState(node, true);
  });
}

void TselectPrepareModelsFrm::CheckAllClick(bool checked) {
  if (checked)
    tree_.CheckAll();
  else
    tree_.UncheckAll();
}

std::vector<std::string> TselectPrepareModelsFrm::CheckedKeys() const {
  std::vector<std::string> keys;
  WalkChildrenFirst(tree_, [&](TVXMLTreeNode& node) {
    const std::string key = ModelKey(node);
    // Only fully checked nodes count. A form whose pages are only partly ticked adds the ticked
    // pages, not itself.
    if (!key.empty() && node.CheckState() == TVCheckState::Checked) keys.push_back(key);
  });
  return keys;
}

void TselectPrepareModelsFrm::Accept(IPackageData& data) {
  const std::string text = PrepareModelsText(CheckedKeys());
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  stream.SetPosition(0);
  // When the write fails, the server's reason, if it gives one, is added to the message, and
  // derived_ is kept.
  if (!data.PutStream(ListFileName(data), stream)) {
    const std::string reason = data.ServerError();
    throw Exception("Не удалось сохранить список моделей " + std::string(kPrepareModelsFile) +
                    (reason.empty() ? "" : ": " + reason));
  }
  // From now on the stored list alone decides PackageKeys for this place.
  derived_.clear();
}

void TselectPrepareModelsFrm::RestoreColWidths() {
  try {
    std::string widths;
    if (TSettingsStore::User().ReadValue(kSelectPrepareModelsKey, kSelectPrepareModelsWidths,
                                         widths))
      tree_.SetColWidths(widths);
  } catch (const Exception&) {
    // No configuration folder: the columns keep their designed widths.
  }
}

void TselectPrepareModelsFrm::SaveColWidths() {
  try {
    TSettingsStore::User().WriteValue(kSelectPrepareModelsKey, kSelectPrepareModelsWidths,
                                      tree_.ColWidths());
  } catch (const Exception&) {
    // Widths that cannot be kept are no reason to lose the choice.
  }
}

}  // namespace tarq
