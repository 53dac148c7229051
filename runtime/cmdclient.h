// The transport of runtime commands to the XBRL runtime in this process (or,
// when the user chose it and it is installed, to the 64-bit proxy through
// the same entry): TCmdClient hands a request to process2 and gives back the
// reader of its answer. It also answers the runtime's error callback: a busy
// data file aborts the one command silently; any other error asks the user
// whether to stop the program, and "Yes" puts the owning server into its
// fatal state.
//
// The lock-server transport derives from TCmdClient and replaces NewWriter
// and SendCommand; it reads no backup settings.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/tarqrecords.h"
#include "platform/exceptions.h"
#include "platform/streams.h"

namespace tarq {

class TCmdClient;
class TtarqXBRLServer;

// The runtime's text for a data file held by another process. Such an error
// never asks the user and never stops the program: start-up waits and tries
// again.
inline constexpr char kBusyDatabaseText[] = "Database file is busy by other process";
bool IsBusyDatabaseText(std::string_view text);

// The silent abort of a command that ended on a runtime error: EAbort, so
// that callers unwind without showing it, carrying the runtime's text.
class ERuntimeAbort : public EAbort {
 public:
  explicit ERuntimeAbort(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// A lock server that could not be reached, or whose answer broke off: the
// command did not run, or whether it ran is unknown.
class EServerUnreachable : public Exception {
 public:
  using Exception::Exception;
};

// A request on its way to a transport: the items after the data place text,
// written into a memory stream, packed on the way for names beginning with
// "^". The writer owns its body.
class TArgsWriter : public TtarqWriter {
 public:
  TArgsWriter(std::string name, TCmdClient& client);
  ~TArgsWriter() override;

  // The name as the transport sends it ("#" before it for the lock server).
  std::string Name;
  // The lock server's address; empty for a place of this computer.
  std::string Address;
  // The data place as the request carries it (written as the first item).
  std::string PlaceText;

  TCmdClient& Client() const { return client_; }
  // Set by the name given at creation, whatever Name becomes later.
  bool Packed() const { return packed_; }
  // The body as it travels: the last packed block written, rewound.
  TMemoryStream& FinishBody();

 private:
  TCmdClient& client_;
  bool packed_;
};

// The reader of an answer; for "^" commands it unpacks while it reads.
using TArgsReader = TtarqReader;

// A reader for the answer of a command (packed or not) and, in body, the
// memory the transport fills with the answer as it travels; the reader owns
// that memory. Rewind the body before reading.
std::unique_ptr<TArgsReader> NewAnswerReader(bool packed, TMemoryStream*& body);

// What one process2 call hands to the error callback: its own client and its
// own fatal text, so that an error of one thread's command never ends
// another thread's command.
struct TRuntimeCall {
  TCmdClient* Client = nullptr;
  std::string FatalText;
};

// The error callback given to process2; user is the TRuntimeCall of the
// call. Never raises into the runtime.
void HandleRuntimeError(const char* message, void* user);

class TCmdClient {
 public:
  // The data root handed to process2: always this text; the data place
  // inside the request says where the data are.
  static constexpr char kRuntimeDataRoot[] = "c:\\xbrl-reps";
  static constexpr char kErrorCaption[] = "Ошибка XBRL-библиотеки";
  static constexpr char kStopQuestion[] = "Прервать работу программы ?";

  // With a container name, reads the backup settings (and connects a backup
  // folder on a network share with its stored login); the lock-server
  // transport passes an empty name. server may be null (no fatal state then).
  TCmdClient(const std::string& containerName, TtarqXBRLServer* server);
  TCmdClient(const TCmdClient&) = delete;
  TCmdClient& operator=(const TCmdClient&) = delete;
  // Disconnects the backup share when this client connected it.
  virtual ~TCmdClient();

  virtual std::unique_ptr<TArgsWriter> NewWriter(const std::string& name);
  // Sends the request and returns the answer's reader, rewound (null when
  // keepReader is false). Raises ERuntimeAbort after a busy data file or a
  // runtime error the user answered with "Yes", and Exception when no
  // runtime is loaded. Threads may send at the same time.
  virtual std::unique_ptr<TArgsReader> SendCommand(std::unique_ptr<TArgsWriter> writer,
                                                   bool keepReader);

  TtarqXBRLServer* Server() const { return server_; }
  const std::string& BackupsPath() const { return backupsPath_; }
  int BackupInterval() const { return backupInterval_; }
  bool ShareConnected() const { return shareConnected_; }

 private:
  TtarqXBRLServer* server_;
  std::string backupsPath_;
  int backupInterval_ = 15;
  bool shareConnected_ = false;
  // The backup folder as the runtime can open it (a connected share's local
  // path).
  std::string runtimeBackupsPath_;
};

}  // namespace tarq
