/*
 * Reads, merges, parses and edits the XML import templates options document. LoadXMLImportOptions
 * reads the text through an IXMLImportOptionsPlace, either from disk or from storage. A
 * lock-server place's text is bounded in node count, a missing file becomes empty options, and in
 * configurator mode stored models overlay the disk ones by id. BuildXMLImportTemplates serialises
 * the document and feeds it to TXMLTransferParser, whose open-element pointers decide where each
 * element's hash node goes. TAdjustXMLImportFrm keeps a menu, a local copy and an edited copy.
 * Prepare must run before Change, Change commits the model being left into the edited copy, and
 * Store writes that copy back.
 */
#include "app/import/xmlimporttemplates.h"

#include <filesystem>
#include <utility>

#include "app/import/selectmodel.h"
#include "core/hashtree.h"
#include "core/programfile.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "runtime/datapath.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"
#include "runtime/showdocument.h"
#include "runtime/structure.h"
#include "xmls/xmltreelist.h"

namespace tarq {

namespace {

// Empty until SetXMLImportSettingsRunner installs one; while empty, ShowXMLImportSettings does
// nothing.
TXMLImportSettingsRunner settingsRunner;

std::string StreamText(TMemoryStream& stream) {
  // Copies exactly Size() bytes from the buffer, so no terminator is needed and embedded zero
  // bytes are kept.
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// The model elements of an options document.
std::vector<TXmlNode> Models(const TXmlDocument& options) {
  std::vector<TXmlNode> models;
  const TXmlNode root = options.DocumentElement();
  // A document with no root element gives no models, so callers need not check for one.
  if (!root) return models;
  for (const TXmlNode& child : root.ChildElements())
    if (child.Name() == "model") models.push_back(child);
  return models;
}

// Puts model into options, in place of the model with its id or after the
// others.
void PutModel(TXmlDocument& options, const TXmlNode& model) {
  const std::string id = model.GetAttribute("id");
  TXmlNode root = options.DocumentElement();
  for (TXmlNode& old : Models(options))
    if (old.GetAttribute("id") == id) {
      // Inserting before the old element and then removing it keeps the replacement at the old
      // model's position; with duplicate ids only the first match is replaced.
      root.InsertBefore(model, old);
      root.RemoveChild(old);
      return;
    }
  // No model has this id, so the model is appended as the root's last child.
  root.AppendChild(model);
}

void SetAttr(THashNode* node, const char* name, const std::string& value) {
  // Attributes of the template tree are kept as named child values of the node.
  node->GetChildren()->SetValue(name, value);
}

}  // namespace

// ---- The options file --------------------------------------------------------

bool TXMLImportOptionsPlace::ConfiguratorMode() const { return configuration_.ConfiguratorMode(); }

// Whether the place is on a lock server depends only on the configuration's data path.
bool TXMLImportOptionsPlace::OnLockServer() const { return IsLockServerPath(configuration_.DataPath()); }

// The name on a lock-server place is no file of this machine: read or
// written with local calls it would land in the current folder.
bool TXMLImportOptionsPlace::ReadDisk(std::string& text) {
  if (OnLockServer()) {
    // On a lock server the "disk" is the storage, and an empty answer counts as no file.
    text = ReadStorage();
    return !text.empty();
  }
  const std::string name = configuration_.GetOptionsFileName();
  // A missing or non-regular file gives false and leaves text untouched; errors raised while
  // loading reach the caller, and LoadXMLImportOptions rewraps EInOutError with the file's name.
  if (!std::filesystem::is_regular_file(name)) return false;
  TMemoryStream stream;
  stream.LoadFromFile(name);
  text = StreamText(stream);
  return true;
}

// An injected façade function wins; otherwise the process-wide Proxy() is used.
TProxy* TXMLImportOptionsPlace::Facade() const { return facade_ ? facade_() : Proxy(); }

std::string TXMLImportOptionsPlace::ReadStorage() {
  TProxy* facade = Facade();
  // With no façade the result is the same as storage holding nothing, so readers fall back to
  // empty options.
  if (facade == nullptr) return "";
  TMemoryStream stream;
  if (!facade->GetStream(configuration_.GetOptionsFileName(), stream)) return "";
  return StreamText(stream);
}

void TXMLImportOptionsPlace::WriteDisk(const std::string& text) {
  // A lock-server place writes its "disk" through storage as well.
  if (OnLockServer()) return WriteStorage(text);
  TFileStream file(configuration_.GetOptionsFileName(), fmCreate);
  file.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TXMLImportOptionsPlace::WriteStorage(const std::string& text) {
  TProxy* facade = Facade();
  // Unlike reading, writing with no façade raises, so an edit is never dropped without a message.
  if (facade == nullptr) throw Exception("Нет связи с хранилищем данных");
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  // Rewinds so that PutStream reads the text from its first byte.
  stream.SetPosition(0);
  facade->PutStream(configuration_.GetOptionsFileName(), stream);
}

std::string TXMLImportOptionsPlace::FileName() const { return configuration_.GetOptionsFileName(); }

int64_t XMLImportOptionsNodes(const IXMLImportOptionsPlace& place) {
  // Text from a lock server is parsed within the place bound; a local file has no node limit.
  return place.OnLockServer() ? kLockServerDocumentMaxNodes : TXmlDocument::kAnyNodes;
}

TXmlDocument LoadXMLImportOptions(IXMLImportOptionsPlace& place) {
  TXmlDocument options;
  std::string text;
  // The same prefix names the file in both the read error and the format error.
  const std::string refused = "Файл шаблонов импорта XML \"" + place.FileName() + "\" не может быть прочитан: ";
  bool read = false;
  try {
    read = place.ReadDisk(text);
  } catch (const EInOutError& error) {
    // A non-zero error code is turned into the system's reason text; otherwise the exception's own
    // message is used, and the code is passed on.
    throw EInOutError(refused + (error.ErrorCode() != 0 ? SysErrorReason(error.ErrorCode()) : error.Message()),
                      error.ErrorCode());
  }
  // A lock-server place that reported nothing gets a second storage read; an empty answer still
  // means no file.
  if (!read && place.OnLockServer()) {
    text = place.ReadStorage();
    read = !text.empty();
  }
  const int64_t nodes = XMLImportOptionsNodes(place);
  // Having no file is not an error: the import gets empty options.
  if (!read) {
    options.LoadXML(kXMLImportEmptyOptions);
  } else if (!options.TryLoadXML(text, nodes) || !options.DocumentElement()) {
    // An answer over the bounds of one from outside is not damaged: its
    // refusal says why.
    const TXmlError& parse = options.ParseError();
    // A parse refused for exceeding the node bound omits the "damaged" wording; a parse that
    // succeeded but has no root reports the missing root instead.
    throw EFormatError(refused + (parse.Refused ? "" : "файл поврежден: ") +
                       (parse.Failed() ? parse.Text() : "нет корневого элемента"));
  }
  // In configurator mode the stored models replace same-id models or are appended; stored text
  // that does not parse is skipped silently.
  if (place.ConfiguratorMode()) {
    TXmlDocument stored;
    const std::string storedText = place.ReadStorage();
    if (!storedText.empty() && stored.TryLoadXML(storedText, nodes))
      for (const TXmlNode& model : Models(stored)) PutModel(options, model);
  }
  return options;
}

// ---- The template tree -------------------------------------------------------

void TXMLTransferParser::StartElement(const std::string& name, TAttrList& attrs) {
  const std::string id = attrs.GetValue("id");
  const std::string source = attrs.GetValue("source");
  const std::string sourceType = attrs.GetValue("sourceType");
  THashNode* node = nullptr;
  // A model resets every deeper pointer, and FindOrAdd merges repeated model ids into one node.
  if (name == "model") {
    modelId_ = id;
    model_ = tree_.FindOrAdd(id);
    form_ = table_ = taxis_ = line_ = nullptr;
    return;
  }
  // Elements outside an open model are ignored, and below it, anything outside an open form is
  // ignored too.
  if (model_ == nullptr) return;
  if (name == "form") {
    form_ = model_->GetChildren()->FindOrAdd("form#" + id);
    table_ = taxis_ = line_ = nullptr;
    return;
  }
  if (form_ == nullptr) return;
  if (name == "table") {
    // For example, table id "1", source "S" and model "M" give "table#1#S#M"; without a source
    // they give "table#1#M".
    const std::string key = source.empty() ? "table#" + id + "#" + modelId_
                                           : "table#" + id + "#" + source + "#" + modelId_;
    node = table_ = form_->GetChildren()->FindOrAdd(key);
    taxis_ = line_ = nullptr;
  } else if (name == "markedtable") {
    node = table_ = form_->GetChildren()->FindOrAdd("table#" + id);
    taxis_ = line_ = nullptr;
  } else if (table_ == nullptr) {
    return;
  } else if (name == "line") {
    // A line inside an open fixed taxis goes under the taxis, otherwise under the table.
    node = line_ = (taxis_ != nullptr ? taxis_ : table_)->GetChildren()->FindOrAdd("line#" + source);
  } else if (name == "summary") {
    node = line_ = table_->GetChildren()->FindOrAdd("summary#" + source);
  } else if (name == "taxis") {
    node = table_->GetChildren()->FindOrAdd("taxis#" + source);
    // Only a fixed taxis becomes current; any other taxis just gets a node, and its lines stay
    // under the table.
    if (sourceType == "fixed") {
      taxis_ = node;
      taxisName_ = id;
      taxisValue_ = source;
    }
  } else if (name == "col" || name == "keycol") {
    // Columns go under the open line or summary, or under the table when neither is open.
    node = (line_ != nullptr ? line_ : table_)->GetChildren()->FindOrAdd(name + "#" + source);
  } else {
    // Unknown element names add nothing and leave the state as it is.
    return;
  }
  if (!sourceType.empty()) SetAttr(node, "srcType", sourceType);
  // A line without an id takes its source as id when sourceType is empty or "col2lineid": <line
  // source="10"/> gives node "line#10" with id "10".
  if (!id.empty())
    SetAttr(node, "id", id);
  else if (name == "line" && (sourceType.empty() || sourceType == "col2lineid"))
    SetAttr(node, "id", source);
  // Every node inside a fixed taxis, except the taxis itself, records that taxis's name and value.
  if (taxis_ != nullptr && node != taxis_) {
    SetAttr(node, "taxisName", taxisName_);
    SetAttr(node, "taxisValue", taxisValue_);
  }
}

void TXMLTransferParser::EndElement(const std::string& name) {
  // Closing an element clears the pointer at its level and all deeper ones; "item" clears the line
  // even though StartElement opens nothing for it.
  if (name == "taxis") {
    taxis_ = nullptr;
  } else if (name == "line" || name == "summary" || name == "item") {
    line_ = nullptr;
  } else if (name == "table" || name == "markedtable") {
    table_ = taxis_ = line_ = nullptr;
  } else if (name == "form") {
    form_ = table_ = taxis_ = line_ = nullptr;
  } else if (name == "model") {
    model_ = form_ = table_ = taxis_ = line_ = nullptr;
  }
}

void BuildXMLImportTemplates(const TXmlDocument& options, THashTree& tree) {
  TXMLTransferParser parser(tree);
  // The parser works on text, so the document is serialised first.
  parser.SetXMLText(options.SaveToString());
  parser.Parse();
}

// ---- The template editor -----------------------------------------------------

TAdjustXMLImportFrm::TAdjustXMLImportFrm(TVXMLTreeList& tree, IXMLImportOptionsPlace& place)
    : tree_(tree), place_(place) {
  TselectModelFrm picker(tree_);  // the same tags and columns as the model picker's
  // After the picker has set up the tree, the first three columns get this editor's captions.
  tree_.Columns[0].Caption = "Название";
  tree_.Columns[1].Caption = "Описание";
  tree_.Columns[2].Caption = "Модель";
  tree_.Loaded();
  // Both copies start empty, so FindModel works even before Prepare runs.
  local_.LoadXML(kXMLImportEmptyOptions);
  edited_.LoadXML(kXMLImportEmptyOptions);
}

void TAdjustXMLImportFrm::Prepare(const TXmlNode& menuSet) {
  // The tree is filled from the menu only once, when it has no item or form tags yet and a menu
  // set is given.
  if (tree_.CountTags("item") == 0 && tree_.CountTags("form") == 0 && menuSet) {
    menu_ = TselectModelFrm::MenuWithImportTwins(menuSet);
    tree_.LoadXML(menu_.DocumentElement());
  }
  std::string text;
  hasLocal_ = false;
  // Outside configurator mode, local_ holds the disk file as a read-only source and edited_ holds
  // the storage copy; in configurator mode the disk file itself is edited.
  if (!place_.ConfiguratorMode()) {
    const int64_t nodes = XMLImportOptionsNodes(place_);
    if (place_.ReadDisk(text) && local_.TryLoadXML(text, nodes) && local_.DocumentElement()) hasLocal_ = true;
    const std::string stored = place_.ReadStorage();
    if (stored.empty() || !edited_.TryLoadXML(stored, nodes) || !edited_.DocumentElement())
      edited_.LoadXML(kXMLImportEmptyOptions);
  } else if (!place_.ReadDisk(text) || !edited_.TryLoadXML(text, XMLImportOptionsNodes(place_)) ||
             !edited_.DocumentElement()) {
    edited_.LoadXML(kXMLImportEmptyOptions);
  }
  if (!hasLocal_) local_.LoadXML(kXMLImportEmptyOptions);
  // Clearing the selection makes the next Change load its text afresh.
  key_.clear();
  node_ = nullptr;
  Text.clear();
  TextEnabled = false;
}

void TAdjustXMLImportFrm::Store() {
  if (place_.ConfiguratorMode()) {
    // Configurator mode writes the whole edited root to disk.
    place_.WriteDisk(std::string(kXMLImportDeclaration) + "\r\n" + edited_.DocumentElement().Xml());
    return;
  }
  // Otherwise a fresh options root is built from the model elements only, so any other children of
  // edited_ are not stored.
  std::string text = std::string(kXMLImportDeclaration) + "\r\n<options>\r\n";
  for (const TXmlNode& model : Models(edited_)) text += model.Xml() + "\r\n";
  text += "</options>";
  place_.WriteStorage(text);
}

TXmlNode TAdjustXMLImportFrm::FindModel(const TXmlDocument& copy, const std::string& key) const {
  for (const TXmlNode& model : Models(copy))
    if (model.GetAttribute("id") == key) return model;
  return {};
}

std::string TAdjustXMLImportFrm::Skeleton(const std::string& key) {
  // A key without a dot uses the whole key as the form and "1" as the table; for example, "F1.T2"
  // gives form "F1" and table "T2".
  std::string form = key, table = "1";
  const size_t dot = key.find('.');
  if (dot != std::string::npos) {
    form = key.substr(0, dot);
    table = key.substr(dot + 1);
    // At most 255 characters, never cutting one in two.
    size_t end = 0;
    // Each outer step passes one UTF-8 lead byte and its 10xxxxxx continuation bytes; 300 two-byte
    // letters are cut to 255 letters, which is 510 bytes.
    for (int count = 0; end < table.size() && count < 255; ++count)
      do ++end;
      while (end < table.size() && (static_cast<unsigned char>(table[end]) & 0xC0) == 0x80);
    table.resize(end);
  }
  return "<model id=\"" + key + "\">\r\n\t<form id=\"" + form + "\">\r\n\t\t<table id=\"" + table +
         "\">\r\n\t\t</table>\r\n\t</form>\r\n</model>\r\n";
}

bool TAdjustXMLImportFrm::Change(TVXMLTreeNode* node) {
  std::string key;
  // Only form or page nodes with a non-empty xmlm attribute carry a model key; any other node
  // gives an empty key.
  if (node != nullptr && node->Element && (node->TagName == "form" || node->TagName == "page") &&
      !node->Element.GetAttribute("xmlm").empty())
    key = node->Element.GetAttribute("key");
  // On leaving a model, its text is parsed with the declaration prepended and put into edited_ by
  // the parsed root's id; on failure key_, node_ and Text stay unchanged.
  if (key != key_ && !key_.empty()) {
    TXmlDocument parsed;
    if (!parsed.TryLoadXML(std::string(kXMLImportDeclaration) + Text)) {
      MessageHook(nullptr, parsed.ParseError().Message, "Ошибка", kMbOk);
      return false;
    }
    PutModel(edited_, parsed.DocumentElement());
  }
  node_ = node;
  // Another node of the same model keeps the text being edited.
  if (key == key_) return true;
  key_ = key;
  TextEnabled = !key.empty();
  Text.clear();
  if (key.empty()) return true;
  // Text comes from the edited copy first, then the local file, then a skeleton.
  if (TXmlNode model = FindModel(edited_, key))
    Text = model.Xml();
  else if (TXmlNode local = FindModel(local_, key))
    Text = local.Xml();
  else
    Text = Skeleton(key);
  return true;
}

// The guide is looked for in the program file's folder.
std::string TAdjustXMLImportFrm::GuideFileName() { return ExtractFilePath(ProgramFileName()) + kXMLImportGuide; }

void TAdjustXMLImportFrm::LinkLabel1Click() {
  const std::string file = GuideFileName();
  // An injected OpenDocument wins over the desktop call.
  if (OpenDocument)
    OpenDocument(file);
  else
    ShowDocument(file, false);
}

void SetXMLImportSettingsRunner(TXMLImportSettingsRunner runner) { settingsRunner = std::move(runner); }

void ShowXMLImportSettings() {
  if (settingsRunner) settingsRunner();
}

}  // namespace tarq
