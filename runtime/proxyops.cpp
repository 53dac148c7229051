// The command operations of the runtime façade: each adds the current data
// place (or the place or file it is given) to one runtime command, with the
// defaults, conversions, caches and local shortcuts the callers rely on. The
// operations run on the calling thread, alongside the façade's own thread.
#include <unistd.h>

#include <thread>

#include "core/calcitems.h"
#include "core/fact.h"
#include "core/instance.h"
#include "core/progress.h"
#include "core/sharedopen.h"
#include "core/uniquenames.h"
#include "platform/codepage.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/copyparser.h"
#include "runtime/documenttypes.h"
#include "runtime/facade.h"
#include "runtime/modelsettings.h"
#include "runtime/scratchplace.h"
#include "runtime/showdocument.h"
#include "runtime/structure.h"

namespace tarq {

namespace {

constexpr char kProgressLoading[] = "Получение данных из хранилища";
constexpr char kProgressStructuring[] = "Структуризация данных";
constexpr char kDisabledPrefix[] = "disabled_";
constexpr char kDataFileName[] = "data.xbrldb";
constexpr char kHeadersFooters[] = "headers_footers/";
// Longer period values are cut: the runtime never sends such a period.
constexpr size_t kMaxPeriodValue = 1024;

// The instance XML the runtime reads: what version sees, in the extended form
// (model keys and the maker's information), no filter, comment or schema
// reference of the caller's.
void WriteInstanceXml(TInstance& instance, int32_t version, TMemoryStream& xml) {
  instance.SaveToStream(version, xml, nullptr, std::string(), false, true, std::string());
}

// The first count code points of text.
std::string CutText(const std::string& text, size_t count) {
  size_t pos = 0;
  for (size_t n = 0; n < count && pos < text.size(); ++n) Utf8Next(text, pos);
  return text.substr(0, pos);
}

}  // namespace

std::string TProxy::DataPlace(const std::string& place) const {
  return place.empty() ? configuration_.GetDataFileName() : place;
}

bool TProxy::IsLocalOutsideDataFolder(const std::string& file) const {
  return TtarqXBRLServer::IsLocalPlace(file) &&
         ExtractFilePath(file) != ExtractFilePath(configuration_.GetDataFileName());
}

// ---- Pass-through operations ----------------------------------------------------------

bool TProxy::AssertionDetails(const std::string& assertion, std::string& details) {
  return server_->AssertionDetails(details, assertion, DataPlace());
}

bool TProxy::ConceptLabel(const std::string& conceptName, std::string& label) {
  return server_->ConceptLabel(label, conceptName, DataPlace());
}

bool TProxy::CancelTests(int32_t job) { return server_->CancelTests(job, DataPlace()); }

bool TProxy::GetTestsProgress(int32_t job, TStringList& list) {
  return server_->GetTestsProgress(list, job, DataPlace());
}

bool TProxy::CancelCalcTests(int32_t job) { return server_->CancelCalcTests(job, DataPlace()); }

bool TProxy::GetCalcTestsProgress(int32_t job, TStringList& list) {
  return server_->GetCalcTestsProgress(list, job, DataPlace());
}

bool TProxy::GetCalcProgress(int32_t job, int32_t& done, TStream& result, std::string& text,
                             int32_t& total) {
  return server_->GetCalcProgress(done, total, text, result, job, DataPlace());
}

bool TProxy::Validate(TStringList& list) { return server_->Validate(list, DataPlace()); }

bool TProxy::TestFormula(const std::string& formula, std::string& result) {
  return server_->TestFormula(result, formula, DataPlace());
}

bool TProxy::GetRoles(TStringList& list) { return server_->GetRoles(list, DataPlace()); }

bool TProxy::GetInstanceInfos(const std::string& fields, TStringList& list) {
  return server_->GetInstanceInfos(list, fields, DataPlace());
}

bool TProxy::GetBackups(TStringList& list) { return server_->GetBackups(list, DataPlace()); }

bool TProxy::GetBackupPath(std::string& folder) {
  return server_->GetBackupPath(folder, DataPlace());
}

bool TProxy::SetBackupPath(const std::string& folder) {
  return server_->SetBackupPath(folder, DataPlace());
}

int32_t TProxy::GetBackupInterval() {
  int32_t minutes = 0;
  server_->GetBackupInterval(minutes, DataPlace());
  return minutes;
}

bool TProxy::SetBackupInterval(int32_t minutes) {
  return server_->SetBackupInterval(minutes, DataPlace());
}

bool TProxy::RestoreBackup(const std::string& backupName, bool flag) {
  return server_->RestoreBackup(backupName, flag, DataPlace());
}

bool TProxy::ForceBackup(const std::string& dataPlace) {
  return server_->ForceBackup(DataPlace(dataPlace));
}

bool TProxy::PutBackup(const std::string& backupName, TStream& stream,
                       const std::string& dataPlace) {
  return server_->PutBackup(backupName, stream, DataPlace(dataPlace));
}

bool TProxy::PutBackupFile(const std::string& backupName, const std::string& localFile,
                           const std::string& dataPlace) {
  TFileStream file(localFile, fmOpenRead | fmShareDenyWrite);
  return server_->PutBackup(backupName, file, DataPlace(dataPlace));
}

bool TProxy::GetBackup(const std::string& backupName, const std::string& targetFile,
                       std::string& resultFile, const std::string& dataPlace) {
  return server_->GetBackupToFile(resultFile, targetFile, backupName, DataPlace(dataPlace));
}

bool TProxy::GetLocks(TStringList& list, const std::string& dataPlace) {
  return server_->GetLocks(list, DataPlace(dataPlace));
}

bool TProxy::GetLogs(int32_t kind, TStringList& list, TDateTime date) {
  return server_->GetLogs(list, kind, date, DataPlace());
}

bool TProxy::DeleteFile(const std::string& file) { return server_->DeleteFile(file); }

bool TProxy::FileAttributes(const std::string& file, TDateTime& date, int32_t& size) {
  return server_->FileAttributes(date, size, file);
}

bool TProxy::PutStream(const std::string& file, TStream& stream) {
  return server_->PutStream(stream, file);
}

bool TProxy::PutString(const std::string& file, const std::string& text) {
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  return server_->PutStream(stream, file);
}

bool TProxy::PutFile(const std::string& file, const std::string& localFile) {
  return server_->PutFile(localFile, file);
}

bool TProxy::GetStrings(const std::string& file, TStringList& list) {
  TMemoryStream stream;
  if (!server_->GetStream(stream, file)) return false;
  stream.SetPosition(0);
  list.LoadFromStream(stream);
  return true;
}

bool TProxy::GetFileToTemp(const std::string& file, const std::string& targetFile,
                           std::string& resultFile) {
  return server_->GetStreamToFile(resultFile, targetFile, file);
}

void TProxy::OpenFile(const std::string& file) {
  // The file may come from anybody who can write to the data place: only
  // documents go to the desktop, never a program it would run.
  if (!IsDocumentFileName(file))
    throw Exception("Файлы такого типа не открываются: " + ExtractFileName(file));
  std::string copy;
  if (!GetFileToTemp(file, std::string(), copy)) return;
  if (!IsOpenableDocument(copy)) {
    ::unlink(copy.c_str());
    throw Exception("Файл не является документом и не открывается: " + ExtractFileName(file));
  }
  // The desktop may have no program for it: that is said, with the copy kept.
  ShowDocument(copy, false);
}

bool TProxy::SetFacts(const TFactsList& list) {
  TMemoryStream facts;
  list.SaveToStream(facts);
  return server_->SetFacts(facts, DataPlace());
}

int32_t TProxy::RunTests(const std::string& dataPlace, const std::string& selection,
                         const std::string& library, int32_t limit1, int32_t limit2) {
  int32_t job = 0;
  server_->RunTests(job, selection, limit2, limit1, library, DataPlace(dataPlace));
  return job;
}

int32_t TProxy::RunCalcTests(const TCalculateItems& items, TStream* extra) {
  TMemoryStream stream;
  items.SaveToStream(stream);
  int32_t job = 0;
  if (extra != nullptr) {
    server_->RunCalcTests2(job, stream, *extra, DataPlace());
  } else {
    server_->RunCalcTests(job, stream, DataPlace());
  }
  return job;
}

int32_t TProxy::DeleteModelFacts(const std::string& modelKey, const TStringList* list, bool flag,
                                 std::optional<int64_t> from) {
  int32_t token = 0;
  if (!server_->DeleteModelFacts(token, modelKey, list, flag, DataPlace(), from)) return 0;
  return token;
}

bool TProxy::ListTaxisMembers(TStringList& members, const std::string& name1,
                              const TStringList& list, const std::string& name2) {
  return server_->ListTaxisMembers(members, name1, name2, list, DataPlace());
}

bool TProxy::GetOutXbrl(const TStringList* list, bool flag1, TStream& stream, bool flag2) {
  return server_->GetOutXbrl(stream, list, flag1, flag2, configuration_.GetSchema(), DataPlace());
}

bool TProxy::GetModelId(const std::string& modelKey, std::string& id) {
  return server_->GetModelId(id, modelKey, configuration_.GetLastVersionId(), DataPlace());
}

std::string TProxy::GetServerError() const { return server_->FatalError(); }

// ---- Operations that add more ------------------------------------------------------------

int32_t TProxy::Calculate(const std::string& modelKey, const TCalculateItems& items,
                          TStream* extra, int32_t option, TInstance& instance) {
  TReadVersion version(instance);
  TMemoryStream itemsStream;
  items.SaveToStream(itemsStream);
  TMemoryStream xml;
  WriteInstanceXml(instance, version.Number(), xml);
  int32_t job = 0;
  if (extra != nullptr) {
    server_->Calculate3(job, modelKey, itemsStream, xml, option, *extra, DataPlace());
  } else {
    server_->Calculate2(job, modelKey, itemsStream, xml, option, DataPlace());
  }
  return job;
}

bool TProxy::GetXbrl(const std::string& modelKey, TInstance& instance, int32_t version,
                     const TStringList* restrictions) {
  EnsureModel(modelKey, false);
  ShowProgress(2, kProgressLoading, 0, 0);
  TMemoryStream answer;
  if (!server_->GetXbrl(answer, modelKey, restrictions, DataPlace())) return false;
  // An instance always has its root element: no bytes at all is a fault of
  // the runtime, said for the model asked about rather than by the reader.
  if (answer.Size() == 0) {
    TModelInfo info;
    configuration_.GetModelInfo(modelKey, info);
    throw Exception("XBRL-библиотека не вернула данных модели " +
                    (info.Caption.empty() ? "\"" + modelKey + "\""
                                          : "\"" + info.Caption + "\" (" + modelKey + ")"));
  }
  ShowProgress(2, kProgressStructuring, 0, 0);
  answer.SetPosition(0);
  instance.LoadFromStream(answer, version);
  return instance.Contexts.Count() > 0;
}

bool TProxy::PutXbrl(const std::string& modelKey, TInstance& instance,
                     const TStringList* restrictions) {
  EnsureModel(modelKey, false);
  TReadVersion version(instance);
  TMemoryStream xml;
  WriteInstanceXml(instance, version.Number(), xml);
  return server_->PutXbrl(modelKey, xml, restrictions, DataPlace());
}

bool TProxy::PutModelFacts(const std::string& modelKey, TInstance& instance, bool lastBlock,
                           int32_t token, TFactsWrite* written) {
  EnsureModel(modelKey, false);
  TReadVersion version(instance);
  TMemoryStream xml;
  WriteInstanceXml(instance, version.Number(), xml);
  return server_->PutModelFacts(modelKey, xml, token, lastBlock, DataPlace(), written);
}

bool TProxy::UploadXbrlFile(const std::string& file, std::string& place) {
  place.clear();
  TFileStream source(file, fmOpenRead | fmShareDenyWrite);
  const std::string dataFile = DataPlace();
  // Two uploads within one millisecond must not share a place. Places are
  // the runtime's to know, on a lock server as here.
  uint32_t tick = GetTickCount();
  std::string scratch = ScratchDataPlace(dataFile, tick);
  for (bool taken = false; server_->FileExists(taken, scratch) && taken;)
    scratch = ScratchDataPlace(dataFile, ++tick);
  TScratchPlace guard(*this, scratch);
  // A failed upload leaves nothing behind; a finished one is the caller's
  // to remove (TScratchPlace) once its check is over.
  if (!server_->PutXbrl(std::string(), source, nullptr, scratch)) return false;
  place = guard.Release();
  return true;
}

bool TProxy::GetPeriods(const std::string& modelKey, const TStringList& variables,
                        THashTree& tree) {
  EnsureModel(modelKey, false);
  TStringList lines;
  if (!server_->GetPeriods(lines, modelKey, variables, DataPlace())) return false;
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    // Period expressions may hold "=" themselves; values never do.
    const size_t equal = line.rfind('=');
    if (equal == std::string::npos) continue;
    tree.SetValue(line.substr(0, equal), CutText(line.substr(equal + 1), kMaxPeriodValue));
  }
  return true;
}

