// Streams: every byte the engine writes or reads goes through these
// operations on integer file descriptors. The engine owns no files; each
// operation walks the hook records of its kind ("+write", "+read", "+fclose",
// "+iocontrol", "+iocbuffering") in search order until one serves the
// descriptor, so several providers (disk files, in-memory files, sockets)
// live side by side, each answering 301 for descriptors it does not own.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Descriptor numbers.
enum StreamFd : int32_t {
  StreamFdInput = 0,   // read only through "+read" hooks
  StreamFdOutput = 1,  // redirectable
  StreamFdError = 2,   // redirectable
  StreamFdPrompt = 3,
  StreamFdMarkupHelp = 4,
  StreamFdCapture = 5,  // the caller's capture buffer; never reaches a hook
  StreamFdFirstProvider = 1024,
};

// Commands of "+iocontrol" (controlStream).
enum StreamControl : int32_t {
  StreamControlAtEnd = 0,
  StreamControlSeekStart = 1,
  StreamControlSeekCurrent = 2,
  StreamControlSeekEnd = 3,
  StreamControlTell = 4,
  StreamControlFlush = 5,
  StreamControlClear = 6,
  StreamControlBinaryRead = 7,
  StreamControlBytesAvailable = 8,
};

// Line end option of a "+write" record (its first argument-count byte);
// any other value means CR.
constexpr int8_t StreamLineEndLf = 1;
constexpr int8_t StreamLineEndCrLf = 2;

// Read option of a "+read" record (its first argument-count byte). 0: the
// hook delivers bytes, and a line read asks it for one byte at a time. Any
// other value but StreamReadLinesOnRequest: the hook always reads whole
// lines itself (a console). StreamReadLinesOnRequest: the hook delivers
// bytes, or one line when it is called with the size negated; a line ends
// after its first CR or LF, delivered as LF, exactly as the bytes a line
// read would take one at a time (folding CR LF is the provider's own).
constexpr int8_t StreamReadLinesOnRequest = 2;

// Hook signatures. `data` is the record's data word, or the context's default
// hook data when the word is 0. The buffering hook reads only the low byte
// of `on`.
using StreamWriteHookFn = int (*)(EngineContext* ctx, int fd, const char* text, int length,
                                  void* data);
using StreamReadHookFn = int (*)(EngineContext* ctx, int fd, char* buffer, int size, int* count,
                                 void* data);
using StreamCloseHookFn = int (*)(EngineContext* ctx, int fd, void* data);
using StreamIoControlHookFn = int (*)(EngineContext* ctx, int fd, int command, int32_t* value,
                                      void* data);
using StreamBufferingHookFn = int (*)(EngineContext* ctx, int fd, int on, void* data);

// Writes length bytes (a negative length: up to the NUL). 0, 3 when the
// capture buffer cannot take the whole text, 301 when nobody owns fd, or the
// hook's error.
int writeStreamText(EngineContext* ctx, int fd, const char* text, int length);
// A double in style 'g' with the display digits of the format state.
int writeStreamNumber(EngineContext* ctx, int fd, double value);
// One line end, chosen by each hook's record.
int writeStreamNewline(EngineContext* ctx, int fd);
// Asks the providers to buffer (on = 1) or to flush and stop (on = 0).
int setStreamBuffering(EngineContext* ctx, int fd, int on);
// Sends one StreamControl command; countOut receives the value after
// commands 4 and 8, flagOut 0 or 1 after command 0 (either may be null).
int controlStream(EngineContext* ctx, int fd, int command, int32_t value, int32_t* countOut,
                  uint8_t* flagOut);
// Reads at most size bytes; in line mode it stops after the first line end
// (a CR or LF byte, stored as LF), which a hook of StreamReadLinesOnRequest
// finds in its own buffer. 0, 305 at end of file, 502 when nothing
// is available yet, 301 when nobody owns fd.
int readStream(EngineContext* ctx, int fd, char* buffer, int size, uint8_t lineMode,
               int32_t* countOut);
// First number of a new block of count descriptors (numbers are never given
// back); -1 when the numbers would pass the int32 range.
int32_t reserveFileDescriptorRange(EngineContext* ctx, int32_t count);
// Closes fd through "+fclose"; fd -1 asks every provider to close all.
int closeStream(EngineContext* ctx, int fd);
// Redirection of fd 1 or 2 (301 for any other fd). Loops are the caller's
// concern.
int setStreamRedirection(EngineContext* ctx, int fd, int target, bool copy);
// Installs the capture stream of fd 5, or removes it with a null buffer.
// lengthCell holds the bytes used and is advanced by every write.
int setCaptureBuffer(EngineContext* ctx, char* buffer, int32_t capacity, int32_t* lengthCell);

// The line-end option of the first "+write" hook that accepts an empty write
// to fd, or StreamLineEndLf when none does.
int getStreamLineEndOption(EngineContext* ctx, int fd);

// Sandboxed code may use descriptors 0, 1 and 2 only: 403 for any other fd
// when the running frame is sandboxed, else 0. Every built-in that reads,
// writes, positions or closes a descriptor asks before acting.
int checkDescriptorAccess(EngineContext* ctx, int fd);
