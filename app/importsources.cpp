/*
 * Keeps the list of import source tasks in an "import" XML file in the configuration's data
 * folder, read and written through the proxy. The constructor sets up the list view and links its
 * modification and deletion events to SaveEnabled. Load fills the list from the file, or from an
 * empty root, and clears SaveEnabled; Save writes it back as windows-1251. RunImport turns the
 * checked tasks into tab-separated lines for the injected service.
 */
#include "app/importsources.h"

#include "platform/streams.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "platform/xmldom.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"
#include "xmls/xmllistview.h"

namespace tarq {

namespace {

// The order of these fields is the order of the tab-separated fields in every task line.
constexpr const char* kTaskFields[] = {"path",  "means", "model",          "encoding",
                                       "format", "cells", "listProcessing", "linenumbers"};

TXMLListColumn Column(const char* caption, int width, const char* xpath,
                      std::vector<std::string> map = {}) {
  TXMLListColumn column;
  column.Caption = caption;
  column.Width = width;
  column.XPath = xpath;
  column.Map = std::move(map);
  return column;
}

}  // namespace

std::string ImportTaskLineOf(const TXmlNode& task) {
  std::string line;
  for (const char* field : kTaskFields) {
    // Comparing the pointer with the first entry puts a tab before every field but the first, so
    // each line has seven tabs even when attributes are empty.
    if (field != kTaskFields[0]) line += '\t';
    line += task.GetAttribute(field);
  }
  return line;
}

TImportSourcesPage::TImportSourcesPage(TStructure& configuration, TProxy& proxy,
                                       TXMLListView& list, TImportSourcesServices services)
    : configuration_(configuration), proxy_(proxy), list_(list), services_(std::move(services)) {
  list_.collectionTag = "tasks";
  list_.itemTag = "task";
  list_.XMLTag.clear();
  list_.EditFormClass = kEditForm;
  list_.DelConfirmText = "Выбранный источник будет удален. Продолжить?";
  list_.EnableReorder = false;
  // The means column maps each stored code to the caption shown.
  list_.Columns = {
      Column("", 20, ""),
      Column("Маршрут к файлу", 300, "@path"),
      Column("Способ обработки", 200, "@means",
             {"model=Для одной модели", "page=Модель задана для страницы",
              "instruction=Модель задана инструкцией"}),
      Column("Модель", 150, "@model"),
  };
  // Any change or deletion enables saving, and Load clears it again.
  const auto modified = [this] { SaveEnabled = true; };
  list_.OnModified = [modified](TXMLListView&) { modified(); };
  list_.OnDeletion = [modified](TXMLListView&, TXMLListItem&) { modified(); };
}

// The handlers capture this while the list is held outside the page, so they are cleared before
// the page goes.
TImportSourcesPage::~TImportSourcesPage() {
  list_.OnModified = nullptr;
  list_.OnDeletion = nullptr;
}

std::string TImportSourcesPage::FileName() const {
  // The file sits in the same folder as the configuration's data file.
  return ExtractFilePath(configuration_.GetDataFileName()) + kFileName;
}

void TImportSourcesPage::Load() {
  TXmlDocument document;
  const std::string file = FileName();
  // A place where no source was ever kept has no file: its list is empty.
  if (proxy_.FileExists(file)) {
    TMemoryStream stream;
    if (proxy_.GetStream(file, stream)) {
      stream.SetPosition(0);
      // A failed parse leaves the document without a root, which is handled below.
      document.TryLoadFromStream(stream);
    }
  }
  const TXmlNode root = document.DocumentElement();
  // A root with any other name is treated as if there were no file.
  if (root && root.Name() == "import") {
    list_.LoadXML(root);
  } else {
    TXmlDocument empty;
    empty.SetDocumentElement(empty.CreateElement("import"));
    list_.LoadXML(empty.DocumentElement());
  }
  SaveEnabled = false;
}

void TImportSourcesPage::Save() {
  TXmlDocument document;
  document.SetDocumentElement(document.CreateElement("import"));
  list_.SaveXML(document.DocumentElement());
  // The declared encoding matches the one the root is serialised in.
  const std::string text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n" +
                           document.DocumentElement().Xml("windows-1251");
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  stream.SetPosition(0);
  proxy_.PutStream(FileName(), stream);
}

void TImportSourcesPage::Editing(const std::function<void()>& edit) {
  // A missing editor class is reported through the service when one is given, otherwise it is
  // ignored; any other exception reaches the caller.
  try {
    edit();
  } catch (const EClassNotFound&) {
    if (services_.SayEditorNotBuilt) services_.SayEditorNotBuilt();
  }
}

void TImportSourcesPage::Add() {
  Editing([this] { list_.AddItem(); });
}

void TImportSourcesPage::Edit() {
  if (list_.Selected() == nullptr) return;
  Editing([this] { list_.EditSelected(); });
}

void TImportSourcesPage::Delete() { list_.DeleteSelected(); }

void TImportSourcesPage::TaskLines(TStringList& lines) const {
  lines.Clear();
  for (int i = 0; i < list_.Count(); ++i) {
    const TXMLListItem& item = list_.Item(i);
    // Only checked items that have an element become tasks.
    if (item.Checked() && item.Element()) lines.Add(ImportTaskLineOf(item.Element()));
  }
}

void TImportSourcesPage::RunImport() {
  TStringList lines;
  TaskLines(lines);
  // With no checked task, the user is told to add one and the service is not called.
  if (lines.Count() == 0) {
    MessageHook(Owner, "Для того, чтобы запустить импорт, добавьте новое задание", "Сообщение",
                kMbOk);
    return;
  }
  if (services_.RunImport) services_.RunImport(lines);
}

}  // namespace tarq
