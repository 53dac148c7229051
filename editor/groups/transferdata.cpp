#include "editor/groups/transferdata.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

#include "core/instance.h"
#include "core/sharedopen.h"
#include "editor/menutree.h"
#include "editor/reportforms.h"
#include "editor/uipump.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/settingsstore.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "repgrid/repgrid.h"
#include "runtime/facade.h"
#include "runtime/heldlocks.h"
#include "runtime/messagehook.h"
#include "runtime/storecutshort.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

// The node of the model key in tree; null when none.
TVXMLTreeNode* NodeOfKey(TVXMLTreeList& tree, const std::string& key) {
  for (TVXMLTreeNode* node = tree.GetFirstNode(); node != nullptr; node = node->GetNext())
    if (node->Element && node->Element.GetAttribute("key") == key) return node;
  return nullptr;
}

constexpr char kDataFile[] = "data.xbrldb";
constexpr char kWarningCaption[] = "Предупреждение";
constexpr char kInfoCaption[] = "Информация";
// The mode of the pass that carries open-axis identifiers without facts.
constexpr int kIdentifiersPass = 0x0B;
constexpr int kUpdateMode = 'G';
// What a load that stored nothing had nothing for, and where facts it
// found already in place are.
constexpr char kIntoPage[] = "открытой в редакторе части отчета";
constexpr char kIntoModels[] = "отмеченных моделей";
constexpr char kInStore[] = "хранилище";

// What the reader could not keep of the source is said, not dropped.
void ReportUnkept(const std::string& source, const std::vector<std::string>& problems) {
  if (problems.empty()) return;
  std::string text = "Не все данные файла \"" + source + "\" могут быть загружены:";
  for (const std::string& problem : problems) text += "\r\n" + problem;
  MessageHook(nullptr, text, kWarningCaption, kMbIconWarning);
}

// "показатель" as the count asks.
std::string FactsWord(size_t count) {
  const size_t tens = count % 100;
  const size_t units = count % 10;
  if (tens < 11 || tens > 14) {
    if (units == 1) return "показатель";
    if (units >= 2 && units <= 4) return "показателя";
  }
  return "показателей";
}

// What a load took and left out: a load that stored nothing is no success,
// unless every fact it met was in place already, and facts of namespaces no
// form knows are counted. where: what was loaded into; present: where facts
// already in place were; sayDone: a load that went well is told so. Notices
// carry the warning flag, which batch mode writes into its log without
// failing the run.
void ReportTally(const std::string& source, const TTransferTally& tally, const char* where, const char* present,
                 bool sayDone) {
  std::string foreign;
  if (tally.Foreign > 0) {
    std::string uris;
    for (const std::string& uri : tally.ForeignNamespaces)
      uris += (uris.empty() ? "" : ", ") + (uri.empty() ? std::string("(без пространства имен)") : uri);
    foreign = "Не загружены показатели из пространств имен, неизвестных формам конфигурации (" +
              std::to_string(tally.Foreign) + "): " + uris;
  }
  if (tally.Stored == 0 && !tally.Present.empty()) {
    const size_t count = tally.Present.size();
    std::string there = "Новых показателей нет: ";
    there += count == 1 ? "единственный показатель файла уже есть в "
                        : "все " + std::to_string(count) + " " + FactsWord(count) + " файла уже есть в ";
    MessageHook(nullptr,
                (sayDone ? std::string(kTransferDone) + "\r\n" : std::string()) + there + present +
                    (foreign.empty() ? std::string() : "\r\n" + foreign),
                kInfoCaption, kMbIconWarning);
  } else if (tally.Stored == 0) {
    MessageHook(nullptr,
                "Данные не загружены: в файле \"" + source + "\" нет показателей " + where +
                    (foreign.empty() ? std::string() : "\r\n" + foreign),
                kWarningCaption, kMbIconError);
  } else if (!foreign.empty()) {
    MessageHook(nullptr, (sayDone ? std::string(kTransferDone) + "\r\n" : std::string()) + foreign,
                kInfoCaption, kMbIconWarning);
  } else if (sayDone) {
    MessageHook(nullptr, kTransferDone, kInfoCaption, kMbOk);
  }
}

