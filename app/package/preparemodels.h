// The choice of the report forms and pages whose facts alone make the
// package's XBRL file: the menu of the current period as a tree with check
// boxes, ticked from the data place's list, and the list written back when
// the user confirms. The tree is filled once per organisation, period and
// data place; a change of any of them fills it anew. The list file
// (prepareModels.lst in the data folder) holds one model key per line in
// windows-1251, every line ending in CR LF.
//
// The tree itself belongs to whoever shows it (the dialog's tree widget, or
// a test); this class sets it up and reads and writes the choice.
#pragma once

#include <string>
#include <vector>

namespace tarq {

class IPackageData;
class TVXMLTreeList;

constexpr char kSelectPrepareModelsCaption[] = "Выбор моделей для включения в выходной XBRL-файл";
// Where the tree's column widths are kept (shared with the zero-clearing
// window, whose tree is the same menu).
constexpr char kSelectPrepareModelsKey[] = "software\\morvanel\\xbrlReports\\clearZeroNumericsForm";
constexpr char kSelectPrepareModelsWidths[] = "VXMLTreeList1.ColWidths";

// The list file's bytes for keys, and the keys of its bytes.
std::string PrepareModelsText(const std::vector<std::string>& keys);
std::vector<std::string> PrepareModelsKeys(const std::string& bytes);

class TselectPrepareModelsFrm {
 public:
  // Gives tree the menu's rules, check boxes and columns.
  explicit TselectPrepareModelsFrm(TVXMLTreeList& tree);
  TselectPrepareModelsFrm(const TselectPrepareModelsFrm&) = delete;
  TselectPrepareModelsFrm& operator=(const TselectPrepareModelsFrm&) = delete;

  TVXMLTreeList& Tree() const { return tree_; }

  // Before the dialog shows: on the first filling, the menu set of the
  // current period is loaded and the forms and pages of the stored list are
  // ticked; later the ticks stay as the user left them. Once the
  // organisation, the period or the data place changed, the tree takes the
  // menu of the new one, ticked from its list, or, where it has none, with
  // the ticks of the keys that it shares with the former tree. True when the
  // tree was loaded anew.
  bool Fill(IPackageData& data);
  // "Выбрать / Снять все".
  void CheckAllClick(bool checked);
  // The keys of the fully ticked forms and pages, each node after its
  // children and siblings in order.
  std::vector<std::string> CheckedKeys() const;
  // OK: the list of CheckedKeys replaces the data place's file.
  void Accept(IPackageData& data);
  // The models the package takes for the data place, as the tree shows
  // them once filled for it (Fill): the stored list; where the place has
  // none, the keys the tree took over from the former place's ticks.
  std::vector<std::string> PackageKeys(IPackageData& data);

  // The keys of the data place's stored list, empty when there is none.
  static std::vector<std::string> StoredKeys(IPackageData& data);

  // The column widths the user left, from and to the settings store.
  void RestoreColWidths();
  void SaveColWidths();

 private:
  void Tick(const std::vector<std::string>& keys);

  TVXMLTreeList& tree_;
  // The data folder and menu set the tree was filled for.
  std::string filledFor_;
  // The ticks taken over from the former place at the last filling, for a
  // place without a list of its own; none once a choice was written.
  std::vector<std::string> derived_;
};

}  // namespace tarq
