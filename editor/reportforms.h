// The report editor's registry of report windows: it finds or creates the
// part of a key and registers the parts it opens, prepares a report grid for
// a model (for the editing window and for the hidden grids of transfer,
// import, export and printing), moves a model's facts between the runtime
// and a grid, tells who holds a model, and runs the group operations on
// parts created for the purpose. It is the process-wide registry once
// InstallReportForms has put its factory in place before the runtime layer
// starts.
//
// Every operation runs on the user-interface thread and commands the
// façade in place; runtime errors propagate to the caller.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/reportpart.h"
#include "editor/uipump.h"
#include "runtime/reportforms.h"
#include "runtime/structure.h"

namespace tarq {

class TProxy;
class TXBRLRepGrid;

// Appended to the caption of a part opened with restrictions.
inline constexpr char kRestrictedCaption[] = ", ОГРАНИЧЕНО";
inline constexpr char kProgressVisualising[] = "Визуализация данных";
// The holder text of a model whose lock this program lost while nobody took
// it: whoever held it meanwhile may have written.
inline constexpr char kLockExpired[] = "блокировка истекла";
// The holder text of a model an editing window of this program holds with
// unsaved changes: put between these two, the window's caption.
inline constexpr char kUnsavedWindowBefore[] = "окном \"";
inline constexpr char kUnsavedWindowAfter[] = "\" этой программы с несохраненными изменениями";
// Between a model key and who keeps a writer from it.
inline constexpr char kModelHeldBy[] = " используется ";
// Rows of a grid sent to the runtime in one block.
inline constexpr int kSaveBlockRows = 100;

// The forms related to a form by shared facts, in their order; false while
// the relations are still being worked out (or there are none to ask).
using TRelatedFormsSource =
    std::function<bool(const std::string& formKey, std::vector<std::string>& forms)>;
// Returns the source before; empty (the default): no related forms.
TRelatedFormsSource SetRelatedFormsSource(TRelatedFormsSource source);

class TEditorReportForms : public TReportForms {
 public:
  // (done, total) of a save.
  using TSaveProgress = std::function<void(int done, int total)>;

  // facade gives the façade to command; empty: the process-wide one.
  explicit TEditorReportForms(std::function<TProxy*()> facade = {});
  // Frees the parts it still holds (FreeParts).
  ~TEditorReportForms() override;

  // Pending messages are processed through pump (the caller's); null: none.
  void SetPump(IUiPump* pump) { pump_ = pump; }

  // The registered parts in registration order.
  std::vector<IReportPart*> Parts();
  bool IsRegistered(const IReportPart* part);
  // Frees every part the registry holds, registered or closed; the window
  // code calls it before the user interface ends.
  void FreeParts();

  // Finds or creates the part of key (with a copy of restrictions, null for
  // none) and registers a new one: its notifications come to this registry.
  // Then the part is shown and loaded. Nothing for an unknown key.
  void OpenForm(const std::string& key, const TStringList* restrictions);
  // A registered part of exactly that key, else a new part (not shown, not
  // registered) which created receives; null for a key the menu set does
  // not hold, or without a part factory.
  IReportPart* FindOrCreateForm(const std::string& key, const TStringList* restrictions,
                                std::unique_ptr<IReportPart>& created);

  // Makes the grid ready for the facts of the model key (an alternative
  // representation with its suffix): the form read, entity, schema,
  // periods, settings applied, work mode.
  void PrepareModelGrid(TXBRLRepGrid& grid, const std::string& modelKey, bool headerFooter,
                        bool setupEditors);

  // The model's facts (empty key: the grid's own model) into the grid.
  bool LoadModelData(TXBRLRepGrid& grid, const std::string& modelKey = {});
  // The grid's facts replace the model's in blocks of kSaveBlockRows rows;
  // false, with nothing sent, when the open-axis check fails first. With
  // from (the model's change count the grid was loaded or last saved at)
  // the store writes them only while the count is still from: else the
  // save raises EStaleWrite, nothing written. written receives the store's
  // counts after the write.
  bool SaveModelData(TXBRLRepGrid& grid, bool checkTaxis, const TSaveProgress& progress = {},
                     std::optional<int64_t> from = std::nullopt, TFactsWrite* written = nullptr);
  // The grid's form settings become the user's settings of its model.
  void SaveModelSettings(TXBRLRepGrid& grid);