// The source instance as a form names its namespaces: read again with the
// form's prefixes when the file calls one of them otherwise, or calls
// another namespace by one of them.
class TTransferSource {
 public:
  explicit TTransferSource(TMemoryStream& stream) : stream_(stream) {}

  std::vector<std::string> Load() { return Read(nullptr); }
  TInstance& For(const TStringList& namespaces) {
    if (!NamedAsForm(namespaces)) Read(&namespaces);
    return *instance_;
  }
  TInstance& Current() { return *instance_; }

 private:
  std::vector<std::string> Read(const TStringList* namespaces) {
    stream_.SetPosition(0);
    instance_ = std::make_unique<TInstance>();
    return instance_->LoadFromStream(stream_, 0, namespaces);
  }
  bool NamedAsForm(const TStringList& namespaces) const {
    const TNamespaceTree& declared = instance_->Namespaces;
    for (int i = 0; i < namespaces.Count(); ++i) {
      const std::string prefix = namespaces.Names(i);
      const std::string uri = namespaces.ValueFromIndex(i);
      const std::string& bound = declared.GetValue(prefix);
      if (!bound.empty() && bound != uri) return false;
      for (int j = 0; j < declared.Count(); ++j)
        if (declared.GetValueAt(j) == uri && declared.GetNameAt(j) != prefix) return false;
    }
    return true;
  }

  TMemoryStream& stream_;
  std::unique_ptr<TInstance> instance_;
};

}  // namespace

bool IsRuntimeSource(const std::string& file) {
  return file.find("\\\\\\") != std::string::npos ||
         AnsiSameText(ExtractFileName(file), kDataFile);
}

int DialogTransferMode(int existing, bool periodsShown, int periods, bool taxis) {
  int mode = existing == 1 ? 'E' : existing == 2 ? 'a' : 'A';
  if (periodsShown && periods == 1) mode += 2;
  if (taxis) mode += 0x10;
  return mode;
}

// ---- The dialog's model -----------------------------------------------------------------

TtransferOptionsFrm::TtransferOptionsFrm(TTransferServices services, TVXMLTreeList* tree)
    : services_(std::move(services)),
      ownTree_(tree == nullptr ? std::make_unique<TVXMLTreeList>() : nullptr),
      tree_(tree != nullptr ? tree : ownTree_.get()) {
  SetupMenuTree(*tree_);
  RestoreOptions();
}

TtransferOptionsFrm::~TtransferOptionsFrm() = default;

TProxy& TtransferOptionsFrm::Facade() {
  TProxy* facade = services_.Facade ? services_.Facade() : Proxy();
  if (facade == nullptr) throw Exception("Нет связи с XBRL сервером");
  return *facade;
}

TEditorReportForms& TtransferOptionsFrm::Forms() {
  if (services_.Forms != nullptr) return *services_.Forms;
  if (TEditorReportForms* forms = EditorReportForms()) return *forms;
  // Preparing a grid needs nothing of the registry's windows.
  if (!ownForms_) ownForms_ = std::make_unique<TEditorReportForms>(services_.Facade);
  return *ownForms_;
}

std::function<TProxy*()> TtransferOptionsFrm::SetFacade(std::function<TProxy*()> facade) {
  std::swap(services_.Facade, facade);
  return facade;
}

void TtransferOptionsFrm::ProcessMessages() {
  if (services_.Pump != nullptr) services_.Pump->ProcessMessages();
}

void TtransferOptionsFrm::Changed() {
  if (OnChanged) OnChanged();
}

void TtransferOptionsFrm::SetProgress(int position) {
  ProgressPosition = position;
  Changed();
}

int TtransferOptionsFrm::TransferMode() const {
  if (Mode != 0) return Mode | 0x01;
  return DialogTransferMode(RgExisting, RgPeriodsVisible, RgPeriods, CbTaxis);
}

