// The library search path: one process-wide list of directories and name
// patterns, separated by ';', that the "+readlib" hook readLibraryFromSearchPath
// tries in turn, handing each candidate path to an open callback until one
// accepts it. An entry is a directory or a pattern with the escapes "%f"
// (name and suffix), "%b" (name), "%s" ("." and suffix) and "%%" ('%').
// The host sets the separator and the path at start-up; the interpreter's
// thread reads them.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

constexpr int LibrarySearchPathLimit = 1023;  // characters of the path
constexpr int LibraryCandidateLimit = 254;    // characters of a candidate path

// Reads the source at candidatePath into buffer (null: only whether it
// exists) and sets *length: 0 accepts the candidate; an overflow code ends
// the search with it (the block grows and the read runs again); any other
// status makes the search go on. sandboxed: the candidate starts with a
// scheme such as a URL's.
using LibraryOpenFn = int (*)(const char* candidatePath, bool sandboxed, char* buffer,
                              int32_t capacity, int32_t* length);

void setLibraryPathSeparator(char separator);
// Replaces the path by the first 1023 characters of text (length < 0: up to
// the NUL); returns the count copied.
int setLibrarySearchPath(const char* text, int length);
// Appends ';' and text; both are cut so that the path stays within 1023.
void appendLibrarySearchPath(const char* text, int length);
// Copies the path text without NUL; returns the count copied.
int getLibrarySearchPath(char* buffer, int capacity);

// Tries the directory part of relativeTo (when given), then every entry,
// building candidates in buffer (null: a local one; else 256 bytes). A
// candidate longer than 254 characters is skipped. 0 when the callback
// accepted one (*sandboxedOut set), 300 when none was or there is no
// callback, or the callback's overflow code.
int searchLibraryPath(const char* name, const char* suffix, const char* relativeTo, char* buffer,
                      LibraryOpenFn open, char* callbackBuffer, int32_t callbackCapacity,
                      int32_t* callbackLength, uint8_t* sandboxedOut);

// The "+readlib" hook: data is the LibraryOpenFn. Only plain names (letters,
// digits, '_') are looked up; any other gives 300.
int readLibraryFromSearchPath(EngineContext* ctx, const char* name, const char* suffix,
                              const char* directory, char* buffer, int32_t capacity,
                              int32_t* length, int32_t* line, uint8_t* sandboxed, void* data);

// The accepted candidate path (in a static buffer) or null.
const char* findLibraryFileOnPath(const char* name, const char* suffix, LibraryOpenFn open);
// Searches NAME.m: *found when a candidate was accepted, *sandboxed with its
// flag.
void probeLibraryWithSuffixM(const char* name, LibraryOpenFn open, bool* found, bool* sandboxed);

// A built-in over the path that no table registers: no argument lists the
// entries on fd 1, one line each (or gives the path with one output); p
// makes the path p (';' appended when missing); p1, p2 make it p1;p2; (each
// ';' when missing); with one output the new path is returned.
int librarySearchPathBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
