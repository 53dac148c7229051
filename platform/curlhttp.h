// What every HTTP request the system makes on libcurl shares, whether it
// comes from a script object or from the storage layer.
#pragma once

#include <curl/curl.h>

namespace tarq {

// curl_global_init, once per process.
void InitCurlOnce();

// Only http and https, HTTP/1.0, redirections never followed, no signals
// (requests run on worker threads), certificates and host names checked.
// Returns false when libcurl refused one of them.
bool SetHttpDefaults(CURL* curl);

}  // namespace tarq
