#include "editor/reportforms.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include "core/rlock.h"
#include "editor/groups/transferdata.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "repgrid/relations.h"
#include "repgrid/repgrid.h"
#include "runtime/facade.h"
#include "runtime/heldlocks.h"
#include "runtime/messagehook.h"
#include "runtime/modelsettings.h"
#include "runtime/storecutshort.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

std::mutex reportHooksMutex;
TReportPartFactory partFactory;
TRelatedFormsSource relatedForms;

TReportPartFactory PartFactory() {
  std::lock_guard lock(reportHooksMutex);
  return partFactory;
}

TRelatedFormsSource RelatedForms() {
  std::lock_guard lock(reportHooksMutex);
  return relatedForms;
}

// The name under which a part's window bounds are kept.
std::string PlacementName(TStructure& configuration, const std::string& partKey) {
  return configuration.GetPrefix() + "\\" + partKey;
}

}  // namespace

TReportPartFactory SetReportPartFactory(TReportPartFactory factory) {
  std::lock_guard lock(reportHooksMutex);
  std::swap(partFactory, factory);
  return factory;
}

bool ReportPartFactoryInstalled() { return static_cast<bool>(PartFactory()); }

TRelatedFormsSource SetRelatedFormsSource(TRelatedFormsSource source) {
  std::lock_guard lock(reportHooksMutex);
  std::swap(relatedForms, source);
  return source;
}

// ---- The registry ----------------------------------------------------------------

TEditorReportForms::TEditorReportForms(std::function<TProxy*()> facade)
    : facade_(facade ? std::move(facade) : std::function<TProxy*()>(Proxy)) {}

TEditorReportForms::~TEditorReportForms() { FreeParts(); }

TProxy& TEditorReportForms::Facade() {
  TProxy* facade = facade_();
  if (facade == nullptr) throw Exception("Нет связи с XBRL сервером");
  return *facade;
}

void TEditorReportForms::ProcessMessages() {
  if (pump_ != nullptr) pump_->ProcessMessages();
}

std::vector<IReportPart*> TEditorReportForms::Parts() {
  std::vector<IReportPart*> parts;
  for (IReportWindow* window : Forms())
    if (auto* part = dynamic_cast<IReportPart*>(window)) parts.push_back(part);
  return parts;
}

bool TEditorReportForms::IsRegistered(const IReportPart* part) {
  const auto& forms = Forms();
  return std::find(forms.begin(), forms.end(), part) != forms.end();
}

void TEditorReportForms::FreeParts() {
  Forms().clear();
  // Moved out first: a part freed here may still call back into the lists.
  auto owned = std::move(owned_);
  auto closed = std::move(closed_);
}

void TEditorReportForms::FreeClosedParts() {
  auto closed = std::move(closed_);
}

void TEditorReportForms::Register(std::unique_ptr<IReportPart> part) {
  part->OnSaved = [this](IReportPart& saved, bool autosave) { SetChangedInfo(saved, autosave); };
  part->OnClosed = [this](IReportPart& closed, TCloseAction& action) { FormClosed(closed, action); };
  part->OnFirstEdit = [this](IReportPart& edited, const std::string& modelKey, TStoreWait wait) {
    return LockModel(edited, modelKey, wait);
  };
  part->OnLockCheck = [this](const std::string& modelKey) { return WriteLockHolder(modelKey); };
  Forms().push_back(part.get());
  owned_.push_back(std::move(part));
}

// ---- Opening -----------------------------------------------------------------------

void TEditorReportForms::OpenForm(const std::string& key, const TStringList* restrictions) {
  FreeClosedParts();
  std::unique_ptr<IReportPart> created;
  IReportPart* part = FindOrCreateForm(key, restrictions, created);
  if (part == nullptr) return;
  if (created) Register(std::move(created));
  part->ShowAndLoad(key);
}

