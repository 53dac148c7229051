// The runtime itself: its version, the refusal to replace its own code, the
// release of what it holds open for a place.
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

constexpr TCommandInfo kRuntimeCommands[] = {
    {"GET_RUNTIME_INFORMATION", TPlaceKind::AnyFile, GetRuntimeInformation},
    {"UPGRADE_RUNTIME", TPlaceKind::AnyFile, UpgradeRuntime},
    {"RELEASE_INSTANCE", TPlaceKind::DataFile, ReleaseInstance},
};

}  // namespace

std::span<const TCommandInfo> RuntimeCommands() { return kRuntimeCommands; }

}  // namespace tarq
