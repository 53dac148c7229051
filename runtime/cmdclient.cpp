/*
 * SendCommand hands a TArgsWriter's rewound body to process2 together with a reader whose memory
 * takes the answer, choosing the proxy's entry when the server asks for it. Each call carries its
 * own TRuntimeCall, in which HandleRuntimeError records a fatal text that SendCommand raises as
 * ERuntimeAbort once process2 returns. With a container name the constructor reads the backup
 * settings and may connect a share, which the destructor disconnects.
 */
#include "runtime/cmdclient.h"

#include "runtime/backupsettings.h"
#include "runtime/memuclstreams.h"
#include "runtime/netfolders.h"
#include "runtime/questionservice.h"
#include "runtime/runtimelib.h"
#include "runtime/runtimestream.h"
#include "runtime/xbrlserver.h"

namespace tarq {

namespace {

std::unique_ptr<TStream> NewBody(bool packed) {
  if (packed) return std::make_unique<TMemUclCompressionStream>();
  return std::make_unique<TMemoryStream>();
}

}  // namespace

bool IsBusyDatabaseText(std::string_view text) {
  return text.find(kBusyDatabaseText) != std::string_view::npos;
}

// ---- Requests and answers ------------------------------------------------------

TArgsWriter::TArgsWriter(std::string name, TCmdClient& client)
    : TtarqWriter(NewBody(name.starts_with('^'))),
      Name(std::move(name)),
      client_(client),
      packed_(Name.starts_with('^')) {}

TArgsWriter::~TArgsWriter() = default;

TMemoryStream& TArgsWriter::FinishBody() {
  if (packed_) {
    // The cast holds because the constructor made a compression stream whenever packed_ is set;
    // Flush writes the last block into the memory before it is rewound.
    auto& packer = static_cast<TMemUclCompressionStream&>(Stream());
    packer.Flush();
    packer.Memory().SetPosition(0);
    return packer.Memory();
  }
  auto& body = static_cast<TMemoryStream&>(Stream());
  body.SetPosition(0);
  return body;
}

std::unique_ptr<TArgsReader> NewAnswerReader(bool packed, TMemoryStream*& body) {
  if (packed) {
    auto unpacker = std::make_unique<TMemUclDeCompressionStream>();
    // body points into memory the reader owns, so it is valid only as long as the reader.
    body = &unpacker->Memory();
    return std::make_unique<TArgsReader>(std::move(unpacker));
  }
  auto memory = std::make_unique<TMemoryStream>();
  body = memory.get();
  return std::make_unique<TArgsReader>(std::move(memory));
}

// ---- Runtime errors ------------------------------------------------------------

void HandleRuntimeError(const char* message, void* user) {
  auto* call = static_cast<TRuntimeCall*>(user);
  if (call == nullptr) return;
  try {
    // A null message is treated as an empty text.
    const std::string text = message != nullptr ? message : "";
    if (IsBusyDatabaseText(text)) {
      call->FatalText = text;
      return;
    }
    const int answer = AskQuestion(TCmdClient::kErrorCaption,
                                   text + "\r\n" + TCmdClient::kStopQuestion,
                                   kMbYesNo | kMbIconQuestion);
    // Any answer but Yes leaves FatalText empty, so this error does not abort the command.
    if (answer != kIdYes) return;
    // An empty text would not end the command; the caption says enough.
    call->FatalText = text.empty() ? TCmdClient::kErrorCaption : text;
    if (call->Client != nullptr && call->Client->Server() != nullptr)
      call->Client->Server()->SetFatalError(call->FatalText);
  } catch (...) {
    // Nothing may unwind through the runtime's frames.
  }
}

// ---- The client ----------------------------------------------------------------

TCmdClient::TCmdClient(const std::string& containerName, TtarqXBRLServer* server)
    : server_(server) {
  // An empty name keeps the backup path empty and the interval at 15.
  if (containerName.empty()) return;
  const TBackupSettings settings = ReadBackupSettings();
  backupsPath_ = settings.Path;
  backupInterval_ = settings.Interval;
  // Only a share path with a stored user, and no user reported for it by GetNetworkUser, is
  // connected; shareConnected_ makes the destructor undo only a connection this client made.
  if (backupsPath_.starts_with("\\\\") && !settings.User.empty() &&
      GetNetworkUser(backupsPath_).empty()) {
    shareConnected_ = ConnectNetworkFolder(backupsPath_, settings.User, settings.Password, true).empty();
  }
  runtimeBackupsPath_ = NetworkFolderLocalPath(backupsPath_);
  // Without a local path for the folder, the runtime gets the path as configured.
  if (runtimeBackupsPath_.empty()) runtimeBackupsPath_ = backupsPath_;
}

TCmdClient::~TCmdClient() {
  if (shareConnected_) DisconnectNetworkFolder(backupsPath_);
}

std::unique_ptr<TArgsWriter> TCmdClient::NewWriter(const std::string& name) {
  return std::make_unique<TArgsWriter>(name, *this);
}

std::unique_ptr<TArgsReader> TCmdClient::SendCommand(std::unique_ptr<TArgsWriter> writer,
                                                     bool keepReader) {
  TMemoryStream* answer = nullptr;
  std::unique_ptr<TArgsReader> reader = NewAnswerReader(writer->Packed(), answer);
  TMemoryStream& request = writer->FinishBody();

  TarqProcess2Entry process2 = RuntimeLib().process2;
  if (RuntimeProxyLib().process2 != nullptr && server_ != nullptr && server_->UseRuntimeProxy())
    process2 = RuntimeProxyLib().process2;
  if (process2 == nullptr) throw Exception("XBRL-библиотека не загружена");

  TRuntimeStream in(request);
  TRuntimeStream out(*answer);
  TRuntimeCall call;
  call.Client = this;
  process2(writer->Name.c_str(), in.Get(), out.Get(), 0, kRuntimeDataRoot,
           runtimeBackupsPath_.c_str(), backupInterval_, HandleRuntimeError, &call);
  writer.reset();
  // The abort is raised here, after process2 has returned, never from inside the callback.
  if (!call.FatalText.empty()) throw ERuntimeAbort(call.FatalText);
  // The answer is rewound even when no reader is handed back.
  answer->SetPosition(0);
  if (!keepReader) return nullptr;
  return reader;
}

}  // namespace tarq