bool TProxy::GetModelPeriods(const std::string& modelKey, THashTree& tree,
                             const std::string& periodValue) {
  TStringList variables;
  configuration_.GetModelVariables(
      periodValue.empty() ? configuration_.GetPeriodValue() : periodValue, modelKey, variables);
  return GetPeriods(modelKey, variables, tree);
}

void TProxy::EnsureModel(const std::string& modelKey, bool force) {
  if (modelKey.empty()) return;
  if (!force) {
    std::string id;
    GetModelId(modelKey, id);
    if (!id.empty()) return;
  }
  TStructure& config = configuration_;
  TStringList variables;
  TModelInfo info;
  std::string formFile;
  if (HasAltModelSuffix(modelKey)) {
    const std::string baseKey = StripAltModelSuffix(modelKey);
    config.GetModelVariables(config.GetPeriodValue(), baseKey, variables);
    // An import key without its model has no form to come from.
    if (!config.FindModelNode(baseKey)) return;
    config.GetModelInfo(baseKey, info);
    formFile = info.ImportXmlmFile;
  } else {
    config.GetModelVariables(config.GetPeriodValue(), modelKey, variables);
    if (config.FindModelNode(modelKey)) {
      config.GetModelInfo(modelKey, info);
      // A form made only of pages has no model of its own: its facts are
      // its pages'.
      if (info.XmlmFile.empty()) return;
      formFile = info.XmlmFile;
    } else {
      // Headers and footers are models of their own, one file each; the key
      // must not lead out of their folder.
      formFile = config.ConfigFileName(kHeadersFooters + modelKey);
    }
  }
  std::string id;
  (void)PutModelStream(modelKey, variables, id, formFile);
}

