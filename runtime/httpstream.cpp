#include "runtime/httpstream.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/codepage.h"
#include "platform/curlhttp.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"

namespace tarq {

namespace {

constexpr char kNoSession[] = "Нет доступа к сессии Интернет";
constexpr char kNoConnection[] = "Невозможно соединение с сервером ";
constexpr char kSendBodyFailed[] = "Ошибка отправки или получения данных с сервера . Код ошибки ";
constexpr char kSendFailed[] = "Ошибка отправки или получения данных с сервера. Код ошибки ";
constexpr char kReadFailed[] = "Ошибка чтения данных с сервера. Код ошибки ";

// The object name as it goes on the request line: bytes that may not stand
// in a URL are escaped, the rest (separators, an existing escape, a query)
// is kept.
std::string RequestTarget(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string target = "/";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("-._~/%:@!$&'()*+,;=?", c) != nullptr) {
      target += static_cast<char>(c);
    } else {
      target += '%';
      target += kHex[c >> 4];
      target += kHex[c & 15];
    }
  }
  return target;
}

bool IsConnectFailure(CURLcode rc) {
  return rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_CONNECT ||
         rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_OPERATION_TIMEDOUT ||
         rc == CURLE_SSL_CONNECT_ERROR || rc == CURLE_PEER_FAILED_VERIFICATION ||
         rc == CURLE_SSL_CACERT_BADFILE || rc == CURLE_SSL_CERTPROBLEM;
}

bool IsReceiveFailure(CURLcode rc) {
  return rc == CURLE_PARTIAL_FILE || rc == CURLE_RECV_ERROR || rc == CURLE_GOT_NOTHING ||
         rc == CURLE_WRITE_ERROR || rc == CURLE_BAD_CONTENT_ENCODING;
}

// Answer bytes held for the reader before the transfer waits for it.
constexpr size_t kAnswerWindow = 64 * 1024;

}  // namespace

std::string AnswerTooLongMessage(int64_t maxBytes) {
  THttpLimits limits;
  limits.MaxAnswerBytes = maxBytes;
  return kReadFailed + std::to_string(CURLE_FILESIZE_EXCEEDED) + LengthLimitReason(limits);
}

// One request under way on a multi handle of its own, so that the reader
// can take the answer piece by piece.
struct THTTPStream::TTransfer {
  CURLM* Multi = curl_multi_init();
  CURL* Easy = curl_easy_init();
  curl_slist* Lines = nullptr;
  // The request body; libcurl reads it while the transfer runs.
  std::string Body;
  // Answer bytes in and not yet read, from Pending[PendingPos].
  std::string Pending;
  size_t PendingPos = 0;
  bool KeepAnswer = true;
  bool Added = false;
  bool Paused = false;
  bool Done = false;
  bool TooLong = false;
  CURLcode Result = CURLE_OK;
  int64_t Received = 0;
  int64_t MaxAnswer = 0;
  std::chrono::steady_clock::time_point Started = std::chrono::steady_clock::now();

  ~TTransfer() {
    if (Added) curl_multi_remove_handle(Multi, Easy);
    if (Easy != nullptr) curl_easy_cleanup(Easy);
    if (Multi != nullptr) curl_multi_cleanup(Multi);
    curl_slist_free_all(Lines);
  }
  void AddLine(const std::string& line) {
    curl_slist* next = curl_slist_append(Lines, line.c_str());
    if (next == nullptr) throw Exception(kNoSession);
    Lines = next;
  }
  size_t Unread() const { return Pending.size() - PendingPos; }

