// The page "Импорт данных" of the data operations window, as a model: the
// import sources of the data place (the list kept as "dataImport.xml" in the
// folder of its data file, read and written through the storage layer), their
// editing in the import task dialog, and the start of the import with the
// ticked sources. The list itself is an XML list the view shows.
#pragma once

#include <functional>
#include <string>

namespace tarq {

class TProxy;
class TStringList;
class TStructure;
class TXMLListView;

struct TImportSourcesServices {
  // Runs the import of the task lines.
  std::function<void(const TStringList& lines)> RunImport;
  // Says that the import task dialog is not built into the program.
  std::function<void()> SayEditorNotBuilt;
};

class TImportSourcesPage {
 public:
  // Sets up list (the columns, the elements, the import task dialog as its
  // edit dialog and the delete question) and keeps it; the list, the façade and the configuration must
  // outlive the page.
  TImportSourcesPage(TStructure& configuration, TProxy& proxy, TXMLListView& list,
                     TImportSourcesServices services = {});
  ~TImportSourcesPage();

  // The place's list "dataImport.xml", in the folder of its data file.
  std::string FileName() const;
  // The opening: the list read from the place (empty when it has none).
  // A damaged list raises; the page then never writes over it.
  void Load();
  // "Сохранить источники".
  bool SaveEnabled = false;
  void Save();
  // "+", "=", "-": each enables saving when the list changed.
  void Add();
  void Edit();
  void Delete();
  // The task lines of the ticked rows: each row's eight attributes joined
  // by TAB.
  void TaskLines(TStringList& lines) const;
  // "Запустить импорт".
  void RunImport();

  void* Owner = nullptr;  // the window the messages belong to

 private:
  // Runs an edit of the list; an edit dialog that is not built says so.
  void Editing(const std::function<void()>& edit);

  TStructure& configuration_;
  TProxy& proxy_;
  TXMLListView& list_;
  TImportSourcesServices services_;
  bool loaded_ = false;
};

}  // namespace tarq
