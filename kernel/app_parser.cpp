// The application-file parser: one attempt over the text (repeated after
// memory growth), the end processing, the failure clean-up and the script
// fallback for texts that are plain Nuvex code.
#include "kernel/app_parser.h"

#include <cstring>

#include "engine/core/charset.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/library/library.h"
#include "engine/text/bytestrings.h"
#include "engine/text/numformat.h"
#include "engine/vm/entry.h"
#include "engine/vm/functable.h"
#include "engine/vm/lookup.h"
#include "kernel/app_lexer.h"
#include "kernel/app_parse_state.h"
#include "kernel/base/kernel_status.h"
#include "kernel/builtin_context.h"
#include "kernel/growth_request.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/make_graph.h"
#include "kernel/saved_data.h"
#include "kernel/variable_store.h"
#include "records/subplot_record.h"

namespace {

// Declarations that the kernel looks up with the item search, which finds
// nothing between an endlanguage and the next beginlanguage (menus,
// imports, exports and definitions are walked otherwise; the source, data
// and extension items are found in any language).
bool isSearchedDeclaration(int32_t kind) {
  switch (kind) {
    case ItemKindEndLanguage:
    case ItemKindImport:
    case ItemKindExport:
    case ItemKindHeader:
    case ItemKindMenu:
    case ItemKindBeginMenu:
    case ItemKindEndMenu:
    case ItemKindBeginSubmenu:
    case ItemKindEndSubmenu:
    case ItemKindSeparator:
    case ItemKindDefine:
      return false;
    default:
      return kind > ItemKindInstanceHeader && kind < ItemKindFunctionSource;
  }
}

// A declaration no item search finds, reported once the parse is over.
void noteUnreachable(ApplicationParse* s, int32_t kind, int32_t after) {
  s->unreachableKinds.push_back(kind);
  s->unreachableLines.push_back(s->errorLine);
  s->unreachableAfter.push_back(after);
}

}  // namespace

int beginItem(ApplicationParse* s, int32_t kind) {
  KernelContext* k = s->kernel;
  if (itemStoreCapacity(k) - k->itemWordCount < 2) return KernelErrorItemStoreFull;
  s->itemStart = k->itemWordCount;
  int32_t* w = getItemStore(k) + s->itemStart;
  w[0] = kind;
  w[1] = 0;
  k->itemWordCount += 2;
  return 0;
}

int appendWord(ApplicationParse* s, int32_t word) {
  KernelContext* k = s->kernel;
  if (k->itemWordCount >= itemStoreCapacity(k)) return KernelErrorItemStoreFull;
  getItemStore(k)[k->itemWordCount++] = word;
  return 0;
}

int appendStringWords(ApplicationParse* s, const char* bytes, int32_t length) {
  KernelContext* k = s->kernel;
  int32_t words = stringItemWords(length);
  if (itemStoreCapacity(k) - k->itemWordCount < words + 1) return KernelErrorItemStoreFull;
  k->itemWordCount = writeItemString(k, k->itemWordCount, bytes, length);
  return 0;
}

void endItem(ApplicationParse* s) {
  if (s->itemStart < 0) return;
  KernelContext* k = s->kernel;
  int32_t* w = getItemStore(k) + s->itemStart;
  w[1] = k->itemWordCount - s->itemStart;
  if (w[0] == ItemKindMake) s->makeLines.push_back(s->errorLine);
  if (w[0] == ItemKindEndLanguage) s->afterEndLanguage = true;
  if (w[0] == ItemKindBeginLanguage || w[0] == ItemKindRepeatedLanguage) {
    s->afterEndLanguage = false;
  }
  bool headerText = w[0] == ItemKindTitle || w[0] == ItemKindVersion || w[0] == ItemKindHelp;
  if (headerText && s->firstDeclarationKind != 0) {
    noteUnreachable(s, w[0], s->firstDeclarationKind);
  } else if (s->afterEndLanguage && isSearchedDeclaration(w[0])) {
    noteUnreachable(s, w[0], ItemKindEndLanguage);
  }
  if (s->firstDeclarationKind == 0 && (w[0] == ItemKindMenu || w[0] == ItemKindFigure)) {
    s->firstDeclarationKind = w[0];
  }
  s->itemStart = -1;
}