bool TEditorReportForms::PartPages(const std::string& key, std::string& partKey, TModelInfo& info,
                                   std::vector<TPartPage>& pages) {
  pages.clear();
  const bool alternative = HasAltModelSuffix(key);
  const std::string modelKey = StripAltModelSuffix(key);
  TStructure& configuration = Facade().Configuration();
  const TXmlNode node = configuration.FindModelNode(modelKey);
  if (!node) return false;
  configuration.GetModelInfo(modelKey, info);
  if (alternative) {
    partKey = modelKey + kAltModelSuffix;
    pages.push_back({partKey, info.Caption, std::string()});
    return true;
  }
  partKey = modelKey;
  if (!info.XmlmFile.empty()) pages.push_back({info.Key, info.Caption, info.ImportXmlmFile});
  for (const TXmlNode& page : node.ChildElements()) {
    if (page.Name() != "page") continue;
    TModelInfo pageInfo;
    configuration.GetModelInfo(page.GetAttribute("key"), pageInfo);
    pages.push_back({pageInfo.Key, pageInfo.Caption, pageInfo.ImportXmlmFile});
  }
  return true;
}

IReportPart* TEditorReportForms::FindOrCreateForm(const std::string& key,
                                                  const TStringList* restrictions,
                                                  std::unique_ptr<IReportPart>& created) {
  return FindOrCreatePart(key, restrictions, created, {});
}

IReportPart* TEditorReportForms::FindOrCreatePart(const std::string& key, const TStringList* restrictions,
                                                  std::unique_ptr<IReportPart>& created,
                                                  const TTakeLocks& takeLocks) {
  created.reset();
  for (IReportPart* part : Parts())
    if (part->PartKey() == key) return part;

  std::vector<TPartPage> pages;
  std::string partKey;
  TModelInfo info;
  if (!PartPages(key, partKey, info, pages)) return nullptr;
  TReportPartFactory factory = PartFactory();
  if (!factory) return nullptr;
  TStructure& configuration = Facade().Configuration();

  std::unique_ptr<IReportPart> part = factory();
  part->SetRestrictions(restrictions);
  part->SetCaption(info.Caption +
                   (restrictions != nullptr && restrictions->Count() > 0 ? kRestrictedCaption : ""));
  part->SetPartKey(partKey);
  if (takeLocks) {
    std::vector<std::string> models;
    for (const TPartPage& page : pages) models.push_back(page.ModelKey);
    if (!takeLocks(models)) return nullptr;
  }
  // Who holds the pages as the runtime tells now: the locks table trails
  // it, and a page it shows held would stay read-only after its holder left.
  TStringList locks;
  const bool asked = !takeLocks && Facade().GetLocks(locks);
  for (const TPartPage& page : pages) {
    std::string holder;
    if (asked)
      holder = HolderFrom(page.ModelKey,
                          [&](const std::string& model) { return locks.Values(ModelLockKey(model)); });
    else if (!takeLocks)
      holder = GetLockHolder(page.ModelKey);
    part->AddPage(page.ModelKey, page.Caption, page.ImportXmlmFile, holder);
  }
  TStringList sources;
  GetTransferSources(sources);
  part->TransferSources().AddStrings(sources);
  part->RestorePlacement(PlacementName(configuration, part->PartKey()));
  ProcessMessages();
  created = std::move(part);
  return created.get();
}

// ---- Locks and instance information ----------------------------------------------------

std::string TEditorReportForms::LockValue(const std::string& modelKey) {
  const TMHashTree& locks = Facade().Locks();
  // The façade's thread replaces the table; the value is copied under its lock.
  TReadHold<const THashTree> hold(locks);
  return locks.GetValue(ModelLockKey(modelKey));
}

std::string TEditorReportForms::GetLockHolder(const std::string& modelKey) {
  return HolderFrom(modelKey, [this](const std::string& model) { return LockValue(model); });
}

