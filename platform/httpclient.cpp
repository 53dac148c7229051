/*
 * Runs one HTTP request through a libcurl easy handle and classes how it ended. PerformHttpRequest
 * first checks the address with UrlAcceptable, then sets the header list and three callbacks that
 * share one TTransfer. OnHeader gathers the raw header text, OnBody counts body blocks and passes
 * them on, and OnProgress polls KeepGoing. The callbacks only set Aborted or TooLong and return a
 * value that makes libcurl stop; PerformHttpRequest reads those flags once curl_easy_perform
 * returns. The other functions keep answers from other sources within a byte bound and build the
 * user's failure message.
 */
#include "platform/httpclient.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/curlhttp.h"

namespace tarq {

namespace {

// The state the three callbacks share for one transfer. It lives on PerformHttpRequest's stack
// while curl_easy_perform runs.
struct TTransfer {
  const THttpRequest* request;
  THttpResponse* response;
  // Makes OnHeaders run once only, whichever of the first body block or the end of a successful
  // transfer reaches HeadersDone first.
  bool headersDone = false;
  CURL* curl = nullptr;
  int64_t received = 0;
};

void HeadersDone(TTransfer& transfer) {
  if (transfer.headersDone) return;
  transfer.headersDone = true;
  // Stays -1 if the call fails; libcurl also gives -1 when the response states no length.
  curl_off_t length = -1;
  if (curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
    transfer.response->ContentLength = length;
  if (transfer.request->OnHeaders)
    transfer.request->OnHeaders(transfer.response->RawHeaders, transfer.response->ContentLength);
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<TTransfer*>(user);
  // A new status line starts the headers of another response (a 100
  // Continue before the real one): only the last response's count.
  const std::string line(data, size * count);
  if (line.starts_with("HTTP/")) transfer.response->RawHeaders.clear();
  transfer.response->RawHeaders += line;
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<TTransfer*>(user);
  HeadersDone(transfer);
  // Checked before the block is handed on: nobody holds a byte past the bound.
  transfer.received += static_cast<int64_t>(size * count);
  // With MaxAnswerBytes 1000 and blocks of 600, the second block brings received to 1200 and is
  // never handed to OnData. Returning 0 makes libcurl end the transfer with a write error.
  if (transfer.received > transfer.request->Limits.MaxAnswerBytes) {
    transfer.response->TooLong = true;
    return 0;
  }
  if (transfer.request->OnData && !transfer.request->OnData(data, size * count)) {
    transfer.response->Aborted = true;
    return 0;
  }
  return size * count;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<TTransfer*>(user);
  if (transfer.request->KeepGoing && !transfer.request->KeepGoing()) {
    transfer.response->Aborted = true;
    // A nonzero return makes libcurl abort the transfer. libcurl calls this handler only because
    // CURLOPT_NOPROGRESS is set to 0 below.
    return 1;
  }
  return 0;
}

bool UrlAcceptable(const std::string& url, THttpResponse& response) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parts(curl_url(), curl_url_cleanup);
  CURLUcode code = curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0);
  char* scheme = nullptr;
  if (code == CURLUE_OK) code = curl_url_get(parts.get(), CURLUPART_SCHEME, &scheme, 0);
  std::string schemeText = scheme != nullptr ? scheme : "";
  curl_free(scheme);
  if (code == CURLUE_OK && schemeText != "http" && schemeText != "https")
    code = CURLUE_UNSUPPORTED_SCHEME;
  if (code == CURLUE_OK && schemeText == "http") {
    // Over plain http, a user or password in the address fails the check. The text set here is
    // kept, because the generic text below only fills an empty ErrorText.
    for (CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD}) {
      char* value = nullptr;
      if (curl_url_get(parts.get(), part, &value, 0) == CURLUE_OK && value != nullptr) {
        curl_free(value);
        code = CURLUE_UNSUPPORTED_SCHEME;
        response.ErrorText = "credentials over plain http";
      }
    }
  }
  if (code == CURLUE_OK) return true;
  response.Failure = THttpFailure::Url;
  response.ErrorCode = code;
  if (response.ErrorText.empty()) response.ErrorText = curl_url_strerror(code);
  return false;
}

}  // namespace

std::string TimeLimitReason(const THttpLimits& limits) {
  // Milliseconds are rounded up to whole seconds: 600000 gives 600, 1500 gives 2.
  return " (запрос не завершён за " + std::to_string((limits.Total.count() + 999) / 1000) + " с)";
}

std::string LengthLimitReason(const THttpLimits& limits) {
  return " (ответ сервера длиннее " + std::to_string(limits.MaxAnswerBytes) + " байт)";
}

void ReserveAnswerRoom(std::string& text, int64_t need, int64_t bound) {
  if (need <= static_cast<int64_t>(text.capacity())) return;
  // With capacity 100, need 150 and bound 170, room is max(150, 200) = 200, cut to 170 because 150
  // fits the bound; with need 180, the room stays 200.
  int64_t room = std::max(need, 2 * static_cast<int64_t>(text.capacity()));
  if (need <= bound) room = std::min(room, bound);
  std::string grown;
  grown.reserve(static_cast<size_t>(room));
  grown.append(text);
  text.swap(grown);
}

void AppendAnswerBlock(std::string& text, const char* data, size_t size, int64_t bound) {
  ReserveAnswerRoom(text, static_cast<int64_t>(text.size() + size), bound);
  text.append(data, size);
}

