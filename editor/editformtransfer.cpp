// The transfer submenu of the editing window: another period's data or an
// XBRL file loaded into the active page through the transfer dialog.
#include <filesystem>

#include "editor/editform.h"
#include "editor/reportforms.h"
#include "editor/groups/transferdata.h"
#include "runtime/facade.h"
#include "runtime/messagehook.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

// The working folder as it was, whatever the file dialog does with it.
class TKeptCurrentDir {
 public:
  TKeptCurrentDir() : kept_(std::filesystem::current_path(error_)) {}
  ~TKeptCurrentDir() {
    if (error_) return;
    std::error_code ignored;
    std::filesystem::current_path(kept_, ignored);
  }
  TKeptCurrentDir(const TKeptCurrentDir&) = delete;
  TKeptCurrentDir& operator=(const TKeptCurrentDir&) = delete;

 private:
  std::error_code error_;
  std::filesystem::path kept_;
};

// The process-wide dialog works through facade while it loads one page.
class TDialogFacade {
 public:
  TDialogFacade(TtransferOptionsFrm& dialog, TProxy* facade)
      : dialog_(dialog), before_(dialog.SetFacade([facade] { return facade; })) {}
  ~TDialogFacade() { dialog_.SetFacade(std::move(before_)); }
  TDialogFacade(const TDialogFacade&) = delete;
  TDialogFacade& operator=(const TDialogFacade&) = delete;

 private:
  TtransferOptionsFrm& dialog_;
  std::function<TProxy*()> before_;
};

}  // namespace

void TXBRLEditForm::TransferMenuClick(int index) {
  if (index < 0 || index >= static_cast<int>(transferItems_.size()) || active_ == nullptr) return;
  // The pages take nothing while an operation runs.
  if (InputBlocked()) return;
  const TTransferMenuItem& item = transferItems_[index];
  std::string source;
  std::string period;
  if (!item.DataFile.empty()) {
    source = item.DataFile;
    period = Facade().Configuration().GetTransferPeriod(item.SourceCaption);
  } else {
    bool chosen = false;
    {
      TKeptCurrentDir kept;
      chosen = window_->AskOpenFile(openDialog_);
    }
    if (!chosen) return;
    // An XBRL file has no period of its own.
    source = openDialog_.FileName;
  }
  if (source.empty()) return;
  // Data files and places of a lock server are read through the runtime,
  // which says itself what it cannot find.
  std::error_code error;
  if (!IsRuntimeSource(source) && !std::filesystem::is_regular_file(source, error)) {
    MessageHook(nullptr, "Файл \"" + source + "\" не найден", "Ошибка", kMbIconError);
    return;
  }
  TXBRLRepGridEx& page = *active_;
  bool loaded = false;
  {
    TtransferOptionsFrm& dialog = TransferOptions();
    TDialogFacade through(dialog, &Facade());
    loaded = dialog.TransferDataToForm(page, source, period);
  }
  // A cancelled dialog changed nothing: the page is not taken for edited,
  // and its model is not locked.
  if (loaded) GridDataChange(page);
}

}  // namespace tarq
