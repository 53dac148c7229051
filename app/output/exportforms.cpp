/*
 * Runs the export window, whose options are kept in the user's settings store through one table of
 * named fields. The export button checks the folder and the ticked forms, then walks the checked
 * forms twice: once to count them for the progress bar, once to write them. Each model of a form
 * becomes a new report grid, filled from the façade and handed to ExportGrid. ExportGrid appends
 * it to the Word body stream or the Excel workbook, and when the group changes it first writes the
 * previous group's file into the folder. The group state (currentGroup_, first_, orientation_,
 * styles_) carries over from model to model, so models must arrive in walk order.
 */
#include "app/output/exportforms.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/folders.h"
#include "core/instance.h"
#include "core/showfile.h"
#include "core/uniquenames.h"
#include "editor/reportforms.h"
#include "grid/cellhtml.h"
#include "platform/streams.h"
#include "repgrid/excelexport.h"
#include "repgrid/repgrid.h"
#include "repgrid/wordexport.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"
#include "runtime/showdocument.h"
#include "runtime/structure.h"
#include "xmls/xmltreelist.h"

namespace tarq {

namespace {

constexpr char kInformation[] = "Информация";
constexpr char kConfirmation[] = "Подтверждение";

// A folder name as given, without the separators it may end in.
std::string FolderOf(const std::string& text) {
  std::string folder = text;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

}  // namespace

TexportFrm::TexportFrm(TStructure& configuration, TVXMLTreeList& tree, TFormsOutputServices services)
    : configuration_(configuration), tree_(tree), services_(std::move(services)) {
  // The tree gets its check attribute and column widths here, before Execute first loads it.
  SetupFormsTree(tree_);
}

TexportFrm::~TexportFrm() = default;

TExportEnabling TexportFrm::Enabling() const {
  TExportEnabling enabling;
  // Only the two set kinds use the folder and grouping controls; the rounding box takes input only
  // while amounts are shown in thousands.
  enabling.SetControls = options_.Kind != TExportKind::SingleWord;
  enabling.Round1000 = options_.RubThousands;
  return enabling;
}

void TexportFrm::Execute() {
  // The stored column widths reach the tree before the menu set is loaded into it.
  ExchangeOptions(false);
  LoadFormsTree(tree_, configuration_.GetMenuSet());
}

void TexportFrm::SaveOptions() { ExchangeOptions(true); }

// The radio buttons are stored as separate flags, so the kind and the grouping are spread into
// local bools that the table can point at; after a read they are folded back into options_.
void TexportFrm::ExchangeOptions(bool save) {
  bool single = options_.Kind == TExportKind::SingleWord;
  bool wordSet = options_.Kind == TExportKind::WordSet;
  bool excelSet = options_.Kind == TExportKind::ExcelSet;
  bool fileModel = options_.FilePerModel;
  bool fileForm = !fileModel;
  // Taking the widths from the tree first means a save writes the current widths, and a read that
  // finds none puts them back unchanged.
  colWidths_ = tree_.ColWidths();
  TStoredOptions stored;
  stored.Flags = {{"cbPrintEmpty.Checked", &options_.PrintEmpty},
                  {"cbPageBreaks.Checked", &options_.PageBreaks},
                  {"rbFileSetWord.Checked", &wordSet},
                  {"rbSingleFile.Checked", &single},
                  {"rbFileSetExcel.Checked", &excelSet},
                  {"cbClear.Checked", &options_.Clear},
                  {"cbOpenInExplorer.Checked", &options_.OpenInExplorer},
                  {"cbRubThousands.Checked", &options_.RubThousands},
                  {"rbFileModel.Checked", &fileModel},
                  {"rbFileForm.Checked", &fileForm},
                  {"cbHeaders.Checked", &options_.Headers},
                  {"cbHideEmpty.Checked", &options_.HideEmpty},
                  {"cbRound1000.Checked", &options_.Round1000}};
  stored.Numbers = {{"cbLists.ItemIndex", &options_.Lists}};
  stored.Texts = {{kFormsTreeWidths, &colWidths_}, {"eDestDir.Text", &options_.DestDir}};
  const std::string key = FormOptionsKey(kExportOptionsKey, configuration_.GetPrefix());
  if (save) {
    WriteFormOptions(key, stored);
    return;
  }
  ReadFormOptions(key, stored);
  // Excel wins over a Word set, which wins over the single document: if both set flags are stored
  // as "1", the kind is ExcelSet.
  options_.Kind = excelSet ? TExportKind::ExcelSet : wordSet ? TExportKind::WordSet : TExportKind::SingleWord;
  // Grouping falls back to file-per-model unless only the per-form flag is true; with both flags
  // false it stays per model.
  options_.FilePerModel = fileModel || !fileForm;
  // A stored 5 becomes 2 and -1 becomes 0.
  options_.Lists = std::clamp(options_.Lists, 0, 2);
  tree_.SetColWidths(colWidths_);
}

bool TexportFrm::BitBtn1Click() {
  // Cleared so that Written lists only this export and the first model is not taken for a change
  // of group.
  written_.clear();
  currentGroup_.clear();
  const bool set = options_.Kind != TExportKind::SingleWord;
  folder_ = FolderOf(options_.DestDir);
  // Only sets need a folder; the single document goes to a temporary file.
  if (set) {
    if (folder_.empty()) {
      MessageHook(services_.Owner, kNoFolder, kInformation, kMbOk | kMbIconError);
      return false;
    }
    std::error_code error;
    // The error_code overload does not throw, so an unreadable path is reported as missing.
    if (!std::filesystem::is_directory(folder_, error)) {
      MessageHook(services_.Owner, kFolderMissing + folder_, kInformation, kMbOk | kMbIconError);
      return false;
    }
  }
  // Nothing ticked would leave an empty document or folder behind a report
  // of success.
  const std::vector<TCheckedForm> forms = CheckedForms(tree_);
  // A form counts only when it has a caption path and at least one model, that is, the form itself
  // or a page with an "xmlm" attribute.
  if (std::none_of(forms.begin(), forms.end(),
                   [](const TCheckedForm& form) { return !form.CaptionPath.empty() && !form.Models().empty(); })) {
    MessageHook(services_.Owner, kNoFormChosen, kInformation, kMbOk | kMbIconError);
    return false;
  }
  // Whatever ends the export, its state goes with it.
  struct TRunState {
    TexportFrm& frm;
    // The body stream is reset before its file is removed, so the file is closed when it is
    // deleted; this runs on every return below and on exceptions.
    ~TRunState() {
      frm.body_.reset();
      if (!frm.bodyFile_.empty()) std::remove(frm.bodyFile_.c_str());
      frm.bodyFile_.clear();
      frm.excel_.reset();
      frm.styles_.reset();
      frm.context_.reset();
    }
  } state{*this};
  // A new context is made for each export, so the façade and the registry are looked up at its
  // start.
  context_ = std::make_unique<TFormsOutputContext>(services_);
  // What editing windows hold unsaved would not be what the files show.
  if (!context_->Registry().OutputQueryAll()) return false;
  // Only sets with Clear on are asked; "No" goes on without clearing, "Cancel" stops with false.
  if (set && options_.Clear) {
    const int answer = MessageHook(services_.Owner, "Папка " + folder_ + "\r\nбудет очищена перед экспортом?",
                                   kConfirmation, kMbYesNoCancel | kMbIconQuestion);
    if (answer == kIdCancel) return false;
    if (answer == kIdYes) {
      DeleteFolderTree(folder_);
      // The folder is created again after its tree is deleted, so the group files have somewhere
      // to go.
      EnsureFolder(folder_);
    }
  }

  done_ = 0;
  // The counting walk uses the same caption filter as the writing walk, so done_ ends equal to
  // total_.
  total_ = WalkForms(false);
  if (OnProgress) OnProgress(0, total_);
  styles_ = std::make_unique<TFastStyles>();
  first_ = true;
  orientation_ = 0;
  // Both Word kinds stream into one temporary .doc body; the Excel set builds a workbook instead.
  if (options_.Kind == TExportKind::ExcelSet) {
    excel_ = std::make_unique<TFastGridExcel>();
  } else {
    bodyFile_ = MakeTempFileName("export", ".doc");
    body_ = std::make_unique<TFileStream>(bodyFile_, fmCreate);
  }

  WalkForms(true);

  // After the walk the last group is still pending and is written here.
  switch (options_.Kind) {
    case TExportKind::SingleWord: {
      // The body is saved into a second temporary file that is opened with automatic deletion; the
      // guard removes the body file itself.
      const std::string file = MakeTempFileName("export", ".doc");
      SaveHtmlFile(*body_, file, *styles_);
      written_.push_back(file);
      Open(file, true);
      break;
    }
    case TExportKind::WordSet:
      // An empty body (every model skipped, for example no data with PrintEmpty off) writes no
      // document.
      if (body_->Size() > 0) WriteWordFile();
      break;
    case TExportKind::ExcelSet:
      // An empty current group means no model ever reached ExportGrid.
      if (!currentGroup_.empty()) FinishExcel();
      break;
  }
  if (set) {
    if (options_.OpenInExplorer)
      Open(folder_, false);
    else
      MessageHook(services_.Owner, kDone + folder_, kInformation, kMbOk | kMbIconInformation);
  }
  return true;
}

int TexportFrm::WalkForms(bool exporting) {
  int count = 0;
  // The checked forms are read again from the tree's current check state on each walk.
  for (const TCheckedForm& form : CheckedForms(tree_)) {
    // A form without any caption would have no file or section to go to.
    if (form.CaptionPath.empty()) continue;
    ++count;
    if (!exporting) continue;
    std::string group;
    std::string section;
    // Per model, each form's top caption and caption path name its own file and its caption names
    // the section; otherwise all forms under one top node share that node's file, with the caption
    // path as the section. Example: top "A", path "B_C": group "A_B_C" with section "C", or group
    // "A" with section "B_C".
    if (options_.FilePerModel) {
      group = form.TopCaption.empty() ? form.CaptionPath : form.TopCaption + "_" + form.CaptionPath;
      section = form.Caption;
    } else {
      group = form.TopCaption.empty() ? form.CaptionPath : form.TopCaption;
      section = form.CaptionPath;
    }
    // The form's own element keeps the section name; a page's section gets "_" and the page
    // caption added.
    for (const TXmlNode& model : form.Models())
      ExportModel(group, model == form.Element ? section : section + "_" + model.GetAttribute("caption"),
                  model.GetAttribute("key"));
    // Progress counts forms, not models.
    ++done_;
    if (OnProgress) OnProgress(done_, total_);
    // Lets the window repaint the progress between forms.
    if (services_.ProcessMessages) services_.ProcessMessages();
  }
  return count;
}

void TexportFrm::ExportModel(const std::string& group, const std::string& section, const std::string& key) {
  auto grid = std::make_unique<TXBRLRepGrid>();
  grid->RubThousands = options_.RubThousands;
  grid->RoundThousands = options_.Round1000;
  TEditorReportForms& registry = context_->Registry();
  registry.PrepareModelGrid(*grid, key, options_.Kind == TExportKind::ExcelSet && options_.Headers,
                            options_.Lists == 0);
  // With Lists 2 the grid uses no dictionaries of its own; otherwise the form dictionaries are
  // loaded, and their descriptions replace values only when Lists is 0.
  if (options_.Lists == 2)
    grid->NoOwnDictionaries = true;
  else
    LoadFormDictionaries(*grid, configuration_, context_->ValueDictionaries(), options_.Lists == 0);

  TProxy& facade = context_->Facade();
  TInstance instance;
  // A model with no stored data is skipped unless PrintEmpty is on, in which case its empty
  // instance is still written.
  if (!facade.GetXbrl(key, instance, 0, &grid->FixedTaxisValues) && !options_.PrintEmpty) return;
  {
    // The header and footer data go into the same instance, each read given the version's number,
    // and the version is committed before its scope ends.
    TWriteVersion version(instance);
    for (const std::string& form : {grid->CustomHeaderFile, grid->CustomFooterFile})
      if (!form.empty()) facade.GetXbrl(form, instance, version.Number(), nullptr);
    version.Commit();
  }
  grid->LoadFacts(instance, false);
  grid->SetOnlyFilledLines(options_.HideEmpty);
  ExportGrid(*grid, group, section);
}

void TexportFrm::ExportGrid(TXBRLRepGrid& grid, const std::string& group, const std::string& section) {
  // There is no change of group for the first model, since currentGroup_ is still empty, so
  // nothing is written before anything has been added.
  const bool newGroup = group != currentGroup_ && !currentGroup_.empty();
  switch (options_.Kind) {
    case TExportKind::SingleWord:
      WriteGridWord(grid);
      break;
    case TExportKind::WordSet:
      // A new Word document: the old one is written, then the stream is truncated and rewound and
      // the styles, first_ and orientation_ are reset, so the next file begins afresh.
      if (newGroup) {
        if (body_->Size() > 0) WriteWordFile();
        body_->SetSize(0);
        body_->SetPosition(0);
        styles_->Clear();
        first_ = true;
        orientation_ = 0;
      }
      WriteGridWord(grid);
      break;
    case TExportKind::ExcelSet:
      if (newGroup) FinishExcel();
      // The sheet is named by the section when Lists is 0, otherwise by the model id.
      excel_->ExportSheet("", options_.Lists == 0 ? section : grid.modelId, true, false, &grid);
      break;
  }
  currentGroup_ = group;
}

void TexportFrm::WriteGridWord(TXBRLRepGrid& grid) {
  // Header, grid and footer go into the same body in that order.
  WriteHeaderFooterHtml(grid, true);
  WriteGridHtml(*body_, grid, first_, orientation_, *styles_, options_.PageBreaks, options_.PrintEmpty, nullptr);
  WriteHeaderFooterHtml(grid, false);
}

void TexportFrm::WriteHeaderFooterHtml(TXBRLRepGrid& grid, bool header) {
  const std::string& name = header ? grid.CustomHeaderFile : grid.CustomFooterFile;
  // Nothing is written unless Headers is on and the grid names such a form.
  if (!options_.Headers || name.empty()) return;
  TProxy& facade = context_->Facade();
  auto form = std::make_unique<TXBRLRepGrid>();
  form->RubThousands = grid.RubThousands;
  form->RoundThousands = grid.RoundThousands;
  // The name comes from the model's settings: it must not lead out of the
  // folder of header and footer forms.
  form->LoadFromXMLFile(configuration_.ConfigFileName("headers_footers/" + name));
  form->modelId = name;
  form->SetWorkMode(wmWork);
  facade.EnsureModel(name, false);
  // The model and its periods are fetched before the form's data are loaded.
  facade.GetModelPeriods(name, form->PeriodTree);
  // The periods of the cells resolve against the current period while the
  // facts are laid out.
  form->SetDefaultPeriod(configuration_.GetPeriodValue());
  context_->Registry().LoadModelData(*form);
  const int64_t before = body_->Size();
  // Only a header may start with a page break; the footer is written without one, so it stays with
  // its model.
  WriteGridHtml(*body_, *form, first_, orientation_, *styles_, header && options_.PageBreaks, options_.PrintEmpty,
                &grid);
  // The model follows its header on the same page.
  if (header && body_->Size() > before) first_ = true;
}

std::string TexportFrm::GroupFile(const char* ext) const {
  // A caption is no path: a separator in it must not lead into another
  // folder.
  std::string name = currentGroup_;
  // Only '/' is replaced: "Раздел 1/2" becomes "Раздел 1_2".
  std::replace(name.begin(), name.end(), '/', '_');
  return folder_ + "/" + name + ext;
}

void TexportFrm::WriteWordFile() {
  const std::string file = GroupFile(".doc");
  SaveHtmlFile(*body_, file, *styles_);
  written_.push_back(file);
}

void TexportFrm::FinishExcel() {
  const std::string file = GroupFile(".xls");
  // Called with the file name and no grid, this writes out the workbook built from the group's
  // sheets.
  excel_->ExportSheet(file, "", false, true, nullptr);
  written_.push_back(file);
}

void TexportFrm::Open(const std::string& path, bool autoDelete) {
  // An Open service, when given, takes over; otherwise documents open through ShowDocument and
  // folders through ShowFile.
  if (services_.Open)
    services_.Open(path, autoDelete);
  else if (autoDelete)
    // The document lives among temporary files: when nothing opens it, the
    // user is told where it is kept.
    ShowDocument(path, true, services_.Owner);
  else
    ShowFile(path, "", false);
}

}  // namespace tarq
