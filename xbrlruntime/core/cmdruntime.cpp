// The runtime itself: its version, the refusal to replace its own code, the
// taxonomy library kept per data place.
#include "platform/streams.h"
#include "xbrlruntime/core/commands.h"
#include "xbrlruntime/core/eventlog.h"
#include "xbrlruntime/core/placepath.h"
#include "xbrlruntime/core/runtimecore.h"
#include "xbrlruntime/core/sqlitedb.h"

namespace tarq {

namespace {

void GetRuntimeInformation(TCommand& c) {
  c.Out.WriteString(RuntimeVersion());
  c.Out.WriteString(kRuntimePlatform);
}

// The runtime never runs code a client sends: the container is read,
// discarded and the attempt logged. The client compares versions before it
// sends one, and this build reports its own.
void UpgradeRuntime(TCommand& c) {
  const std::string version = c.In.ReadString();
  TMemoryStream container;
  c.In.ReadStream(container);
  if (!IsDataFile(c.Place)) return;
  if (auto db = c.OpenForReading())
    AddLogEntry(*db, kLogWarning,
                "Обновление XBRL-библиотеки до версии " + version +
                    " отклонено: присланный код не загружается");
}

// Closes the connections kept open for the place.
void ReleaseInstance(TCommand& c) { c.Core.Connections().Release(c.Place); }

void IsPbcActual(TCommand& c) {
  const std::string name = c.In.ReadString();
  const std::string version = c.In.ReadString();
  bool actual = false;
  if (auto db = c.OpenForReading()) {
    TSqlStatement select(*db, "SELECT version_id FROM library WHERE name = ?");
    select.Bind(1, name);
    actual = select.Step() && select.Text(0) == version;
  }
  c.Out.WriteBoolean(actual);
}

void UpgradePbc(TCommand& c) {
  const std::string name = c.In.ReadString();
  const std::string version = c.In.ReadString();
  TMemoryStream text;
  c.In.ReadStream(text);
  auto db = c.OpenForWriting(false);
  TSqlTransaction transaction(*db);
  TSqlStatement store(*db,
                      "INSERT OR REPLACE INTO library(name, version_id, text, uploaded) "
                      "VALUES (?, ?, ?, ?)");
  store.Bind(1, name).Bind(2, version).BindBlob(3, text.Memory(), text.Size()).Bind(4, Now()).Run();
  AddLogEntry(*db, kLogSuccess,
              "Загружена библиотека таксономии " + name + " версии " + version);
  transaction.Commit();
}

constexpr TCommandInfo kCommands[] = {
    {"GET_RUNTIME_INFORMATION", TPlaceKind::AnyFile, GetRuntimeInformation},
    {"UPGRADE_RUNTIME", TPlaceKind::AnyFile, UpgradeRuntime},
    {"RELEASE_INSTANCE", TPlaceKind::DataFile, ReleaseInstance},
    {"IS_PBC_ACTUAL", TPlaceKind::DataFile, IsPbcActual},
    {"UPGRADE_PBC", TPlaceKind::DataFile, UpgradePbc},
};

}  // namespace

std::span<const TCommandInfo> RuntimeCommands() { return kCommands; }

}  // namespace tarq
