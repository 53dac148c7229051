/*
 * Builds one XML document from a dialog's controls and applies it back to them. Saving creates the
 * nested root elements named in RootTag, lets the owning form (with IncludeForm, when it is a
 * bound control) and then each active item write into the innermost root, and serializes the
 * result after the declaration line. Loading reads a stream into the stored document, and
 * ApplyDocument walks the same tags back down, handing each element it finds to the owner and to
 * the active bound items; constant-value items are only written. The saver owns its items through
 * unique_ptrs, and each item's connection to its control's destroyed signal takes the item out of
 * the saver. OnSaved and OnLoaded fire at the end of each save and each load.
 */
#include "xmls/xmlsaver.h"

#include <filesystem>

#include "platform/codepage.h"
#include "platform/streams.h"
#include "xmls/xmlbound.h"

namespace tarq {

namespace {

// The declaration names windows-1251, the same encoding Build passes to Xml, so the two must
// change together.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";

// The root path's names, each cut to 255 characters.
std::vector<std::string> RootNames(const std::string& rootTag) {
  // The tag is split at every slash, e.g. "a/b" gives {"a", "b"}; an empty part, as between two
  // slashes, stays in the list as an empty name.
  std::vector<std::string> names;
  size_t start = 0;
  while (true) {
    const size_t slash = rootTag.find('/', start);
    // When no slash follows, substr(start, npos) takes the rest of the string.
    const std::string part = rootTag.substr(start, slash == std::string::npos ? slash : slash - start);
    std::string name;
    size_t pos = 0;
    // The 255 cap counts Utf8Next steps, one per character taken, not bytes.
    for (int count = 0; pos < part.size() && count < 255; ++count) Utf8Append(name, Utf8Next(part, pos));
    names.push_back(name);
    if (slash == std::string::npos) return names;
    start = slash + 1;
  }
}

}  // namespace

// ---- Items ------------------------------------------------------------------

TXMLSaverItem::~TXMLSaverItem() { QObject::disconnect(destroyed_); }

// An object that is not a bound control is ignored entirely, so the old component and its
// connection stay as they were.
void TXMLSaverItem::SetComponent(QObject* component) {
  if (component != nullptr && AsBoundControl(component) == nullptr) return;
  // Disconnecting first means a replaced control's destruction no longer removes this item.
  QObject::disconnect(destroyed_);
  component_ = component;
  if (component == nullptr) return;
  value_.clear();
  TXMLSaver* saver = saver_;
  // The saver is the connection's context, so Qt drops the connection if the saver goes first; the
  // lambda erases the item from the saver's vector, which destroys it.
  destroyed_ = QObject::connect(component, &QObject::destroyed, saver,
                                [saver, this] { saver->RemoveItem(this); });
}

void TXMLSaverItem::SetValue(const std::string& value) {
  // SetComponent(nullptr) returns before it clears value_, so the value set here survives and the
  // item becomes a constant.
  value_ = value;
  SetComponent(nullptr);
}

std::string TXMLSaverItem::DisplayName() const {
  // E.g. control "edName" with tag "name" gives "edName(name)"; with no control and tag "x" it
  // gives "(x)".
  const std::string name = component_ != nullptr ? component_->objectName().toStdString() : "";
  if (TagName.empty()) return name;
  return name + "(" + TagName + ")";
}

// ---- The saver --------------------------------------------------------------

TXMLSaver::TXMLSaver(QObject* owner) : QObject(owner) {}

TXMLSaver::~TXMLSaver() = default;

TXMLSaverItem& TXMLSaver::AddItem() {
  // Items live on the heap, so the returned reference stays valid while the vector grows.
  items_.push_back(std::make_unique<TXMLSaverItem>(*this));
  return *items_.back();
}

void TXMLSaver::RemoveItem(const TXMLSaverItem* item) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    // Erasing destroys the item, and its destructor disconnects the destroyed signal; a pointer
    // not in the list changes nothing.
    if (it->get() == item) {
      items_.erase(it);
      return;
    }
  }
}

IXMLBoundControl* TXMLSaver::BoundOwner() const {
  return IncludeForm && parent() != nullptr ? AsBoundControl(parent()) : nullptr;
}

// The document is built in a local and stored in document_ only after every SaveXML has returned,
// so a throw leaves the previous document in place.
std::string TXMLSaver::Build() {
  TXmlDocument document;
  TXmlNode root;
  // Each name becomes a child of the one before, and root ends at the innermost, e.g. "a/b" gives
  // <a><b/></a> with root at b.
  for (const std::string& name : RootNames(RootTag)) {
    TXmlNode element = document.CreateElement(name);
    if (root) {
      root = root.AppendChild(element);
    } else {
      document.SetDocumentElement(element);
      root = document.DocumentElement();
    }
  }
  // The owner writes before the items, so its content comes first under the root.
  if (IXMLBoundControl* owner = BoundOwner())
    owner->SaveXML(FormTag.empty() ? root : root.AppendChild(document.CreateElement(FormTag)));
  for (const auto& item : items_) {
    if (!item->Active) continue;
    // An item without a control falls to the constant branch, which writes only when both Value
    // and TagName are non-empty.
    if (IXMLBoundControl* bound = AsBoundControl(item->Component())) {
      bound->SaveXML(item->TagName.empty() ? root
                                           : root.AppendChild(document.CreateElement(item->TagName)));
    } else if (!item->Value().empty() && !item->TagName.empty()) {
      TXmlNode constant = root.AppendChild(document.CreateElement(item->TagName));
      constant.SetText(item->Value());
    }
  }
  document_ = document;
  return kDeclaration + document.DocumentElement().Xml("windows-1251");
}

void TXMLSaver::SaveToStream(TStream& stream) {
  const std::string bytes = Build();
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  if (OnSaved) OnSaved(*this);
}

void TXMLSaver::SaveToFile(const std::string& fileName) {
  // The document is built in memory first, so a failing Build raises before the file is opened.
  TMemoryStream built;
  SaveToStream(built);
  built.SaveToFile(fileName);
}

void TXMLSaver::LoadFromStream(TStream& stream) {
  // A stream that holds no document leaves an empty one, which applies
  // nothing.
  document_.TryLoadFromStream(stream);
  ApplyDocument();
}

void TXMLSaver::LoadFromFile(const std::string& fileName) {
  std::error_code error;
  // The error_code overload keeps is_regular_file from throwing; a missing path returns without
  // OnLoaded.
  if (!std::filesystem::is_regular_file(fileName, error)) return;
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TXMLSaver::ApplyDocument() {
  TXmlNode root = document_.DocumentElement();
  // With a RootTag the root is found by the absolute path "/" + RootTag, so a document with other
  // root names applies nothing.
  if (root && !RootTag.empty()) root = document_.SelectSingleNode("/" + RootTag);
  if (root) {
    if (IXMLBoundControl* owner = BoundOwner()) {
      const TXmlNode target = FormTag.empty() ? root : root.SelectSingleNode(FormTag);
      if (target) owner->LoadXML(target);
    }
    for (size_t i = 0; i < items_.size(); ++i) {
      const TXMLSaverItem& item = *items_[i];
      IXMLBoundControl* bound = AsBoundControl(item.Component());
      if (bound == nullptr || !item.Active) continue;
      // A tag that is not found skips that control, leaving its current state.
      const TXmlNode target = item.TagName.empty() ? root : root.SelectSingleNode(item.TagName);
      if (target) bound->LoadXML(target);
    }
  }
  // OnLoaded fires even when nothing was applied.
  if (OnLoaded) OnLoaded(*this);
}

}  // namespace tarq