  // The holder text: the owner of the model's lock; else "*", the owner and
  // "*" of the first related form that is locked; else empty.
  std::string GetLockHolder(const std::string& modelKey);
  // Locks the model for this user unless the locks table shows it his
  // already. When another user holds it (the runtime refuses the lock), the
  // part learns who (SetModelHolder). True when this user holds it now.
  bool LockModel(IReportPart& part, const std::string& modelKey, TStoreWait wait = TStoreWait::Full);
  // Asks the runtime for the model's lock, whatever the locks table shows:
  // true when this user holds it now; false when the runtime could not be
  // asked, or when another user holds it (the part learns who).
  bool TakeLock(IReportPart& part, const std::string& modelKey, TStoreWait wait = TStoreWait::Full);
  // Before a save: who keeps this user from writing the model, as the
  // runtime tells now: another holder of its lock, or kLockExpired when
  // nobody holds it; empty when this user holds it.
  std::string WriteLockHolder(const std::string& modelKey);
  // The part's instance information: when changed, by whom.
  void SetChangedInfo(IReportPart& part, bool autosave);
  // Unregisters the part, lets it be freed and, without a fatal runtime
  // error, stores its placement and unlocks its loaded models.
  void FormClosed(IReportPart& part, TCloseAction& action);
  // Asks the registered parts from the last to the first; false at the
  // first that refuses.
  bool CloseQueryAll();
  // Asks the registered parts' OutputQuery from the last to the first;
  // false at the first that refuses.
  bool OutputQueryAll();
  // Once CloseQueryAll agreed at the program's end: closes every registered
  // part, from the last to the first, as its window's close does (settings,
  // options and placement stored, its models unlocked). A part whose close
  // fails is reported and the others still close.
  void CloseParts();
  // Before the storage is started anew for another organisation, period
  // or data place: every registered part closes as its user closes it, from
  // the last to the first, each asked its own save question. False at the
  // first that stays open (its user chose to stay); those asked before it
  // have closed.
  bool CloseEveryPart();
  // Tells every registered part who holds each of its loaded, writable
  // models that somebody holds, or whose lock this program lost, and frees
  // the pages held elsewhere since their opening once nobody holds their
  // models; pages without unsaved changes whose models' facts changed in
  // the store are loaded anew, and locks the store could not grant at an
  // edit are asked again (the main window does so every second). Who holds
  // a model is what the runtime tells in this round (the locks table
  // trails it by seconds); a round that cannot ask it changes no holder. A
  // part's round the store aborts (its data file busy) says nothing and
  // leaves the other parts theirs; the next round tries again.
  void RefreshHolders();
  // Whether the user is typing into a cell of any registered part
  // (IReportPart::EntryOpen).
  bool EntryOpen();
  // Who of this program's editing windows keeps a writer from the model:
  // the holder text of the first registered part but except that holds
  // unsaved changes of the model, or of a form sharing facts with it (then
  // between "*"s, as GetLockHolder marks a related form's holder); empty
  // for none. Whatever a writer stored there, the window's save would put
  // its own values back over, or be refused.
  std::string UnsavedChangesHolder(const std::string& modelKey, const IReportPart* except = nullptr);
  // The owner under whose name a lock is this program's own, which its
  // writers leave as it is: the user's, under which its editing windows
  // lock their models. Empty without windows (batch mode): a lock under
  // the user's name is then another process's of his, an editing window's
  // perhaps, and holds its model as anyone else's does.
  std::string OwnLockHolder();
  void SetWithoutWindows(bool without) { withoutWindows_ = without; }

  // The group operations on the part of key (a registered one as it is),
  // status texts going to status meanwhile.
  // False when the part was passed over (its models held, a warning said).
  bool RecalculateModel(const std::string& key, const IReportPart::TStatusEvent& status);
  bool ClearZeroNumerics(const std::string& key, const IReportPart::TStatusEvent& status);

  // The façade the registry commands; raises when there is none.
  TProxy& Facade();

