// Introspection built-ins: what the engine can say about itself (version,
// memory, variables, libraries, functions, built-ins, operators, threads,
// type sizes), where a name comes from, keywords, the platform and the host's
// features. Each answers as text on a descriptor with no output requested,
// and as a value with one output.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// info (data 'i'), inmem ('m') and memory ('M'), with the named argument
// fd=n for text output.
int info(EngineContext* ctx, int nargin, int nargout, void* data);
// ispc, isunix and ismac: the truth value of the record's data word ('t'
// or 'f').
int ispc(EngineContext* ctx, int nargin, int nargout, void* data);
int which(EngineContext* ctx, int nargin, int nargout, void* data);
int isglobal(EngineContext* ctx, int nargin, int nargout, void* data);
int iskeyword(EngineContext* ctx, int nargin, int nargout, void* data);
// hasfeature(name): whether name is one whole line of the newline-separated
// feature list that is the record's data word.
int hasfeature(EngineContext* ctx, int nargin, int nargout, void* data);

// Data words of the platform records for the machine the engine runs on.
constexpr intptr_t PlatformIsWindows = 'f';
#if defined(__APPLE__)
constexpr intptr_t PlatformIsMac = 't';
#else
constexpr intptr_t PlatformIsMac = 'f';
#endif
#if defined(__unix__) || defined(__APPLE__)
constexpr intptr_t PlatformIsUnix = 't';
#else
constexpr intptr_t PlatformIsUnix = 'f';
#endif

// A memory size as the listing writes it: bytes below 64 KB, KB below 64 MB,
// else MB. Returns the length written into text (room for 32 bytes).
int formatMemorySize(char* text, int64_t n);

// help(name [, fd=n]) and lookfor(text [, fd=n]): the comment text of
// library sources. No table registers them.
int help(EngineContext* ctx, int nargin, int nargout, void* data);
int lookfor(EngineContext* ctx, int nargin, int nargout, void* data);