  static size_t OnAnswer(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<TTransfer*>(user);
    const size_t bytes = size * count;
    // libcurl keeps this block and offers it again once the reader took
    // what is held.
    if (transfer.KeepAnswer && transfer.Unread() >= kAnswerWindow) {
      transfer.Paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    transfer.Received += static_cast<int64_t>(bytes);
    if (transfer.Received > transfer.MaxAnswer) {
      transfer.TooLong = true;
      return 0;
    }
    if (transfer.KeepAnswer) {
      transfer.Pending.erase(0, transfer.PendingPos);
      transfer.PendingPos = 0;
      transfer.Pending.append(data, bytes);
    }
    return bytes;
  }

  // One step of the transfer: what the sockets have, then a wait for more
  // (libcurl's own timers, the time limit among them, end the wait early).
  void Step() {
    int running = 0;
    if (curl_multi_perform(Multi, &running) != CURLM_OK) {
      Done = true;
      Result = CURLE_OUT_OF_MEMORY;
      return;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(Multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      Done = true;
      Result = message->data.result;
    }
    if (!Done && Unread() == 0 && !Paused) curl_multi_poll(Multi, nullptr, 0, 1000, nullptr);
  }
};

THTTPStream::THTTPStream(const std::string& host, int defaultPort, const std::string& verb,
                         const std::vector<std::string>& headers, const std::string& password,
                         const std::string& user, const std::string& path, bool secure,
                         const THttpLimits& limits)
    : verb_(verb), user_(user), password_(password), secure_(secure), limits_(limits) {
  InitCurlOnce();
  int port = defaultPort;
  hostName_ = host;
  const size_t colon = host.find(':');
  if (colon != std::string::npos) {
    hostName_ = host.substr(0, colon);
    port = StrToIntDef(host.substr(colon + 1), defaultPort);
  }
  if (hostName_.empty() || hostName_.find_first_of(" \t\r\n@[]") != std::string::npos)
    throw Exception(kNoConnection + hostName_);
  for (const std::string& line : headers) {
    const size_t headerColon = line.find(':');
    if (headerColon == std::string::npos || Trim(line.substr(headerColon + 1)).empty()) continue;
    // A line break inside a value would start a header of the caller's choosing.
    if (line.find_first_of("\r\n") != std::string::npos)
      throw Exception("Ошибка подготовки запроса к серверу " + hostName_);
    headers_.push_back(line);
  }
  url_ = std::string(secure ? "https://" : "http://") + hostName_ + ":" + std::to_string(port) +
         RequestTarget(path);
}

THTTPStream::~THTTPStream() {
  // The fallback for a write stream nobody committed; a failure can only be
  // dropped here.
  if (bodyWritten_ && !sent_ && !discarded_) {
    try {
      Commit();
    } catch (...) {
    }
  }
}

int64_t THTTPStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  body_.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
  bodyWritten_ = true;
  return count;
}

void THTTPStream::Start(bool forRead) {
  sent_ = true;
  withBody_ = bodyWritten_;
  auto transfer = std::make_unique<TTransfer>();
  transfer->Body = std::move(body_);
  body_.clear();
  bodyWritten_ = false;
  if (transfer->Multi == nullptr || transfer->Easy == nullptr) throw Exception(kNoSession);
  transfer->KeepAnswer = forRead;
  transfer->MaxAnswer = limits_.MaxAnswerBytes;

  CURL* h = transfer->Easy;
  for (const std::string& line : headers_) transfer->AddLine(line);
  transfer->AddLine("Pragma: no-cache");
  // curl's own defaults, which the protocol does not send.
  transfer->AddLine("Accept:");
  transfer->AddLine("Expect:");
  transfer->AddLine("Content-Type:");

  curl_easy_setopt(h, CURLOPT_URL, url_.c_str());
  SetHttpDefaults(h);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, transfer->Lines);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 60L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.Total.count()));
  // A server that stops sending for a minute has gone.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, TTransfer::OnAnswer);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, transfer.get());
  // The certificate authorities curl's own tool would take from the environment.
  if (const char* bundle = std::getenv("CURL_CA_BUNDLE"); secure_ && bundle != nullptr && *bundle)
    curl_easy_setopt(h, CURLOPT_CAINFO, bundle);
  if (!user_.empty()) {
    // Given only when the server asks for them, as the system's platform did.
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    curl_easy_setopt(h, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password_.c_str());
  }
  if (SameText(verb_, "GET")) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    const std::string& body = transfer->Body;
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    if (!SameText(verb_, "POST")) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, verb_.c_str());
  }
  if (curl_multi_add_handle(transfer->Multi, h) != CURLM_OK) throw Exception(kNoSession);
  transfer->Added = true;
  transfer_ = std::move(transfer);
}

void THTTPStream::WaitForAnswer() {
  TTransfer& transfer = *transfer_;
  while (transfer.Unread() == 0 && !transfer.Done) {
    if (transfer.Paused) {
      // The held answer was read: let the transfer go on (libcurl hands
      // over the block it kept at once).
      transfer.Paused = false;
      curl_easy_pause(transfer.Easy, CURLPAUSE_CONT);
      continue;
    }
    transfer.Step();
  }
  if (status_ == 0) curl_easy_getinfo(transfer.Easy, CURLINFO_RESPONSE_CODE, &status_);
}