std::string TEditorReportForms::HolderFrom(
    const std::string& modelKey, const std::function<std::string(const std::string&)>& lockValue) {
  std::string holder = lockValue(modelKey);
  if (!holder.empty()) return holder;
  TRelatedFormsSource source = RelatedForms();
  std::vector<std::string> related;
  if (!source || !source(modelKey, related)) return {};
  for (const std::string& form : related) {
    holder = lockValue(form);
    if (!holder.empty()) return "*" + holder + "*";
  }
  return {};
}

bool TEditorReportForms::LockModel(IReportPart& part, const std::string& modelKey, TStoreWait wait) {
  // Held by this user already: its renewals keep it.
  if (LockValue(modelKey) == Facade().Configuration().GetOwnerName()) return true;
  return TakeLock(part, modelKey, wait);
}

bool TEditorReportForms::TakeLock(IReportPart& part, const std::string& modelKey, TStoreWait wait) {
  TProxy& facade = Facade();
  // The runtime decides, not the locks table, which trails it by seconds
  // either way: someone may have taken the model meanwhile, or let it go.
  TStringList refused;
  const std::string key = ModelLockKey(modelKey);
  if (!facade.Lock(key, &refused, wait)) return false;
  const int index = refused.IndexOfName(key);
  const std::string holder = index >= 0 ? refused.ValueFromIndex(index) : std::string();
  if (holder.empty() || holder == facade.Configuration().GetOwnerName()) return true;
  // The edit is not under this user's lock: the page shows who holds the
  // model, turns read-only and is not written.
  part.SetModelHolder(modelKey, holder);
  return false;
}

std::string TEditorReportForms::WriteLockHolder(const std::string& modelKey) {
  TProxy& facade = Facade();
  TStringList locks;
  if (!facade.GetLocks(locks)) throw Exception("Не удалось получить список блокировок");
  const std::string holder = locks.Values(ModelLockKey(modelKey));
  if (holder == facade.Configuration().GetOwnerName()) return {};
  return holder.empty() ? std::string(kLockExpired) : holder;
}

void TEditorReportForms::SetChangedInfo(IReportPart& part, bool) {
  TProxy& facade = Facade();
  facade.SetInstanceInfo(part.PartKey(), "changed", DateTimeToStr(Now()));
  facade.SetInstanceInfo(part.PartKey(), "user", facade.Configuration().GetOwnerName());
}

// ---- Closing -------------------------------------------------------------------------------

void TEditorReportForms::FormClosed(IReportPart& part, TCloseAction& action) {
  auto& forms = Forms();
  forms.erase(std::remove(forms.begin(), forms.end(), &part), forms.end());
  action = TCloseAction::Free;
  const auto owned = std::find_if(owned_.begin(), owned_.end(),
                                  [&](const auto& held) { return held.get() == &part; });
  if (owned != owned_.end()) {
    closed_.push_back(std::move(*owned));
    owned_.erase(owned);
  }
  TProxy& facade = Facade();
  // After a fatal runtime error nothing more is sent, nor stored.
  if (!facade.GetServerError().empty()) return;
  part.SavePlacement(PlacementName(facade.Configuration(), part.PartKey()));
  TStringList models;
  part.GetLoadedModels(models);
  for (int i = 0; i < models.Count(); ++i) facade.Unlock(ModelLockKey(models[i]));
}

bool TEditorReportForms::QueryAll(bool (IReportPart::*query)()) {
  FreeClosedParts();
  const std::vector<IReportPart*> parts = Parts();
  for (auto part = parts.rbegin(); part != parts.rend(); ++part)
    if (!((*part)->*query)()) return false;
  return true;
}

bool TEditorReportForms::CloseQueryAll() { return QueryAll(&IReportPart::CloseQuery); }

bool TEditorReportForms::OutputQueryAll() { return QueryAll(&IReportPart::OutputQuery); }

void TEditorReportForms::CloseParts() {
  const std::vector<IReportPart*> parts = Parts();
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    try {
      (*part)->FormClose();
    } catch (const std::exception& error) {
      MessageHook(nullptr, error.what(), "Ошибка", kMbIconError);
    }
  }
}

