// Locks on parts of a data place (a form is locked as "$" + its model key
// while someone edits it). A lock lives as long as its holder renews it.
#include <optional>

#include "platform/stringlist.h"
#include "xbrlruntime/core/commands.h"
#include "xbrlruntime/core/eventlog.h"
#include "xbrlruntime/core/sqlitedb.h"
#include "xbrlruntime/core/texts.h"

namespace tarq {

namespace {

// Logs text unless the same text was logged since `since`, so that a client
// renewing a lock it does not hold is not reported every minute.
TDateTime LockLifetime(const TCommand& c) { return c.Settings.LockLifeSeconds / 86400.0; }

void WarnOnce(TSqlDatabase& db, const std::string& text, TDateTime since) {
  TSqlStatement seen(db, "SELECT 1 FROM log WHERE time >= ? AND kind = ? AND text = ? LIMIT 1");
  seen.Bind(1, since).Bind(2, kLogWarning).Bind(3, text);
  if (!seen.Step()) AddLogEntry(db, kLogWarning, text);
}

void GetLocks(TCommand& c) {
  TStringList lines;
  if (auto db = c.OpenForReading()) {
    TSqlStatement select(*db, "SELECT key, owner FROM locks WHERE renewed >= ? ORDER BY key");
    select.Bind(1, Now() - LockLifetime(c));
    while (select.Step()) lines.Add(select.Text(0) + "=" + select.Text(1));
  }
  c.Out.WriteStrings(&lines);
}

// A free or expired key is granted, a key of the same owner renewed; a key
// another owner holds stays his and the attempt is logged as a warning
// (never an error: the client's keep-alive would ask the user about it).
// The answer lists the keys refused, as "key=holder", so that the client
// learns at once that the key is not his; a client that reads no answer
// sees nothing new.
// A bound in milliseconds may follow the owner: how long the ask waits for
// another process's write before it is answered busy (a client's own rounds
// ask again a moment later rather than hold its windows); older clients
// send none and wait as every command does.
void Lock(TCommand& c) {
  const std::vector<std::string> keys = SplitText(c.In.ReadString(), '\t');
  const std::string owner = c.In.ReadString();
  const std::optional<int32_t> bound =
      c.In.PeekTag() == tagInteger ? std::optional<int32_t>(c.In.ReadInteger()) : std::nullopt;
  auto db = c.OpenForWriting(false);
  std::optional<TBusyWaitBound> wait;
  if (bound) wait.emplace(*db, *bound);
  TSqlTransaction transaction(*db);
  const TDateTime now = Now();
  TSqlStatement select(*db, "SELECT owner, acquired, renewed FROM locks WHERE key = ?");
  TSqlStatement grant(*db,
                      "INSERT OR REPLACE INTO locks(key, owner, peer, acquired, renewed) "
                      "VALUES (?, ?, ?, ?, ?)");
  TSqlStatement renew(*db, "UPDATE locks SET renewed = ?, peer = ? WHERE key = ?");
  TStringList refused;
  for (const std::string& key : keys) {
    if (key.empty()) continue;
    select.Reset();
    select.Bind(1, key);
    const bool held = select.Step();
    const std::string holder = held ? select.Text(0) : std::string();
    const TDateTime acquired = held ? select.Real(1) : 0;
    const bool live = held && select.Real(2) >= now - LockLifetime(c);
    select.Reset();
    if (!live) {
      grant.Reset();
      grant.Bind(1, key).Bind(2, owner).Bind(3, c.Settings.Peer).Bind(4, now).Bind(5, now).Run();
    } else if (holder == owner) {
      renew.Reset();
      renew.Bind(1, now).Bind(2, c.Settings.Peer).Bind(3, key).Run();
    } else {
      refused.Add(key + "=" + holder);
      WarnOnce(*db,
               "Блокировка \"" + key + "\" для " + owner + " не установлена: ее держит " + holder,
               acquired);
    }
  }
  transaction.Commit();
  c.Out.WriteStrings(&refused);
}

// A key is released for the owner that holds it, or once it has expired;
// otherwise a warning. The owner follows the keys; clients that name none
// (older ones) are known only by where they call from, so for them a key
// goes when that process (or, on a lock server, that address) locked it,
// as before.
void Unlock(TCommand& c) {
  const std::vector<std::string> keys = SplitText(c.In.ReadString(), '\t');
  const bool named = c.In.PeekTag() == tagString;
  const std::string owner = named ? c.In.ReadString() : std::string();
  auto db = c.OpenForReading();
  if (db == nullptr) return;
  TSqlTransaction transaction(*db);
  const TDateTime now = Now();
  TSqlStatement select(*db, "SELECT owner, peer, acquired, renewed FROM locks WHERE key = ?");
  TSqlStatement remove(*db, "DELETE FROM locks WHERE key = ?");
  for (const std::string& key : keys) {
    if (key.empty()) continue;
    select.Reset();
    select.Bind(1, key);
    if (!select.Step()) continue;
    const std::string holder = select.Text(0);
    const bool mine = named ? holder == owner : select.Text(1) == c.Settings.Peer;
    const TDateTime acquired = select.Real(2);
    const bool live = select.Real(3) >= now - LockLifetime(c);
    select.Reset();
    if (mine || !live) {
      remove.Reset();
      remove.Bind(1, key).Run();
    } else if (named) {
      WarnOnce(*db,
               "Блокировка \"" + key + "\" для " + owner + " не снята: ее держит " + holder,
               acquired);
    } else {
      WarnOnce(*db,
               "Блокировка \"" + key + "\" (" + holder + ") не снята: ее установил другой процесс",
               acquired);
    }
  }
  transaction.Commit();
}

constexpr TCommandInfo kLockCommands[] = {
    {"GET_LOCKS", TPlaceKind::DataFile, GetLocks},
    {"LOCK", TPlaceKind::DataFile, Lock},
    {"UNLOCK", TPlaceKind::DataFile, Unlock},
};

}  // namespace

std::span<const TCommandInfo> LockCommands() { return kLockCommands; }

}  // namespace tarq