void printParseEngineError(ApplicationParse* s, int status, int32_t line) {
  if (status == 0 || status >= 10000 || isOutOfMemoryStatus(status)) return;
  EngineContext* engine = getKernelEngine(s->kernel);
  // The engine's message without its own location (a line within the
  // block or the inline expression), then the application file's line.
  char engineLocation[ErrorLocationCapacity + 16];
  int locationLength = formatErrorLocation(engine, engineLocation, int(sizeof engineLocation));
  engine->errorFunction = -1;
  engine->errorLine = 0;
  char text[ErrorMessageCapacity];
  constexpr int LineRoom = 24;
  // A message the engine latched already (a library that reads as empty,
  // with its name) is taken as it stands.
  bool latched = engine->pendingErrorRecord <= 0 && engine->lastErrorRecord > 0 &&
                 getErrorRecordCode(engine, engine->lastErrorRecord) == status;
  int length =
      formatErrorMessage(engine, status, !latched, text, int(sizeof text) - LineRoom, nullptr);
  if (locationLength > 0 && length >= locationLength &&
      std::memcmp(text + length - locationLength, engineLocation, size_t(locationLength)) == 0)
    length -= locationLength;
  if (line > 0) {
    appendCString(text, &length, " (line ", int(sizeof text));
    formatInt32Decimal(text, &length, line, false, 0, false, false, false, 1, int(sizeof text));
    appendCString(text, &length, ")", int(sizeof text));
  }
  text[length] = 0;
  // Recorded as the last error, so that the host's text of the status is
  // this one.
  storePendingError(engine, status, text, length, false);
  latchLastError(engine);
  writeErrorReport(engine, status, text, length);
}

static_assert(ApplicationNameMaxBytes + 4 == FunctionNameMaxBytes, "\"_OV_\" and the name");

int makeApplicationLibrary(KernelContext* k, const char* name, int32_t nameLength, char* buffer,
                           int32_t* library) {
  EngineContext* engine = getKernelEngine(k);
  int32_t stem = 0;
  while (stem < nameLength && name[stem] != '.') stem++;
  if (stem > ApplicationNameMaxBytes) {
    // The file and the limit, since the library's own name is nowhere in
    // the application; the limit first, as a long name is cut to the
    // message's room.
    char text[ErrorMessageCapacity];
    int length = 0;
    appendCString(text, &length, "Application name too long (at most ", int(sizeof text));
    formatInt32Decimal(text, &length, ApplicationNameMaxBytes, false, 0, false, false, false, 1,
                       int(sizeof text));
    appendCString(text, &length, " characters before the extension): '", int(sizeof text));
    appendBytes(text, &length, name, nameLength, int(sizeof text) - 1);
    appendCString(text, &length, "'", int(sizeof text));
    storePendingError(engine, ErrorNameTooLong, text, length, false);
    printEngineError(engine, ErrorNameTooLong, true);
    return ErrorNameTooLong;
  }
  int32_t n = 0;
  std::memcpy(buffer, "use _OV_", 8);
  while (n < nameLength && n < InstanceNameBytes - 1 && name[n] != '.') {
    char c = name[n];
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    buffer[8 + n] = plain || c == '_' ? c : '_';
    n++;
  }
  buffer[8 + n] = 0;
  int status = findOrAddLibrary(engine, buffer + 4, 4 + n, true, library);
  if (status != 0 && !isOutOfMemoryStatus(status)) printEngineError(engine, status, true);
  return status;
}

