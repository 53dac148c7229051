// The command methods of TtarqXBRLServer: the items of each request after
// the data place, and the items of its answer, in protocol order.
#include "core/appfolders.h"
#include "core/sharedopen.h"
#include "core/uniquenames.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"
#include "runtime/xbrlserver.h"

namespace tarq {

namespace {

// A stream item that may be missing: read only when the next item is one.
void ReadOptionalStream(TArgsReader& reader, TStream& target) {
  // When the answer has no stream item left, target keeps whatever it held, and nothing more is
  // read.
  if (reader.PeekTag() == tagStream) reader.ReadStream(target);
}

// The answer of a write that carried its start count, when the runtime
// gave one: a runtime that does not check answers nothing more.
void ReadFactsWrite(TArgsReader& reader, const std::string& modelKey, TFactsWrite* written) {
  // A runtime that does not check the start count answers without this boolean: written stays
  // untouched and the write counts as a plain success.
  if (reader.PeekTag() != tagBoolean) return;
  // The items come in this order: the boolean, the counts after the write, then the counts at
  // start. Both lists are read before done is judged, so the reader ends past the whole answer
  // either way.
  const bool done = reader.ReadBoolean();
  TStringList after, began;
  reader.ReadStrings(after);
  reader.ReadStrings(began);
  TFactsWrite counts;
  counts.After = ParseFactsChanges(after);
  // When the write is refused, EStaleWrite carries the model key and that model's entry in the
  // after counts, and written is left as it was.
  if (!done) throw EStaleWrite(modelKey, FactsChangeIn(counts.After, modelKey));
  // Each began line is "name=change". Only the count of the parsed change is kept, keyed by the
  // name.
  for (int i = 0; i < began.Count(); ++i)
    counts.Began[began.Names(i)] = ParseFactsChange(began.ValueFromIndex(i)).Count;
  // Counts reach the caller only when the write was done and a target was given.
  if (written != nullptr) *written = std::move(counts);
}

// The names of "key=holder" lines joined by TAB.
std::string JoinedNames(const TStringList& lines) {
  // Lines "A=user1" and "B=user2" give "A\tB", the TAB-joined key text that heldLocks_.Remove
  // takes. An empty list gives an empty text.
  std::string joined;
  for (int i = 0; i < lines.Count(); ++i) {
    if (i > 0) joined += '\t';
    joined += lines.Names(i);
  }
  return joined;
}

}  // namespace

// ---- Calculation and tests ------------------------------------------------------

bool TtarqXBRLServer::AssertionDetails(std::string& details, const std::string& assertion,
                                       const std::string& place) {
  // Outputs are reset before Call. A command that is not sent, or whose answer holds error
  // records, leaves the empty default, because read runs only after the error check.
  details.clear();
  return Call(
      "ASSERTION_DETAILS", place, [&](TArgsWriter& w) { w.WriteString(assertion); },
      [&](TArgsReader& r) { details = r.ReadString(); });
}

bool TtarqXBRLServer::ConceptLabel(std::string& label, const std::string& conceptName,
                                   const std::string& place) {
  label.clear();
  return Call(
      "CONCEPT_LABEL", place, [&](TArgsWriter& w) { w.WriteString(conceptName); },
      [&](TArgsReader& r) { label = r.ReadString(); });
}

// job is the integer the answer holds, 0 when the command did not run. GetCalcProgress sends such
// a number back.
bool TtarqXBRLServer::Calculate2(int32_t& job, const std::string& modelKey, TStream& items,
                                 TStream& instance, int32_t option, const std::string& place) {
  job = 0;
  return Call(
      "CALCULATE2", place,
      [&](TArgsWriter& w) {
        w.WriteString(modelKey);
        w.WriteStream(items);
        w.WriteStream(instance);
        w.WriteInteger(option);
      },
      [&](TArgsReader& r) { job = r.ReadInteger(); });
}

bool TtarqXBRLServer::Calculate3(int32_t& job, const std::string& modelKey, TStream& items,
                                 TStream& instance, int32_t option, TStream& extra,
                                 const std::string& place) {
  job = 0;
  return Call(
      "CALCULATE3", place,
      [&](TArgsWriter& w) {
        w.WriteString(modelKey);
        w.WriteStream(items);
        w.WriteStream(instance);
        w.WriteInteger(option);
        // Calculate3 sends Calculate2's items in the same order, with extra appended last.
        w.WriteStream(extra);
      },
      [&](TArgsReader& r) { job = r.ReadInteger(); });
}

bool TtarqXBRLServer::GetCalcProgress(int32_t& done, int32_t& total, std::string& text,
                                      TStream& result, int32_t job, const std::string& place) {
  // done, total and text start at their defaults. result changes only through the answer's stream
  // item, so a failed call leaves the stream as it was.
  done = 0;
  total = 0;
  text.clear();
  return Call(
      "GET_CALC_PROGRESS", place, [&](TArgsWriter& w) { w.WriteInteger(job); },
      [&](TArgsReader& r) {
        // The answer's order is done count, total, text, then the result stream.
        done = r.ReadInteger();
        total = r.ReadInteger();
        text = r.ReadString();
        r.ReadStream(result);
      });
}

bool TtarqXBRLServer::RunCalcTests(int32_t& job, TStream& items, const std::string& place) {
  job = 0;
  return Call(
      "RUN_CALC_TESTS", place, [&](TArgsWriter& w) { w.WriteStream(items); },
      [&](TArgsReader& r) { job = r.ReadInteger(); });
}

bool TtarqXBRLServer::RunCalcTests2(int32_t& job, TStream& items, TStream& extra,
                                    const std::string& place) {
  // RunCalcTests2 differs from RunCalcTests only by the extra stream sent after items.
  job = 0;
  return Call(
      "RUN_CALC_TESTS2", place,
      [&](TArgsWriter& w) {
        w.WriteStream(items);
        w.WriteStream(extra);
      },
      [&](TArgsReader& r) { job = r.ReadInteger(); });
}

bool TtarqXBRLServer::GetCalcTestsProgress(TStringList& records, int32_t job,
                                           const std::string& place) {
  // records is cleared first, so a failed poll never shows rows of an earlier one.
  records.Clear();
  return Call(
      "GET_CALC_TESTS_PROGRESS", place, [&](TArgsWriter& w) { w.WriteInteger(job); },
      [&](TArgsReader& r) { r.ReadStrings(records); });
}

bool TtarqXBRLServer::CancelCalcTests(int32_t job, const std::string& place) {
  // No answer items are read, yet an answer made of error records still raises through Call's
  // error check.
  return Call(
      "CANCEL_CALC_TESTS", place, [&](TArgsWriter& w) { w.WriteInteger(job); }, nullptr);
}

bool TtarqXBRLServer::RunTests(int32_t& job, const std::string& selection, int32_t violationsLimit,
                               int32_t secondsLimit, const std::string& library,
                               const std::string& place) {
  job = 0;
  return Call(
      "RUN_TESTS", place,
      [&](TArgsWriter& w) {
        // The protocol order is selection, violations limit, seconds limit, then library.
        w.WriteString(selection);
        w.WriteInteger(violationsLimit);
        w.WriteInteger(secondsLimit);
        w.WriteString(library);
      },
      [&](TArgsReader& r) { job = r.ReadInteger(); });
}

bool TtarqXBRLServer::GetTestsProgress(TStringList& records, int32_t job, const std::string& place) {
  records.Clear();
  return Call(
      "GET_TESTS_PROGRESS", place, [&](TArgsWriter& w) { w.WriteInteger(job); },
      [&](TArgsReader& r) { r.ReadStrings(records); });
}

bool TtarqXBRLServer::CancelTests(int32_t job, const std::string& place) {
  return Call(
      "CANCEL_TESTS", place, [&](TArgsWriter& w) { w.WriteInteger(job); }, nullptr);
}

bool TtarqXBRLServer::Validate(TStringList& errors, const std::string& place) {
  errors.Clear();
  // With nothing to write, the request holds only the place text.
  return Call("VALIDATE", place, nullptr, [&](TArgsReader& r) { r.ReadStrings(errors); });
}

bool TtarqXBRLServer::TestFormula(std::string& result, const std::string& formula,
                                  const std::string& place) {
  result.clear();
  return Call(
      "TEST_FORMULA", place, [&](TArgsWriter& w) { w.WriteString(formula); },
      [&](TArgsReader& r) { result = r.ReadString(); });
}

bool TtarqXBRLServer::GetRoles(TStringList& roles, const std::string& place) {
  roles.Clear();
  return Call("GET_ROLES", place, nullptr, [&](TArgsReader& r) { r.ReadStrings(roles); });
}

// ---- Models and facts ------------------------------------------------------------

bool TtarqXBRLServer::GetModelId(std::string& modelId, const std::string& modelKey,
                                 const std::string& versionId, const std::string& place) {
  modelId.clear();
  return Call(
      "GET_MODEL_ID", place,
      [&](TArgsWriter& w) {
        w.WriteString(modelKey);
        w.WriteString(versionId);
      },
      [&](TArgsReader& r) { modelId = r.ReadString(); });
}

bool TtarqXBRLServer::PutModelStream(std::string& modelId, const std::string& modelKey,
                                     const std::string& versionId, const TStringList& variables,
                                     TStream& model, const std::string& place) {
  modelId.clear();
  return Call(
      "PUT_MODEL_STREAM", place,
      [&](TArgsWriter& w) {
        w.WriteString(modelKey);
        w.WriteString(versionId);
        // WriteStrings takes a pointer; here it always points at the caller's list.
        w.WriteStrings(&variables);
        w.WriteStream(model);
      },
      [&](TArgsReader& r) { modelId = r.ReadString(); });
}

bool TtarqXBRLServer::GetPeriods(TStringList& periods, const std::string& modelKey,
                                 const TStringList& variables, const std::string& place) {
  periods.Clear();
  return Call(
      "GET_PERIODS", place,
      [&](TArgsWriter& w) {
        w.WriteString(modelKey);
        w.WriteStrings(&variables);
      },
      [&](TArgsReader& r) { r.ReadStrings(periods); });
}

bool TtarqXBRLServer::ListTaxisMembers(TStringList& members, const std::string& axis,
                                       const std::string& conceptName, const TStringList& maps,
                                       const std::string& place) {
  members.Clear();
  return Call(
      "LIST_TAXIS_MEMBERS", place,
      [&](TArgsWriter& w) {
        w.WriteString(axis);
        w.WriteString(conceptName);
        w.WriteStrings(&maps);
      },
      [&](TArgsReader& r) { r.ReadStrings(members); });
}

bool TtarqXBRLServer::GetXbrl(TStream& instance, const std::string& modelKey,
                              const TStringList* restrictions, const std::string& place) {
  return Call(
      "^GET_XBRL", place,
      [&](TArgsWriter& w) {
        w.WriteString(modelKey);
        // restrictions may be null here, unlike the lists of PutModelStream and GetPeriods.
        w.WriteStrings(restrictions);
      },
      [&](TArgsReader& r) { r.ReadStream(instance); });
}

bool TtarqXBRLServer::PutXbrl(const std::string& modelKey, TStream& instance,
                              const TStringList* restrictions, const std::string& place) {
  return Call(
      "^PUT_XBRL", place,
      [&](TArgsWriter& w) {
        w.WriteString(modelKey);
        w.WriteStream(instance);
        w.WriteStrings(restrictions);
      },
      nullptr);
}

bool TtarqXBRLServer::GetOutXbrl(TStream& output, const TStringList* models, bool flag1, bool flag2,
                                 const std::string& schema, const std::string& place) {
  return Call(
      "^GET_OUT_XBRL", place,
      [&](TArgsWriter& w) {
        // models is passed on as given and may be null.
        w.WriteStrings(models);
        w.WriteBoolean(flag1);
        w.WriteBoolean(flag2);
        w.WriteString(schema);
      },
      [&](TArgsReader& r) { r.ReadStream(output); });
}

bool TtarqXBRLServer::GetFacts2(TStream& facts, const std::string& conceptName,
                                const std::string& secondName, TStream& context, bool allVersions,
                                const std::string& place) {
  return Call(
      "GET_FACTS2", place,
      [&](TArgsWriter& w) {
        w.WriteString(conceptName);
        w.WriteString(secondName);
        w.WriteStream(context);
        w.WriteBoolean(allVersions);
      },
      [&](TArgsReader& r) { ReadOptionalStream(r, facts); });
}

bool TtarqXBRLServer::GetFacts(TStream& facts, bool allVersions, TStream& context,
                               const std::string& conceptName, const std::string& place) {
  // GetFacts is GetFacts2 with an empty second name, reordering its parameters into GetFacts2's
  // order.
  return GetFacts2(facts, conceptName, "", context, allVersions, place);
}

bool TtarqXBRLServer::SetFacts(TStream& facts, const std::string& place) {
  return Call(
      "SET_FACTS", place, [&](TArgsWriter& w) { w.WriteStream(facts); }, nullptr);
}

bool TtarqXBRLServer::DeleteModelFacts(int32_t& token, const std::string& modelKey,
                                       const TStringList* restrictions, bool flag,
                                       const std::string& place, std::optional<int64_t> from,
                                       TFactsWrite* written) {
  // token is the integer the answer starts with; PutModelFacts sends such a token with each block.
  token = 0;
  return Call(
      "DELETE_MODEL_FACTS", place,
      [&](TArgsWriter& w) {
        w.WriteString(modelKey);
        w.WriteStrings(restrictions);
        w.WriteBoolean(flag);
        // from travels as decimal text and only when given. With from = 42 the request ends with
        // "42"; without it the request ends after flag.
        if (from) w.WriteString(std::to_string(*from));
      },
      [&](TArgsReader& r) {
        // token is set before the check result is read, so a refused check raises EStaleWrite with
        // token already holding the runtime's value.
        token = r.ReadInteger();
        ReadFactsWrite(r, modelKey, written);
      });
}

bool TtarqXBRLServer::PutModelFacts(const std::string& modelKey, TStream& block, int32_t token,
                                    bool lastBlock, const std::string& place, TFactsWrite* written) {
  return Call(
      "PUT_MODEL_FACTS", place,
      [&](TArgsWriter& w) {
        w.WriteString(modelKey);
        w.WriteStream(block);
        w.WriteInteger(token);
        // lastBlock travels after the token, as the last item of the request.
        w.WriteBoolean(lastBlock);
      },
      [&](TArgsReader& r) { ReadFactsWrite(r, modelKey, written); });
}

// ---- Instance information, locks, logs ---------------------------------------------

bool TtarqXBRLServer::GetInstanceInfos(TStringList& infos, const std::string& fields,
                                       const std::string& place) {
  infos.Clear();
  return Call(
      "GET_INSTANCE_INFOS", place, [&](TArgsWriter& w) { w.WriteString(fields); },
      [&](TArgsReader& r) { r.ReadStrings(infos); });
}

bool TtarqXBRLServer::SetInstanceInfo(const std::string& instance, const std::string& field,
                                      const std::string& value, const std::string& place) {
  return Call(
      "SET_INSTANCE_INFO", place,
      [&](TArgsWriter& w) {
        w.WriteString(instance);
        w.WriteString(field);
        w.WriteString(value);
      },
      nullptr);
}

bool TtarqXBRLServer::GetLocks(TStringList& locks, const std::string& place) {
  locks.Clear();
  return Call("GET_LOCKS", place, nullptr, [&](TArgsReader& r) { r.ReadStrings(locks); });
}

bool TtarqXBRLServer::Lock(const std::string& keys, const std::string& owner,
                           const std::string& place, TStringList* refused, TStoreWait wait) {
  // refused is cleared even when nothing is sent, so it never shows an earlier call's keys.
  if (refused != nullptr) refused->Clear();
  // Returning here leaves heldLocks_ and lost_ untouched.
  if (Disabled() || HasFatalError()) return false;
  // An empty owner becomes DefaultLockOwner(). The same holder is remembered and sent, so renewals
  // later ask for that name.
  const std::string holder = owner.empty() ? DefaultLockOwner() : owner;
  std::unique_lock locking(lockingMutex_, std::defer_lock);
  // A full wait blocks until any renewal ends. A round gives up after kRoundStoreWait and raises
  // ERuntimeAbort with the busy text.
  if (wait == TStoreWait::Full)
    locking.lock();
  else if (!locking.try_lock_for(kRoundStoreWait))
    // A renewal holds the turn that long only while it waits on the store.
    throw ERuntimeAbort(kBusyDatabaseText);
  // Locking a key again clears its lost mark on this place before the LOCK goes out.
  ForgetLost(place, keys);
  // Held before LOCK goes out, so that a renewal never misses it; a
  // renewal waits for this LOCK's answer (the mutex), which takes out the
  // keys it refused.
  // Keys this LOCK adds are held only once it is granted: a LOCK the
  // server refused as a whole (its data file busy, the link cut) took
  // nothing, and a renewal would find them missing and report a lock lost
  // that was never had.
  std::string added;
  ForEachLockKey(keys, [&](std::string_view key) {
    const std::string name(key);
    // Only keys not already renewable here are collected. With A held and keys "A\tB", added
    // becomes "B", so a failure drops B but keeps A held.
    if (!heldLocks_.Renewable(place, name).empty()) return;
    if (!added.empty()) added += '\t';
    added += name;
  });
  // All keys are held under holder from here on, including the ones that were already held.
  heldLocks_.Add(place, keys, holder);
  bool ran = false;
  try {
    ran = SendLock(keys, holder, place, refused, wait);
  } catch (...) {
    // An exception from SendLock removes only the newly added keys before it passes on.
    if (!added.empty()) heldLocks_.Remove(place, added);
    throw;
  }
  // A LOCK that did not run leaves the keys held before it as they were.
  if (!ran && !added.empty()) heldLocks_.Remove(place, added);
  return ran;
}

void TtarqXBRLServer::RenewLocks(const std::string& asked, const std::string& owner,
                                 const std::string& place) {
  std::lock_guard locking(lockingMutex_);
  // A key unlocked while this renewal waited for its turn is neither
  // renewed nor counted lost.
  const std::string keys = heldLocks_.Renewable(place, asked);
  // Nothing left to renew, so no GET_LOCKS is sent.
  if (keys.empty()) return;
  // LOCK grants a free key: a key that expired while the server could not
  // be reached would be taken again although another owner may have held
  // it and written meanwhile. So only what the server still holds for
  // owner is renewed.
  TStringList held;
  // If GET_LOCKS does not run, nothing is renewed or marked lost this round; the keys stay held
  // for the next one.
  if (!GetLocks(held, place)) return;
  std::string still;
  TStringList gone;
  ForEachLockKey(keys, [&](std::string_view key) {
    const std::string name(key);
    // held lists "key=holder" lines. With held "A=u1", owner "u1" and keys "A\tB", still becomes
    // "A" and gone gets "B=", a loss with an empty holder.
    const std::string holder = held.Values(name);
    if (holder == owner) {
      if (!still.empty()) still += '\t';
      still += name;
    } else {
      gone.Add(name + "=" + holder);
    }
  });
  if (gone.Count() > 0) {
    // Lost keys leave the held set first, so no later round renews them.
    heldLocks_.Remove(place, JoinedNames(gone));
    NoteLost(place, gone);
  }
  if (still.empty()) return;
  TStringList refused;
  // A key another owner took between GET_LOCKS and this LOCK comes back refused. SendLock drops it
  // from the held keys, and it is noted lost too.
  SendLock(still, owner, place, &refused);
  NoteLost(place, refused);
}

void TtarqXBRLServer::NoteLost(const std::string& place, const TStringList& holders) {
  std::lock_guard lock(lostMutex_);
  // The lost_ key is place TAB key. A later loss of the same key replaces the stored holder.
  for (int i = 0; i < holders.Count(); ++i)
    lost_[place + '\t' + holders.Names(i)] = holders.ValueFromIndex(i);
}

void TtarqXBRLServer::ForgetLost(const std::string& place, const std::string& keys) {
  std::lock_guard lock(lostMutex_);
  // Keys with no entry in lost_ are passed over.
  ForEachLockKey(keys, [&](std::string_view key) { lost_.erase(place + '\t' + std::string(key)); });
}

bool TtarqXBRLServer::TakeLostLock(const std::string& key, const std::string& place,
                                   std::string& holder) {
  std::lock_guard lock(lostMutex_);
  const auto found = lost_.find(place + '\t' + key);
  if (found == lost_.end()) return false;
  holder = found->second;
  // Erased when read, so each loss is reported only once.
  lost_.erase(found);
  return true;
}

bool TtarqXBRLServer::SendLock(const std::string& keys, const std::string& owner,
                               const std::string& place, TStringList* refused, TStoreWait wait) {
  TStringList others;
  const bool ran = Call(
      "LOCK", place,
      [&](TArgsWriter& w) {
        w.WriteString(keys);
        w.WriteString(owner);
        // Only a round's LOCK carries a wait, as kRoundStoreWait's count of its own units; a full
        // wait sends no integer.
        if (wait == TStoreWait::Round) w.WriteInteger(static_cast<int32_t>(kRoundStoreWait.count()));
      },
      [&](TArgsReader& r) { r.ReadStrings(others); });
  // A key another owner holds is not ours to renew: renewing it would take
  // it over unseen the moment he lets it go.
  if (others.Count() > 0) heldLocks_.Remove(place, JoinedNames(others));
  // refused gets exactly the holders the answer listed, empty when all keys were granted.
  if (refused != nullptr) refused->Assign(others);
  return ran;
}

bool TtarqXBRLServer::Unlock(const std::string& keys, const std::string& place) {
  // Disabled or fatal returns before the keys leave heldLocks_, so they stay held and keep being
  // renewable.
  if (Disabled() || HasFatalError()) return false;
  // Not while a renewal runs: one that had asked the server before this
  // UNLOCK arrived would take the keys again after it.
  std::lock_guard locking(lockingMutex_);
  // The server lets a key go only for the owner it was locked for: one
  // UNLOCK per owner. Keys not held here go under this computer's owner,
  // so that they free nobody else's lock.
  const std::vector<THeldLocks::THeld> owners = heldLocks_.Owners(place, keys, DefaultLockOwner());
  // Keys leave the held set before any UNLOCK goes out. Renewals stop for them even when an UNLOCK
  // fails.
  heldLocks_.Remove(place, keys);
  ForgetLost(place, keys);
  bool ran = true;
  for (const THeldLocks::THeld& held : owners) {
    // Call is evaluated before ran, so each owner's UNLOCK is sent even after an earlier one
    // returned false. ran ends true only if all ran; a raising UNLOCK ends the loop.
    ran = Call(
              "UNLOCK", place,
              [&](TArgsWriter& w) {
                w.WriteString(held.Keys);
                w.WriteString(held.Owner);
              },
              nullptr) &&
          ran;
  }
  return ran;
}

bool TtarqXBRLServer::GetLogs(TStringList& lines, int32_t kind, TDateTime since,
                              const std::string& place) {
  // lines is cleared first, so a failed call leaves it empty.
  lines.Clear();
  return Call(
      "GET_LOGS", place,
      [&](TArgsWriter& w) {
        w.WriteInteger(kind);
        w.WriteDate(since);
      },
      [&](TArgsReader& r) { r.ReadStrings(lines); });
}

// ---- Backups ---------------------------------------------------------------------

bool TtarqXBRLServer::ForceBackup(const std::string& place) {
  // No items either way, but error records in the answer still raise.
  return Call("FORCE_BACKUP", place, nullptr, nullptr);
}

bool TtarqXBRLServer::GetBackups(TStringList& names, const std::string& place) {
  names.Clear();
  return Call("GET_BACKUPS", place, nullptr, [&](TArgsReader& r) { r.ReadStrings(names); });
}

bool TtarqXBRLServer::GetBackup(TStream& archive, const std::string& backupName,
                                const std::string& place) {
  return Call(
      "GET_BACKUP", place, [&](TArgsWriter& w) { w.WriteString(backupName); },
      [&](TArgsReader& r) { r.ReadStream(archive); });
}

bool TtarqXBRLServer::PutBackup(const std::string& backupName, TStream& archive,
                                const std::string& place) {
  return Call(
      "PUT_BACKUP", place,
      [&](TArgsWriter& w) {
        w.WriteString(backupName);
        w.WriteStream(archive);
      },
      nullptr);
}

bool TtarqXBRLServer::RestoreBackup(const std::string& backupName, bool flag,
                                    const std::string& place) {
  return Call(
      "RESTORE_BACKUP", place,
      [&](TArgsWriter& w) {
        w.WriteString(backupName);
        w.WriteBoolean(flag);
      },
      nullptr);
}

bool TtarqXBRLServer::GetBackupPath(std::string& folder, const std::string& place) {
  folder.clear();
  return Call("GET_BACKUP_PATH", place, nullptr, [&](TArgsReader& r) { folder = r.ReadString(); });
}

bool TtarqXBRLServer::SetBackupPath(const std::string& folder, const std::string& place) {
  return Call(
      "SET_BACKUP_PATH", place, [&](TArgsWriter& w) { w.WriteString(folder); }, nullptr);
}

bool TtarqXBRLServer::GetBackupInterval(int32_t& minutes, const std::string& place) {
  // minutes stays 0 unless the answer was read.
  minutes = 0;
  return Call("GET_BACKUP_INTERVAL", place, nullptr,
              [&](TArgsReader& r) { minutes = r.ReadInteger(); });
}

bool TtarqXBRLServer::SetBackupInterval(int32_t minutes, const std::string& place) {
  return Call(
      "SET_BACKUP_INTERVAL", place, [&](TArgsWriter& w) { w.WriteInteger(minutes); }, nullptr);
}

bool TtarqXBRLServer::ReleaseInstance(const std::string& place) {
  return Call("RELEASE_INSTANCE", place, nullptr, nullptr);
}

bool TtarqXBRLServer::IsPbcActual(bool& actual, const std::string& library,
                                  const std::string& versionId, const std::string& place) {
  // actual stays false unless the answer was read.
  actual = false;
  return Call(
      "IS_PBC_ACTUAL", place,
      [&](TArgsWriter& w) {
        w.WriteString(library);
        w.WriteString(versionId);
      },
      [&](TArgsReader& r) { actual = r.ReadBoolean(); });
}

bool TtarqXBRLServer::UpgradePbc(const std::string& library, const std::string& versionId,
                                 TStream& text, const std::string& place) {
  return Call(
      "UPGRADE_PBC", place,
      [&](TArgsWriter& w) {
        w.WriteString(library);
        w.WriteString(versionId);
        w.WriteStream(text);
      },
      nullptr);
}

// ---- Files -----------------------------------------------------------------------

bool TtarqXBRLServer::DeleteFile(const std::string& file) {
  // For file commands the file name itself is the place: a "\\\host\path" name goes to the lock
  // server, and any other name goes to the local runtime.
  return Call("DELETE_FILE", file, nullptr, nullptr);
}

bool TtarqXBRLServer::FileExists(bool& exists, const std::string& file) {
  exists = false;
  try {
    // The answer goes into a local first, so exists turns true only when the whole command
    // succeeded.
    bool answer = false;
    if (!Call("FILE_EXISTS", file, nullptr, [&](TArgsReader& r) { answer = r.ReadBoolean(); }))
      return false;
    exists = answer;
    return true;
  } catch (...) {
    // Any exception, EPeerError included, becomes false here instead of reaching the caller.
    return false;
  }
}

bool TtarqXBRLServer::FileAttributes(TDateTime& date, int32_t& size, const std::string& file) {
  date = 0;
  size = -1;
  try {
    TDateTime answerDate = 0;
    // Locals keep date at 0 and size at -1 unless the command completes.
    int32_t answerSize = -1;
    if (!Call("FILE_ATTRIBUTES", file, nullptr, [&](TArgsReader& r) {
          answerDate = r.ReadDate();
          answerSize = r.ReadInteger();
        })) {
      return false;
    }
    date = answerDate;
    size = answerSize;
    return true;
  } catch (...) {
    return false;
  }
}

bool TtarqXBRLServer::GetStream(TStream& contents, const std::string& file) {
  // contents is written only through the answer's stream item.
  return Call("^GET_STREAM", file, nullptr, [&](TArgsReader& r) { r.ReadStream(contents); });
}

bool TtarqXBRLServer::PutStream(TStream& contents, const std::string& file) {
  return Call(
      "^PUT_STREAM", file, [&](TArgsWriter& w) { w.WriteStream(contents); }, nullptr);
}

// ---- Lock servers ------------------------------------------------------------------

bool TtarqXBRLServer::GetRuntimeInformation(std::string& version, std::string& platform,
                                            const std::string& place) {
  version.clear();
  platform.clear();
  // The answer holds the version text first, then the platform text.
  return Call("GET_RUNTIME_INFORMATION", place, nullptr, [&](TArgsReader& r) {
    version = r.ReadString();
    platform = r.ReadString();
  });
}

bool TtarqXBRLServer::UpgradeRuntime(const std::string& version, TStream& container,
                                     const std::string& place) {
  return Call(
      "UPGRADE_RUNTIME", place,
      [&](TArgsWriter& w) {
        w.WriteString(version);
        w.WriteStream(container);
      },
      nullptr);
}

// ---- Local files -------------------------------------------------------------------

namespace {

// The subfolder name given to MakeUniqueFileName for the files made when no target is named.
constexpr char kTempSubFolder[] = "tarqXbrlServer";

}  // namespace

bool TtarqXBRLServer::GetBackupToFile(std::string& fileName, const std::string& targetFile,
                                      const std::string& backupName, const std::string& place) {
  // An empty targetFile makes a new unique ".zip" name; otherwise the caller's file is opened, and
  // possibly overwritten.
  fileName = targetFile.empty() ? MakeUniqueFileName(kTempSubFolder, ".zip") : targetFile;
  std::unique_ptr<THandleFileStream> file = OpenFileForWrite(fileName);
  // A file that cannot be opened returns false before any command is sent.
  if (file == nullptr) return false;
  if (!GetBackup(*file, backupName, place)) return false;
  // An older, longer file must not keep its tail.
  file->SetSize(file->Position());
  return true;
}

bool TtarqXBRLServer::GetStreamToFile(std::string& fileName, const std::string& targetFile,
                                      const std::string& file) {
  // A new name takes the extension ExtractFileExt gives for file.
  fileName = targetFile.empty() ? MakeUniqueFileName(kTempSubFolder, ExtractFileExt(file))
                                : targetFile;
  std::unique_ptr<THandleFileStream> target = OpenFileForWrite(fileName);
  if (target == nullptr) return false;
  if (!GetStream(*target, file)) return false;
  // The same truncation as in GetBackupToFile: an old 1000-byte file that receives 600 bytes is
  // cut to 600.
  target->SetSize(target->Position());
  return true;
}

bool TtarqXBRLServer::PutFile(const std::string& localFile, const std::string& file) {
  // A local file that cannot be opened returns false, and nothing is sent.
  std::unique_ptr<THandleFileStream> source = OpenFileForRead(localFile);
  if (source == nullptr) return false;
  // The open stream is sent as it is; the file closes when source goes out of scope.
  return PutStream(*source, file);
}

}  // namespace tarq
