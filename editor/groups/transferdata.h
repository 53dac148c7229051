// The loading of facts from another period's data file, from a data file of
// a lock server, or from an XBRL instance file: into the open page of an
// editing window, into the checked models of the current period, or, with
// the current data file as source, the update that rebuilds the period's
// data from all models. TtransferOptionsFrm is the model of the dialog
// "Загрузка данных" (its controls as state, its buttons as operations); the
// dialog's window is a thin view that the user interface installs.
//
// The source instance is read with the instance reader; whatever the reader
// could not keep of the file is reported through the message hook, never
// dropped unsaid. A file's facts are known by their namespaces, whatever
// prefixes the file uses: the source is read with each form's prefixes,
// facts of namespaces no form declares are counted in the closing message,
// and a load that stored nothing says so instead of the notice of success,
// unless it found every fact in place already, which it counts and says.
// Every model is written with one command, so a run that fails part way
// leaves each model either as it was or fully loaded.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "xmls/xmltreelist.h"

namespace tarq {

class IUiPump;
class TEditorReportForms;
class TProxy;
class TSettingsStore;
class TStringList;
class TXBRLRepGrid;
struct TModelHolder;
struct TWriteGuard;

inline constexpr char kTransferCaption[] = "Загрузка данных";
inline constexpr char kUpdateCaption[] = "Обновление данных";
inline constexpr char kTransferStorageKey[] = "software\\morvanel\\xbrlReports\\Transfer";
inline constexpr char kTransferToPage[] =
    "Данные будут загружены только в  открытую в редакторе часть отчета";
inline constexpr char kTransferToModels[] = "Данные будут загружены в отмеченные модели";
inline constexpr char kTransferUpdate[] = "Данные будут обновлены во всех моделях";
inline constexpr char kTransferNoModels[] = "Перенос невозможен, т.к. не отмечено ни одной модели";
// What to do after a load the store cut short (the models left named before).
inline constexpr char kTransferCutShortTodo[] =
    "Невыполненные модели остались отмеченными: загрузите их снова, когда хранилище освободится.";
inline constexpr char kTransferDone[] = "Операция успешно выполнена";
inline constexpr char kTransferLocked[] =
    "Перенос невозможен, т.к. с моделями \r\nработают пользователи:";
inline constexpr char kUpdateLocked[] =
    "Операция невозможна, т.к. с моделями \r\nработают пользователи:";
inline constexpr char kTransferUpdateInfo[] =
    "Из базы данных текущего периода будут удалены все\r\nконтексты и показатели, не "
    "соответствующие ни одной из\r\nмоделей. Это исправит проблему с неверно "
    "импортированными\r\nданными в ранних бета-версиях программы и позволит "
    "избежать\r\nложного срабатывания логических контролей, заложенных\r\nв таксономии.";
// The choices of the dialog, in their order.
inline constexpr const char* kExistingItems[] = {
    "Загружаемые показатели будут наложены без замены уже имеющихся",
    "Загружаемые показатели заменят имеющиеся",
    "Имеющиеся данные будут полностью удалены перед загрузкой"};
inline constexpr const char* kPeriodsItems[] = {
    "Числовые показатели будут перенесены с учетом временных привязок",
    "Показатели будут перенесены один в один, без учета временных привязок"};
inline constexpr char kExistingCaption[] = "Влияние на существующие данные";
inline constexpr char kPeriodsCaption[] = "Временные привязки";
inline constexpr char kInfoPanelText[] =
    "Данные из внешнего XBRL-файла могут быть загружены только для текущего отчетного периода";
inline constexpr char kTaxisCaption[] =
    "Идентификаторы открытых осей будут перенесены даже при отсутствии показателей";
inline constexpr char kCheckAllCaption[] = "Выбрать / Снять все";
// The client height of the dialog with its tree.
inline constexpr int kTransferClientHeight = 620;

// Takes the locks of a run over the models as LockModelsForWrite does
// (editor/reportforms.h). When anything holds one of them, refusal and a
// line per model held, with its holder, are shown, nothing stays locked,
// taken is empty and the result is false.
bool TakeModelLocks(TProxy& facade, const std::vector<std::string>& models, const char* refusal,
                    std::string& taken, const TWriteGuard& guard);
// Shows refusal and a line per model held, with its holder.
void ShowModelsHeld(const char* refusal, const std::vector<TModelHolder>& held);

// Sources on a lock server or in a data file are read through the runtime;
// any other is a file of this computer.
bool IsRuntimeSource(const std::string& file);

// The mode byte of the dialog's choices (existing: 0 to 2; periods counts
// only while shown).
int DialogTransferMode(int existing, bool periodsShown, int periods, bool taxis);

// What the dialog needs around it. Every member may be left empty: the
// process-wide façade and registry, no pump, no window.
struct TTransferServices {
  std::function<TProxy*()> Facade;
  TEditorReportForms* Forms = nullptr;
  IUiPump* Pump = nullptr;
  // Shows the dialog modally; true for OK. Empty: the dialog cannot be
  // shown, and a call that needs it does nothing.
  std::function<bool()> ShowModal;
  // Keeps the three choices between runs; null: they are not kept.
  TSettingsStore* Store = nullptr;
  // Told of each model a load has stored, as it is stored.
  std::function<void(const std::string& model)> ModelStored;
};

class TtransferOptionsFrm {
 public:
  // tree: the tree the dialog's window shows; null: one of its own.
  explicit TtransferOptionsFrm(TTransferServices services, TVXMLTreeList* tree = nullptr);
  TtransferOptionsFrm(const TtransferOptionsFrm&) = delete;
  TtransferOptionsFrm& operator=(const TtransferOptionsFrm&) = delete;
  ~TtransferOptionsFrm();