int ensureApplicationLibrary(ApplicationParse* s) {
  if (s->library != 0) return 0;
  // A name the library cannot take fails every statement that needs it:
  // it is said once.
  if (s->libraryStatus != 0) return s->libraryStatus;
  char buffer[48];
  const ApplicationParseRequest* r = s->request;
  int status = makeApplicationLibrary(s->kernel, r->name, r->nameLength, buffer, &s->library);
  if (status == 0) getItemStore(s->kernel)[s->header + 3] = s->library;
  if (status != 0 && !isOutOfMemoryStatus(status)) s->libraryStatus = status;
  return status;
}

int ensureInstance(ApplicationParse* s) {
  if (s->request->resultFlag != nullptr) *s->request->resultFlag = 1;
  if (s->instanceMade) return 0;
  KernelContext* k = s->kernel;
  int32_t id = 0;
  int status = newInstance(k, s->request->resultFlag != nullptr ? &id : nullptr);
  if (status != 0) return status;
  s->instance = id;
  s->instanceMade = true;
  getItemStore(k)[s->header + 2] = id;
  return 0;
}

namespace {

// The header item [1, 12, instance, library, name].
int writeHeaderItem(ApplicationParse* s) {
  KernelContext* k = s->kernel;
  int32_t position;
  int status = appendItem(k, ItemKindInstanceHeader, InstanceHeaderItemWords, &position);
  if (status != 0) return status;
  s->header = position;
  const ApplicationParseRequest* r = s->request;
  int32_t n = r->nameLength < InstanceNameBytes - 1 ? r->nameLength : InstanceNameBytes - 1;
  std::memcpy(getItemStore(k) + position + 4, r->name, size_t(n));
  return 0;
}

int32_t byteOrderMark(KernelContext* k, const char* text, int32_t length) {
  if (text == nullptr || length <= 0) return 0;
  return getByteOrderMarkLength(getKernelEngine(k), reinterpret_cast<const uint8_t*>(text), length);
}

// No text: the source is read by name into a function-source item right
// after the header, and parsed there.
int readSourceByName(ApplicationParse* s, bool* sandboxed) {
  KernelContext* k = s->kernel;
  int status = beginItem(s, ItemKindFunctionSource);
  for (int i = 0; status == 0 && i < 4; i++) status = appendWord(s, 0);
  if (status != 0) return status;
  int32_t at = s->itemStart;
  int64_t room = (int64_t(itemStoreCapacity(k)) - k->itemWordCount) * 4 - 8;
  if (room <= 0) return KernelErrorItemStoreFull;
  auto* bytes = reinterpret_cast<char*>(getItemStore(k) + k->itemWordCount);
  int32_t length = 0, line = 1;
  uint8_t untrusted = 0;
  const ApplicationParseRequest* r = s->request;
  status = readSourceText(getKernelEngine(k), r->name, r->nameLength, nullptr, false, r->sourcePath,
                          -1, true, bytes, int32_t(room), &length, &line, &untrusted);
  if (status == 0 && length >= room) status = KernelErrorItemStoreFull;
  if (status == ErrorSourceNotFound) {
    // Saved data names its application: the name it looked for is said.
    reportEngineError(getKernelEngine(k), status, -1, 0, r->nameLength, r->name);
    printEngineError(getKernelEngine(k), status, true);
  }
  if (status != 0) return status;
  *sandboxed = untrusted != 0;
  int32_t mark = byteOrderMark(k, bytes, length);
  std::memmove(bytes, bytes + mark, size_t(length - mark));
  length -= mark;
  removeCharsetLine(bytes, &length);
  std::memset(bytes + length, 0, size_t(4 - length % 4));
  int32_t* w = getItemStore(k) + at;
  w[2] = 0;
  w[3] = -1;  // no function block yet
  w[4] = 0;
  w[5] = length;
  k->itemWordCount = at + 6 + (length + 4) / 4;
  endItem(s);
  s->text = bytes;
  s->length = length;
  return 0;
}

// Removes the read-by-name source item (the first after the header),
// keeping the positions of language items right.
void removeSourceItem(ApplicationParse* s, int32_t at) {
  KernelContext* k = s->kernel;
  int32_t* w = getItemStore(k);
  int32_t words = w[at + 1];
  std::memmove(w + at, w + at + words, size_t(k->itemWordCount - at - words) * 4);
  k->itemWordCount -= words;
  for (int32_t p = at; p + 2 <= k->itemWordCount && w[p + 1] >= 2; p += w[p + 1]) {
    if (w[p] == ItemKindRepeatedLanguage && w[p + 2] > at - s->header) w[p + 2] -= words;
  }
  InstanceRecord* record = findInstanceRecord(k, s->instance);
  if (record != nullptr && record->currentLanguage > at - s->header) {
    record->currentLanguage -= words;
  }
}

// The function-source item of a given text: block offset, block length,
// first line, the text's length, then the text without its charset line
// (NUL, padding) and the last function block.
int appendSourceItem(ApplicationParse* s) {
  KernelContext* k = s->kernel;
  int status = beginItem(s, ItemKindFunctionSource);
  int32_t at = s->itemStart;
  for (int i = 0; status == 0 && i < 4; i++) status = appendWord(s, 0);
  if (status != 0) return status;
  if (int64_t(itemStoreCapacity(k)) - k->itemWordCount < (int64_t(s->length) + 4) / 4) {
    return KernelErrorItemStoreFull;
  }
  auto* bytes = reinterpret_cast<char*>(getItemStore(k) + at + 6);
  std::memset(bytes, 0, size_t((s->length + 4) / 4) * 4);
  std::memcpy(bytes, s->text, size_t(s->length));
  int32_t length = s->length;
  removeCharsetLine(bytes, &length);
  int32_t removed = s->length - length;
  int32_t* w = getItemStore(k) + at;
  w[2] = s->blockLength >= 0 ? s->blockOffset - removed : 0;
  w[3] = s->blockLength >= 0 ? s->blockLength : -1;
  w[4] = s->blockLine;
  w[5] = length;
  bytes[length] = 0;
  k->itemWordCount = at + 6 + (length + 4) / 4;
  endItem(s);
  return 0;
}

int loadUsedLibraries(ApplicationParse* s) {
  EngineContext* engine = getKernelEngine(s->kernel);
  int status =
      loadLibraryWithUses(engine, s->library, "", 0, s->request->sourcePath, 1, false, false);
  int32_t cli = 0;
  if (status == 0) status = findOrAddLibrary(engine, "_cli", 4, true, &cli);
  if (status == 0) status = addLibraryUse(engine, cli, s->library);
  printParseEngineError(s, status, 0);
  return status;
}

// The line of the make item at the position: the items are matched with
// the lines recorded while parsing, in item order.
int32_t makeItemLine(ApplicationParse* s, int32_t position) {
  KernelContext* k = s->kernel;
  int32_t* w = getItemStore(k);
  size_t n = 0;
  for (int32_t at = s->header; at < k->itemWordCount && w[at + 1] >= 2; at += w[at + 1]) {
    if (at != s->header && w[at] == ItemKindInstanceHeader) break;
    if (w[at] != ItemKindMake) continue;
    if (at == position) return n < s->makeLines.size() ? s->makeLines[n] : 0;
    n++;
  }
  return 0;
}

int finishParse(ApplicationParse* s, bool textGiven) {
  KernelContext* k = s->kernel;
  getItemStore(k)[s->header + 2] = s->instance;
  s->errorLine = s->menuLine;
  if (s->menuDepth > 0) return KernelErrorMissingEndMenu;
  s->errorLine = s->submenuLine;
  if (s->submenuDepth > 0) return KernelErrorMissingEndSubmenu;
  s->errorLine = 0;
  const ApplicationParseRequest* r = s->request;
  int status = 0;
  if (r->dataText != nullptr) {
    int32_t mark = byteOrderMark(k, r->dataText, r->dataLength);
    status = beginItem(s, ItemKindData);
    if (status == 0) status = appendStringWords(s, r->dataText + mark, r->dataLength - mark);
    endItem(s);
  }
  if (status == 0 && r->keepSource && textGiven) status = appendSourceItem(s);
  if (status == 0 && !textGiven) {
    int32_t at = s->header + getItemStore(k)[s->header + 1];
    if (r->keepSource) {
      getItemStore(k)[at + 2] = s->blockLength >= 0 ? s->blockOffset : 0;
      getItemStore(k)[at + 3] = s->blockLength;
      getItemStore(k)[at + 4] = s->blockLine;
    } else {
      removeSourceItem(s, at);
    }
  }
  if (status == 0) status = finishMenuFlags(s);
  if (status == 0) {
    int32_t cycle = -1;
    status = checkMakeCycles(k, s->instance, &cycle);
    if (status != 0 && cycle >= 0) s->errorLine = makeItemLine(s, cycle);
  }
  if (status == 0 && s->library != 0) status = loadUsedLibraries(s);
  if (status == 0) noteMakeItems(k, s->instance);
  return status;
}

void cutBack(ApplicationParse* s) {
  KernelContext* k = s->kernel;
  InstanceRecord* record = findInstanceRecord(k, s->instance);
  if (record != nullptr) record->compilingHandler = 0;
  if (s->instanceMade) {
    deleteInstance(k, s->instance);
    // The default instance stays usable, empty.
    if (s->request->resultFlag == nullptr) newInstance(k, nullptr);
    s->instanceMade = false;
  }
  k->itemWordCount = s->header;
}

// The text as a command line: a script instance holding the text, or the
// compile error printed and the kernel error that led here returned.
// isScript: the text reads as a script whatever its compile gives.
int makeScriptInstance(ApplicationParse* s, int kernelError, bool isScript = false) {
  KernelContext* k = s->kernel;
  EngineContext* engine = getKernelEngine(k);
  int status = runCommandLine(engine, s->text, s->length, false);
  if (status != 0 && status != 500) {
    if (isOutOfMemoryStatus(status)) return status;
    // A text whose first statement is no application keyword is a script:
    // its own error, told already, is the one that counts.
    if (isScript || kernelError == KernelErrorUnknownKeyword ||
        kernelError == KernelErrorUnexpectedChar)
      return status;
    setErrorLocation(engine, kernelError, s->line);
    return kernelError;
  }
  unwindFramesToMark(engine, 0);
  const ApplicationParseRequest* r = s->request;
  k->itemWordCount = s->header;
  status = writeHeaderItem(s);
  if (status == 0) status = ensureInstance(s);
  if (r->resultFlag != nullptr) *r->resultFlag = 0;
  if (status == 0) status = beginItem(s, ItemKindScriptText);
  if (status == 0) status = appendStringWords(s, s->text, s->length);
  endItem(s);
  if (status != 0) return status;
  InstanceRecord* record = findInstanceRecord(k, s->instance);
  clearSubplotContents(&record->subplots[0], true);
  clearEventRecord(&k->event);
  record->firstRun = 1;
  return 0;
}

// Registers the functions of every function block in the application
// library before the statements are parsed, so that handler code may call
// functions that the file defines further down. Lines are scanned for the
// keyword at their start; strings and text blocks are passed over.
int registerFunctionHeaders(ApplicationParse* s) {
  const char* t = s->text;
  int32_t n = s->length;
  EngineContext* engine = getKernelEngine(s->kernel);
  int32_t lines = s->line;  // line of p, counted as the statements will be
  for (int32_t p = 0; p < n;) {
    skipBlanks(t, n, &p, &lines);
    int32_t q = p, start, length, line = lines, first;
    bool keyword = matchApplicationKeyword(t, n, &q, "functions") ||
                   matchApplicationKeyword(t, n, &q, "function");
    int block = keyword ? readTextBlock(t, n, &q, &line, &start, &length, &first) : 1;
    // A block without its end would leave its functions unknown to the
    // statements before it: the block itself is what is wrong (and the text
    // is an application file, no script).
    if (block == KernelErrorUnterminatedBlock) {
      s->errorLine = lines;
      s->statementStart = p;
      int status = ensureInstance(s);
      return status != 0 ? status : block;
    }
    if (block == 0) {
      int status = ensureApplicationLibrary(s);
      for (int32_t at = -1, headerLine = 0; status == 0;) {
        const char *name = nullptr, *klass = nullptr;
        int32_t nameLength = 0, classLength = 0, index = -1;
        bool isPrivate = false;
        status = findNextFunctionHeader(engine, t + start, length, &at, &headerLine, &name,
                                        &nameLength, &klass, &classLength, &isPrivate, true, true);
        if (status == 0) {
          status = addFunctionEntry(engine, name, nameLength, klass, classLength, s->library,
                                    isPrivate, s->kernel->defaultSandbox != 0, 0, &index);
        }
      }
      // Faults in the block are reported when the block itself is loaded.
      if (isOutOfMemoryStatus(status)) return status;
      p = q;
      lines = line;
      continue;
    }
    // The rest of the line, with its strings and blocks.
    while (p < n && t[p] != '\n' && t[p] != '\r') {
      if (t[p] == '"') {
        int32_t r = p, from, count;
        p = readQuotedString(t, n, &r, nullptr, &from, &count) == 0 ? r : p + 1;
      } else if (t[p] == '{' && p + 1 < n && t[p + 1] == '@') {
        int32_t r = p, from, count, first;
        if (readTextBlock(t, n, &r, &lines, &from, &count, &first) != 0) return 0;
        p = r;
      } else {
        p++;
      }
    }
  }
  return 0;
}

int parseAttempt(ApplicationParse* s, bool* sandboxed) {
  const ApplicationParseRequest* r = s->request;
  KernelContext* k = s->kernel;
  if (r->resultFlag == nullptr) {
    int status = closeInstance(r->handle, 0);
    k = s->kernel = r->handle->kernel;
    if (status != 0 && status != KernelErrorNoInstance) return status;
    status = resetKernel(k, false);
    if (status != 0) return status;
  }
  s->header = k->itemWordCount;
  int status = writeHeaderItem(s);
  if (status != 0) return status;
  bool textGiven = r->text != nullptr;
  if (textGiven) {
    int32_t mark = byteOrderMark(k, r->text, r->textLength);
    s->text = r->text + mark;
    s->length = r->textLength - mark;
  } else {
    status = readSourceByName(s, sandboxed);
    if (status != 0) return status;
  }
  // The application that saved data names is never saved data (the file
  // itself, or another one, or the first of a chain of them): its lines
  // would run as an application's, with the user's rights, where the
  // data's own lines run sandboxed. Refused at the data's %OV line.
  if (r->dataText != nullptr && isSavedDataFile(s->text, s->length)) {
    s->errorLine = 1;
    s->errorSubject.assign(r->name, size_t(r->nameLength));
    return KernelErrorDataNamesData;
  }
  status = registerFunctionHeaders(s);
  // Scripts may begin with a word that opens application statements too
  // (title('x'), help = 3, figure): how the first statement continues
  // tells which the text is.
  int32_t first = -1;
  int shape = ScriptShapeNone;
  while (status == 0) {
    skipBlanks(s->text, s->length, &s->position, &s->line);
    if (s->position < s->length && s->text[s->position] == ';') {
      s->position++;
      continue;
    }
    if (s->position >= s->length) break;
    if (first < 0 && r->dataText == nullptr) {
      first = s->position;
      shape = statementScriptShape(s->text, s->length, first);
      if (shape == ScriptShapeCertain) return makeScriptInstance(s, 0, true);
    }
    s->errorLine = s->line;
    s->statementStart = s->position;
    s->errorSubject.clear();
    status = runStatement(s);
    if (status == 0 && s->instance < 0) return 0;  // a plain library text
  }
  if (status == 0 && !s->instanceMade) return makeScriptInstance(s, KernelErrorSyntax);
  if (status == 0) status = checkMenuFlagExpressions(s);
  if (status == 0) status = finishParse(s, textGiven);
  if (status < 10000 || isOutOfMemoryStatus(status)) return status;
  // A first statement that fails as an application's, where a script's
  // reads: the text is that script.
  bool scriptFirst = shape == ScriptShapeLikely && s->statementStart == first;
  if (!s->instanceMade || scriptFirst) {
    cutBack(s);
    return makeScriptInstance(s, status, scriptFirst);
  }
  return status;
}

}  // namespace