bool TEditorReportForms::CloseEveryPart() {
  FreeClosedParts();
  const std::vector<IReportPart*> parts = Parts();
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    (*part)->Close();
    if (IsRegistered(*part)) return false;
  }
  return true;
}

bool TEditorReportForms::EntryOpen() {
  const std::vector<IReportPart*> parts = Parts();
  return std::any_of(parts.begin(), parts.end(), [](const IReportPart* part) { return part->EntryOpen(); });
}

void TEditorReportForms::RefreshHolders() {
  TProxy& facade = Facade();
  // A lock lost is told once, to every part with that model loaded: its
  // pages stay locked out, since what they hold may be older than what
  // another user stored meanwhile.
  std::map<std::string, std::string> lost;
  const auto lostHolder = [&](const std::string& model) -> const std::string* {
    auto found = lost.find(model);
    if (found == lost.end()) {
      std::string holder;
      if (!facade.TakeLostLock(ModelLockKey(model), holder)) return nullptr;
      found = lost.emplace(model, holder.empty() ? std::string(kLockExpired) : holder).first;
    }
    return &found->second;
  };
  // Who holds the models, as the runtime tells now: the locks table trails
  // it by seconds either way, and a page shown held after its holder left
  // refuses the user's keys. Asked once a round, when a part has a page.
  TStringList runtimeLocks;
  bool askedRuntime = false;
  bool runtimeKnows = false;
  const auto holderNow = [&](const std::string& model) -> std::optional<std::string> {
    if (!askedRuntime) {
      askedRuntime = true;
      try {
        runtimeKnows = facade.GetLocks(runtimeLocks);
      } catch (const std::exception&) {
        // Busy or out of reach: no holder changes in this round.
      }
    }
    if (!runtimeKnows) return std::nullopt;
    return HolderFrom(model, [&](const std::string& key) { return runtimeLocks.Values(ModelLockKey(key)); });
  };
  for (IReportPart* part : Parts()) {
    try {
      TStringList models;
      part->GetLoadedModels(models);
      for (int i = 0; i < models.Count(); ++i) {
        const std::string* gone = lostHolder(models[i]);
        const std::optional<std::string> holder = gone != nullptr ? *gone : holderNow(models[i]);
        if (holder && !holder->empty()) part->SetModelHolder(models[i], *holder);
      }
      // Held elsewhere when opened: free once nobody holds the model.
      part->GetHeldModels(models);
      for (int i = 0; i < models.Count(); ++i)
        if (const std::optional<std::string> holder = holderNow(models[i])) part->SetModelHolder(models[i], *holder);
      part->TakePendingLocks();
      part->FollowStore([&](const std::string& model) { return facade.CachedFactsChange(model); });
    } catch (const EAbort&) {
      // What the store could not answer now (its data file busy) is asked
      // at the next round; the rounds come unbidden, while the user types,
      // and a silent abort says nothing.
    }
  }
}

std::string TEditorReportForms::UnsavedChangesHolder(const std::string& modelKey, const IReportPart* except) {
  // A model and its alternative representation hold the same facts.
  const std::string model = StripAltModelSuffix(modelKey);
  std::vector<std::string> related;
  const TRelatedFormsSource source = RelatedForms();
  if (!source || !source(model, related)) related.clear();
  const auto holds = [](IReportPart& part, const std::string& key) {
    return part.HoldsUnsavedChanges(key) || part.HoldsUnsavedChanges(key + kAltModelSuffix);
  };
  for (IReportPart* part : Parts()) {
    if (part == except) continue;
    const std::string holder = kUnsavedWindowBefore + part->Caption() + kUnsavedWindowAfter;
    if (holds(*part, model)) return holder;
    for (const std::string& form : related)
      if (holds(*part, form)) return "*" + holder + "*";
  }
  return {};
}

std::string TEditorReportForms::OwnLockHolder() {
  return withoutWindows_ ? std::string() : Facade().Configuration().GetOwnerName();
}

// ---- Group operations ----------------------------------------------------------------------

