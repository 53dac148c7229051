// The export window "Экспорт": the checked report forms of the current menu
// set, filled with the stored data, written as one Word document (opened at
// once), as a set of Word documents or as a set of Excel workbooks in a
// folder. Every model goes through a hidden report grid prepared and
// filled as for editing, and is freed once written; a model's pages become
// sections or sheets of their own. Word bodies are streamed to a temporary
// file, so a whole report is never held as one text.
//
// The tree belongs to whoever shows it (the window's tree widget, or a
// test); messages and questions go through the message hook.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/output/formsoutput.h"

namespace tarq {

class TFastGridExcel;
class TFastStyles;
class TFileStream;
class TStructure;
class TVXMLTreeList;
class TXBRLRepGrid;

inline constexpr char kExportCaption[] = "Экспорт";
inline constexpr char kExportOptionsKey[] = "software\\morvanel\\xbrlReports\\exportWord";

enum class TExportKind { SingleWord, WordSet, ExcelSet };

struct TExportOptions {
  TExportKind Kind = TExportKind::SingleWord;
  std::string DestDir;
  bool Clear = false;           // "Очищать папку перед экспортом"
  bool OpenInExplorer = false;  // "Открывать папку в проводнике"
  bool FilePerModel = true;     // "Файл на модель", else "Файл на форму"
  bool Headers = false;         // "Отображать \"шапки\" форм"
  bool PrintEmpty = false;      // "Выгружать незаполненные разделы"
  bool PageBreaks = false;      // "Начинать подразделы с новой страницы"
  bool RubThousands = false;    // "Монетарные  показатели в тысячах"
  bool Round1000 = false;       // "Округлять до тыс. рублей"
  bool HideEmpty = false;       // "Пропускать пустые строки"
  // How list values appear: 0 as on the forms, 1 as the taxonomy's
  // descriptions, 2 as XBRL dimension members.
  int Lists = 0;
};

// Which controls take input.
struct TExportEnabling {
  bool SetControls = false;  // the folder, its two switches and the grouping
  bool Round1000 = false;
};

class TexportFrm {
 public:
  static constexpr char kNoFolder[] = "Не указана папка для записи набора файлов";
  static constexpr char kFolderMissing[] = "Не найдена папка для записи набора файлов\r\n";
  static constexpr char kDone[] = "Операция выполнена. Результат записан в папку:\r\n";

  // Gives tree the menu's rules and columns.
  TexportFrm(TStructure& configuration, TVXMLTreeList& tree, TFormsOutputServices services = {});
  ~TexportFrm();
  TexportFrm(const TexportFrm&) = delete;
  TexportFrm& operator=(const TexportFrm&) = delete;

  TExportOptions& Options() { return options_; }
  TExportEnabling Enabling() const;
  TVXMLTreeList& Tree() { return tree_; }

  // Before the window shows: the stored options and the menu set of the
  // current period.
  void Execute();
  // When the window closes: the options are stored.
  void SaveOptions();
  void CheckAllClick(bool checked) { CheckAllForms(tree_, checked); }

  // "Экспорт". False when it stopped before writing: no folder, no form or
  // page ticked, the editing windows' unsaved changes or the question on
  // clearing the folder answered "Отмена".
  bool BitBtn1Click();

  // The forms' progress: (done, total).
  std::function<void(int done, int total)> OnProgress;
  // The files written by the last export, in order (the single document
  // too, before it is opened).
  const std::vector<std::string>& Written() const { return written_; }

 private:
  // The options from the settings store, or (save) into it.
  void ExchangeOptions(bool save);
  // Walks the checked forms; exporting false only counts them.
  int WalkForms(bool exporting);
  void ExportModel(const std::string& group, const std::string& section, const std::string& key);
  void ExportGrid(TXBRLRepGrid& grid, const std::string& group, const std::string& section);
  void WriteGridWord(TXBRLRepGrid& grid);
  // The custom header (footer) form of grid as a grid of its own, when it
  // has one and the option is on.
  void WriteHeaderFooterHtml(TXBRLRepGrid& grid, bool header);
  // The file of the current group in the folder.
  std::string GroupFile(const char* ext) const;
  void WriteWordFile();
  void FinishExcel();
  void Open(const std::string& path, bool autoDelete);

  TStructure& configuration_;
  TVXMLTreeList& tree_;
  TFormsOutputServices services_;
  TExportOptions options_;
  std::string colWidths_;
  std::vector<std::string> written_;

  // The state of one export.
  std::unique_ptr<TFormsOutputContext> context_;
  std::string folder_;
  std::string currentGroup_;
  std::unique_ptr<TFastStyles> styles_;
  std::string bodyFile_;
  std::unique_ptr<TFileStream> body_;
  std::unique_ptr<TFastGridExcel> excel_;
  bool first_ = true;
  int orientation_ = 0;
  int done_ = 0;
  int total_ = 0;
};

}  // namespace tarq