namespace {

// "Warning: no language finds the "draw" after "endlanguage" (line 7)";
// likewise a "title" after a "figure".
void warnUnreachableDeclarations(ApplicationParse* s) {
  EngineContext* engine = getKernelEngine(s->kernel);
  for (size_t i = 0; i < s->unreachableKinds.size(); i++) {
    char text[120];
    int length = 0;
    appendCString(text, &length, "Warning: no language finds the \"", int(sizeof text));
    appendCString(text, &length, keywordOfKind(s->unreachableKinds[i]), int(sizeof text));
    appendCString(text, &length, "\" after \"", int(sizeof text));
    appendCString(text, &length, keywordOfKind(s->unreachableAfter[i]), int(sizeof text));
    appendCString(text, &length, "\" (line ", int(sizeof text));
    formatInt32Decimal(text, &length, s->unreachableLines[i], false, 0, false, false, false, 1,
                       int(sizeof text));
    appendCString(text, &length, ")", int(sizeof text));
    writeErrorStreamLine(engine, text, length);
  }
}

// "Warning: "mousedown" at line 11 never runs: "mousedown" without an
// element filter at line 14 comes after it and takes every element (the
// last matching handler wins)"; likewise one with the same filter.
void warnHiddenHandlers(ApplicationParse* s) {
  EngineContext* engine = getKernelEngine(s->kernel);
  for (const auto& [kind, earlier, later, unfiltered] : s->hiddenHandlers) {
    char text[240];
    int length = 0;
    const int room = int(sizeof text);
    const char* keyword = keywordOfKind(kind);
    auto number = [&](int32_t line) {
      formatInt32Decimal(text, &length, line, false, 0, false, false, false, 1, room);
    };
    appendCString(text, &length, "Warning: \"", room);
    appendCString(text, &length, keyword, room);
    appendCString(text, &length, "\" at line ", room);
    number(earlier);
    appendCString(text, &length, " never runs: \"", room);
    appendCString(text, &length, keyword, room);
    appendCString(
        text, &length,
        unfiltered ? "\" without an element filter at line " : "\" with the same filter at line ",
        room);
    number(later);
    appendCString(text, &length,
                  unfiltered ? " comes after it and takes every element"
                             : " comes after it and takes its elements",
                  room);
    appendCString(text, &length, " (the last matching handler wins)", room);
    writeErrorStreamLine(engine, text, length);
  }
}

// The engine's failing-operation name, which the text of a kernel status
// quotes: the subject cut to what it holds (whole UTF-8 characters), or
// none.
void setKernelErrorSubject(EngineContext* engine, const char* text, int32_t length) {
  size_t room = sizeof engine->errorIdentifier - 1;
  size_t n = length > 0 ? size_t(length) : 0;
  if (n > room) {
    n = room;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) n--;
  }
  std::memset(engine->errorIdentifier, 0, sizeof engine->errorIdentifier);
  if (n > 0) std::memcpy(engine->errorIdentifier, text, n);
}

