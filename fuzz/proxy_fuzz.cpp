// Messages of the system's proxy stubs to the runtime proxy: the message
// name and its items as they arrive on the connection, the reply discarded.
// The data root and backup folder of a Process2 message are replaced by
// folders in the scratch folder (what the client names is trusted by the
// proxy, which serves only its own user), everything else is as sent.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/tarqrecords.h"
#include "fuzz/fuzzinput.h"
#include "platform/exceptions.h"
#include "xbrlruntime/core/runtimecore.h"
#include "xbrlruntime/frontend/serverlog.h"
#include "xbrlruntime/proxy/proxymessages.h"

namespace tarq {
namespace {

// Reads the message, takes the reply.
class TConnection : public TStream {
 public:
  explicit TConnection(std::string message) : message_(std::move(message)) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(message_.size() - position_));
    std::memcpy(buffer, message_.data() + position_, static_cast<size_t>(n));
    position_ += static_cast<size_t>(n);
    return n;
  }
  int64_t Write(const void*, int64_t count) override { return count; }
  int64_t Seek(int64_t, TSeekOrigin) override { throw EStreamError("A connection cannot seek"); }

 private:
  std::string message_;
  size_t position_ = 0;
};

// The message with the folders of a Process2 message put in the scratch
// folder; any other message as it stands.
std::string Confined(const uint8_t* data, size_t size) {
  TMemoryStream input;
  fuzz::Fill(input, data, size);
  TtarqReader in(input);
  TMemoryStream message;
  TtarqWriter out(message);
  try {
    if (in.ReadString() != "Process2") return std::string(fuzz::Text(data, size));
    out.WriteString("Process2");
    out.WriteString(in.ReadString());
    in.ReadString();
    in.ReadString();
  } catch (const Exception&) {
    return std::string(fuzz::Text(data, size));
  }
  out.WriteString(fuzz::ScratchFolder() + "/root");
  out.WriteString(fuzz::ScratchFolder() + "/backups");
  const int64_t rest = input.Size() - input.Position();
  std::string bytes = fuzz::Bytes(message);
  bytes.append(reinterpret_cast<const char*>(data) + input.Position(), static_cast<size_t>(rest));
  return bytes;
}

}  // namespace
}  // namespace tarq

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarq;
  fuzz::ClearScratch();
  std::filesystem::create_directories(fuzz::ScratchFolder() + "/root");
  TConnection connection(Confined(data, size));
  TRuntimeCore core;
  TServerLog log;
  try {
    ServeProxyMessage(core, connection, "fuzz", log);
  } catch (const EStreamError&) {
    // The connection failed: nobody is left to answer.
  }
  core.Shutdown();
  return 0;
}
