#include "xbrlruntime/proxy/proxymessages.h"

#include <algorithm>
#include <cstdint>

#include "core/tarqrecords.h"
#include "platform/streams.h"
#include "xbrlruntime/core/rterrors.h"
#include "xbrlruntime/core/runtimecore.h"
#include "xbrlruntime/frontend/errorbody.h"
#include "xbrlruntime/frontend/serverlog.h"

namespace tarq {

namespace {

// Takes the bytes of a container the proxy will not keep.
class TDiscardStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t count) override {
    size_ += count;
    return count;
  }
  // Stays at its end: the only position it has.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    if ((offset == 0 && origin != soBeginning) || (offset == size_ && origin == soBeginning))
      return size_;
    throw EStreamError("A discarding stream cannot seek");
  }

 private:
  int64_t size_ = 0;
};

// The client's side of the connection as the message reader sees it: a
// message longer than a request may be, with room for the items around the
// body, is refused as it arrives instead of being read on. Writes go
// straight to the connection.
class TMessageStream : public TStream {
 public:
  TMessageStream(TStream& connection, int64_t limit) : connection_(connection), limit_(limit) {}

  int64_t Read(void* buffer, int64_t count) override {
    if (count > limit_ - read_ + 1) count = limit_ - read_ + 1;
    const int64_t n = connection_.Read(buffer, count);
    if (n > 0) read_ += n;
    if (read_ > limit_)
      throw ERequestError("Сообщение слишком велико: допустимо не более " + std::to_string(limit_) +
                          " байт");
    return n;
  }
  int64_t Write(const void* buffer, int64_t count) override {
    return connection_.Write(buffer, count);
  }
  // Like the connection, it cannot tell how much is left to come.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    if (offset == 0 && origin == soCurrent) return read_;
    throw EStreamError("A connection cannot seek");
  }

 private:
  TStream& connection_;
  const int64_t limit_;
  int64_t read_ = 0;
};

// Room for the items of a message besides the request body.
constexpr int64_t kMessageItems = 1 << 20;

void RunProcess2(TRuntimeCore& core, TtarqReader& in, TtarqWriter& out, const std::string& peer,
                 TServerLog& log) {
  const std::string command = in.ReadString();
  const std::string dataRoot = in.ReadString();
  const std::string backupFolder = in.ReadString();
  const int32_t interval = in.ReadInteger();
  // The body grows as it arrives and counts against the request memory.
  TRequestBuffer request(core.RequestMemory(), command);
  in.ReadStream(request);
  request.SetPosition(0);

  TCallSettings settings;
  // The Windows client's fixed "c:\xbrl-reps" allows any absolute path, as
  // in process; a real folder confines the request to it.
  if (!dataRoot.empty() && dataRoot[0] == '/') settings.DataRoot = dataRoot;
  settings.BackupFolder = backupFolder;
  settings.BackupInterval = interval;
  settings.Peer = peer;
  TMemoryStream answer;
  const std::string error = core.Process(command, request, answer, settings);
  if (!error.empty() && error != kBusyText) log.Warning(command + ": " + error);
  out.WriteStream(answer);
}

}  // namespace

void ServeProxyMessage(TRuntimeCore& core, TStream& connection, const std::string& peer,
                       TServerLog& log) {
  const int64_t perRequest = core.RequestMemory().PerRequest();
  TMessageStream message(connection,
                         std::min(perRequest, INT64_MAX - kMessageItems) + kMessageItems);
  TtarqReader in(message);
  TMemoryStream reply;
  std::string name;
  try {
    TtarqWriter out(reply);
    name = in.ReadString();
    if (name == "Process2") {
      RunProcess2(core, in, out, peer, log);
    } else if (name == "CreateTaxisParser") {
      const std::string formula = in.ReadString();
      std::string error;
      out.WriteInteger(core.TaxisParsers().Create(formula, error));
      out.WriteString(error);
    } else if (name == "FreeTaxisParser") {
      core.TaxisParsers().Free(in.ReadInteger());
    } else if (name == "ClearTaxisParser") {
      core.TaxisParsers().Clear(in.ReadInteger());
    } else if (name == "AddTaxisParserConcept") {
      const int32_t handle = in.ReadInteger();
      const std::string conceptName = in.ReadString();
      const std::string value = in.ReadString();
      core.TaxisParsers().AddConcept(handle, conceptName, value);
    } else if (name == "RunTaxisParser") {
      out.WriteString(core.TaxisParsers().Run(in.ReadInteger()));
    } else if (name == "getRuntimeVersion") {
      out.WriteString(RuntimeVersion());
    } else if (name == "upgradeRuntime") {
      // Code sent by a client is never run: the container is read to its
      // end and dropped, and the version stays the build's own.
      TDiscardStream container;
      in.ReadStream(container);
      log.Warning("Runtime upgrade refused: " + std::to_string(container.Size()) +
                  " bytes discarded, code sent by a client is never loaded");
    } else {
      throw ERequestError("Неизвестное сообщение \"" + name + "\"");
    }
  } catch (const EStreamError&) {
    throw;  // the connection itself failed: nobody is left to tell
  } catch (const std::exception& e) {
    reply.Clear();
    const std::string text = "Сообщение \"" + name + "\" не разобрано: " + e.what();
    WriteErrorRecord(reply, text);
    log.Warning(text);
  }
  if (reply.Size() > 0) connection.WriteBuffer(reply.Memory(), reply.Size());
}

}  // namespace tarq