bool ReadAnswerWithin(const std::function<int64_t(char* block, int64_t size)>& read, int64_t bound,
                      std::string& text) {
  char block[16384];
  for (;;) {
    const int64_t got = read(block, sizeof block);
    if (got <= 0) return true;
    // Checked before appending: with bound 20000 and 10000 bytes kept, a block of 16384 returns
    // false and is dropped.
    if (got > bound - static_cast<int64_t>(text.size())) return false;
    AppendAnswerBlock(text, block, static_cast<size_t>(got), bound);
  }
}

std::string HttpFailureText(const THttpResponse& response, const std::string& url,
                            const THttpLimits& limits) {
  switch (response.Failure) {
    case THttpFailure::Url:
      return "Ошибка URL. " + url + ". Код ошибки " + std::to_string(response.ErrorCode);
    case THttpFailure::Session:
      return "Нет доступа к сессии Интернет";
    case THttpFailure::Connect:
      return "Невозможно соединение с сервером ";
    case THttpFailure::Prepare:
      return "Ошибка подготовки запроса к серверу";
    default:
      // None and Transfer both land here; when both flags are set, the length overrun is named
      // before the time-out.
      return "Ошибка отправки или получения данных с сервера. . Код ошибки " +
             std::to_string(response.ErrorCode) +
             (response.TooLong     ? LengthLimitReason(limits)
              : response.OutOfTime ? TimeLimitReason(limits)
                                   : std::string());
  }
}

THttpResponse PerformHttpRequest(const THttpRequest& request) {
  InitCurlOnce();
  THttpResponse response;
  if (!UrlAcceptable(request.Url, response)) return response;

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    response.Failure = THttpFailure::Session;
    return response;
  }
  TTransfer transfer{&request, &response};
  transfer.curl = curl.get();

  curl_slist* rawList = nullptr;
  size_t start = 0;
  // Splits Headers on CR LF, skips empty lines and takes trailing text with no CR LF as the last
  // line: "A: 1\r\n\r\nB: 2" gives "A: 1" and "B: 2".
  while (start < request.Headers.size()) {
    size_t end = request.Headers.find("\r\n", start);
    if (end == std::string::npos) end = request.Headers.size();
    const std::string line = request.Headers.substr(start, end - start);
    if (!line.empty()) rawList = curl_slist_append(rawList, line.c_str());
    start = end + 2;
  }
  rawList = curl_slist_append(rawList, "Pragma: no-cache");
  rawList = curl_slist_append(rawList, "Cache-Control: no-cache");
  // libcurl uses the list while the transfer runs, so it is freed only when the function returns.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(rawList,
                                                                     curl_slist_free_all);
  CURL* c = curl.get();
  // The && chain stops at the first option libcurl refuses, which leaves prepared false.
  bool prepared =
      curl_easy_setopt(c, CURLOPT_URL, request.Url.c_str()) == CURLE_OK && SetHttpDefaults(c) &&
      curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.Verb.c_str()) == CURLE_OK;
  if (prepared && request.Limits.Total.count() > 0)
    prepared = curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                                static_cast<long>(request.Limits.Total.count())) == CURLE_OK;
  if (prepared && !request.Referer.empty())
    prepared = curl_easy_setopt(c, CURLOPT_REFERER, request.Referer.c_str()) == CURLE_OK;
  // The size is set so libcurl does not measure the body with strlen, which would cut it at a zero
  // byte. The body stays in the caller's request for the whole transfer.
  if (prepared && request.Verb == "POST") {
    prepared = curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                                static_cast<curl_off_t>(request.Body.size())) == CURLE_OK &&
               curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.Body.data()) == CURLE_OK;
  }
  if (!prepared) {
    response.Failure = THttpFailure::Prepare;
    return response;
  }
  const auto started = std::chrono::steady_clock::now();
  const CURLcode code = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.Status);
  // A response with no body never reaches OnBody, so its headers are handed on here; a failed
  // transfer skips this.
  if (code == CURLE_OK) HeadersDone(transfer);
  // A stop by the caller returns with Failure still None and ErrorCode 0.
  if (response.Aborted) return response;
  if (response.TooLong) {
    response.Failure = THttpFailure::Transfer;
    response.ErrorCode = CURLE_FILESIZE_EXCEEDED;
    response.ErrorText = curl_easy_strerror(CURLE_FILESIZE_EXCEEDED);
    return response;
  }
  // A time-out once the limit has about passed (libcurl's clock runs a
  // little apart from ours) is the limit's; before, it is the connection's.
  response.OutOfTime = code == CURLE_OPERATION_TIMEDOUT && request.Limits.Total.count() > 0 &&
                       std::chrono::steady_clock::now() - started +
                               std::chrono::milliseconds(500) >=
                           request.Limits.Total;
  // With Total 10000 ms, a time-out after 9600 ms counts as OutOfTime (9600 + 500 reaches 10000),
  // but one after 3000 ms does not; either way, the failure is classed below.
  if (code != CURLE_OK) {
    response.ErrorCode = code;
    response.ErrorText = curl_easy_strerror(code);
    // Failures to resolve, connect, or complete the TLS handshake or its verification count as
    // Connect; every other code counts as Transfer.
    switch (code) {
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_COULDNT_CONNECT:
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_PEER_FAILED_VERIFICATION:
        response.Failure = THttpFailure::Connect;
        break;
      default:
        response.Failure = THttpFailure::Transfer;
    }
  }
  return response;
}

}  // namespace tarq