bool TEditorReportForms::RunGroupOperation(const std::string& key,
                                           const IReportPart::TStatusEvent& status,
                                           const std::function<void(IReportPart&)>& operation) {
  FreeClosedParts();
  // A part made for the run has no notifications, so nothing would lock the
  // models it saves: it takes their locks for the run as a transfer into
  // models does, and is passed over when someone else works with one of
  // them, or a window here holds unsaved changes of one. Its pages then
  // start writable: the run holds every model, whatever the locks table,
  // which trails the runtime, still says. A model this program holds
  // already stays held after the run.
  std::string lockKeys;
  const auto takeLocks = [&](const std::vector<std::string>& models) {
    return TakeModelLocks(Facade(), models, kUpdateLocked, lockKeys, TWriteGuard{this, nullptr, OwnLockHolder()});
  };
  const auto release = [&] {
    const std::string keys = std::move(lockKeys);
    lockKeys.clear();
    if (!keys.empty()) Facade().Unlock(keys);
  };
  std::unique_ptr<IReportPart> created;
  IReportPart* part = nullptr;
  try {
    part = FindOrCreatePart(key, nullptr, created, takeLocks);
    // A window registered here is worked as it is, under its own locks; it
    // saves its own changes, but another window's it would make stale.
    if (part != nullptr && !created && !OthersLetWrite(*part)) part = nullptr;
    if (part != nullptr) {
      part->OnStatus = status;
      operation(*part);
    }
  } catch (...) {
    if (part != nullptr) part->OnStatus = nullptr;
    try {
      release();
    } catch (...) {
      // The run's own error is the one to tell.
    }
    throw;
  }
  if (part != nullptr) part->OnStatus = nullptr;
  try {
    release();
  } catch (const std::exception& error) {
    // The part is done and saved; locks the store would not take back
    // lapse with their lifetime, and the next part meets the store as it is.
    if (!IsStoreUnavailable(error)) throw;
  }
  return part != nullptr;
}

bool TEditorReportForms::OthersLetWrite(IReportPart& part) {
  std::vector<TPartPage> pages;
  std::string partKey;
  TModelInfo info;
  if (!PartPages(part.PartKey(), partKey, info, pages)) return true;
  std::vector<TModelHolder> held;
  for (const TPartPage& page : pages) {
    std::string holder = UnsavedChangesHolder(page.ModelKey, &part);
    if (!holder.empty()) held.push_back({page.ModelKey, std::move(holder)});
  }
  if (held.empty()) return true;
  ShowModelsHeld(kUpdateLocked, held);
  return false;
}

bool TEditorReportForms::RecalculateModel(const std::string& key,
                                          const IReportPart::TStatusEvent& status) {
  return RunGroupOperation(key, status, [](IReportPart& part) { part.RecalculateAll(); });
}

bool TEditorReportForms::ClearZeroNumerics(const std::string& key,
                                           const IReportPart::TStatusEvent& status) {
  return RunGroupOperation(key, status, [](IReportPart& part) { part.ClearZeroNumerics(); });
}

// ---- Grids -----------------------------------------------------------------------------------

void TEditorReportForms::PrepareModelGrid(TXBRLRepGrid& grid, const std::string& modelKey,
                                          bool headerFooter, bool setupEditors) {
  TProxy& facade = Facade();
  TStructure& configuration = facade.Configuration();
  facade.EnsureModel(modelKey, false);
  grid.modelId = modelKey;
  grid.SetWorkMode(wmDesign);
  const bool alternative = HasAltModelSuffix(modelKey);
  const std::string key = StripAltModelSuffix(modelKey);
  TModelInfo info;
  configuration.GetModelInfo(key, info);
  if (alternative)
    grid.LoadFromXMLFile(info.ImportXmlmFile);
  else if (!info.XmlmFile.empty())
    grid.LoadFromXMLFile(info.XmlmFile);
  else
    // A header or footer model; its key must not lead out of their folder.
    grid.LoadFromXMLFile(configuration.ConfigFileName("headers_footers/" + key));
  grid.Entity = configuration.GetEntityIdentifier();
  grid.Schema = configuration.GetSchema();
  grid.SourceModel = info.AltModelId;
  grid.HeaderFooterFolder = configuration.ConfigFileName("headers_footers");
  facade.GetModelPeriods(modelKey, grid.PeriodTree);
  grid.SetDefaultPeriod(configuration.GetPeriodValue());
  TStringList settings;
  ReadModelSettings(facade, modelKey, settings);
  grid.ApplyFormSettings(settings);
  grid.SetHeaderFooterEnabled(headerFooter);
  grid.SetWorkMode(wmWork);
  if (setupEditors) configuration.SetupEditors(key, grid);
  grid.KeyTaxis.SetCommaText(info.KeyTaxis);
}

