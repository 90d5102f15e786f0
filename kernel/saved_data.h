// Saved data: application state written as Nuvex source, read back by
// running it. Its first line "%OV " and the application's name tells which
// application the data belongs to.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// The application named on a first line "%OV name" (name ending at the
// first byte up to 0x20 or the end of the text), NUL-terminated in the
// buffer; 10056 for a text that is no saved data (an empty name included),
// 10000 when the name does not fit.
int parseSavedDataHeader(const char* text, int32_t length, char* name, int32_t capacity,
                         int32_t* nameLength);

// A data block of an application file begins with this comment and the
// file line of its first line ("%#line 12"), so that its errors name the
// file's lines; saved data files start at their own line 1.
constexpr char DataLineMark[] = "%#line ";

// Reads saved data into the instance's variables and layout: the reader
// function _d_ is built in library 0, run and dropped. The names the data
// sets that the application does not declare are told first.
int loadSavedData(KernelHandle* handle, int32_t instance, const char* text, int32_t length);
// The two steps of loadSavedData: the warnings, said once, then the
// reading, which may run again after an out-of-memory status.
void warnUndeclaredDataNames(KernelContext* context, int32_t instance, const char* text,
                             int32_t length);
int readSavedDataValues(KernelHandle* handle, int32_t instance, const char* text, int32_t length);
// Defines the reader of the text as function `name` in `library`: 10000
// when its text does not fit the free space.
// sandboxed: the reader runs in the sandbox whoever calls it.
int buildDataFunction(KernelContext* context, int32_t instance, int32_t library, const char* name,
                      const char* text, int32_t length, int32_t firstLine = 1,
                      bool sandboxed = false);
// Runs the reader and stores its results (through the input handler when
// the application has one); a reader that does not exist loads nothing.
// It runs sandboxed when the instance is, or when asked; *failedLayout
// (when given) names the layout value a layout built-in refused, else null.
int runDataFunction(KernelHandle* handle, int32_t instance, const char* name, bool drop,
                    bool sandboxed = false, const char** failedLayout = nullptr);
// Saved data read from a file (its first line "%OV " and a name), not an
// application's own data block (which starts with its line mark): such data
// comes from outside the application and runs in the sandbox.
bool isSavedDataFile(const char* text, int32_t length);
// Writes the instance's state as saved data to stream fd; asApplication
// writes the application's source first and the data as its data block.
// Nothing in the runtime calls it; its test keeps it working.
int writeSavedData(KernelHandle* handle, int32_t instance, int fd, bool asApplication);
// The application's source as a saved application begins: its data
// statements left out, the saved-as line added to its help block.
void writeSavedSourceCopy(KernelContext* context, int fd, const char* text, int32_t length);
