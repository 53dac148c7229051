// TtarqXBRLServer: the client of the runtime command protocol. Every
// operation on stored data, files of a data place, backups, tests and locks is
// one command: a name, a request of tagged items that begins with the data
// place, and an answer of tagged items. One method per command writes the
// request, hands it to the transport that the place calls for and reads the
// answer.
//
// Places: a path that begins with three backslashes ("\\\host[:port]\path")
// lives on a lock server, which receives only the path after the address;
// any other place is a native path handed to the runtime in this process as
// it is.
//
// Every command method returns true when the command ran and its answer was
// read. It returns false, leaving its results at their defaults (empty text,
// 0, false, empty list, an untouched stream) and sending nothing, when the
// server is disabled or in its fatal state; callers that would lose data by
// taking that for success check the result (those methods are [[nodiscard]]).
// Errors the runtime reports raise EPeerError (all its texts, each after CR
// LF) or ERuntimeAbort (busy data file; "stop" chosen by the user).
//
// Locks taken through Lock are remembered per place and renewed by a
// keep-alive thread, which runs from construction; the destructor stops it
// and releases every lock still held, so the runtime library must still be
// loaded then.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/rlock.h"
#include "platform/datetime.h"
#include "platform/streams.h"
#include "runtime/cmdclient.h"
#include "runtime/factschange.h"
#include "runtime/heldlocks.h"
#include "runtime/storewait.h"

namespace tarq {

class TStringList;

struct TServerOptions {
  // Whether the user chose the 64-bit proxy (TStructure::UseRuntimeProxy);
  // empty: never.
  std::function<bool()> UseRuntimeProxy;
  // Makes the transport of lock-server places on first use; empty: commands
  // on such places raise.
  std::function<std::unique_ptr<TCmdClient>(TtarqXBRLServer&)> MakeRemoteClient;
  // Makes the transport of local places on first use; empty: the in-process
  // client with the container name "tarqXBRLRuntime_32".
  std::function<std::unique_ptr<TCmdClient>(TtarqXBRLServer&)> MakeLocalClient;
  // How often the keep-alive sends LOCK again for every held key.
  std::chrono::steady_clock::duration KeepAliveInterval = kKeepAliveInterval;
};

class TtarqXBRLServer {
 public:
  explicit TtarqXBRLServer(TServerOptions options = {});
  TtarqXBRLServer(const TtarqXBRLServer&) = delete;
  TtarqXBRLServer& operator=(const TtarqXBRLServer&) = delete;
  // Stops the keep-alive (ending a renewal that waits on a lock server) and
  // sends UNLOCK for every key still held.
  virtual ~TtarqXBRLServer();

  // ---- The protocol --------------------------------------------------------
  // False when disabled. Otherwise the place's transport (made on first use)
  // gives the writer, which learns the address and the place text; the
  // place text is written as its first item.
  bool NewCommand(const std::string& place, const std::string& name,
                  std::unique_ptr<TArgsWriter>& writer);
  // False, dropping the writer unsent, in the fatal state. Otherwise sends it
  // and gives the answer's reader; true when one came back.
  bool RunCommand(std::unique_ptr<TArgsWriter> writer, std::unique_ptr<TArgsReader>& reader);

  // "\\\srv:6603\base\data.xbrldb" has the address "srv:6603" and the path
  // "base\data.xbrldb"; a "/" ends the address as well as a "\". A place of
  // this computer has an empty address and is its own path.
  static std::string GetServerAddress(const std::string& place);
  static std::string GetServerPath(const std::string& place);
  static bool IsLocalPlace(const std::string& place);

  // Both only ever go from unset to set. While disabled (the lock server was
  // refused at start-up) or fatal (the user chose to stop after an error)
  // no command is sent.
  bool Disabled() const { return disabled_.load(); }
  void SetDisabled() { disabled_.store(true); }
  std::string FatalError() const;
  bool HasFatalError() const { return hasFatalError_.load(); }
  // The first text stays; an empty one is ignored.
  void SetFatalError(const std::string& text);
  bool UseRuntimeProxy() const;

