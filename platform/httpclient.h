// One HTTP request on libcurl, the way the system's scripting objects make
// them: HTTP/1.0, redirections never followed, nothing cached, certificates
// checked, only http and https. The body arrives block by block; the caller
// may stop the transfer from the block or the progress handler.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tarq {

struct THttpRequest {
  std::string Verb = "GET";
  std::string Url;
  // "Name: value" lines joined by CR LF.
  std::string Headers;
  std::string Referer;
  std::string Body;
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
  long Status = 0;
  std::string RawHeaders;
  int64_t ContentLength = -1;
};

// Runs the request on the calling thread. Fails with Url when the address
// cannot be split or is not http(s), and when it carries a user or password
// over plain http, which would send them readable to anyone on the way.
THttpResponse PerformHttpRequest(const THttpRequest& request);

}  // namespace tarq
