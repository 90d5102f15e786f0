#include "host/platform_builtins.h"

#include <cstring>

#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "host/system/utf8_argument.h"

namespace {

struct FileKind {
  const char* extension;
  const char* mime;
};

// Searched in order: the first row of a type gives its extension.
constexpr FileKind fileKinds[] = {
    {"txt", "text/plain"},
    {"text", "text/plain"},
    {"c", "text/plain"},
    {"h", "text/plain"},
    {"p", "text/plain"},
    {"f", "text/plain"},
    {"f77", "text/plain"},
    {"asm", "text/plain"},
    {"java", "text/plain"},
    {"bas", "text/plain"},
    {"html", "text/html"},
    {"htm", "text/html"},
    {"xml", "text/xml"},
    {"ov", "application/x-orvane"},
    {"ps", "application/postscript"},
    {"eps", "application/postscript"},
    {"epsf", "application/postscript"},
    {"pdf", "application/pdf"},
    {"class", "application/java"},
    {"wrl", "model/vrml"},
    {"gif", "image/gif"},
    {"tiff", "image/tiff"},
    {"tif", "image/tiff"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"mdl", "application/x-simulink-mdl"},
};

// Extensions are collected while fewer than this many characters are.
constexpr size_t FilterCollectionLimit = 100;
// Room checked before a dialog shows: a path of the system's longest.
constexpr int LongestPathUnits = 4096;

const char* extensionOfType(const char* type, int length) {
  for (const FileKind& k : fileKinds)
    if (int(std::strlen(k.mime)) == length && std::memcmp(k.mime, type, size_t(length)) == 0)
      return k.extension;
  return nullptr;
}

// The string arguments, first to last, as UTF-8; absent ones empty.
int readTextArguments(EngineContext* ctx, int nargin, std::string* first, std::string* second) {
  std::string* texts[2] = {first, second};
  for (int i = 0; i < nargin && i < 2; i++) {
    int st = readUtf8Argument(ctx, nargin - 1 - i, texts[i]);
    if (st != 0) return st;
  }
  return StatusOk;
}

// Whether the answer of a dialog will fit on the stack: checked before the
// dialog shows, so that a retry after growth does not show it twice.
bool hasRoomForPath(EngineContext* ctx) {
  return hasDescriptorRoom(ctx) && hasDataRoom(ctx, 4 + LongestPathUnits / 4);
}

int chooseFile(EngineContext* ctx, int nargin, bool save, void* data) {
  std::string title, second;
  int st = readTextArguments(ctx, nargin, &title, &second);
  if (st != 0) return st;
  if (!hasRoomForPath(ctx)) return ErrorDataOverflow;
  std::string filter =
      save ? std::string() : buildMimeFileFilter(second.data(), int(second.size()));
  std::string defaultName = save ? second : std::string();
  auto* shell = static_cast<HostShellServices*>(data);
  std::string path;
  bool chosen = shell != nullptr && shell->chooseFile != nullptr &&
                shell->chooseFile(save, title, filter, defaultName, &path, shell->data);
  if (!chosen || path.size() > size_t(LongestPathUnits)) path.clear();
  st = pushUtf8String(ctx, int(path.size()), path.data());
  if (st != 0) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

}  // namespace

std::string buildMimeFileFilter(const char* types, int length) {
  std::string extensions, patterns;
  int i = 0;
  while (i < length && extensions.size() < FilterCollectionLimit) {
    int end = i;
    while (end < length && uint8_t(types[end]) >= 32) end++;
    if (const char* e = extensionOfType(types + i, end - i); e != nullptr) {
      if (!extensions.empty()) {
        extensions += '/';
        patterns += ';';
      }
      extensions += e;
      patterns += std::string("*.") + e;
    }
    i = end + 1;
  }
  if (extensions.empty()) return std::string();
  return extensions + '|' + patterns + "|All files|*.*||";
}

int launchurlBuiltin(EngineContext* ctx, int nargin, int nargout, void* data) {
  if (nargin != 1) return ErrorBadArgument;
  std::string url;
  if (readUtf8Argument(ctx, 0, &url) != 0) return ErrorWrongType;
  // The result's place first: the URL is opened only once it can be told.
  uint8_t* truth = nullptr;
  int32_t one[2] = {1, 1};
  int st = nargout > 0   ? pushLogicalArray(ctx, 2, one, &truth)
           : nargout < 0 ? pushVoidValue(ctx)
                         : StatusOk;
  if (st != 0) return st;
  auto* shell = static_cast<HostShellServices*>(data);
  bool accepted = shell != nullptr && shell->openUrl != nullptr &&
                  url.find('\0') == std::string::npos && shell->openUrl(url.c_str(), shell->data);
  if (truth != nullptr) *truth = accepted ? 1 : 0;
  dropValuesBelowTop(ctx, nargout != 0 ? 1 : 0, nargin);
  return StatusOk;
}

int getfileBuiltin(EngineContext* ctx, int nargin, int, void* data) {
  return chooseFile(ctx, nargin, false, data);
}

int putfileBuiltin(EngineContext* ctx, int nargin, int, void* data) {
  return chooseFile(ctx, nargin, true, data);
}
