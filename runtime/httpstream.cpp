#include "runtime/httpstream.h"

#include <curl/curl.h>

#include <algorithm>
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

size_t TakeAnswer(char* data, size_t size, size_t count, void* answer) {
  static_cast<std::string*>(answer)->append(data, size * count);
  return size * count;
}

struct TCurlList {
  curl_slist* List = nullptr;
  ~TCurlList() { curl_slist_free_all(List); }
  void Add(const std::string& line) {
    curl_slist* next = curl_slist_append(List, line.c_str());
    if (next == nullptr) throw Exception(kNoSession);
    List = next;
  }
};

struct TCurlEasy {
  CURL* Handle = curl_easy_init();
  ~TCurlEasy() {
    if (Handle != nullptr) curl_easy_cleanup(Handle);
  }
};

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

}  // namespace

THTTPStream::THTTPStream(const std::string& host, int defaultPort, const std::string& verb,
                         const std::vector<std::string>& headers, const std::string& password,
                         const std::string& user, const std::string& path, bool secure)
    : verb_(verb), user_(user), password_(password), secure_(secure) {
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
      Send(false);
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

void THTTPStream::Send(bool forRead) {
  sent_ = true;
  const bool withBody = bodyWritten_;
  std::string body = std::move(body_);
  body_.clear();
  bodyWritten_ = false;

  TCurlEasy curl;
  if (curl.Handle == nullptr) throw Exception(kNoSession);
  CURL* h = curl.Handle;
  TCurlList lines;
  for (const std::string& line : headers_) lines.Add(line);
  lines.Add("Pragma: no-cache");
  // curl's own defaults, which the protocol does not send.
  lines.Add("Accept:");
  lines.Add("Expect:");
  lines.Add("Content-Type:");

  curl_easy_setopt(h, CURLOPT_URL, url_.c_str());
  SetHttpDefaults(h);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, lines.List);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 60L);
  // A server that stops sending for a minute has gone.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, TakeAnswer);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer_);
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
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    if (!SameText(verb_, "POST")) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, verb_.c_str());
  }

  answer_.clear();
  answerPos_ = 0;
  const CURLcode rc = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status_);
  if (rc != CURLE_OK) {
    answer_.clear();
    if (IsConnectFailure(rc)) {
      std::string message = kNoConnection + hostName_;
      if (rc != CURLE_COULDNT_CONNECT && rc != CURLE_COULDNT_RESOLVE_HOST)
        message += std::string(" (") + curl_easy_strerror(rc) + ")";
      throw Exception(message);
    }
    if (IsReceiveFailure(rc)) throw Exception(kReadFailed + std::to_string(rc));
    throw Exception((withBody ? kSendBodyFailed : kSendFailed) + std::to_string(rc));
  }
  if (status_ < 200 || status_ > 299) {
    answer_.clear();
    // An error page is no content: reading and writing both fail on it.
    throw Exception((forRead ? kReadFailed : (withBody ? kSendBodyFailed : kSendFailed)) +
                    std::to_string(status_));
  }
}

int64_t THTTPStream::Read(void* buffer, int64_t count) {
  if (!sent_) Send(true);
  if (count <= 0 || answerPos_ >= answer_.size()) return 0;
  const size_t part = std::min(static_cast<size_t>(count), answer_.size() - answerPos_);
  std::memcpy(buffer, answer_.data() + answerPos_, part);
  answerPos_ += part;
  return static_cast<int64_t>(part);
}

int64_t THTTPStream::Seek(int64_t offset, TSeekOrigin) { return offset; }

void THTTPStream::Commit() {
  if (!sent_ && !discarded_) Send(false);
}

void THTTPStream::Discard() {
  discarded_ = true;
  body_.clear();
  bodyWritten_ = false;
}

std::unique_ptr<THTTPStream> MakeTarqfsRequest(const std::string& host, const std::string& user,
                                               const std::string& password,
                                               const std::string& command, bool zipped,
                                               const std::string& path) {
  // Header values travel in the code page of the server's other clients.
  std::vector<std::string> headers = {"tarq-FS-command: " + command,
                                      "tarq-FS-login: " + Utf8ToCp1251(user),
                                      "tarq-FS-password: " + Utf8ToCp1251(password)};
  if (command == "get" || command == "put")
    headers.push_back(std::string("tarq-FS-zipped: ") + (zipped ? "1" : "0"));
  headers.push_back("tarq-FS-path: " + Utf8ToCp1251(path));
  return std::make_unique<THTTPStream>(host, 8080, "POST", headers, "", "", "");
}

}  // namespace tarq
