// A stand-in for the XBRL runtime's entry table, compiled into the tests: its
// process2 records every call (the request items decoded to text, "^"
// bodies unpacked) and answers through a handler the test gives, which may
// also call the error callback as the runtime does.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/tarqrecords.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "runtime/runtimelib.h"

namespace tarq::testing {

struct TFakeCall {
  std::string Command;
  // The request items as text: S'text' I5 D1.5 B1 L[a|b] T'bytes' E'text' End.
  std::string Items;
  std::string RawRequest;  // the body as it came (packed for "^")
  std::string PlainRequest;  // the body unpacked
  int32_t Reserved = -1;
  std::string DataRoot;
  std::string BackupFolder;
  int32_t BackupInterval = 0;
};

// Writes the answer items (they are packed afterwards for "^" commands);
// report(text) calls the error callback.
using TFakeHandler = std::function<void(const TFakeCall& call, TtarqWriter& answer,
                                        const std::function<void(const std::string&)>& report)>;

// Puts its process2 into the table (RuntimeLib() or RuntimeProxyLib()) for
// its life and puts the old table back at the end. One fake per table.
class TFakeRuntime {
 public:
  explicit TFakeRuntime(TRuntimeLib& table = RuntimeLib());
  ~TFakeRuntime();
  TFakeRuntime(const TFakeRuntime&) = delete;
  TFakeRuntime& operator=(const TFakeRuntime&) = delete;

  // Without a handler every command answers nothing.
  void SetHandler(TFakeHandler handler);
  std::vector<TFakeCall> Calls() const;
  size_t CallCount() const;

  void Run(const char* command, TarqStream* request, TarqStream* answer, int32_t reserved,
           const char* dataRoot, const char* backupFolder, int32_t interval,
           TarqErrorCallback onError, void* user);

 private:
  TRuntimeLib& table_;
  TRuntimeLib saved_;
  int slot_;
  mutable std::mutex mutex_;
  TFakeHandler handler_;
  std::vector<TFakeCall> calls_;
};

// The items of a body read from its position, in the form of TFakeCall::Items.
std::string DescribeItems(TStream& body);

// Packs a body as a "^" command's body travels (level 5, 32 KiB blocks).
std::string PackCommandBody(const std::string& plain);

// Answers the lines as the runtime answers a list of strings.
inline void AnswerLines(TtarqWriter& answer, const std::vector<std::string>& lines) {
  TStringList list;
  for (const std::string& line : lines) list.Add(line);
  answer.WriteStrings(&list);
}

// An error record at the head of the answer, as the runtime reports a
// failed command.
inline void AnswerError(TtarqWriter& answer, const std::string& text) {
  answer.Stream().WriteBuffer(&tagError, 1);
  WriteUtf8Text(text, answer.Stream());
}

}  // namespace tarq::testing