void THTTPStream::CheckAnswer(bool forRead) {
  TTransfer& transfer = *transfer_;
  const CURLcode rc = transfer.Done ? transfer.Result : CURLE_OK;
  curl_off_t connected = 0;
  curl_easy_getinfo(transfer.Easy, CURLINFO_CONNECT_TIME_T, &connected);
  // A time-out is the request's time limit once that has about passed (the
  // library's clock runs a little apart from ours); before, it is a server
  // that stopped sending.
  const bool outOfTime =
      rc == CURLE_OPERATION_TIMEDOUT && connected > 0 &&
      std::chrono::steady_clock::now() - transfer.Started + std::chrono::milliseconds(500) >=
          limits_.Total;
  if (rc != CURLE_OK) {
    const bool tooLong = transfer.TooLong;
    transfer_.reset();
    if (tooLong) throw Exception(AnswerTooLongMessage(limits_.MaxAnswerBytes));
    if (outOfTime)
      throw Exception((forRead ? kReadFailed : (withBody_ ? kSendBodyFailed : kSendFailed)) +
                      std::to_string(rc) + TimeLimitReason(limits_));
    if (IsConnectFailure(rc)) {
      std::string message = kNoConnection + hostName_;
      if (rc != CURLE_COULDNT_CONNECT && rc != CURLE_COULDNT_RESOLVE_HOST)
        message += std::string(" (") + curl_easy_strerror(rc) + ")";
      throw Exception(message);
    }
    if (IsReceiveFailure(rc)) throw Exception(kReadFailed + std::to_string(rc));
    throw Exception((withBody_ ? kSendBodyFailed : kSendFailed) + std::to_string(rc));
  }
  if (status_ != 0 && (status_ < 200 || status_ > 299)) {
    transfer_.reset();
    // An error page is no content: reading and writing both fail on it.
    throw Exception((forRead ? kReadFailed : (withBody_ ? kSendBodyFailed : kSendFailed)) +
                    std::to_string(status_));
  }
}

int64_t THTTPStream::Read(void* buffer, int64_t count) {
  if (!sent_) Start(true);
  int64_t done = 0;
  while (transfer_ && done < count) {
    WaitForAnswer();
    CheckAnswer(true);
    TTransfer& transfer = *transfer_;
    if (transfer.Unread() == 0) break;  // the answer's end
    const size_t part = static_cast<size_t>(
        std::min<int64_t>(count - done, static_cast<int64_t>(transfer.Unread())));
    std::memcpy(static_cast<char*>(buffer) + done, transfer.Pending.data() + transfer.PendingPos,
                part);
    transfer.PendingPos += part;
    done += static_cast<int64_t>(part);
  }
  return done;
}

int64_t THTTPStream::Seek(int64_t offset, TSeekOrigin) { return offset; }

void THTTPStream::Commit() {
  if (sent_ || discarded_) return;
  Start(false);
  while (!transfer_->Done) transfer_->Step();
  WaitForAnswer();
  CheckAnswer(false);
  transfer_.reset();
}

void THTTPStream::Discard() {
  discarded_ = true;
  body_.clear();
  bodyWritten_ = false;
}

std::unique_ptr<THTTPStream> MakeTarqfsRequest(const std::string& host, const std::string& user,
                                               const std::string& password,
                                               const std::string& command, bool zipped,
                                               const std::string& path,
                                               const THttpLimits& limits) {
  // Header values travel in the code page of the server's other clients.
  std::vector<std::string> headers = {"tarq-FS-command: " + command,
                                      "tarq-FS-login: " + Utf8ToCp1251(user),
                                      "tarq-FS-password: " + Utf8ToCp1251(password)};
  if (command == "get" || command == "put")
    headers.push_back(std::string("tarq-FS-zipped: ") + (zipped ? "1" : "0"));
  headers.push_back("tarq-FS-path: " + Utf8ToCp1251(path));
  return std::make_unique<THTTPStream>(host, 8080, "POST", headers, "", "", "", false, limits);
}

}  // namespace tarq
