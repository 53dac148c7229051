// One HTTP request on libcurl, the way the system's scripting objects make
// them: HTTP/1.0, redirections never followed, nothing cached, certificates
// checked, only http and https. The body arrives block by block; the caller
// may stop the transfer from the block or the progress handler.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace tarq {

// What a server may make one request cost: the whole request, from
// connecting to the answer's last byte, and the length of the answer kept.
struct THttpLimits {
  std::chrono::milliseconds Total{600000};
  int64_t MaxAnswerBytes = int64_t{1} << 30;
};

// What a failure's message adds when a request passed one of the limits:
// " (запрос не завершён за 600 с)", " (ответ сервера длиннее 1073741824 байт)".
std::string TimeLimitReason(const THttpLimits& limits);
std::string LengthLimitReason(const THttpLimits& limits);

// Makes room in text for need bytes of an answer held to bound: twice the
// room it had, but no more than the bound while need fits in it, so that an
// answer at its bound never holds room for twice that. A new text gets
// exactly that room (growing one in place could double it past the bound).
void ReserveAnswerRoom(std::string& text, int64_t need, int64_t bound);
// Appends a block of such an answer, growing its room as above.
void AppendAnswerBlock(std::string& text, const char* data, size_t size, int64_t bound);
// Reads blocks from read (which gives 0 or less at the end) into text as
// above; false once they come to more than bound, the block past it not
// kept. For answers that come from a file or a stream rather than a server.
bool ReadAnswerWithin(const std::function<int64_t(char* block, int64_t size)>& read, int64_t bound,
                      std::string& text);

struct THttpRequest {
  std::string Verb = "GET";
  std::string Url;
  // "Name: value" lines joined by CR LF.
  std::string Headers;
  std::string Referer;
  std::string Body;
  // What the request may cost: passing one of the bounds ends it as a
  // Transfer failure (TooLong or OutOfTime then).
  THttpLimits Limits;
  // Once the response headers are in: the raw header text and the content
  // length (-1 when the response gives none).
  std::function<void(const std::string& rawHeaders, int64_t contentLength)> OnHeaders;
  // Each block of the body; false stops the transfer (Aborted).
  std::function<bool(const char* data, size_t size)> OnData;
  // Called often while the transfer runs; false stops it (Aborted).
  std::function<bool()> KeepGoing;
};

enum class THttpFailure { None, Url, Session, Connect, Prepare, Transfer };

struct THttpResponse {
  THttpFailure Failure = THttpFailure::None;
  // libcurl's number for the failure (a CURLUcode for Url, else a CURLcode).
  int ErrorCode = 0;
  std::string ErrorText;
  bool Aborted = false;
  // The answer passed the length bound (ErrorCode CURLE_FILESIZE_EXCEEDED),
  // or the request its time (CURLE_OPERATION_TIMEDOUT).
  bool TooLong = false;
  bool OutOfTime = false;
  long Status = 0;
  std::string RawHeaders;
  int64_t ContentLength = -1;
};

// Runs the request on the calling thread. Fails with Url when the address
// cannot be split or is not http(s), and when it carries a user or password
// over plain http, which would send them readable to anyone on the way.
THttpResponse PerformHttpRequest(const THttpRequest& request);

// The message of a failed request, as the user reads it: "Ошибка URL. " +
// url + ". Код ошибки N", "Нет доступа к сессии Интернет", "Невозможно
// соединение с сервером ", "Ошибка подготовки запроса к серверу", or
// "Ошибка отправки или получения данных с сервера. . Код ошибки N" with the
// bound passed, if any.
std::string HttpFailureText(const THttpResponse& response, const std::string& url,
                            const THttpLimits& limits);

}  // namespace tarq