void TtransferOptionsFrm::RestoreOptions() {
  if (services_.Store == nullptr) return;
  const auto number = [&](const char* name, int fallback) {
    try {
      return std::stoi(services_.Store->ReadString(kTransferStorageKey, name,
                                                   std::to_string(fallback)));
    } catch (const std::exception&) {
      return fallback;
    }
  };
  CbTaxis = number("cbTaxis.Checked", 0) != 0;
  RgExisting = std::clamp(number("rgExisting.ItemIndex", 0), 0, 2);
  RgPeriods = std::clamp(number("rgPeriods.ItemIndex", 0), 0, 1);
}

void TtransferOptionsFrm::SaveOptions() {
  if (services_.Store == nullptr) return;
  services_.Store->WriteValue(kTransferStorageKey, "cbTaxis.Checked", CbTaxis ? "1" : "0");
  services_.Store->WriteValue(kTransferStorageKey, "rgExisting.ItemIndex", std::to_string(RgExisting));
  services_.Store->WriteValue(kTransferStorageKey, "rgPeriods.ItemIndex", std::to_string(RgPeriods));
}

void TtransferOptionsFrm::ArrangeTargetPeriod(const std::string& period) {
  // An XBRL file has no period of its own: it always goes to the current one.
  RgPeriodsVisible = !period.empty();
  TargetPeriod = period.empty() ? Facade().Configuration().GetPeriodValue() : period;
}

bool TtransferOptionsFrm::TransferDataToForm(TXBRLRepGrid& page, const std::string& file,
                                             const std::string& period) {
  Label1 = kTransferToPage;
  TargetGrid = &page;
  ModelKeys.clear();
  HasModelKeys = false;
  SourceFile = file;
  Mode = 0;
  TreeVisible = false;
  InfoLabelVisible = false;
  RgExistingVisible = true;
  ArrangeTargetPeriod(period);
  CbTaxisVisible = true;
  Caption = kTransferCaption;
  LoadVisible = true;
  ClientHeight = kTransferClientHeight;
  Changed();
  if (!services_.ShowModal) return false;
  const bool ok = services_.ShowModal();
  SaveOptions();
  return ok;
}

void TtransferOptionsFrm::TransferDataToModels(const TStringList* models, const std::string& file,
                                               const std::string& period, int mode) {
  TargetGrid = nullptr;
  Mode = mode;
  TStructure& configuration = Facade().Configuration();
  const bool update = file == configuration.GetDataFileName();
  if (!update) {
    TreeVisible = true;
    Label1 = kTransferToModels;
    ClientHeight = kTransferClientHeight;
    Caption = kTransferCaption;
    LoadVisible = true;
    InfoLabelVisible = false;
    RgExistingVisible = true;
    ArrangeTargetPeriod(period);
    CbTaxisVisible = true;
  } else {
    Label1 = kTransferUpdate;
    TreeVisible = false;
    ClientHeight = kTransferClientHeight;
    Caption = kUpdateCaption;
    LoadVisible = false;
    InfoLabelVisible = true;
    RgExistingVisible = false;
    RgPeriodsVisible = false;
    CbTaxisVisible = false;
    TargetPeriod = period;
  }
  ModelKeys.clear();
  HasModelKeys = models != nullptr;
  if (models != nullptr)
    for (int i = 0; i < models->Count(); ++i) ModelKeys.push_back((*models)[i]);
  SourceFile = file;

  // A copy, so that ticks never reach the configuration.
  const TXmlNode set = configuration.GetMenuSet();
  if (set && set.SelectSingleNode("menu"))
    tree_->LoadXML(set.CloneNode(true));
  else
    tree_->LoadXML(TXmlDocument("set").DocumentElement());
  if (update) tree_->CheckAll();
  CbAll = AllChecked();
  Changed();

  if (!HasModelKeys) {
    if (!services_.ShowModal) return;
    services_.ShowModal();
    SaveOptions();
    return;
  }
  if (!ModelKeys.empty() && ModelKeys.front() == "*") {
    tree_->CheckAll();
  } else {
    WalkChildrenFirst(*tree_, [&](TVXMLTreeNode& node) {
      if (!node.Element) return;
      const std::string key = node.Element.GetAttribute("key");
      if (!key.empty() && std::find(ModelKeys.begin(), ModelKeys.end(), key) != ModelKeys.end())
        tree_->SetCheckState(node, true);
    });
  }
  CbAll = AllChecked();
  if (update)
    UpdateClick();
  else
    LoadClick();
}

