/*
 * Backs the dialogs for the open-axis editors. It holds the installable file access and dimension
 * source, reads and checks the configuration file, writes it back, and sets up the tree list's
 * tags and columns. Read and Write use the installed Get and Put when present, and otherwise the
 * runtime façade, which raises when there is none. EditTaxisEditorsFile keeps one static form,
 * sets its file name and hands it to the runner.
 */
#include "editor/dialogs/taxiseditors.h"

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "platform/xmldom.h"
#include "runtime/facade.h"
#include "runtime/structure.h"
#include "xmls/xmltreelist.h"

namespace tarq {
namespace {

TTaxisDictsAccess& Access() {
  static TTaxisDictsAccess access;
  return access;
}

TOpenDimensionsSource& Dimensions() {
  static TOpenDimensionsSource source;
  return source;
}

TTaxisEditorsRunner& TaxisEditorsRunner() {
  static TTaxisEditorsRunner runner;
  return runner;
}

TProxy& Facade() {
  TProxy* facade = Proxy();
  // Raising here makes Read and Write fail with a message when the façade is absent.
  if (facade == nullptr) throw Exception("Нет связи с сервером XBRL");
  return *facade;
}

}  // namespace

void SetTaxisDictsAccess(TTaxisDictsAccess access) { Access() = std::move(access); }

void SetOpenDimensionsSource(TOpenDimensionsSource source) { Dimensions() = std::move(source); }

void GetOpenDimensions(TStringList& list) {
  // The list is cleared first, so without a source the caller gets an empty list rather than old
  // contents.
  list.Clear();
  if (Dimensions().GetOpenDimensions) Dimensions().GetOpenDimensions(list);
}

void GetOpenDimensionConcepts(const std::string& dimension, const std::string& period, TStringList& list) {
  list.Clear();
  if (Dimensions().GetOpenDimensionConcepts) Dimensions().GetOpenDimensionConcepts(dimension, period, list);
}

std::string TaxisEditorPeriod() {
  try {
    return Structure().GetPeriodValue();
  } catch (const Exception&) {
    return {};
  }
}

void TadjustTaxisDictsFrm::Read(TMemoryStream& stream) const {
  stream.Clear();
  if (Access().Get)
    Access().Get(FileName, stream);
  else
    Facade().GetStream(FileName, stream);
  // An empty stream means no file, which is not an error.
  if (stream.Size() == 0) return;
  stream.SetPosition(0);
  TXmlDocument document;
  // TryLoadFromStream answers false instead of raising, so the parse error's message can be put
  // into the EFormatError.
  const bool read = document.TryLoadFromStream(stream);
  // The stream is rewound after parsing so that the caller reads it from the start.
  stream.SetPosition(0);
  if (!read)
    throw EFormatError("Файл \"" + FileName + "\" поврежден и не будет изменен: " +
                       document.ParseError().Message);
  // A well-formed document with another root is refused too.
  if (document.DocumentElement().Name() != "root")
    throw EFormatError("Файл \"" + FileName + "\" не является списком редакторов открытых осей и не будет изменен");
}

void TadjustTaxisDictsFrm::Write(TStream& stream) const {
  // The whole stream is written from its start, whatever position the caller left.
  stream.SetPosition(0);
  const bool written = Access().Put ? Access().Put(FileName, stream) : Facade().PutStream(FileName, stream);
  if (!written) throw EInOutError("Не удается записать файл \"" + FileName + "\"");
}

void SetupTaxisEditorsTree(TVXMLTreeList& tree) {
  tree.AutoMenu = true;
  tree.EnableReorder = false;
  tree.EnableChecks = false;
  tree.ConfirmClearAll = TVXMLTreeList::kDefaultConfirmClearAll;
  tree.RootTags = {"taxisEditor"};
  tree.AllTags.clear();
  // Each tag is edited in the same form class and opens its editor on insertion; only
  // "taxisEditor" takes children, and only "source".
  auto rule = [&tree](const char* tag, const char* addCaption, std::vector<std::string> children) {
    TVTagItem item;
    item.TagName = tag;
    item.AddCaption = addCaption;
    item.EditFormClass = kTaxisEditorFormClass;
    item.Tags = std::move(children);
    item.EditOnInsert = true;
    tree.AllTags.push_back(item);
  };
  rule("taxisEditor", "Редактор открытой оси", {"source"});
  rule("source", "Источник данных", {});
  tree.Columns.clear();
  auto column = [&tree](const std::string& xpath, const std::string& caption, int width) {
    TXMLColumnItem item;
    item.XPath = xpath;
    item.Caption = caption;
    item.Width = width;
    tree.Columns.push_back(item);
  };
  column("@taxis", "Открытая ось", 350);
  column("@showInfo", "Заголовок", 163);
  // Adds the attribute columns "@map1" to "@map10"; i = 3 gives XPath "@map3" and the caption for
  // column 3.
  for (int i = 1; i <= kTaxisMapColumns; ++i)
    column("@map" + std::to_string(i), "Колонка " + std::to_string(i), 350);
  tree.OnGetCellText = [](TVXMLTreeList&, TVXMLTreeNode&, const TXMLColumnItem&, std::string& text) {
    text = TaxisEditorCellText(text);
  };
  tree.Loaded();
}

std::string TaxisEditorCellText(const std::string& text) {
  std::string shown = text;
  // Every comma becomes a line break, so "a,b,c" shows as three lines; the stored text is
  // unchanged.
  for (char& ch : shown)
    if (ch == ',') ch = '\n';
  return shown;
}

int TaxisEditorTabOfColumn(const std::string& xpath) {
  // Whole strings are compared, so "@map1" gives 0 and "@map10" gives 9 without either matching
  // the other.
  for (int i = 1; i <= kTaxisMapColumns; ++i)
    if (xpath == "@map" + std::to_string(i)) return i - 1;
  return -1;
}

void SetTaxisEditorsRunner(TTaxisEditorsRunner runner) { TaxisEditorsRunner() = std::move(runner); }

// The file edited is the one of that name that Structure() resolves in the current configuration.
void EditTaxisEditors() { EditTaxisEditorsFile(Structure().ConfigFileName(kTaxisDictsFile)); }

void EditTaxisEditorsFile(const std::string& fileName) {
  static TadjustTaxisDictsFrm form;
  form.FileName = fileName;
  // Without a runner nothing is read, shown or written.
  if (TaxisEditorsRunner()) TaxisEditorsRunner()(form);
}

}  // namespace tarq
