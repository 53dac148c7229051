/*
 * Runs the header and footer dialog. Prepare lists the folder's .xmlm files after an empty entry,
 * finds the grid's present forms among them and loads both previews. A change in either list
 * reloads the previews, and Apply writes the choices back. SourceGrid is set only after the
 * previews have loaded, so if loading throws it stays null and Apply does nothing.
 */
#include "editor/dialogs/headerfooter.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "editor/dialogs/griddialog.h"
#include "platform/codepage.h"
#include "platform/sysutils.h"
#include "repgrid/repgrid.h"
#include "repgrid/reptypes.h"

namespace tarq {
namespace {

TAdjustHeaderFooterRunner& AdjustHeaderFooterRunner() {
  static TAdjustHeaderFooterRunner runner;
  return runner;
}

// The form files of folder by name; none when the folder is missing.
std::vector<std::string> FormFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overloads make a missing or unreadable folder end the loop instead of throwing.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    // The extension is compared without regard to case, so ".XMLM" files are listed too.
    if (AnsiSameText(ExtractFileExt(name), ".xmlm")) names.push_back(name);
  }
  // The order of a directory differs between file systems; sorted, the
  // lists read the same everywhere.
  std::sort(names.begin(), names.end());
  return names;
}

// Entry 0 is empty, so an empty file name on the grid finds index 0 ("none").
int IndexOf(const std::vector<std::string>& entries, const std::string& name) {
  for (size_t i = 0; i < entries.size(); ++i)
    if (AnsiSameText(entries[i], name)) return static_cast<int>(i);
  return -1;
}

std::unique_ptr<TXBRLRepGrid> PreviewGrid() {
  auto grid = std::make_unique<TXBRLRepGrid>();
  grid->SetOptions(OptionBit(goMarkFormulas) | OptionBit(goRefHints) | OptionBit(goHeaders) |
                   OptionBit(goBackground) | OptionBit(goPageBoards));
  grid->SetWorkMode(wmWork);
  return grid;
}

}  // namespace

TAdjustHeaderFooterFrm::TAdjustHeaderFooterFrm() : headerGrid_(PreviewGrid()), footerGrid_(PreviewGrid()) {}

TAdjustHeaderFooterFrm::~TAdjustHeaderFooterFrm() = default;

void TAdjustHeaderFooterFrm::Prepare(TXBRLRepGrid& source) {
  // This is cleared first so that a failed Prepare leaves no grid from an earlier run.
  SourceGrid = nullptr;
  folder_ = source.HeaderFooterFolder;
  entries_ = {""};
  for (std::string& name : FormFiles(folder_)) entries_.push_back(std::move(name));
  // For example, with entries {"", "a.xmlm", "b.xmlm"}, a CustomHeaderFile of "B.XMLM" gives 2,
  // and a name not among them gives -1.
  header_ = IndexOf(entries_, source.CustomHeaderFile);
  footer_ = IndexOf(entries_, source.CustomFooterFile);
  ShowPreview();
  SourceGrid = &source;
}

void TAdjustHeaderFooterFrm::LoadPreview(TXBRLRepGrid& grid, int index) {
  // The grid is loaded in design mode and returned to work mode afterwards.
  grid.SetWorkMode(wmDesign);
  // Index 0 (none) and -1 (not found) both leave the preview empty.
  if (index <= 0 || index >= static_cast<int>(entries_.size()))
    grid.Clear();
  else
    grid.LoadFromXMLFile(IncludeTrailingPathDelimiter(folder_) + entries_[static_cast<size_t>(index)]);
  grid.SetWorkMode(wmWork);
}

void TAdjustHeaderFooterFrm::ShowPreview() {
  LoadPreview(*headerGrid_, header_);
  LoadPreview(*footerGrid_, footer_);
}

void TAdjustHeaderFooterFrm::headersChange(int index) {
  header_ = index;
  ShowPreview();
}

void TAdjustHeaderFooterFrm::footersChange(int index) {
  footer_ = index;
  ShowPreview();
}

void TAdjustHeaderFooterFrm::Apply() {
  if (SourceGrid == nullptr) return;
  // Index -1 leaves the page's form as it is; index 0 passes the empty name.
  if (header_ >= 0) SourceGrid->SetCustomHeader(entries_[static_cast<size_t>(header_)]);
  if (footer_ >= 0) SourceGrid->SetCustomFooter(entries_[static_cast<size_t>(footer_)]);
  SourceGrid->Invalidate();
}

void SetAdjustHeaderFooterRunner(TAdjustHeaderFooterRunner runner) {
  AdjustHeaderFooterRunner() = std::move(runner);
}

TAdjustHeaderFooterFrm& AdjustHeaderFooterFrm() {
  static TAdjustHeaderFooterFrm form;
  return form;
}

bool EditHeaderFooter(TXBRLRepGrid& grid) {
  return RunGridDialog(AdjustHeaderFooterFrm(), grid, AdjustHeaderFooterRunner());
}

}  // namespace tarq
