// Library sources and loading. The engine never opens files: sources come
// through the reader hooks that the host registers ("+readfn" for one
// function's own file, "+readlib" for a library's text, "+convertcharset"
// to convert text to UTF-8). A library text is scanned for its function
// headers and use statements; loading a library registers its functions and
// loads, transitively, every library it uses. Functions compile later, on
// demand, from their source read again through the same hooks.
#pragma once

#include <cstdint>

#include "engine/compiler/scan.h"
#include "engine/core/context.h"

// Reader hook ("+readfn", "+readlib"). suffix and directory may be null;
// buffer null is an existence probe. 0 read, 300 not mine (next suffix or
// hook), 3 buffer too small, else an error. *line: the line at which the text
// starts in its file; *sandboxed (may be null): set when the source came from
// a location with a scheme prefix.
using ReadSourceHookFn = int (*)(EngineContext* ctx, const char* name, const char* suffix,
                                 const char* directory, char* buffer, int32_t capacity,
                                 int32_t* length, int32_t* line, uint8_t* sandboxed, void* data);
// "+convertcharset": converts buffer[0 .. *length) to UTF-8 in place.
using ConvertCharsetHookFn = int (*)(EngineContext* ctx, char* buffer, int32_t capacity,
                                     int32_t* length, void* data);

constexpr int ErrorLibraryNotFound = 223;  // "libNotFound"
constexpr int ErrorIncludeSyntax = 224;    // "includeSyntax"
constexpr int ErrorIncludeDepth = 225;     // "includeDepth"
// Include depth of library texts.
constexpr int LibraryIncludeDepth = 4;

// Suffix list of function files: ".m", then the empty end.
extern const char FunctionSuffixList[];

// Reads a source through the reader hooks. suffixes: NUL-separated list
// ended by an empty string, or null. includeDepth < 0: the text as read (no
// final newline, no include expansion). buffer null: existence probe.
int readSourceText(EngineContext* ctx, const char* name, int32_t nameLength, const char* suffixes,
                   bool library, const char* directory, int32_t includeDepth, bool convert,
                   char* buffer, int32_t capacity, int32_t* length, int32_t* line,
                   uint8_t* sandboxed);

// The text of function `entry` from its header on (the compiler's source
// reader).
int readFunctionSource(EngineContext* ctx, int32_t entry, char* buffer, int32_t capacity,
                       int32_t* length, int32_t* line);

// Finds the next "function" or "define" header at or after *position
// (negative: from the start; a header at *position itself is passed over).
// *position and *line receive the header statement's; name and className
// (className null, length 0 without class) point into text. *isPrivate
// follows "private" and "public". 0, 305 at the end, or an error.
int findNextFunctionHeader(EngineContext* ctx, const char* text, int32_t length, int32_t* position,
                           int32_t* line, const char** name, int32_t* nameLength,
                           const char** className, int32_t* classLength, bool* isPrivate,
                           bool headersOnly, bool quiet);

// True when the text, after its leading use and include statements, does not
// begin with "function", "define", "public" or "private".
bool textBeginsWithStatements(const char* text, int32_t length);

// Records the use statements of the text in the library's use list.
int processUseStatements(EngineContext* ctx, int32_t library, const char* text, int32_t length,
                         const char* fileName, int32_t firstLine, bool discardUsed,
                         bool reloadUsed);

// Puts library `used` last in the use list of `library` (searched first).
int addLibraryUse(EngineContext* ctx, int32_t library, int32_t used);

// Registers the functions of the text in the library and loads every library
// it uses, transitively.
int loadLibraryWithUses(EngineContext* ctx, int32_t library, const char* text, int32_t length,
                        const char* fileName, int32_t firstLine, bool discardUsed,
                        bool headersOnly);

// The command line's and the application's libraries: registers and
// compiles the functions of the text at once.
int loadLibraryText(EngineContext* ctx, int32_t library, const char* text, int32_t length,
                    const char* fileName, int32_t firstLine, bool sandboxed, bool discardRedefined,
                    bool statementsAllowed);

// Installs readFunctionSource as the function table's source reader.
void installLibraryReader();

// compileFunctionEntry for the loaders and callers: the compiler's nesting
// stacks take the free descriptor stack, so running out of nesting room
// while that stack is small is reported as its overflow (1), which growing
// the block cures.
int compileFunctionWithRoom(EngineContext* ctx, int32_t entry, const char* text, int32_t length,
                            bool continuation, int32_t firstLine);
