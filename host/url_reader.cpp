#include "host/url_reader.h"

#include <curl/curl.h>
#include <strings.h>

#include <cstring>
#include <mutex>

#include "engine/core/status.h"

namespace {

// Where the body goes; full once a write did not fit.
struct BodySink {
  char* buffer;
  int64_t capacity;
  int64_t length = 0;
  bool full = false;
};

size_t storeBody(char* bytes, size_t size, size_t count, void* data) {
  auto* sink = static_cast<BodySink*>(data);
  size_t n = size * count;
  if (sink->buffer == nullptr) return n;
  size_t room = size_t(sink->capacity - sink->length);
  size_t kept = n < room ? n : room;
  std::memcpy(sink->buffer + sink->length, bytes, kept);
  sink->length += int64_t(kept);
  if (kept < n) sink->full = true;
  return kept;  // less than n ends the transfer
}

bool isWebUrl(const char* url) {
  return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
}

void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The transfer's options: redirects followed within http and https, the
// system's proxy settings (the environment), no connection kept for later.
void setOptions(CURL* curl, const char* url, BodySink* sink) {
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Halvorn Nuvex");
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, UrlReadTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, UrlConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &storeBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
}

}  // namespace

int readUrlInto(const char* url, char* buffer, int32_t capacity, int32_t* length) {
  if (!isWebUrl(url)) return StatusHookNotMine;
  initialiseOnce();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return StatusHookNotMine;
  BodySink sink{buffer, capacity > 0 ? capacity : 0};
  // Never a copy from a cache on the way.
  curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  setOptions(curl, url, &sink);
  CURLcode result = curl_easy_perform(curl);
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  // Every handle goes on every path: the transfer's and its connections.
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
  if (code < 200 || code > 299) return StatusHookNotMine;
  if (sink.full) {
    *length = int32_t(sink.length);
    return ErrorDataOverflow;
  }
  if (result != CURLE_OK) return StatusHookNotMine;
  *length = int32_t(sink.length);
  return StatusOk;
}
