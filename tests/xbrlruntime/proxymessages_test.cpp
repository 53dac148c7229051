// The proxy's message reader within the request memory of its runtime core,
// without a process: a message or a body beyond what one request may hold
// is answered by an error record, and its memory goes back.
#include "xbrlruntime/proxy/proxymessages.h"

#include <gtest/gtest.h>

#include "core/tarqrecords.h"
#include "platform/streams.h"
#include "xbrlruntime/core/runtimecore.h"
#include "xbrlruntime/frontend/serverlog.h"
#include "tests/xbrlruntime/wireclient.h"

namespace tarq::test {
namespace {

// A connection as the proxy sees it: the client's bytes to read, the reply
// written apart, and no size to ask for.
class TConnection : public TStream {
 public:
  explicit TConnection(const TItems& items) {
    TtarqWriter writer(sent_);
    items(writer);
    sent_.SetPosition(0);
  }
  int64_t Read(void* buffer, int64_t count) override { return sent_.Read(buffer, count); }
  int64_t Write(const void* buffer, int64_t count) override { return reply_.Write(buffer, count); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    if (offset == 0 && origin == soCurrent) return sent_.Position();
    throw EStreamError("A connection cannot seek");
  }
  TMemoryStream& Reply() {
    reply_.SetPosition(0);
    return reply_;
  }

 private:
  TMemoryStream sent_;
  TMemoryStream reply_;
};

TItems Process2(const std::string& command, int64_t bodySize) {
  return [=](TtarqWriter& w) {
    w.WriteString("Process2");
    w.WriteString(command);
    w.WriteString("");
    w.WriteString("");
    w.WriteInteger(15);
    TMemoryStream body;
    MakeRequest("GET_RUNTIME_INFORMATION", "/x", {}, body);
    body.SetSize(std::max(bodySize, body.Size()));
    w.WriteStream(body);
  };
}

TEST(ProxyMessages, MessagesAndBodiesBeyondTheRequestLimitAreRefused) {
  TRuntimeCore core;
  core.RequestMemory().SetLimits(4096, TRequestMemory::kUnlimited);
  TServerLog log;
  struct TCase {
    const char* Name;
    TItems Items;
    const char* Error;  // part of the error record; "" for an answer
  };
  const std::vector<TCase> cases = {
      {"within the limit", Process2("GET_RUNTIME_INFORMATION", 0), ""},
      {"a body beyond it", Process2("GET_RUNTIME_INFORMATION", 5000), "слишком велик"},
      {"a message beyond it", Process2(std::string(2 << 20, 'C'), 0), "Сообщение слишком велико"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TConnection connection(c.Items);
    ServeProxyMessage(core, connection, "test", log);
    TtarqReader reader(connection.Reply());
    if (*c.Error == '\0') {
      TMemoryStream answer;
      reader.ReadStream(answer);
      answer.SetPosition(0);
      EXPECT_EQ(TtarqReader(answer).ReadString(), RuntimeVersion());
    } else {
      ASSERT_EQ(reader.PeekTag(), tagError);
      const std::string error = reader.ReadError();
      EXPECT_NE(error.find(c.Error), std::string::npos) << error;
    }
    EXPECT_EQ(core.RequestMemory().InUse(), 0);
  }
  core.Shutdown();
}

}  // namespace
}  // namespace tarq::test