  // ---- Commands of a data place's data file -------------------------------
  bool AssertionDetails(std::string& details, const std::string& assertion, const std::string& place);
  bool ConceptLabel(std::string& label, const std::string& conceptName, const std::string& place);
  bool Calculate2(int32_t& job, const std::string& modelKey, TStream& items, TStream& instance,
                  int32_t option, const std::string& place);
  bool Calculate3(int32_t& job, const std::string& modelKey, TStream& items, TStream& instance,
                  int32_t option, TStream& extra, const std::string& place);
  bool GetCalcProgress(int32_t& done, int32_t& total, std::string& text, TStream& result,
                       int32_t job, const std::string& place);
  bool RunCalcTests(int32_t& job, TStream& items, const std::string& place);
  bool RunCalcTests2(int32_t& job, TStream& items, TStream& extra, const std::string& place);
  bool GetCalcTestsProgress(TStringList& records, int32_t job, const std::string& place);
  bool CancelCalcTests(int32_t job, const std::string& place);
  // The limits travel in this order: violations, then seconds per check.
  bool RunTests(int32_t& job, const std::string& selection, int32_t violationsLimit,
                int32_t secondsLimit, const std::string& library, const std::string& place);
  bool GetTestsProgress(TStringList& records, int32_t job, const std::string& place);
  bool CancelTests(int32_t job, const std::string& place);
  bool Validate(TStringList& errors, const std::string& place);
  bool TestFormula(std::string& result, const std::string& formula, const std::string& place);
  bool GetRoles(TStringList& roles, const std::string& place);
  bool GetModelId(std::string& modelId, const std::string& modelKey, const std::string& versionId,
                  const std::string& place);
  [[nodiscard]] bool PutModelStream(std::string& modelId, const std::string& modelKey,
                                    const std::string& versionId, const TStringList& variables,
                                    TStream& model, const std::string& place);
  bool GetPeriods(TStringList& periods, const std::string& modelKey, const TStringList& variables,
                  const std::string& place);
  bool ListTaxisMembers(TStringList& members, const std::string& axis, const std::string& conceptName,
                        const TStringList& maps, const std::string& place);
  // A null list travels as an empty one.
  bool GetXbrl(TStream& instance, const std::string& modelKey, const TStringList* restrictions,
               const std::string& place);
  [[nodiscard]] bool PutXbrl(const std::string& modelKey, TStream& instance,
                             const TStringList* restrictions, const std::string& place);
  bool GetOutXbrl(TStream& output, const TStringList* models, bool flag1, bool flag2,
                  const std::string& schema, const std::string& place);
  // The facts list is read only when the answer holds a stream.
  bool GetFacts2(TStream& facts, const std::string& conceptName, const std::string& secondName,
                 TStream& context, bool allVersions, const std::string& place);
  bool GetFacts(TStream& facts, bool allVersions, TStream& context, const std::string& conceptName,
                const std::string& place);
  [[nodiscard]] bool SetFacts(TStream& facts, const std::string& place);
  // A save begun with from (the model's change count its data were read
  // at) is written only while the count is still from: the runtime checks
  // it in the write itself (the last block's, or the flag's delete at
  // once). Refused, the write raises EStaleWrite; written, written (when
  // given) receives the runtime's counts. Without from, as before.
  [[nodiscard]] bool DeleteModelFacts(int32_t& token, const std::string& modelKey,
                                      const TStringList* restrictions, bool flag,
                                      const std::string& place,
                                      std::optional<int64_t> from = std::nullopt,
                                      TFactsWrite* written = nullptr);
  [[nodiscard]] bool PutModelFacts(const std::string& modelKey, TStream& block, int32_t token,
                                   bool lastBlock, const std::string& place,
                                   TFactsWrite* written = nullptr);
  bool GetInstanceInfos(TStringList& infos, const std::string& fields, const std::string& place);
  [[nodiscard]] bool SetInstanceInfo(const std::string& instance, const std::string& field,
                                     const std::string& value, const std::string& place);
  bool GetLocks(TStringList& locks, const std::string& place);
  // Keys joined by TAB. Lock holds them for owner (the computer and user
  // when empty) until Unlock, renewing them; neither changes what is held
  // when the command cannot start. A key another owner holds is refused:
  // it is not held, and refused (when given) receives "key=holder" for it.
  // A round's ask that finds the store busy raises ERuntimeAbort with the
  // busy text, as the store's own answer does.
  bool Lock(const std::string& keys, const std::string& owner, const std::string& place,
            TStringList* refused = nullptr, TStoreWait wait = TStoreWait::Full);
  bool Unlock(const std::string& keys, const std::string& place);
  // Whether a key this client held on place was lost: a renewal found it
  // another owner's (holder names him) or no longer held at all, as when it
  // expired while the server could not be reached (holder empty): whoever
  // held it meanwhile may have written. Told once; forgotten too when the
  // key is locked or unlocked again.
  bool TakeLostLock(const std::string& key, const std::string& place, std::string& holder);
  bool GetLogs(TStringList& lines, int32_t kind, TDateTime since, const std::string& place);
  bool ForceBackup(const std::string& place);
  bool GetBackups(TStringList& names, const std::string& place);
  bool GetBackup(TStream& archive, const std::string& backupName, const std::string& place);
  [[nodiscard]] bool PutBackup(const std::string& backupName, TStream& archive,
                               const std::string& place);
  bool RestoreBackup(const std::string& backupName, bool flag, const std::string& place);
  bool GetBackupPath(std::string& folder, const std::string& place);
  [[nodiscard]] bool SetBackupPath(const std::string& folder, const std::string& place);
  bool GetBackupInterval(int32_t& minutes, const std::string& place);
  [[nodiscard]] bool SetBackupInterval(int32_t minutes, const std::string& place);
  bool ReleaseInstance(const std::string& place);
  bool IsPbcActual(bool& actual, const std::string& library, const std::string& versionId,
                   const std::string& place);
  [[nodiscard]] bool UpgradePbc(const std::string& library, const std::string& versionId,
                                TStream& text, const std::string& place);

