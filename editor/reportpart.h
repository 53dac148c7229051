// A report part as the registry of report windows knows it: the editing
// window of one part (a model and its pages), or the same part held without
// a window for the group operations and batch mode. The registry creates
// parts through the factory the editing window installs, registers the ones
// it opens, and reaches them only through this interface.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/stringlist.h"
#include "runtime/factschange.h"
#include "runtime/reportforms.h"
#include "runtime/storewait.h"

namespace tarq {

class TXBRLRepGrid;

// The change of a model's facts in the store (runtime/factschange.h).
using TFactsChangeSource = std::function<TFactsChange(const std::string& modelKey)>;

// What becomes of a window once it has closed.
enum class TCloseAction { None, Hide, Free, Minimize };

class IReportPart : public IReportWindow {
 public:
  using TSavedEvent = std::function<void(IReportPart& part, bool autosave)>;
  using TClosedEvent = std::function<void(IReportPart& part, TCloseAction& action)>;
  // True when this user holds the model's lock now; wait: how long the
  // ask waits for a busy store (the program's own asks do not hold the
  // windows).
  using TFirstEditEvent = std::function<bool(IReportPart& part, const std::string& modelKey, TStoreWait wait)>;
  using TStatusEvent = std::function<void(TXBRLRepGrid* grid, const std::string& text)>;
  using TLockCheckEvent = std::function<std::string(const std::string& modelKey)>;

  // After a successful save; after closing (the action says what becomes of
  // the window); at the first change of a loaded page. Empty for parts the
  // registry did not register: they are then not called.
  TSavedEvent OnSaved;
  TClosedEvent OnClosed;
  TFirstEditEvent OnFirstEdit;
  // Before a save writes a page: who keeps this user from writing its
  // model now (empty: nobody, the page is written). Empty for parts the
  // registry did not register: their pages are written unasked.
  TLockCheckEvent OnLockCheck;
  // Receives every status text (with the active page) while set; the
  // group operations set it for their run.
  TStatusEvent OnStatus;

  virtual const std::string& PartKey() const = 0;
  virtual void SetPartKey(const std::string& key) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual const std::string& Caption() const = 0;
  // A copy of list becomes the part's restriction list (copied into every
  // page added later); null: none.
  virtual void SetRestrictions(const TStringList* list) = 0;
  // Lines of a source caption, "=" and its data file.
  virtual TStringList& TransferSources() = 0;
  // A page for the model, with its tab caption, its alternative form file
  // and the holder text of its model (a page of a held model is read-only).
  virtual void AddPage(const std::string& modelKey, const std::string& caption,
                       const std::string& importXmlmFile, const std::string& holder) = 0;
  // Window bounds stored under name; parts without a window keep none.
  virtual void RestorePlacement(const std::string& name) = 0;
  virtual void SavePlacement(const std::string& name) = 0;
  // Shows the part and loads its pages; a part shown already is only
  // brought to the front.
  virtual void ShowAndLoad(const std::string& key) = 0;
  // The models of the pages whose data is loaded and which are not
  // read-only.
  virtual void GetLoadedModels(TStringList& list) = 0;
  // The models of the pages read-only since they were opened because
  // somebody else held them, and never edited (or edited only under no
  // lock while he came): they may be freed.
  virtual void GetHeldModels(TStringList& list) { list.Clear(); }
  // Who now holds modelKey: a page of a model another user holds becomes
  // read-only and shows his notice. Empty: nobody; a page held elsewhere
  // since it was opened becomes writable.
  virtual void SetModelHolder(const std::string& modelKey, const std::string& holder) = 0;
  // Pages that hold no unsaved changes follow the store: one whose model's
  // facts changed since it was loaded is loaded anew.
  virtual void FollowStore(const TFactsChangeSource&) {}
  // Pages edited here whose lock the store did not grant yet (it was busy,
  // or out of reach) ask for it again, between the user's entries.
  virtual void TakePendingLocks() {}
  // The user is typing into a cell of the part (its first key typed, its
  // end not yet): a box the program would put up on its own waits for the
  // end, or it would take the entry's tail.
  virtual bool EntryOpen() const { return false; }
  // Whether a page of the model holds changes not yet saved.
  virtual bool HoldsUnsavedChanges(const std::string&) const { return false; }
  // Whether any page holds changes not yet saved.
  virtual bool Modified() const { return false; }
  // Whether the part may close now; may ask to save.
  virtual bool CloseQuery() = 0;
  // Before the stored data go out (a package, an XBRL file, a print, an
  // export) or are checked: unsaved changes bring the close's question.
  // "Да" saves them, "Нет" leaves them unsaved in the part; false for
  // "Отмена" or a save that failed.
  virtual bool OutputQuery() { return true; }
  // Closes the part as its window's close does once the close query has
  // agreed: what the part keeps of itself is stored, then OnClosed runs.
  virtual void FormClose() = 0;
  // Closes the part as its user closes it: the close query (which may ask
  // to save), then FormClose when it agreed.
  virtual void Close() {
    if (CloseQuery()) FormClose();
  }
  // The group operations: load, recalculate or clear zeros, and save.
  virtual void RecalculateAll() = 0;
  virtual void ClearZeroNumerics() = 0;
};

// Makes a new part, not shown; the window code installs it.
using TReportPartFactory = std::function<std::unique_ptr<IReportPart>()>;

// Returns the factory before. Without one no part can be created.
TReportPartFactory SetReportPartFactory(TReportPartFactory factory);
// Whether a factory is in place, for callers that must say why no part came.
bool ReportPartFactoryInstalled();

}  // namespace tarq
