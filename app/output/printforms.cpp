/*
 * Turns the ticked forms of the menu set into print tasks and serves every task through one hidden
 * report grid. Execute reads the stored options into options_ and the printing component, then
 * loads the tree. BitBtn1Click opens the user and default model settings and queues, for each
 * model, an optional header, the model and an optional footer. It then starts the component once
 * the editing windows are settled. The component asks gridBeforePrint, through the grid's
 * OnBeforePrint, to clear and refill that same grid for each task in turn.
 */
#include "app/output/printforms.h"

#include <algorithm>

#include "editor/reportforms.h"
#include "repgrid/repgrid.h"
#include "runtime/facade.h"
#include "runtime/locksinifile.h"
#include "runtime/messagehook.h"
#include "runtime/modelsettings.h"
#include "runtime/structure.h"
#include "xmls/xmltreelist.h"

namespace tarq {

namespace {

// The header or footer form named in the model's settings: the user's
// value, else the configuration's default. A user who removed the
// default has none.
std::string HeaderFooterName(const TMemIniFile* user, const TMemIniFile* defaults, const std::string& section,
                             const char* name) {
  // A user value equal to kDeletedSetting means no form, even when the defaults name one; only an
  // empty user value falls back to the defaults. For example, user "" with default "h1" gives
  // "h1", while a deleted user value with the same default gives an empty name.
  std::string value = user != nullptr ? user->ReadString(section, name, "") : std::string();
  if (value == kDeletedSetting) return {};
  if (value.empty() && defaults != nullptr) value = defaults->ReadString(section, name, "");
  return value == kDeletedSetting ? std::string() : value;
}

}  // namespace

// context_ keeps a reference to services_, so it is built from the member, which is declared
// before it, and not from the moved-from parameter.
TprintXBRLForm::TprintXBRLForm(TStructure& configuration, TVXMLTreeList& tree, TCanvas& measure,
                               TFormsOutputServices services, std::string pageFolder)
    : configuration_(configuration),
      tree_(tree),
      services_(std::move(services)),
      context_(services_),
      grid_(std::make_unique<TXBRLRepGrid>()),
      printing_(std::make_unique<TFastPrinting>(measure, std::move(pageFolder))) {
  SetupFormsTree(tree_);
  grid_->OnBeforePrint = [this](TXBRLRepGrid& grid, const std::string& task, bool& go) {
    gridBeforePrint(grid, task, go);
  };
  // A4 portrait in millimetres, with a wider left margin; Execute may replace the mirror,
  // first-page and page-number settings with stored ones.
  printing_->SetWidthMM(210);
  printing_->SetHeightMM(297);
  printing_->SetMarginLeftMM(20);
  printing_->SetMarginTopMM(5);
  printing_->SetMarginRightMM(5);
  printing_->SetMarginBottomMM(5);
  printing_->SetPageNumbers(pnBottomRight);
  printing_->SetNumberOnFirstPage(true);
  printing_->SetMirrowMargins(false);
  printing_->SetShowPreview(true);
}

TprintXBRLForm::~TprintXBRLForm() {
  // The component stops asking the grid before either goes.
  printing_.reset();
}

void TprintXBRLForm::Execute() {
  ExchangeOptions(false);
  LoadFormsTree(tree_, configuration_.GetMenuSet());
}

void TprintXBRLForm::SaveOptions() { ExchangeOptions(true); }

// The three locals start from the component's current values and colWidths_ from the tree. On a
// read, any option that is not stored keeps these values; on a save, they carry what is in effect.
void TprintXBRLForm::ExchangeOptions(bool save) {
  bool mirror = printing_->MirrowMargins();
  bool numberOnFirst = printing_->NumberOnFirstPage();
  int numbers = printing_->PageNumbers();
  colWidths_ = tree_.ColWidths();
  TStoredOptions stored;
  stored.Flags = {{"cbPrintEmpty.Checked", &options_.PrintEmpty},
                  {"printing.MirrowMargins", &mirror},
                  {"printing.NumberOnFirstPage", &numberOnFirst},
                  {"cbRubThousands.Checked", &options_.RubThousands},
                  {"cbHeaders.Checked", &options_.Headers},
                  {"cbHideEmpty.Checked", &options_.HideEmpty},
                  {"cbRound1000.Checked", &options_.Round1000}};
  stored.Numbers = {{"eStartNumber.Value", &options_.StartNumber}, {"printing.PageNumbers", &numbers}};
  stored.Texts = {{kFormsTreeWidths, &colWidths_}};
  const std::string key = FormOptionsKey(kPrintOptionsKey, configuration_.GetPrefix());
  if (save) {
    WriteFormOptions(key, stored);
    return;
  }
  ReadFormOptions(key, stored);
  // A stored start number of 0 or below becomes 1.
  options_.StartNumber = std::max(options_.StartNumber, 1);
  printing_->SetMirrowMargins(mirror);
  printing_->SetNumberOnFirstPage(numberOnFirst);
  // A stored value outside pnNone..pnBottomRight is ignored, and the component keeps its current
  // setting.
  if (numbers >= pnNone && numbers <= pnBottomRight) printing_->SetPageNumbers(static_cast<TPageNumbers>(numbers));
  tree_.SetColWidths(colWidths_);
}

void TprintXBRLForm::BitBtn1Click() {
  TProxy& facade = context_.Facade();
  // The configurator edits the configuration's own settings: they are the
  // user's, and there are no defaults.
  std::unique_ptr<TLocksIniFile> user;
  std::unique_ptr<TLocksIniFile> defaults;
  if (configuration_.ConfiguratorMode()) {
    user = std::make_unique<TLocksIniFile>(configuration_.GetModelSettingsFileName(), &facade.Server());
  } else {
    user = std::make_unique<TLocksIniFile>(configuration_.GetUserSettingsFileName(), &facade.Server());
    defaults = std::make_unique<TLocksIniFile>(configuration_.GetModelSettingsFileName(), &facade.Server());
  }
  // Both lists are emptied, so the component and Tasks() hold only this click's tasks.
  printing_->ClearTasks();
  tasks_.clear();
  AddTasks(user.get(), defaults.get());
  if (tasks_.empty()) {
    // An empty preview would say nothing of why.
    MessageHook(services_.Owner, kNoFormChosen, "Информация", kMbOk | kMbIconError);
    return;
  }
  // What editing windows hold unsaved would not be what the pages show.
  if (!context_.Registry().OutputQueryAll()) return;
  printing_->Start(std::max(options_.StartNumber, 1));
}

void TprintXBRLForm::AddTasks(const TMemIniFile* user, const TMemIniFile* defaults) {
  for (const TCheckedForm& form : CheckedForms(tree_)) {
    if (form.FullPath.empty()) continue;
    for (const TXmlNode& model : form.Models()) {
      const std::string key = model.GetAttribute("key");
      // A header opens the new page and its model follows on that same page. Without a header, the
      // model opens the page itself, and a footer never does. For example, model f1 with header h1
      // and footer t1 queues h1 (new page), then f1, then t1.
      bool headerAdded = false;
      if (options_.Headers) {
        const std::string header = HeaderFooterName(user, defaults, key, "customHeader");
        if (!header.empty()) {
          AddTask(header, tkHeader, true);
          headerAdded = true;
        }
      }
      AddTask(key, tkModel, !headerAdded);
      if (options_.Headers) {
        const std::string footer = HeaderFooterName(user, defaults, key, "customFooter");
        if (!footer.empty()) AddTask(footer, tkFooter, false);
      }
    }
  }
}

void TprintXBRLForm::AddTask(const std::string& name, int kind, bool newPage) {
  // Every task names the one hidden grid; tasks_ records the same name, kind and page break for
  // Tasks().
  printing_->AddTask(name, grid_.get(), kind, newPage, 0);
  tasks_.push_back(TTask{name, kind, newPage});
}

void TprintXBRLForm::gridBeforePrint(TXBRLRepGrid& grid, const std::string& task, bool& go) {
  // The grid still holds the previous task's settings and data, so its scale, view and thousands
  // flags are reset before it is prepared again.
  grid.Clear();
  grid.SetPrintScale(100);
  grid.SetPlainView(false);
  grid.RubThousands = options_.RubThousands;
  grid.RoundThousands = options_.Round1000;
  // A header or footer form is no model of the configuration: the grid is
  // prepared from the configuration's folder of such forms.
  const std::string key = task.substr(0, task.find(';'));
  TEditorReportForms& registry = context_.Registry();
  registry.PrepareModelGrid(grid, key, false, true);
  LoadFormDictionaries(grid, configuration_, context_.ValueDictionaries(), true);
  grid.SetOnlyFilledLines(options_.HideEmpty);
  const bool arrived = registry.LoadModelData(grid);
  // A task whose data does not load is skipped unless PrintEmpty asks for unfilled sections.
  go = arrived || options_.PrintEmpty;
}

}  // namespace tarq