  // ---- Commands of a file named as the place --------------------------------
  bool DeleteFile(const std::string& file);
  // Any failure leaves exists false and returns false.
  bool FileExists(bool& exists, const std::string& file);
  // date 0 and size -1 unless the command ran; any failure returns false.
  bool FileAttributes(TDateTime& date, int32_t& size, const std::string& file);
  bool GetStream(TStream& contents, const std::string& file);
  [[nodiscard]] bool PutStream(TStream& contents, const std::string& file);

  // ---- Commands of a lock server --------------------------------------------
  bool GetRuntimeInformation(std::string& version, std::string& platform, const std::string& place);
  [[nodiscard]] bool UpgradeRuntime(const std::string& version, TStream& container,
                                    const std::string& place);

  // ---- Files ---------------------------------------------------------------
  // fileName := targetFile, or a new file "….zip" in the local data folder
  // "tarqXbrlServer"; it receives GET_BACKUP and then holds exactly the
  // archive. False when the file cannot be made or the command did not run.
  bool GetBackupToFile(std::string& fileName, const std::string& targetFile,
                       const std::string& backupName, const std::string& place);
  // The same with "^GET_STREAM" of file, a new file taking file's extension.
  bool GetStreamToFile(std::string& fileName, const std::string& targetFile,
                       const std::string& file);
  // Sends the local file with "^PUT_STREAM" to file; false when it cannot be
  // opened or the command did not run.
  [[nodiscard]] bool PutFile(const std::string& localFile, const std::string& file);

 private:
  using TWriteArgs = std::function<void(TArgsWriter&)>;
  using TReadAnswer = std::function<void(TArgsReader&)>;

  // One command from start to end; the answer's leading error records raise.
  bool Call(const char* name, const std::string& place, const TWriteArgs& write,
            const TReadAnswer& read);
  TCmdClient& ClientFor(bool local);
  // LOCK alone, without remembering the keys. Keys refused go from the
  // held ones.
  bool SendLock(const std::string& keys, const std::string& owner, const std::string& place,
                TStringList* refused = nullptr, TStoreWait wait = TStoreWait::Full);
  // The keep-alive's renewal: only the keys the server still holds for
  // owner are renewed; the others are lost, never taken again unseen.
  void RenewLocks(const std::string& keys, const std::string& owner, const std::string& place);
  // Keys no longer held, with who holds them now (may be empty).
  void NoteLost(const std::string& place, const TStringList& holders);
  void ForgetLost(const std::string& place, const std::string& keys);

  TServerOptions options_;
  std::unique_ptr<TCmdClient> localClient_;
  std::unique_ptr<TCmdClient> remoteClient_;
  TRLock clientsLock_;
  std::atomic<bool> disabled_{false};
  std::atomic<bool> hasFatalError_{false};
  mutable std::mutex fatalMutex_;
  std::string fatalError_;
  // A lock taken or released and a renewal never interleave: a renewal
  // that asked for the held locks just before LOCK of a new key arrived
  // would count that key lost, and one that asked just before an UNLOCK
  // would take the key again. Timed: a round's ask does not wait out a
  // renewal that waits on a busy store.
  std::timed_mutex lockingMutex_;
  std::mutex lostMutex_;
  std::map<std::string, std::string> lost_;  // place TAB key -> holder
  // Last: its thread uses everything above.
  THeldLocks heldLocks_;
};

}  // namespace tarq
