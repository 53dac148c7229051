/*
 * Keeps the import sources page's XML list in step with the data place. The constructor fits the
 * list view with its tags, columns and edit dialog, and hooks the change and delete events to
 * SaveEnabled. Load fills the list from ReadDataImportList, and Save writes it back through
 * WriteDataImportList. Add and Edit run inside Editing, so a task dialog class that cannot be
 * found becomes a message instead of an exception. RunImport collects the ticked rows' lines
 * through TaskLines and hands them to the runner service.
 */
#include "app/import/importsources.h"

#include "app/import/dataimport.h"
#include "app/import/importtask.h"

#include "platform/stringlist.h"
#include "platform/xmldom.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"
#include "xmls/xmllistview.h"

namespace tarq {

namespace {

// Builds one list column; map, when given, pairs a stored value with its shown text as
// "value=caption", as the means column does.
TXMLListColumn SourceColumn(const char* caption, int width, const char* xpath,
                      std::vector<std::string> map = {}) {
  TXMLListColumn column;
  column.Caption = caption;
  column.Width = width;
  column.XPath = xpath;
  column.Map = std::move(map);
  return column;
}

}  // namespace

TImportSourcesPage::TImportSourcesPage(TStructure& configuration, TProxy& proxy,
                                       TXMLListView& list, TImportSourcesServices services)
    : configuration_(configuration), proxy_(proxy), list_(list), services_(std::move(services)) {
  list_.collectionTag = "tasks";
  list_.itemTag = "task";
  list_.XMLTag.clear();
  list_.EditFormClass = kImportTaskFormClass;
  list_.DelConfirmText = "Выбранный источник будет удален. Продолжить?";
  list_.EnableReorder = false;
  // The first column has neither caption nor path; the others read the task element's path, means
  // and model attributes.
  list_.Columns = {
      SourceColumn("", 20, ""),
      SourceColumn("Маршрут к файлу", 300, "@path"),
      SourceColumn("Способ обработки", 200, "@means",
             {"model=" + ImportMeansCaption("model"), "page=" + ImportMeansCaption("page"),
              "instruction=" + ImportMeansCaption("instruction")}),
      SourceColumn("Модель", 150, "@model"),
  };
  const auto modified = [this] { SaveEnabled = true; };
  list_.OnModified = [modified](TXMLListView&) { modified(); };
  list_.OnDeletion = [modified](TXMLListView&, TXMLListItem&) { modified(); };
}

// The handlers capture this, so they are taken off the list, which outlives the page, before the
// page goes.
TImportSourcesPage::~TImportSourcesPage() {
  list_.OnModified = nullptr;
  list_.OnDeletion = nullptr;
}

std::string TImportSourcesPage::FileName() const { return DataImportListFile(configuration_); }

void TImportSourcesPage::Load() {
  // The list is emptied and loaded_ cleared before reading, so if ReadDataImportList raises, the
  // page shows nothing and a later Save merges into the stored list instead of overwriting it.
  loaded_ = false;
  list_.LoadXML(TXmlDocument("import").DocumentElement());
  SaveEnabled = false;
  const TXmlDocument list = ReadDataImportList(proxy_);
  list_.LoadXML(list.DocumentElement());
  loaded_ = true;
  // Cleared again after filling, so the list just read counts as unchanged.
  SaveEnabled = false;
}

void TImportSourcesPage::Save() {
  TXmlDocument list("import");
  list_.SaveXML(list.DocumentElement());
  if (!loaded_) {
    // The page never showed what the place holds: a list still unreadable
    // raises and stays as it is, one readable now keeps its sources and
    // takes the page's after them, and the page shows them all.
    TXmlDocument stored = ReadDataImportList(proxy_);
    TXmlNode tasks = ImportTasksNode(stored);
    // The page's tasks go after the stored ones, then the page reloads the merged list so that it
    // shows exactly what was written.
    for (const TXmlNode& task : ImportTasksNode(list).ChildElements()) tasks.AppendChild(task);
    WriteDataImportList(proxy_, stored);
    list_.LoadXML(stored.DocumentElement());
    loaded_ = true;
    return;
  }
  WriteDataImportList(proxy_, list);
}

void TImportSourcesPage::Editing(const std::function<void()>& edit) {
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
    // Unticked rows and rows without an element are skipped; each line is built from the element
    // by ImportTaskOf.
    if (item.Checked() && item.Element()) lines.Add(ImportTaskOf(item.Element()).Line());
  }
}

void TImportSourcesPage::RunImport() {
  TStringList lines;
  TaskLines(lines);
  // With no ticked task the user is told to add one, and the runner service is not called.
  if (lines.Count() == 0) {
    MessageHook(Owner, "Для того, чтобы запустить импорт, добавьте новое задание", "Сообщение",
                kMbOk);
    return;
  }
  if (services_.RunImport) services_.RunImport(lines);
}

}  // namespace tarq