 private:
  // Asks query of the registered parts from the last to the first; false
  // at the first that refuses.
  bool QueryAll(bool (IReportPart::*query)());
  std::string LockValue(const std::string& modelKey);
  // GetLockHolder with the lock values that lockValue gives per model key.
  std::string HolderFrom(const std::string& modelKey,
                         const std::function<std::string(const std::string&)>& lockValue);
  void ProcessMessages();
  void Register(std::unique_ptr<IReportPart> part);
  void FreeClosedParts();
  bool RunGroupOperation(const std::string& key, const IReportPart::TStatusEvent& status,
                         const std::function<void(IReportPart&)>& operation);
  // Whether the other registered parts let the run write the pages of
  // part, a registered one; otherwise they are listed, as a run's locks
  // refused are.
  bool OthersLetWrite(IReportPart& part);
  struct TPartPage {
    std::string ModelKey;
    std::string Caption;
    std::string ImportXmlmFile;
  };
  // The pages of the part of key (false for a key the menu set lacks), the
  // part's own key and its model information.
  bool PartPages(const std::string& key, std::string& partKey, TModelInfo& info, std::vector<TPartPage>& pages);
  // Takes the locks of a new part's models; false: the part is not made.
  using TTakeLocks = std::function<bool(const std::vector<std::string>& models)>;
  // FindOrCreateForm; with takeLocks, a new part is made only once it took
  // the locks, and its pages start without holders.
  IReportPart* FindOrCreatePart(const std::string& key, const TStringList* restrictions,
                                std::unique_ptr<IReportPart>& created, const TTakeLocks& takeLocks);

  std::function<TProxy*()> facade_;
  IUiPump* pump_ = nullptr;
  bool withoutWindows_ = false;
  // The parts opened here; the registry stands for the application that
  // owns the windows.
  std::vector<std::unique_ptr<IReportPart>> owned_;
  // Closed parts, freed at the next operation: a part is never freed while
  // its own close runs.
  std::vector<std::unique_ptr<IReportPart>> closed_;
};

// ---- Writers without a window ---------------------------------------------------------------

// A model a writer may not write, and who keeps it from him.
struct TModelHolder {
  std::string Model;
  std::string Holder;
};

// What holds a model against a writer without a window besides another
// owner's lock.
struct TWriteGuard {
  // The editing windows of this registry hold the models they have unsaved
  // changes of, and the models sharing facts with those (null: no windows);
  // all but Except, the part the writer works in, which saves its own
  // changes with what it writes.
  TEditorReportForms* Windows = nullptr;
  const IReportPart* Except = nullptr;
  // A lock under this owner is the writer's own already: its model is
  // written and stays held afterwards. Empty: every lock holds its model.
  std::string Own;
};

// Takes the locks of a writer without a window (an import, a transfer, a
// group operation) over models. The runtime is asked at once (the façade's
// locks table trails it) and then LOCK, whose answer has the last word:
// someone may take a model between the two. taken receives the lock keys
// locked here, joined by TAB, for the writer to let go. Returns every model
// held, with its holder, in order; then nothing stays locked and taken is
// empty.
std::vector<TModelHolder> LockModelsForWrite(TProxy& facade, const std::vector<std::string>& models,
                                             const TWriteGuard& guard, std::string& taken);

// A model's lock held by a writer without a window (an import) while it
// writes the model, as an editing window holds it while it saves: taken on
// the runtime unless this program holds it already (then it stays held
// afterwards), and let go at the end. A model another owner holds is not
// taken and must not be written: Holder() names him. So is a model an
// editing window of this program holds with unsaved changes (windows: the
// registry of those windows, null for none), and one sharing facts with it.
class TModelWriteLock {
 public:
  TModelWriteLock(TProxy& facade, const std::string& modelKey,
                  TEditorReportForms* windows = nullptr);
  ~TModelWriteLock();
  TModelWriteLock(const TModelWriteLock&) = delete;
  TModelWriteLock& operator=(const TModelWriteLock&) = delete;

  // Empty when the model may be written.
  const std::string& Holder() const { return holder_; }

 private:
  TProxy& facade_;
  std::string taken_;  // the lock key taken here; empty: none
  std::string holder_;
};

// Makes the process-wide registry a TEditorReportForms (set before the
// runtime layer starts).
void InstallReportForms();
// The process-wide registry when it is the editor's, else null.
TEditorReportForms* EditorReportForms();

}  // namespace tarq
