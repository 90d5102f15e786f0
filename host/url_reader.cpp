#include "host/url_reader.h"

#include <curl/curl.h>
#include <dlfcn.h>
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

// The transfer library is opened at the first web address, not when the
// program starts: it brings some thirty libraries of its own, whose loading
// and start-up every program would otherwise pay for, and meet at a small
// memory limit before any code of ours could say so.
struct Transfers {
  bool loaded = false;
  decltype(&curl_easy_init) easyInit;
  decltype(&curl_easy_setopt) setopt;
  decltype(&curl_easy_perform) perform;
  decltype(&curl_easy_getinfo) getinfo;
  decltype(&curl_easy_cleanup) cleanup;
  decltype(&curl_slist_append) listAppend;
  decltype(&curl_slist_free_all) listFree;
};

template <typename F>
bool find(void* library, const char* name, F* f) {
  *f = reinterpret_cast<F>(dlsym(library, name));
  return *f != nullptr;
}

const Transfers& transfers() {
  static Transfers t;
  static std::once_flag once;
  std::call_once(once, [] {
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return;
    decltype(&curl_global_init) globalInit;
    t.loaded = find(library, "curl_global_init", &globalInit) &&
               find(library, "curl_easy_init", &t.easyInit) &&
               find(library, "curl_easy_setopt", &t.setopt) &&
               find(library, "curl_easy_perform", &t.perform) &&
               find(library, "curl_easy_getinfo", &t.getinfo) &&
               find(library, "curl_easy_cleanup", &t.cleanup) &&
               find(library, "curl_slist_append", &t.listAppend) &&
               find(library, "curl_slist_free_all", &t.listFree) &&
               globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  });
  return t;
}

// The transfer's options: redirects followed within http and https, the
// system's proxy settings (the environment), no connection kept for later.
void setOptions(const Transfers& t, CURL* curl, const char* url, BodySink* sink) {
  t.setopt(curl, CURLOPT_URL, url);
  t.setopt(curl, CURLOPT_USERAGENT, "Halvorn Nuvex");
  t.setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  t.setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  t.setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  t.setopt(curl, CURLOPT_MAXREDIRS, 10L);
  t.setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  t.setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  t.setopt(curl, CURLOPT_TIMEOUT, UrlReadTimeoutSeconds);
  t.setopt(curl, CURLOPT_CONNECTTIMEOUT, UrlConnectTimeoutSeconds);
  t.setopt(curl, CURLOPT_NOSIGNAL, 1L);
  t.setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  t.setopt(curl, CURLOPT_WRITEFUNCTION, &storeBody);
  t.setopt(curl, CURLOPT_WRITEDATA, sink);
}

}  // namespace

int readUrlInto(const char* url, char* buffer, int32_t capacity, int32_t* length) {
  if (!isWebUrl(url)) return StatusHookNotMine;
  const Transfers& t = transfers();
  if (!t.loaded) return StatusHookNotMine;
  CURL* curl = t.easyInit();
  if (curl == nullptr) return StatusHookNotMine;
  BodySink sink{buffer, capacity > 0 ? capacity : 0};
  // Never a copy from a cache on the way.
  curl_slist* headers = t.listAppend(nullptr, "Cache-Control: no-cache");
  t.setopt(curl, CURLOPT_HTTPHEADER, headers);
  setOptions(t, curl, url, &sink);
  CURLcode result = t.perform(curl);
  long code = 0;
  t.getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  // Every handle goes on every path: the transfer's and its connections.
  t.cleanup(curl);
  t.listFree(headers);
  if (code < 200 || code > 299) return StatusHookNotMine;
  if (sink.full) {
    *length = int32_t(sink.length);
    return ErrorDataOverflow;
  }
  if (result != CURLE_OK) return StatusHookNotMine;
  *length = int32_t(sink.length);
  return StatusOk;
}
