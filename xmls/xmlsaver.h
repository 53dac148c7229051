// Keeps the state of chosen bound controls of a dialog as one XML document
// and loads it back: the dialog decides where the document lives and hands
// the saver a stream. The document is windows-1251 text after the
// declaration line; characters that code page lacks are written as
// character references, so nothing typed is lost.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/xmldom.h"

namespace tarq {

class IXMLBoundControl;
class TStream;
class TXMLSaver;

// What one element of the document holds: a bound control's state, or a
// constant text that is written and never read back.
class TXMLSaverItem {
 public:
  explicit TXMLSaverItem(TXMLSaver& saver) : saver_(&saver) {}
  TXMLSaverItem(const TXMLSaverItem&) = delete;
  TXMLSaverItem& operator=(const TXMLSaverItem&) = delete;
  ~TXMLSaverItem();

  // An object that is no bound control is ignored; a control clears Value.
  // The item leaves the saver when its control is destroyed.
  void SetComponent(QObject* component);
  QObject* Component() const { return component_; }
  // Clears Component.
  void SetValue(const std::string& value);
  const std::string& Value() const { return value_; }
  // Element name; empty: the innermost root element itself.
  std::string TagName;
  // Inactive items are neither saved nor loaded.
  bool Active = false;

  // The control's name, "(" tag ")", or both.
  std::string DisplayName() const;

 private:
  TXMLSaver* saver_;
  QObject* component_ = nullptr;
  QMetaObject::Connection destroyed_;
  std::string value_;
};

class TXMLSaver : public QObject {
  Q_OBJECT

 public:
  // owner is the form; with IncludeForm it is stored too when it is a bound
  // control.
  explicit TXMLSaver(QObject* owner = nullptr);
  ~TXMLSaver() override;

  bool IncludeForm = false;
  std::string FormTag;  // the owner's element; empty: the innermost root itself
  std::string RootTag;  // names of the root elements joined by "/"; must not be empty
  std::function<void(TXMLSaver& sender)> OnLoaded;  // after every load
  std::function<void(TXMLSaver& sender)> OnSaved;   // after every save

  TXMLSaverItem& AddItem();
  int Count() const { return static_cast<int>(items_.size()); }
  TXMLSaverItem& Item(int index) const { return *items_.at(static_cast<size_t>(index)); }
  void RemoveItem(const TXMLSaverItem* item);

  // Builds the document and writes it; raises EXmlError for a root or tag
  // name that is no element name, and then writes nothing.
  void SaveToStream(TStream& stream);
  // The file is written only once the document is built.
  void SaveToFile(const std::string& fileName);
  // A stream without a well-formed document applies nothing to the controls;
  // OnLoaded still fires.
  void LoadFromStream(TStream& stream);
  // Nothing (no event) when there is no such file.
  void LoadFromFile(const std::string& fileName);
  // Loads the owner and the items from the current document.
  void ApplyDocument();

  const TXmlDocument& Document() const { return document_; }

 private:
  std::string Build();
  IXMLBoundControl* BoundOwner() const;

  TXmlDocument document_;
  std::vector<std::unique_ptr<TXMLSaverItem>> items_;
};

}  // namespace tarq
