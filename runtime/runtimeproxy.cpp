#include "runtime/runtimeproxy.h"

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/comstreams.h"
#include "core/words.h"
#include "platform/sysutils.h"
#include "runtime/cmdclient.h"
#include "runtime/memuclstreams.h"
#include "runtime/runtimecontainer.h"
#include "runtime/runtimelib.h"
#include "runtime/runtimelog.h"

namespace tarq {

namespace {

// The taxis-parser buffers of the entry table.
constexpr size_t kParserBufferSize = 1024;

std::mutex optionsMutex;
TRuntimeProxyOptions currentOptions;

// Held while the check runs, so that one thread sends the container and the
// others wait for it rather than talk to the old runtime.
std::mutex checkMutex;
std::atomic<bool> checkDone{false};

TRuntimeProxyOptions Options() {
  std::lock_guard lock(optionsMutex);
  return currentOptions;
}

std::unique_ptr<TProxyExchange> OpenExchange() {
  std::string error;
  auto exchange = OpenProxyExchange(Options(), error);
  if (exchange == nullptr) LogRuntimeEvent(std::string(kProxyUnreachableText) + ": " + error);
  return exchange;
}

std::string FailureText(const std::exception& e) {
  return std::string(kProxyUnreachableText) + ": " + Trim(e.what());
}

bool IsPacked(const char* command) {
  return command != nullptr && command[0] == '^';
}

// One error record as the caller's answer, packed like the answers of "^"
// commands, so that the command raises with the text.
void WriteFailureAnswer(const char* command, TarqStream* answer, const std::string& text) {
  TIStream out(answer);
  TMemoryStream record;
  record.WriteBuffer(&tagError, 1);
  WriteUtf8Text(text, record);
  if (!IsPacked(command)) {
    out.WriteBuffer(record.Memory(), record.Size());
    return;
  }
  TMemUclCompressionStream packer;
  packer.WriteBuffer(record.Memory(), record.Size());
  packer.Flush();
  out.WriteBuffer(packer.Memory().Memory(), packer.Memory().Size());
}

// The runtime in the process reports its errors through the callback as
// well as in the answer; the proxy can only put them in the answer, so they
// are handed to the callback here.
void ReportAnswerErrors(const char* command, TMemoryStream& body, TarqErrorCallback onError,
                        void* user) {
  if (onError == nullptr || body.Size() == 0) return;
  TMemoryStream* memory = nullptr;
  std::unique_ptr<TArgsReader> reader = NewAnswerReader(IsPacked(command), memory);
  memory->WriteBuffer(body.Memory(), body.Size());
  memory->SetPosition(0);
  try {
    while (reader->PeekTag() == tagError) {
      const std::string text = reader->ReadError();
      onError(text.c_str(), user);
    }
  } catch (const std::exception&) {
    // A damaged answer raises where the command reads it.
  }
}

// The text whole when it fits with its terminating zero, else cut at a
// character boundary.
void CopyToBuffer(const std::string& text, char* buffer) {
  if (buffer == nullptr) return;
  size_t size = std::min(text.size(), kParserBufferSize - 1);
  if (size < text.size()) {
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  }
  std::memcpy(buffer, text.data(), size);
  buffer[size] = '\0';
}

// Sends a message that has no reply.
template <typename Write>
void SendOnly(Write write) {
  try {
    CheckProxyRuntime();
    if (auto exchange = OpenExchange()) {
      write(exchange->Writer());
      exchange->FlushAndWaitForClose();
    }
  } catch (const std::exception& e) {
    LogRuntimeEvent(FailureText(e));
  }
}

}  // namespace

// ---- The stubs -------------------------------------------------------------------

extern "C" {

static void ProxyProcess2(const char* command, TarqStream* request, TarqStream* answer,
                          int32_t /*reserved*/, const char* dataRoot, const char* backupFolder,
                          int32_t backupInterval, TarqErrorCallback onError, void* user) {
  try {
    CheckProxyRuntime();
    std::string error;
    std::unique_ptr<TProxyExchange> exchange = OpenProxyExchange(Options(), error);
    if (exchange == nullptr) {
      LogRuntimeEvent(std::string(kProxyUnreachableText) + ": " + error);
      WriteFailureAnswer(command, answer, std::string(kProxyUnreachableText) + ": " + error);
      return;
    }
    TtarqWriter& writer = exchange->Writer();
    writer.WriteString("Process2");
    writer.WriteString(command != nullptr ? command : "");
    writer.WriteString(dataRoot != nullptr ? dataRoot : "");
    writer.WriteString(backupFolder != nullptr ? backupFolder : "");
    writer.WriteInteger(backupInterval);
    TIStream body(request);
    writer.WriteStream(body);
    exchange->Flush();
    TMemoryStream reply;
    exchange->Reader().ReadStream(reply);
    exchange.reset();
    ReportAnswerErrors(command, reply, onError, user);
    TIStream out(answer);
    out.WriteBuffer(reply.Memory(), reply.Size());
  } catch (const std::exception& e) {
    try {
      WriteFailureAnswer(command, answer, FailureText(e));
    } catch (...) {
    }
  }
}

static int32_t ProxyCreateTaxisParser(const char* text, char* buffer) {
  try {
    CheckProxyRuntime();
    std::unique_ptr<TProxyExchange> exchange = OpenExchange();
    if (exchange == nullptr) return 0;
    exchange->Writer().WriteString("CreateTaxisParser");
    exchange->Writer().WriteString(text != nullptr ? text : "");
    exchange->Flush();
    const int32_t parser = exchange->Reader().ReadInteger();
    CopyToBuffer(exchange->Reader().ReadString(), buffer);
    return parser;
  } catch (const std::exception& e) {
    CopyToBuffer(e.what(), buffer);
    return 0;
  }
}

static void ProxyFreeTaxisParser(int32_t parser) {
  SendOnly([&](TtarqWriter& w) {
    w.WriteString("FreeTaxisParser");
    w.WriteInteger(parser);
  });
}

static void ProxyClearTaxisParser(int32_t parser) {
  SendOnly([&](TtarqWriter& w) {
    w.WriteString("ClearTaxisParser");
    w.WriteInteger(parser);
  });
}

static void ProxyAddTaxisParserConcept(int32_t parser, const char* conceptName, const char* value) {
  SendOnly([&](TtarqWriter& w) {
    w.WriteString("AddTaxisParserConcept");
    w.WriteInteger(parser);
    w.WriteString(conceptName != nullptr ? conceptName : "");
    w.WriteString(value != nullptr ? value : "");
  });
}

static void ProxyRunTaxisParser(int32_t parser, char* buffer) {
  try {
    CheckProxyRuntime();
    std::unique_ptr<TProxyExchange> exchange = OpenExchange();
    if (exchange == nullptr) return;
    exchange->Writer().WriteString("RunTaxisParser");
    exchange->Writer().WriteInteger(parser);
    exchange->Flush();
    CopyToBuffer(exchange->Reader().ReadString(), buffer);
  } catch (const std::exception& e) {
    CopyToBuffer(e.what(), buffer);
  }
}

}  // extern "C"

namespace {

// False when the proxy could not be reached or did not answer.
bool AskProxyRuntimeVersion(std::string& version) {
  try {
    std::unique_ptr<TProxyExchange> exchange = OpenExchange();
    if (exchange == nullptr) return false;
    exchange->Writer().WriteString("getRuntimeVersion");
    exchange->Flush();
    version = exchange->Reader().ReadString();
    return true;
  } catch (const std::exception& e) {
    LogRuntimeEvent(FailureText(e));
    return false;
  }
}

}  // namespace

// ---- The module ------------------------------------------------------------------

void InitRuntimeProxy(const TRuntimeProxyOptions& options) {
  {
    std::lock_guard lock(optionsMutex);
    currentOptions = options;
  }
  checkDone.store(false);
  TRuntimeLib& lib = RuntimeProxyLib();
  lib = TRuntimeLib();
  if (!RuntimeProxyAvailable(options)) return;
  lib.process2 = ProxyProcess2;
  lib.CreateTaxisParser = ProxyCreateTaxisParser;
  lib.FreeTaxisParser = ProxyFreeTaxisParser;
  lib.ClearTaxisParser = ProxyClearTaxisParser;
  lib.AddTaxisParserConcept = ProxyAddTaxisParserConcept;
  lib.RunTaxisParser = ProxyRunTaxisParser;
}

void DoneRuntimeProxy() {
  RuntimeProxyLib() = TRuntimeLib();
}

std::string GetProxyRuntimeVersion() {
  std::string version;
  return AskProxyRuntimeVersion(version) ? version : "0.0";
}

bool ProxyRuntimeChecked() {
  return checkDone.load();
}

void CheckProxyRuntime() {
  if (checkDone.load()) return;
  std::lock_guard lock(checkMutex);
  if (checkDone.load()) return;
  const std::string container = RuntimeProxyContainer(Options());
  if (container.empty() || !IsRegularFile(container)) return;
  checkDone.store(true);
  try {
    TFileStream file(container, fmOpenRead | fmShareDenyWrite);
    const std::string version = ReadRuntimeContainerVersion(file);
    // Twice: a proxy that was busy or just starting gets a second chance to
    // take the container. A proxy that cannot be reached counts as "0.0",
    // but sending it the container would only wait for it again.
    for (int round = 0; round < 2; ++round) {
      std::string running;
      if (!AskProxyRuntimeVersion(running)) break;
      if (CompareVersions(version, running) <= 0) continue;
      std::unique_ptr<TProxyExchange> exchange = OpenExchange();
      if (exchange == nullptr) continue;
      exchange->Writer().WriteString("upgradeRuntime");
      exchange->Writer().WriteStream(file);
      exchange->Flush();
    }
  } catch (const std::exception& e) {
    LogRuntimeEvent("Обновление 64-битной XBRL-библиотеки из " + container +
                    " не выполнено: " + e.what());
  }
}

}  // namespace tarq