// The subject of a failure, quoted after the message: the one the parse
// named, else the failing statement's text on its line.
void nameErrorSubject(ApplicationParse* s, int status) {
  std::string subject = s->errorSubject;
  // Only a statement that failed as it was read is quoted.
  bool statementError =
      status >= KernelErrorUnexpectedStandardVariable && status <= KernelErrorBadFunctionBlock;
  if (subject.empty() && statementError && s->text != nullptr && s->statementStart < s->length &&
      s->errorLine > 0) {
    int32_t end = s->statementStart;
    while (end < s->length && s->text[end] != '\n' && s->text[end] != '\r') end++;
    subject.assign(s->text + s->statementStart, size_t(end - s->statementStart));
    while (!subject.empty() && (subject.back() == ' ' || subject.back() == '\t'))
      subject.pop_back();
  }
  setKernelErrorSubject(getKernelEngine(s->kernel), subject.data(), int32_t(subject.size()));
}

}  // namespace

int parseApplicationText(const ApplicationParseRequest* r) {
  // Each attempt starts again from the saved end of the item store.
  ApplicationParse s{};
  const int status = runWithGrowth(r->handle, [r, &s]() -> int {
    s = ApplicationParse{};
    s.request = r;
    s.kernel = r->handle->kernel;
    s.line = r->firstLine;
    s.itemStart = -1;
    s.blockLength = -1;
    s.lastRunKind = -1;
    *r->instance = 0;
    if (r->resultFlag != nullptr) *r->resultFlag = 0;
    bool sandboxed = false;
    int status = parseAttempt(&s, &sandboxed);
    KernelContext* k = r->handle->kernel;
    s.kernel = k;
    if (!isOutOfMemoryStatus(status)) {
      warnUnreachableDeclarations(&s);
      warnHiddenHandlers(&s);
    }
    if (status == 0 && r->strictOrder && !s.unreachableKinds.empty()) {
      // The first dropped declaration is the error, at its line (the
      // warnings above say why).
      status = KernelErrorInvalidDeclarationHere;
      s.errorLine = s.unreachableLines[0];
      s.errorSubject = keywordOfKind(s.unreachableKinds[0]);
    }
    if (status == 0) {
      *r->instance = s.instance;
      if (s.instance < 0) return 0;
      resetInstanceVariables(getVariableStore(k), s.instance);
      if (sandboxed) setInstanceSandboxed(k, s.instance, true);
      return 0;
    }
    cutBack(&s);
    return status;
  });
  if (status >= 10000) {
    s.kernel = r->handle->kernel;
    setErrorLocation(getKernelEngine(s.kernel), status, s.errorLine);
    nameErrorSubject(&s, status);
  }
  return status;
}

