// The 64-bit runtime proxy as an entry table: RuntimeProxyLib() (see
// runtime/runtimelib.h) filled with stubs that each send one message to the
// proxy program on a connection of its own and read its reply. The command
// client sends commands through the table's process2 when the user chose
// the proxy; the taxis-parser stubs exist for the table's sake.
//
// Before each message the proxy's runtime is compared, once per process,
// with the container "tarqXBRLRuntime_64" in the program's folder, and sent
// that container when it is older.
//
// Failures of the transport never pass for an empty answer: a command that
// could not reach the proxy, or whose reply could not be read, gets an
// answer of one error record, so the command raises EPeerError with the
// reason. The runtime's own errors inside the proxy's answer reach the
// caller's error callback first, as they would from the runtime in the
// process: a busy data file aborts the command silently, another error asks
// the user whether to stop.
#pragma once

#include <string>

#include "runtime/runtimeproxyexchange.h"

namespace tarq {

// Sets the options, marks the upgrade check not done and fills
// RuntimeProxyLib() with the stubs when the proxy program is installed (it
// is emptied otherwise). Call at the runtime layer's start, while no
// command runs.
void InitRuntimeProxy(const TRuntimeProxyOptions& options = {});
// Empties RuntimeProxyLib(); at the runtime layer's end.
void DoneRuntimeProxy();

// The upgrade check, once per process: when the container exists, its
// version is compared twice in a row with the proxy's ("0.0" when the proxy
// cannot be reached), and the container is sent whole whenever it is
// newer. While there is no container the check is not done and runs again
// at the next message.
void CheckProxyRuntime();
// Whether the check has run.
bool ProxyRuntimeChecked();

// The version of the proxy's runtime; "0.0" when the proxy cannot be
// reached.
std::string GetProxyRuntimeVersion();

// The text of an answer to a command that did not reach the proxy.
inline constexpr char kProxyUnreachableText[] = "Нет связи с 64-битной XBRL-библиотекой";

}  // namespace tarq
