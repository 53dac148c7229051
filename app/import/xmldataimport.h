// The import of an organisation's XML data file through the XML import
// templates (app/import/xmlimporttemplates.h): the file's forms, tables and lists
// are read element by element, each table goes into the report model its
// template names, loaded into a hidden report grid, and every model is
// checked and saved when the next one begins and at the end.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/saxparser.h"
#include "repgrid/repgrid.h"

namespace tarq {

class THashNode;
class THashTree;
class IXMLImportOptionsPlace;

// What the XML import needs of the import runner.
class IXMLImportHost {
 public:
  virtual ~IXMLImportHost() = default;
  virtual void Log(const std::string& text) = 0;
  // A line that says the file or a model failed to load.
  virtual void LogError(const std::string& text) { Log(text); }
  virtual void ProcessMessages() = 0;
  // Prepares the hidden grid for the model (with the cell editors for the
  // paste mode pmText), its dictionaries answered and, for pmText and
  // pmImport, loaded.
  virtual void PrepareGrid(TXBRLRepGrid& grid, const std::string& model, TPasteMode mode) = 0;
  // Replaces the model's stored facts with the grid's, showing progress;
  // false when the model could not be written (another user holds it).
  virtual bool SaveGrid(TXBRLRepGrid& grid) = 0;
  // Whether the current period has the model a template names.
  virtual bool HasModel(const std::string& model) = 0;
};

class TGridImportTask {
 public:
  // templates: the tree TXMLTransferParser built; the task removes what a
  // pass has used from it.
  TGridImportTask(IXMLImportHost& host, THashTree& templates, TPasteMode mode);
  ~TGridImportTask();
  TGridImportTask(const TGridImportTask&) = delete;
  TGridImportTask& operator=(const TGridImportTask&) = delete;

  // Reads the data file, twice when a table is shared by two templates.
  // Raises for a file that cannot be read.
  void Run(const std::string& path);
  // The values of the file's tables that no template line or column placed
  // in the model (a model whose facts are replaced loses what it held
  // there); and whether the file had any table at all.
  int Unplaced() const { return unplaced_; }
  bool MetTables() const { return metTables_; }
  // Checks and saves the model loaded last.
  void FinishModel();
  // The model being loaded is dropped unsaved (its load failed); returns
  // its key, empty when none was being loaded.
  std::string DiscardModel();

  // ---- What the data file's reader drives -------------------------------------------

  void FormStart(const std::string& form);
  void FormEnd();
  void TableStart(const std::string& table, bool isTable);
  void TableEnd();
  // A markedtable element: its key values come from attrs (name -> value).
  // Raises when the template asks for an attribute the element lacks or
  // has no variant for the element's attribute value.
  void MarkedTableStart(const std::string& table, const std::map<std::string, std::string>& attrs);
  void MarkedTableEnd();
  void LineStart(const std::string& lineId);
  void LineEnd();
  void ItemStart();
  void ItemEnd();
  void SummaryStart();
  void SummaryEnd();
  void ColStart(const std::string& colId);
  void ColEnd() { colId_.clear(); }
  void Text(const std::string& text);
  // Whether elements inside a table are read: a model is loaded and its
  // template known.
  bool Active() const { return !model_.empty() && modelNode_ != nullptr; }

  TXBRLRepGrid* Grid() const { return grid_.get(); }
  int Row() const { return row_; }
  int Col() const { return col_; }

 private:
  void SwitchModel(const std::string& form, const std::string& table);
  void LoadModel();
  THashNode* FindModelFor(const std::string& form, const std::string& table, THashNode* after) const;
  // An open-axis key cell of the rows of a markedtable's model.
  struct TKeyCell {
    std::string Name;  // its first open axis
    int Col = 0;
    int Row = 0;
  };

  THashTree* FormTables() const;
  THashNode* TemplateTable() const;
  void SelectVariant(const std::map<std::string, std::string>& attrs);
  std::vector<TKeyCell> KeyCells();
  std::map<std::string, std::string> KeyValues(const std::map<std::string, std::string>& attrs);
  void PlaceMarkedItem(const std::map<std::string, std::string>& values);
  void PasteKeys(int firstRow, int lastRow, const std::map<std::string, std::string>& values);
  std::string TaxisItemCode(const std::string& taxisName, const std::string& taxisValue, const std::string& code);
  void Paste(TXBRLRepRange& cell, const std::string& value);
  THashNode* TemplateLine(const std::string& lineId) const;
  std::string RowCode(const std::string& lineId);
  void FindTableLine(const std::string& lineId, bool inItem);
  void FirstListRow();
  void NextListItem();
  void FindCol(const std::string& colId);
  // True when the value went into a cell or waits for its line's row.
  bool PutValue(const std::string& value, bool fromFile);
  void WritePending();
  // Empties the values waiting for their row: the file's are not placed.
  void DropPending();
  bool HasValueCells(int row);
  int FirstValueRow(const std::string& prefix, int from = 1);

  IXMLImportHost& host_;
  THashTree& templates_;
  TPasteMode mode_;
  std::unique_ptr<TXBRLRepGrid> grid_;
  std::unique_ptr<TXBRLRepGrid::TLoadingGuard> loading_;
  THashNode* modelNode_ = nullptr;
  std::string model_;        // the model the data read now goes to; "" for none
  std::string loadedModel_;  // the model of the grid
  std::string form_, table_;
  std::string xmlLine_;
  std::string lineId_, colId_;
  std::string lineKind_, keyColumn_;
  int row_ = -1, col_ = -1;
  int itemCounter_ = 0;
  int padding_ = 0;
  bool summary_ = false;
  bool loaded_ = false;
  bool secondPass_ = false;
  // Markedtables: inside one now; the id of the run of equal ones; how
  // many of the run ended; the variant chosen by the element's attribute;
  // the key cells found at the run's start; a row of the item the element
  // fills, within which its lines are looked for.
  bool inMarked_ = false;
  std::string marked_;
  int markedCounter_ = 0;
  std::string variant_;
  std::vector<TKeyCell> keys_;
  int itemRow_ = -1;
  // A value waiting for its line's row: its column; the file's own, or a
  // template's constant.
  struct TPending {
    int Col = 0;
    std::string Value;
    bool FromFile = false;
  };
  std::vector<TPending> pending_;
  bool writingPending_ = false;
  std::string path_;
  int unplaced_ = 0;
  bool metTables_ = false;
  std::map<std::string, int> remembered_;
  std::set<std::string> finishedForms_;
  std::set<std::string> finishedPairs_;
};

// The data file's reader.
class TXMLParser : public TCustomXmlScanner {
 public:
  // The data file is the user's, from outside: read with the bounds of any
  // such document.
  explicit TXMLParser(TGridImportTask& task) : task_(task) { SetFromOutside(true); }
  void StartElement(const std::string& name, TAttrList& attrs) override;
  void EndElement(const std::string& name) override;
  void Characters(const std::string& text) override;

 private:
  TGridImportTask& task_;
};

// Imports one XML data file with the templates of place, as the import
// runner does for a task line of an ".xml" file.
void ImportXMLFile(IXMLImportHost& host, IXMLImportOptionsPlace& place, const std::string& path);

}  // namespace tarq