int loadApplicationText(KernelHandle* handle, const ApplicationFile& file, int32_t* instance,
                        uint8_t* resultFlag, uint8_t* loadedAsData) {
  const char *name = file.name, *text = file.text;
  const int32_t nameLength = file.nameLength < 0 ? int32_t(std::strlen(name)) : file.nameLength;
  const int32_t textLength = file.textLength;
  EngineContext* engine = getKernelEngine(handle->kernel);
  if (matchFileExtension(name, nameLength, getSourceSuffixList(engine, 'l'), 0)) {
    return KernelErrorCannotOpenLibrary;
  }
  ApplicationParseRequest request{handle,
                                  instance,
                                  resultFlag,
                                  name,
                                  nameLength,
                                  file.sourcePath,
                                  text,
                                  textLength,
                                  1,
                                  nullptr,
                                  0,
                                  file.keepSource,
                                  file.extensionDeclared,
                                  file.extensionData,
                                  file.strictOrder};
  char dataName[250];
  int32_t dataNameLength = 0;
  int status = text == nullptr ? KernelErrorNotDataFile
                               : parseSavedDataHeader(text, textLength, dataName, sizeof dataName,
                                                      &dataNameLength);
  if (loadedAsData != nullptr) *loadedAsData = status == 0 ? 1 : 0;
  if (status == 0) {
    request.name = dataName;
    request.nameLength = dataNameLength;
    request.text = nullptr;
    request.textLength = 0;
    request.dataText = text;
    request.dataLength = textLength;
  } else if (status != KernelErrorNotDataFile) {
    return status;
  }
  return parseApplicationText(&request);
}