// ---- Writers without a window ----------------------------------------------------------------

std::vector<TModelHolder> LockModelsForWrite(TProxy& facade, const std::vector<std::string>& models,
                                             const TWriteGuard& guard, std::string& taken) {
  taken.clear();
  TStringList locks;
  facade.GetLocks(locks);
  std::vector<std::pair<std::string, std::string>> wanted;  // model, its lock key
  std::vector<TModelHolder> held;
  for (const std::string& key : models) {
    std::string holder =
        guard.Windows != nullptr ? guard.Windows->UnsavedChangesHolder(key, guard.Except) : std::string();
    if (!holder.empty()) {
      held.push_back({key, std::move(holder)});
      continue;
    }
    holder = locks.Values(ModelLockKey(key));
    if (!guard.Own.empty() && holder == guard.Own) continue;
    wanted.emplace_back(key, ModelLockKey(key));
    if (!holder.empty()) held.push_back({key, holder});
  }
  // Nothing to take (nor to let go) when the run is refused: an UNLOCK
  // would free the other user's lock.
  if (!held.empty()) return held;
  std::string joined;
  for (const auto& [key, lockKey] : wanted) joined += (joined.empty() ? "" : "\t") + lockKey;
  if (joined.empty()) return held;
  // Someone may have taken a model since the table was read: the run goes
  // only under locks LOCK granted.
  TStringList refused;
  facade.Lock(joined, &refused);
  std::string granted;
  for (const auto& [key, lockKey] : wanted) {
    const int index = refused.IndexOfName(lockKey);
    if (index >= 0)
      held.push_back({key, refused.ValueFromIndex(index)});
    else
      granted += (granted.empty() ? "" : "\t") + lockKey;
  }
  if (held.empty()) {
    taken = joined;
    return held;
  }
  if (!granted.empty()) facade.Unlock(granted);
  return held;
}

TModelWriteLock::TModelWriteLock(TProxy& facade, const std::string& modelKey,
                                 TEditorReportForms* windows)
    : facade_(facade) {
  TWriteGuard guard;
  guard.Windows = windows;
  guard.Own = windows != nullptr ? windows->OwnLockHolder() : facade.Configuration().GetOwnerName();
  const std::vector<TModelHolder> held = LockModelsForWrite(facade, {modelKey}, guard, taken_);
  if (!held.empty()) holder_ = held.front().Holder;
}

TModelWriteLock::~TModelWriteLock() {
  if (taken_.empty()) return;
  try {
    facade_.Unlock(taken_);
  } catch (...) {
    // A lock the runtime did not hear let go of expires there.
  }
}

// ---- The process-wide registry ------------------------------------------------------------

void InstallReportForms() {
  SetReportFormsFactory([] { return std::make_unique<TEditorReportForms>(); });
  // A model is shown as held while a form sharing facts with it is locked:
  // the relations thread of the configuration knows those forms.
  SetRelatedFormsSource([](const std::string& formKey, std::vector<std::string>& forms) {
    return RelatedFormsOf(formKey, forms);
  });
}

TEditorReportForms* EditorReportForms() {
  return dynamic_cast<TEditorReportForms*>(ReportForms());
}

}  // namespace tarq