bool TProxy::PutModelStream(const std::string& modelKey, const TStringList& variables,
                            std::string& id, const std::string& formFile) {
  TStringList settings;
  ReadModelSettings(*this, modelKey, settings);
  THashTree disabled;
  for (int i = 0; i < settings.Count(); ++i) {
    const std::string name = settings.Names(i);
    if (name.starts_with(kDisabledPrefix) && settings.ValueFromIndex(i) == "1")
      disabled.FindOrAdd(name.substr(sizeof kDisabledPrefix - 1));
  }
  TMemoryStream copy;
  CopyFormForUpload(formFile, &disabled, copy);
  return server_->PutModelStream(id, modelKey, configuration_.GetLastVersionId(), variables, copy,
                                 DataPlace());
}

bool TProxy::GetStream(const std::string& file, TStream& stream) {
  if (IsLocalOutsideDataFolder(file) && ExtractFileName(file) != kDataFileName) {
    std::unique_ptr<THandleFileStream> local = OpenFileForRead(file, options_.Timings.FileOpen);
    if (local == nullptr) return false;
    stream.CopyFrom(*local, 0);
    return true;
  }
  return server_->GetStream(stream, file);
}

std::string TProxy::GetInstanceInfo(const std::string& instance, const std::string& field) const {
  // The refresh replaces the whole table: hold it while the node is read.
  TReadHold<const THashTree> hold(instanceInfos_);
  THashNode* node = instanceInfos_.FindNode(instance);
  if (node == nullptr || !node->HasChildren()) return {};
  return node->GetChildren()->GetValue(field);
}

