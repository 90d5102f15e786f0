// The item store: the declarations of every loaded application as items
// of 32-bit words [kind, length in words with these two, payload]. The
// items of one instance start with its header item and run to the next
// header or the end of the used words. Positions are word indexes; most
// queries give them from the instance's header item, so they survive moves
// of other instances' items.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

struct KernelContext;

enum ItemKind : int32_t {
  ItemKindInstanceHeader = 1,
  ItemKindTitle = 2,
  ItemKindVersion = 3,
  ItemKindContents = 4,
  ItemKindHelp = 5,
  ItemKindUserInterface = 6,
  ItemKindInit = 7,
  ItemKindRestore = 8,
  ItemKindBeforeDump = 9,
  ItemKindTerminate = 10,
  ItemKindInput = 11,
  ItemKindOutput = 12,
  ItemKindDocOpen = 13,
  ItemKindDocSave = 14,
  ItemKindBeginLanguage = 15,
  ItemKindRepeatedLanguage = 16,
  ItemKindEndLanguage = 17,
  ItemKindImport = 18,
  ItemKindExport = 19,
  ItemKindMake = 20,
  ItemKindPublicHandler = 21,
  ItemKindHeader = 22,
  ItemKindMenu = 23,
  ItemKindBeginMenu = 24,
  ItemKindEndMenu = 25,
  ItemKindBeginSubmenu = 26,
  ItemKindEndSubmenu = 27,
  ItemKindFigure = 28,
  ItemKindSeparator = 29,
  ItemKindMouseDown = 30,
  ItemKindMouseDrag = 31,
  ItemKindMouseDragCont = 32,
  ItemKindMouseUp = 33,
  ItemKindMouseDoubleClick = 34,
  ItemKindMouseOver = 35,
  ItemKindMouseOut = 36,
  ItemKindMouseScroll = 37,
  ItemKindDragIn = 38,
  ItemKindDragOut = 39,
  ItemKindDraw = 40,
  ItemKindFigHandler = 41,
  ItemKindResize = 42,
  ItemKindWatch = 43,
  ItemKindKeyDown = 44,
  ItemKindIdle = 45,
  ItemKindDefine = 46,
  ItemKindEmbeddedFile = 47,
  ItemKindFunctionSource = 48,
  ItemKindData = 49,
  ItemKindExtension = 50,
  ItemKindScriptText = 51,
  ItemKindCurrentLanguageInit = 52,  // search key only: init items of the current language
};

// Handler call record (payload of every handler item): function reference,
// input count, output count, the output ids, the input ids, then for
// inline code the packed inline function.
enum HandlerFunctionRef : int32_t {
  HandlerInlineCode = -3,
  HandlerNotCallable = -2,
  HandlerNoFunction = -1,
};
constexpr int32_t InstanceHeaderItemWords = 12;
constexpr int InstanceNameBytes = 32;

// The words of a handler call record.
inline int32_t handlerFunction(const int32_t* record) { return record[0]; }  // name id or ref
inline int32_t handlerInputCount(const int32_t* record) { return record[1]; }
inline int32_t handlerOutputCount(const int32_t* record) { return record[2]; }
inline int32_t* handlerOutputIds(int32_t* record) { return record + 3; }
inline const int32_t* handlerOutputIds(const int32_t* record) { return record + 3; }
inline int32_t* handlerInputIds(int32_t* record) { return record + 3 + record[2]; }
inline const int32_t* handlerInputIds(const int32_t* record) { return record + 3 + record[2]; }
// Input words outside -2^30 .. 2^30 - 1 stand for literal numbers.
bool isLiteralInputWord(int32_t word);
double literalInputValue(int32_t word);
// Words of a string stored in a payload: the byte count, the bytes, a NUL,
// padding to whole words. Summed in 64 bits: a damaged count near INT32_MAX
// must give a large size, never a wrapped one.
inline int32_t stringItemWords(int32_t bytes) { return int32_t(1 + (int64_t(bytes) + 4) / 4); }

// The store's capacity in words.
int32_t itemStoreCapacity(KernelContext* context);
// Appends an item of `words` words (kind and length included) whose payload
// is left zero; *position receives its word index. 10006 when it does not
// fit (nothing written).
int appendItem(KernelContext* context, int32_t kind, int32_t words, int32_t* position);
// Writes a string (count, bytes, NUL, zero padding) at word `at`; returns
// the word after it.
int32_t writeItemString(KernelContext* context, int32_t at, const char* text, int32_t length);
// Reads the string at word `at`: its bytes and count.
const char* readItemString(KernelContext* context, int32_t at, int32_t* length);

int findInstanceHeaderItem(KernelContext* context, int32_t instance, int32_t* position);
bool isInstanceLoaded(KernelContext* context, int32_t instance);
int32_t getInstanceLibraryId(KernelContext* context, int32_t instance);
void setInstanceLibraryId(KernelContext* context, int32_t instance, int32_t library);
// Empty text (length 0) without header.
const char* getInstanceName(KernelContext* context, int32_t instance, int32_t* length);
void setInstanceName(KernelContext* context, int32_t instance, const char* text, int32_t length);
bool isScriptInstance(KernelContext* context, int32_t instance);
// Nothing in the runtime calls it; its test keeps it working.
bool isApplicationInstance(KernelContext* context, int32_t instance);
// Nothing in the runtime calls it; its test keeps it working.
int getApplicationSource(KernelContext* context, int32_t instance, const char** text,
                         int32_t* length);
int getNthExtensionName(KernelContext* context, int32_t instance, int32_t n, const char** text,
                        int32_t* length);
void removeInstanceItems(KernelContext* context, int32_t instance);
// Nothing in the runtime calls it; its test keeps it working.
int32_t changeInstanceId(KernelContext* context, int32_t oldId, int32_t newId);
int32_t* getHandlerInlineCode(int32_t* record);
int findPublicHandler(KernelContext* context, int32_t instance, const char* name, int32_t length,
                      int32_t** record);
// Next item of `kind` after *position (absolute word index; -1 starts at
// the instance's header), honouring language blocks (the source, data,
// extension and script-text items are found in any); 10041 at the end.
int findNextItemOfKind(KernelContext* context, int32_t instance, int32_t* position, int32_t kind);
// Whether the application declares an idle handler.
bool hasIdleHandler(KernelContext* context, int32_t instance);

// Hooks of the kernel's table.
// "+genericFun": names the compiler cannot resolve, as variables of the
// running instance (mode 0 compiles, 1 runs with the name string below the
// nargin - 1 arguments).
int applicationVariableHook(EngineContext* engine, const char* name, int length, int library,
                            int mode, int nargin, int nargout, void* data);
int applicationLibraryReadHook(EngineContext* engine, const char* name, const char* suffix,
                               const char* path, char* buffer, int32_t capacity, int32_t* count,
                               int32_t* firstLine, uint8_t* sandboxed, void* data);
