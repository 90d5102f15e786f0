// The descriptor built-ins: line reading (fgetl, fgets, fscanf), closing,
// flushing, positioning, end-of-file and byte-count queries, clearing and
// the redirection of fd 1 and 2. None opens a file: providers of "+read",
// "+write", "+fclose" and "+iocontrol" hooks own the descriptors.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Reads one line of fd into buffer (16-bit units) after `already` units kept
// from an earlier call, at most capacity units in all; *length receives the
// units in the buffer. The end of the stream is no error. A final line feed
// is removed when strip is set. 502 when the stream has nothing more yet;
// *length then counts the units read so far.
int readStreamLine(EngineContext* ctx, int fd, bool strip, uint16_t* buffer, int already,
                   int capacity, int* length);

// fgetl (selector 1, line feed removed) and fgets (0): (fd [, maxLength]).
// A suspended read (502) keeps its characters for the retried call.
int nativeReadLine(EngineContext* ctx, int selector, int nargin);
// fscanf([fd,] format): one line of fd (0 by default) scanned.
int nativeFscanf(EngineContext* ctx, int nargin, int nargout);
// fclose(fd or 'all').
int nativeFclose(EngineContext* ctx);
// fflush(fd), ftell(fd), feof(fd), clc([fd]): one control command each.
int nativeFflush(EngineContext* ctx);
int nativeFtell(EngineContext* ctx);
int nativeFeof(EngineContext* ctx);
int nativeClc(EngineContext* ctx, int nargin);
// fseek(fd, offset [, origin]): origin 'bof', 'cof' or 'eof' by its first
// letter; with one output 0, or -1 when the provider failed.
int nativeFseek(EngineContext* ctx, int nargin, int nargout);
// redirect([fd [, target [, copy]]]).
int nativeRedirect(EngineContext* ctx, int nargin, int nargout);
// fionread(fd) (a table record): the bytes left to read.
int fionread(EngineContext* ctx, int nargin, int nargout, void* data);