std::string TProxy::ReadInstanceInfo(const std::string& instance, const std::string& field) {
  TStringList lines;
  if (!GetInstanceInfos(field, lines))
    throw Exception("Не удалось прочитать сведения \"" + field + "\" для \"" + instance +
                    "\" из хранилища данных");
  return lines.Values(instance);
}

TFactsChange TProxy::CachedFactsChange(const std::string& modelKey) const {
  return ParseFactsChange(GetInstanceInfo(modelKey, kFactsChangeInfo));
}

std::map<std::string, TFactsChange> TProxy::ReadFactsChanges() {
  TStringList lines;
  if (!server_->GetInstanceInfos(lines, kFactsChangeInfo, DataPlace())) return {};
  return ParseFactsChanges(lines);
}

bool TProxy::SetInstanceInfo(const std::string& instance, const std::string& field,
                             const std::string& value) {
  TTableChangeSent sent(infoChanges_, infoChanges_.Enter(InfoChangeKey(instance, field), value));
  return server_->SetInstanceInfo(instance, field, value, DataPlace());
}

bool TProxy::Lock(const std::string& keys, TStringList* refused, TStoreWait wait) {
  TStringList others;
  bool ran = false;
  {
    // What the table shows of each key before the ask.
    std::vector<std::pair<std::string, std::string>> before;
    {
      TReadHold<const THashTree> hold(locks_);
      ForEachLockKey(keys, [&](std::string_view key) {
        const std::string name(key);
        before.emplace_back(name, locks_.GetValue(name));
      });
    }
    TTableChangeSent sent(lockChanges_, lockChanges_.Enter(keys, configuration_.GetOwnerName()));
    // Not granted (the data file busy, the server out of reach): the table
    // shows each key as it did before the ask, until the next refresh: a
    // key asked anew must not show this computer's, or whoever asks it
    // first would take it for held; one this computer held and asked again
    // (a renewal the busy store did not answer) is still its own.
    const auto notGranted = [&] {
      for (const auto& [key, holder] : before) TTableChangeSent undone(lockChanges_, lockChanges_.Enter(key, holder));
    };
    try {
      ran = server_->Lock(keys, std::string(), DataPlace(), &others, wait);
    } catch (...) {
      notGranted();
      throw;
    }
    if (!ran) notGranted();
  }
  // The table shows the holders of the keys refused at once, not this
  // computer's name until the next refresh.
  for (int i = 0; i < others.Count(); ++i)
    TTableChangeSent sent(lockChanges_, lockChanges_.Enter(others.Names(i), others.ValueFromIndex(i)));
  if (refused != nullptr) refused->Assign(others);
  return ran;
}

bool TProxy::Unlock(const std::string& keys) {
  TTableChangeSent sent(lockChanges_, lockChanges_.Enter(keys, std::string()));
  return server_->Unlock(keys, DataPlace());
}

bool TProxy::TakeLostLock(const std::string& key, std::string& holder) {
  return server_->TakeLostLock(key, DataPlace(), holder);
}

bool TProxy::ReleaseInstance() {
  const bool ran = server_->ReleaseInstance(DataPlace());
  std::this_thread::sleep_for(options_.Timings.ReleasePause);
  return ran;
}

}  // namespace tarq