  // ---- Controls, as the view shows them ----
  std::string Caption = kTransferCaption;
  std::string Label1;
  TVXMLTreeList& Tree() { return *tree_; }
  bool TreeVisible = true;  // with cbAll
  bool CbAll = false;
  bool RgExistingVisible = true;
  int RgExisting = 0;
  bool RgPeriodsVisible = true;  // infoPanel shows in its place otherwise
  int RgPeriods = 0;
  bool CbTaxisVisible = true;
  bool CbTaxis = false;
  bool InfoLabelVisible = false;
  bool LoadVisible = true;  // "Загрузить"; "Обновить" shows otherwise
  bool ButtonEnabled = true;
  int ClientHeight = kTransferClientHeight;
  int ProgressMax = 0;
  int ProgressPosition = 0;
  // After any change the view shows (progress, enabled button).
  std::function<void()> OnChanged;

  // ---- Fields ----
  TXBRLRepGrid* TargetGrid = nullptr;
  std::vector<std::string> ModelKeys;  // empty: the dialog decides
  bool HasModelKeys = false;
  std::string SourceFile;
  std::string TargetPeriod;
  int Mode = 0;

  // The mode of the run: the caller's with bit 0x01, else the dialog's.
  int TransferMode() const;

  // Arranges the dialog for one page and shows it; false on cancel or
  // without a window.
  bool TransferDataToForm(TXBRLRepGrid& page, const std::string& file, const std::string& period);
  // Arranges the dialog for models (models null: the user checks them and
  // the dialog shows); with a list the run starts at once.
  void TransferDataToModels(const TStringList* models, const std::string& file,
                            const std::string& period, int mode);

  // "Выбрать / Снять все".
  void CheckAllClick(bool checked);
  // Whether the tree has nodes to check and every one is checked: what
  // "Выбрать / Снять все" shows for a list just loaded.
  bool AllChecked();
  // The checked forms and pages that have a form file, each node's children
  // before the node. A half-checked form does not count.
  std::vector<std::string> CheckedModelKeys();
  // "Загрузить": into TargetGrid when set, else into the checked models.
  // True when the dialog is to close with OK.
  bool LoadClick();
  // "Обновить".
  bool UpdateClick();

  // A hidden grid of the model, ready for its facts.
  std::unique_ptr<TXBRLRepGrid> CreateModelGrid(const std::string& modelKey);

  // The façade the runs go through from now on (empty: the services' own);
  // returns the one before. An editing window loads its page through the
  // façade of the registry that opened it.
  std::function<TProxy*()> SetFacade(std::function<TProxy*()> facade);

  // The three choices from and to the store.
  void RestoreOptions();
  void SaveOptions();

 private:
  TProxy& Facade();
  TEditorReportForms& Forms();
  void ProcessMessages();
  void Changed();
  void SetProgress(int position);
  void ArrangeTargetPeriod(const std::string& period);
  // The source's bytes, from the runtime or from disk.
  void ReadSource(class TMemoryStream& stream);
  // The run of "Загрузить" and "Обновить": the models locked (false, with
  // nothing done, when any is held or its lock is refused), prepare, the
  // backup, work, then the locks released and the notice (report's own, when
  // given); on an error the same clean-up, and the error propagates. Locks
  // the store would not take back are given back at the next run.
  bool UnderLocks(const std::vector<std::string>& keys, const char* refusal,
                  const std::function<void(TProxy& facade)>& prepare,
                  const std::function<void(TProxy& facade)>& work,
                  const std::function<void()>& report = nullptr);
  // Runs run over the models of keys, of which stored are those written
  // so far. The store cut it short (busy, out of reach): the models stored
  // are unticked and EStoreCutShort names them and the rest.
  bool SayingCutShort(const std::vector<std::string>& keys, const std::vector<std::string>& stored,
                      const std::function<bool()>& run);
  // False when held models refused the run.
  bool LoadIntoModels();
  // False when the page took nothing.
  bool LoadIntoPage();

  TTransferServices services_;
  std::unique_ptr<TVXMLTreeList> ownTree_;
  TVXMLTreeList* tree_;
  std::unique_ptr<TEditorReportForms> ownForms_;
  // The locks of a run the store cut short, given back at the next run.
  std::string unlockPending_;
};

// The window of the dialog, made with the process-wide dialog: the tree its
// widget shows becomes the dialog's tree.
class ITransferDialogView {
 public:
  virtual ~ITransferDialogView() = default;
  virtual TVXMLTreeList& Tree() = 0;
  // Shows the dialog for the model modally; true for OK.
  virtual bool ShowModal(TtransferOptionsFrm& model) = 0;
};
using TTransferViewMaker = std::function<std::unique_ptr<ITransferDialogView>()>;
// The user interface installs its window's maker before the dialog's first
// use; returns the one before. Without one the dialog has no window.
TTransferViewMaker SetTransferViewMaker(TTransferViewMaker maker);

// The process-wide dialog, made on first use with the process-wide façade
// and registry; FreeTransferOptions frees it with its window.
TtransferOptionsFrm& TransferOptions();
void FreeTransferOptions();

// The process-wide dialog's operations.
bool TransferDataToForm(TXBRLRepGrid& page, const std::string& file, const std::string& period);
void TransferDataToModels(const TStringList* models, const std::string& file,
                          const std::string& period, int mode);

}  // namespace tarq
