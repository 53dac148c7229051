// The value dictionaries of a configuration: for each list of the model's
// forms, per item key, a text of the organisation's own, kept in ini files
// of the product prefix. ".dicts" maps texts of imported data to item keys;
// ".fdicts" gives the texts shown on the form ("На форме") and in the pick
// list ("При выборе", the key with "_cap"). The configuration ships a base
// file; the user's file in the preferences folder overrides it, "<deleted>"
// hiding a base value. In configurator mode the configuration's own file is
// edited and there is no base file.
//
// TimportDictsFrm is the window's model, kept for the run: the menu's forms
// and pages pruned to those with lists, the item lines of every list by form
// key, and a report grid of one dictionary's values. Its window (editor/groups/qt/)
// shows the tree of the menu copy beside that grid.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/hashtree.h"
#include "core/sharedopen.h"
#include "core/saxparser.h"
#include "platform/xmldom.h"

namespace tarq {

class TLocksIniFile;
class TStructure;
class TVXMLTreeList;
class TVXMLTreeNode;
class TXBRLRepGrid;
class TXBRLRepRange;
class TtarqXBRLServer;

constexpr char kDictsKind[] = ".dicts";
constexpr char kFDictsKind[] = ".fdicts";
constexpr char kImportDictsCaption[] = "Настройка справочников для импорта";
constexpr char kEditDictsCaption[] = "Настройка справочников для редактирования";
constexpr char kDictsWaitText[] = "Происходит построение списка справочников. Подождите.";
constexpr char kDeletedValue[] = "<deleted>";

// Reads one report form's lists, and which concept and which open axis each
// list serves, into Tree: "lists" (list id -> item lines), "concepts" and
// "axes" (list id -> "id" and "caption"). For several cells of one list the
// last one stands.
class TListsParser : public TCustomXmlScanner {
 public:
  // Parses the file at once when it exists.
  explicit TListsParser(const std::string& fileName);

  THashTree Tree;
  THashTree& Lists() { return *Tree.FindOrAdd("lists")->GetChildren(); }
  THashTree& Concepts() { return *Tree.FindOrAdd("concepts")->GetChildren(); }
  THashTree& Axes() { return *Tree.FindOrAdd("axes")->GetChildren(); }

  void StartElement(const std::string& name, TAttrList& attrs) override;
  void EndElement(const std::string& name) override;
  void Characters(const std::string& text) override;

 private:
  TStringList* list_ = nullptr;
  bool collecting_ = false;
};

// Removes node from its parent, then every ancestor left without a form,
// page or item child; a node without parent stays.
void RemoveEmptyMenuBranch(TXmlNode node);

class TimportDictsFrm {
 public:
  TimportDictsFrm();
  ~TimportDictsFrm();
  TimportDictsFrm(const TimportDictsFrm&) = delete;
  TimportDictsFrm& operator=(const TimportDictsFrm&) = delete;

  std::string Kind = kFDictsKind;
  std::string ModelKey;
  // The configuration and the runtime that reaches a lock server's files;
  // left null they are the process's own.
  TStructure* Configuration = nullptr;
  TtarqXBRLServer* Server = nullptr;
  // How the files of this computer are opened (they may be being written).
  TOpenRetryTimings FileTimings;

  std::unique_ptr<TLocksIniFile> UserFile;
  std::unique_ptr<TLocksIniFile> BaseFile;
  // Form key -> list id -> the list's item lines; null until built.
  std::unique_ptr<THashTree> FormLists;
  TXBRLRepGrid& Grid() const { return *grid_; }
  // The menu copy the tree shows; null until built (or without a menu).
  const TXmlDocument& Menu() const { return menu_; }

  // The tree the window shows; null: one of the model's own.
  void SetTree(TVXMLTreeList* tree);
  TVXMLTreeList& Tree() const { return *tree_; }
  // Progress of the build (position, maximum), for the window to show.
  std::function<void(int position, int maximum)> OnProgress;

  std::string Caption() const;
  bool IsFDicts() const { return Kind == kFDictsKind; }
  // Columns of the value grid: 3 for ".fdicts", else 2.
  int ColumnCount() const { return IsFDicts() ? 3 : 2; }

  // The window shows: true when the build must run first (Timer1Timer);
  // otherwise the files are opened anew and the model's node chosen.
  bool FormShow();
  // Builds the lists of forms once; nothing when built.
  void Timer1Timer();
  // The focused node of the tree changed.
  void VXMLTreeList1Change();
  // A value of the grid changed.
  void GridDataChange(TXBRLRepRange* cell);
  // Finds the node of ModelKey from first on, expands its ancestors and
  // focuses it.
  bool SelectModelNode(TVXMLTreeNode* first);
  // Each column gets width / n less 2 pixels.
  void SpreadColumns(int width);
  // The window closed: the user file is written.
  void UpdateFile();
  // Frees the lists and both files; the next showing rebuilds them.
  void Reset();

 private:
  TStructure& Config() const;
  void OpenFiles();
  // The user file's value, else the base file's; "<deleted>" reads empty.
  std::string ValueOf(const std::string& list, const std::string& key) const;
  void FillCell(int col, int row, const std::string& text, bool editable, const std::string& list,
                const std::string& key);
  void LoadTree();

  std::unique_ptr<TXBRLRepGrid> grid_;
  std::unique_ptr<TVXMLTreeList> ownTree_;
  TVXMLTreeList* tree_ = nullptr;
  TXmlDocument menu_;
  bool hasMenu_ = false;
};

// Shows the window modally (the build runs once it shows).
using TImportDictsRunner = std::function<void(TimportDictsFrm& form)>;
void SetImportDictsRunner(TImportDictsRunner runner);
// The window of the process, made on first use.
TimportDictsFrm& ImportDictsFrm();
void ResetImportDictsForm();

// Opens the dictionaries of kind (".dicts" or ".fdicts") with the node of
// modelKey chosen (empty: none); the user file is written when the window
// closes.
void EditValueDictionaries(const std::string& kind, const std::string& modelKey);

}  // namespace tarq
