// The XML import templates: per report model, which form and table of an
// organisation's own XML file fill the model and how the file's line and
// column identifiers become the model's row and column codes. All models'
// templates live in one options file of the product ("<prefix>.xmlp" in the
// preferences folder), kept on disk and through the data place's storage.
// TXMLTransferParser reads them into the template tree the data import
// follows; TAdjustXMLImportFrm is the model of their editor, whose window
// (app/import/qt/) shows the configuration's models beside one model's template
// as XML text.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/saxparser.h"
#include "platform/xmldom.h"

namespace tarq {

class THashTree;
class THashNode;
class TProxy;
class TStructure;
class TVXMLTreeList;
class TVXMLTreeNode;

constexpr char kXMLImportDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
constexpr char kXMLImportEmptyOptions[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<options>\r\n</options>";
constexpr char kAdjustXMLImportCaption[] = "Настройка импорта из XML-файлов";
constexpr char kAdjustXMLImportStorage[] = "AdjustXMLImportForm";
constexpr char kXMLImportGuide[] = "xml-import-guide.doc";

// Where the options file is kept.
class IXMLImportOptionsPlace {
 public:
  virtual ~IXMLImportOptionsPlace() = default;
  virtual bool ConfiguratorMode() const = 0;
  // The data root names a lock server.
  virtual bool OnLockServer() const = 0;
  // False when the file is not on disk.
  virtual bool ReadDisk(std::string& text) = 0;
  // "" when storage holds none.
  virtual std::string ReadStorage() = 0;
  virtual void WriteDisk(const std::string& text) = 0;
  virtual void WriteStorage(const std::string& text) = 0;
  // The file's name, as its errors give it.
  virtual std::string FileName() const { return {}; }
};

// The options file of the configuration: on disk at its name, through
// storage by the same name with the process's façade. The disk of a
// lock-server place is the server's, reached through storage too.
class TXMLImportOptionsPlace : public IXMLImportOptionsPlace {
 public:
  // facade: the façade that reaches storage; empty: the process-wide one.
  explicit TXMLImportOptionsPlace(TStructure& configuration, std::function<TProxy*()> facade = {})
      : configuration_(configuration), facade_(std::move(facade)) {}
  bool ConfiguratorMode() const override;
  bool OnLockServer() const override;
  bool ReadDisk(std::string& text) override;
  std::string ReadStorage() override;
  void WriteDisk(const std::string& text) override;
  void WriteStorage(const std::string& text) override;
  std::string FileName() const override;

 private:
  TProxy* Facade() const;

  TStructure& configuration_;
  std::function<TProxy*()> facade_;
};

// The templates an import uses; none when there is no options file. An
// options file that cannot be read or is damaged raises, naming it: an
// import without its templates would load nothing.
TXmlDocument LoadXMLImportOptions(IXMLImportOptionsPlace& place);
// The options of a lock-server place come from outside: they are read as
// an answer, within the bound of a place's documents
// (kLockServerDocumentMaxNodes); a local place's file is the user's own.
int64_t XMLImportOptionsNodes(const IXMLImportOptionsPlace& place);

// Fills the template tree from the options document's text: per model id,
// "form#" + id; under a form "table#" + id + "#" + source + "#" + model id
// (without source "table#" + id + "#" + model id) for a table and
// "table#" + id for a markedtable; under the table (or a fixed taxis)
// "line#" + source, under the table "summary#" + source and "taxis#" +
// source, under the current line or summary (else the table) "keycol#" and
// "col#" + source; attribute children "srcType", "id" and, inside a fixed
// taxis, "taxisName" and "taxisValue".
class TXMLTransferParser : public TCustomXmlScanner {
 public:
  explicit TXMLTransferParser(THashTree& tree) : tree_(tree) {}

  void StartElement(const std::string& name, TAttrList& attrs) override;
  void EndElement(const std::string& name) override;

 private:
  THashTree& tree_;
  THashNode* model_ = nullptr;
  THashNode* form_ = nullptr;
  THashNode* table_ = nullptr;
  THashNode* taxis_ = nullptr;  // the fixed taxis open now
  THashNode* line_ = nullptr;
  std::string modelId_;
  std::string taxisName_, taxisValue_;
};

// Builds the template tree of an options document.
void BuildXMLImportTemplates(const TXmlDocument& options, THashTree& tree);

// The template editor's model.
class TAdjustXMLImportFrm {
 public:
  TAdjustXMLImportFrm(TVXMLTreeList& tree, IXMLImportOptionsPlace& place);

  // Fills the tree from the menu set on first use and loads the copies of
  // the templates (before the window shows).
  void Prepare(const TXmlNode& menuSet);
  // The window closed: every model template of the edited copy is stored.
  void Store();

  // The focused node changed. False when the template text left does not
  // parse: the reason is shown, the old node is to be selected again and
  // the text keeps focus.
  bool Change(TVXMLTreeNode* node);

  // The template text of the model shown, and whether it can be edited.
  std::string Text;
  bool TextEnabled = false;
  const std::string& Key() const { return key_; }
  TVXMLTreeNode* Node() const { return node_; }
  TXmlDocument& Edited() { return edited_; }

  // The text shown for a model that no copy holds.
  static std::string Skeleton(const std::string& key);

  // The guide to the template format, which the build puts beside the
  // program.
  static std::string GuideFileName();
  // The link "Описание шаблонов XML-импорта": opens the guide.
  void LinkLabel1Click();
  // Opens a document in the desktop's program for it (replaceable for
  // tests).
  std::function<void(const std::string&)> OpenDocument;

 private:
  TXmlNode FindModel(const TXmlDocument& copy, const std::string& key) const;

  TVXMLTreeList& tree_;
  IXMLImportOptionsPlace& place_;
  TXmlDocument menu_;
  TXmlDocument local_;
  TXmlDocument edited_;
  bool hasLocal_ = false;
  std::string key_;
  TVXMLTreeNode* node_ = nullptr;
};

// Shows the template editor; installed by the program's windows.
using TXMLImportSettingsRunner = std::function<void()>;
void SetXMLImportSettingsRunner(TXMLImportSettingsRunner runner);
void ShowXMLImportSettings();

}  // namespace tarq
