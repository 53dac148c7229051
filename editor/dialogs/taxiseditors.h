// The open-axis editors of a configuration: which open axes offer the
// members already held for them, from which sources and with which
// attribute columns. The list lives in the configuration folder's
// "taxisDicts.xml" (windows-1251, root "root", one "taxisEditor" per axis
// with its further "source" children), read and written through the
// runtime's file access. This holds what the two dialogs need besides
// their bound controls: the file, the tree list's rules and columns, the
// tab an edit opens on, and the open dimensions of the model's forms.
#pragma once

#include <functional>
#include <string>

namespace tarq {

class TStream;
class TMemoryStream;
class TStringList;
class TVXMLTreeList;

constexpr char kTaxisEditorsCaption[] = "Настройка редакторов открытых  осей";
constexpr char kTaxisEditorCaption[] = "Настройка справочника открытой оси";
constexpr char kTaxisEditorFormClass[] = "TadjustTaxisDictFrm";
constexpr char kTaxisDictsFile[] = "taxisDicts.xml";
constexpr int kTaxisMapColumns = 10;

// How a file of the configuration folder is read (an empty stream: no
// file) and written whole; by default through the runtime façade.
struct TTaxisDictsAccess {
  std::function<bool(const std::string& file, TStream& stream)> Get;
  std::function<bool(const std::string& file, TStream& stream)> Put;
};
void SetTaxisDictsAccess(TTaxisDictsAccess access);

// The open dimensions of the model's forms and the concepts that carry one
// in a period, as the relations between forms know them; without a source
// (or while they are worked out) both lists stay empty.
struct TOpenDimensionsSource {
  std::function<void(TStringList& list)> GetOpenDimensions;
  std::function<void(const std::string& dimension, const std::string& period, TStringList& list)>
      GetOpenDimensionConcepts;
};
void SetOpenDimensionsSource(TOpenDimensionsSource source);
void GetOpenDimensions(TStringList& list);
void GetOpenDimensionConcepts(const std::string& dimension, const std::string& period, TStringList& list);

// The current period's value, for the concepts of an axis; empty without a
// configuration.
std::string TaxisEditorPeriod();

// The list dialog's model: the file's name and content.
class TadjustTaxisDictsFrm {
 public:
  // The configuration folder's file.
  std::string FileName;

  // Reads the file into stream (empty when there is none). A file that is
  // not a document with the root "root" raises EFormatError naming it, so
  // that nothing is shown that OK would write over it.
  void Read(TMemoryStream& stream) const;
  // Stores what stream holds as the file; raises when it cannot be written.
  void Write(TStream& stream) const;
};

// The tree list of the list dialog: "taxisEditor" entries with "source"
// children, edited in TadjustTaxisDictFrm, and the columns of the axis, the
// heading and the ten attribute columns.
void SetupTaxisEditorsTree(TVXMLTreeList& tree);
// A comma list shown one item per line.
std::string TaxisEditorCellText(const std::string& text);
// The attribute column's tab (0 for "@map1" ... 9 for "@map10") an edit
// opened from that column shows; -1 for any other column.
int TaxisEditorTabOfColumn(const std::string& xpath);

// Shows the list dialog modally over the file's content and writes it on
// OK; what the file's reading raises reaches the caller.
using TTaxisEditorsRunner = std::function<void(TadjustTaxisDictsFrm& form)>;
void SetTaxisEditorsRunner(TTaxisEditorsRunner runner);

// The list of open-axis editors of the current configuration.
void EditTaxisEditors();
// The same over the file named.
void EditTaxisEditorsFile(const std::string& fileName);

}  // namespace tarq