void TtransferOptionsFrm::CheckAllClick(bool checked) {
  CbAll = checked;
  if (checked)
    tree_->CheckAll();
  else
    tree_->UncheckAll();
}

bool TtransferOptionsFrm::AllChecked() {
  bool all = true;
  bool any = false;
  WalkChildrenFirst(*tree_, [&](TVXMLTreeNode& node) {
    if (!node.HasCheckBox()) return;
    any = true;
    if (node.CheckState() != TVCheckState::Checked) all = false;
  });
  return any && all;
}

std::vector<std::string> TtransferOptionsFrm::CheckedModelKeys() {
  std::vector<std::string> keys;
  WalkChildrenFirst(*tree_, [&](TVXMLTreeNode& node) {
    if (!node.Element || node.CheckState() != TVCheckState::Checked) return;
    const std::string key = node.Element.GetAttribute("key");
    if (!key.empty() && !node.Element.GetAttribute("xmlm").empty()) keys.push_back(key);
  });
  return keys;
}

std::unique_ptr<TXBRLRepGrid> TtransferOptionsFrm::CreateModelGrid(const std::string& modelKey) {
  auto grid = std::make_unique<TXBRLRepGrid>();
  Forms().PrepareModelGrid(*grid, modelKey, false, false);
  TProxy* facade = &Facade();
  grid->onGetParamsForPeriod = [facade](TXBRLRepGrid& sender, const std::string& period,
                                        TPeriodTree& params) {
    facade->GetModelPeriods(sender.modelId, params, period);
  };
  return grid;
}

void TtransferOptionsFrm::ReadSource(TMemoryStream& stream) {
  if (IsRuntimeSource(SourceFile)) {
    if (!Facade().GetStream(SourceFile, stream))
      throw Exception("Не удалось прочитать данные \"" + SourceFile + "\"");
  } else {
    std::unique_ptr<THandleFileStream> file = OpenFileForRead(SourceFile);
    // Nothing is locked or written for a file that is not there.
    if (file == nullptr) throw EInOutError("Файл \"" + SourceFile + "\" не найден");
    stream.CopyFrom(*file, 0);
  }
  stream.SetPosition(0);
}

void ShowModelsHeld(const char* refusal, const std::vector<TModelHolder>& held) {
  std::string text = refusal;
  for (const TModelHolder& model : held) text += "\r\n" + model.Model + kModelHeldBy + model.Holder;
  MessageHook(nullptr, text, kWarningCaption, kMbIconError);
}

bool TakeModelLocks(TProxy& facade, const std::vector<std::string>& models, const char* refusal,
                    std::string& taken, const TWriteGuard& guard) {
  const std::vector<TModelHolder> held = LockModelsForWrite(facade, models, guard, taken);
  if (held.empty()) return true;
  ShowModelsHeld(refusal, held);
  return false;
}

bool TtransferOptionsFrm::LoadClick() {
  if (TargetGrid == nullptr) return LoadIntoModels();
  return LoadIntoPage();
}

bool TtransferOptionsFrm::LoadIntoPage() {
  TMemoryStream stream;
  ReadSource(stream);
  ButtonEnabled = false;
  Changed();
  ProcessMessages();
  const int mode = TransferMode();
  TTransferTally tally;
  try {
    ReportUnkept(SourceFile, TargetGrid->TransferFromStream(stream, mode, TargetPeriod, &tally));
  } catch (...) {
    ButtonEnabled = true;
    Changed();
    throw;
  }
  ButtonEnabled = true;
  Changed();
  // The page's own check refused the load, and said why.
  if (tally.Refused) return false;
  ReportTally(SourceFile, tally, kIntoPage, kIntoPage, false);
  // A page that took nothing is as it was, also when it was to be emptied.
  return tally.Stored > 0 || tally.Carried > 0;
}

bool TtransferOptionsFrm::UnderLocks(const std::vector<std::string>& keys, const char* refusal,
                                     const std::function<void(TProxy& facade)>& prepare,
                                     const std::function<void(TProxy& facade)>& work,
                                     const std::function<void()>& report) {
  std::string joined;
  TProxy& facade = Facade();
  // A run the store cut short could not give its locks back: the user's
  // next run must not find its own models held by himself.
  if (!unlockPending_.empty()) {
    facade.Unlock(unlockPending_);
    unlockPending_.clear();
  }
  // A lock held by this same user counts as anyone else's; a window here
  // with unsaved changes of a model, or of one sharing facts with it, holds
  // it too.
  if (!TakeModelLocks(facade, keys, refusal, joined, TWriteGuard{&Forms(), nullptr, {}})) return false;
  const auto cleanUp = [&] {
    SetProgress(0);
    ButtonEnabled = true;
    Changed();
    if (joined.empty()) return;
    try {
      facade.Unlock(joined);
    } catch (const std::exception& error) {
      if (!IsStoreUnavailable(error)) throw;
      unlockPending_ = joined;
    }
  };
  try {
    prepare(facade);
    ButtonEnabled = false;
    ProgressMax = static_cast<int>(keys.size()) + 1;
    Changed();
    facade.ForceBackup();
    SetProgress(1);
    work(facade);
  } catch (...) {
    cleanUp();
    throw;
  }
  cleanUp();
  if (report)
    report();
  else
    MessageHook(nullptr, kTransferDone, kInfoCaption, kMbOk);
  return true;
}

bool TtransferOptionsFrm::LoadIntoModels() {
  const std::vector<std::string> keys = CheckedModelKeys();
  // Said before the source is read: whatever it holds, nothing would take it.
  if (keys.empty()) {
    MessageHook(nullptr, kTransferNoModels, kWarningCaption, kMbIconError);
    return false;
  }
  TMemoryStream stream;
  ReadSource(stream);
  const int mode = TransferMode();
  TTransferSource source(stream);
  TTransferTally tally;
  std::set<std::string> known;
  std::vector<std::string> stored;
  return SayingCutShort(keys, stored, [&] {
    return UnderLocks(
        keys, kTransferLocked,
        [&](TProxy&) { ReportUnkept(SourceFile, source.Load()); },
        [&](TProxy& facade) {
          // Until the load has stored something its models wait: a load that
          // stores nothing changes nothing, not even the models it was to
          // replace, and says so. Otherwise one command per model, in order:
          // a run that fails leaves each model as it was or fully loaded.
          std::vector<std::pair<std::string, std::unique_ptr<TInstance>>> waiting;
          const auto done = [&](bool put) {
            for (auto& [key, target] : waiting) {
              if (put) {
                facade.PutXbrl(key, *target, nullptr);
                stored.push_back(key);
                if (services_.ModelStored) services_.ModelStored(key);
              }
              SetProgress(ProgressPosition + 1);
              facade.Unlock(ModelLockKey(key));
              ProcessMessages();
            }
            waiting.clear();
          };
          for (const std::string& key : keys) {
            // A stop asked for while the file was read, or the last model
            // written, ends the run before the next one is.
            ProcessMessages();
            std::unique_ptr<TXBRLRepGrid> grid = CreateModelGrid(key);
            TInstance& from = source.For(grid->GetNamespaces());
            AddNamespaceUris(grid->GetNamespaces(), known);
            TInstance& target = *waiting.emplace_back(key, std::make_unique<TInstance>()).second;
            if (!(mode & 0x20)) facade.GetXbrl(key, target, 0, nullptr);
            grid->TransferFacts(from, target, TargetPeriod, mode, &tally);
            if (mode & 0x10) grid->TransferFacts(from, target, "", kIdentifiersPass);
            target.SchemaRef = facade.Configuration().GetSchema();
            if (tally.Stored > 0) done(true);
          }
          done(false);
          tally.CountForeign(source.Current(), known);
        },
        [&] { ReportTally(SourceFile, tally, kIntoModels, kInStore, true); });
  });
}

bool TtransferOptionsFrm::UpdateClick() {
  const std::vector<std::string> keys = CheckedModelKeys();
  // One write replaces the place: cut short, nothing was done.
  const std::vector<std::string> stored;
  return SayingCutShort(keys, stored, [&] {
    return UnderLocks(keys, kUpdateLocked, [](TProxy&) {}, [&](TProxy& facade) {
      TInstance target;
      for (const std::string& key : keys) {
        std::unique_ptr<TXBRLRepGrid> grid = CreateModelGrid(key);
        TInstance model;
        facade.GetXbrl(key, model, 0, nullptr);
        grid->TransferFacts(model, target, grid->GetDefaultPeriod(), kUpdateMode);
        SetProgress(ProgressPosition + 1);
      }
      target.SchemaRef = facade.Configuration().GetSchema();
      // Without a model key the whole place is replaced: facts of no model go.
      facade.PutXbrl("", target, nullptr);
    });
  });
}

bool TtransferOptionsFrm::SayingCutShort(const std::vector<std::string>& keys,
                                         const std::vector<std::string>& stored,
                                         const std::function<bool()>& run) {
  try {
    return run();
  } catch (const std::exception& error) {
    if (!IsStoreUnavailable(error)) throw;
    // The models stored are unticked: what stays ticked is what is left,
    // and "Загрузить" again loads just that.
    std::vector<std::string> done;
    std::vector<std::string> left;
    for (const std::string& key : keys) {
      TVXMLTreeNode* node = NodeOfKey(*tree_, key);
      const std::string caption = node != nullptr ? node->Element.GetAttribute("caption") : std::string();
      const std::string name = caption.empty() ? key : caption + " (" + key + ")";
      if (std::find(stored.begin(), stored.end(), key) == stored.end()) {
        left.push_back(name);
      } else {
        done.push_back(name);
        if (node != nullptr) tree_->SetCheckState(*node, false);
      }
    }
    CbAll = AllChecked();
    Changed();
    throw EStoreCutShort(error, done, left, kTransferCutShortTodo);
  }
}

// ---- The process-wide dialog --------------------------------------------------------------

namespace {

std::mutex viewMutex;
TTransferViewMaker viewMaker;
std::unique_ptr<ITransferDialogView> transferView;
std::unique_ptr<TtransferOptionsFrm> transferOptions;
std::unique_ptr<TSettingsStore> transferStore;

}  // namespace

TTransferViewMaker SetTransferViewMaker(TTransferViewMaker maker) {
  std::lock_guard lock(viewMutex);
  std::swap(viewMaker, maker);
  return maker;
}

TtransferOptionsFrm& TransferOptions() {
  if (!transferOptions) {
    TTransferViewMaker maker;
    {
      std::lock_guard lock(viewMutex);
      maker = viewMaker;
    }
    if (maker) transferView = maker();
    TTransferServices services;
    if (transferView)
      services.ShowModal = [] { return transferView->ShowModal(*transferOptions); };
    try {
      transferStore = std::make_unique<TSettingsStore>(TSettingsStore::User());
      services.Store = transferStore.get();
    } catch (const Exception&) {
      // Without a settings folder the choices are not kept.
    }
    transferOptions = std::make_unique<TtransferOptionsFrm>(
        std::move(services), transferView ? &transferView->Tree() : nullptr);
  }
  return *transferOptions;
}

void FreeTransferOptions() {
  // The window first: it points into the form, and the form into the store.
  transferView.reset();
  transferOptions.reset();
  transferStore.reset();
}

bool TransferDataToForm(TXBRLRepGrid& page, const std::string& file, const std::string& period) {
  return TransferOptions().TransferDataToForm(page, file, period);
}

void TransferDataToModels(const TStringList* models, const std::string& file,
                          const std::string& period, int mode) {
  TransferOptions().TransferDataToModels(models, file, period, mode);
}

}  // namespace tarq
