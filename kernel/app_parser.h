// Application files: the parser that turns an application text into an
// instance (its items, variables, names and the compiled library
// "_OV_" + name), or into a script instance when the text is plain Nuvex
// code.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// Called for every extension declaration; a nonzero result stops the parse.
using ExtensionDeclaredFn = int (*)(KernelContext* kernel, const char* name, int32_t length,
                                    void* data);

struct ApplicationParseRequest {
  KernelHandle* handle;
  int32_t* instance;  // out: the new instance, -1 for a plain library text
  // Present: a new instance is made and the byte tells whether the text was
  // an application file. Absent: the kernel is reset and the default
  // instance receives the application.
  uint8_t* resultFlag;
  const char* name;
  int32_t nameLength;  // -1: up to the NUL
  const char* sourcePath;
  const char* text;  // null: the source is read by name
  int32_t textLength;
  int32_t firstLine;
  const char* dataText;  // saved data to attach as the data item, or null
  int32_t dataLength;
  bool keepSource;
  ExtensionDeclaredFn extensionDeclared;
  void* extensionData;
  // A declaration that no item search finds (a "figure" after an
  // "endlanguage", a "help" after the first "figure" ...) fails the parse
  // (10047 at its line) instead of being dropped with a warning.
  bool strictOrder = false;
};

int parseApplicationText(const ApplicationParseRequest* request);

// The keywords that open application statements, in the order they are
// tested; null past the last.
const char* applicationKeyword(int32_t index);

// An application file as a host hands it over.
struct ApplicationFile {
  const char* name;
  int32_t nameLength = -1;  // -1: up to the NUL
  const char* sourcePath = nullptr;
  const char* text = nullptr;  // null: the source is read by name
  int32_t textLength = 0;
  bool keepSource = false;
  ExtensionDeclaredFn extensionDeclared = nullptr;
  void* extensionData = nullptr;
  bool strictOrder = false;  // as in ApplicationParseRequest
};

// The entry point for a file given by the host: saved data names the
// application to read and becomes its data. instance and resultFlag as in
// ApplicationParseRequest; *loadedAsData (when given) tells whether the
// text was saved data.
int loadApplicationText(KernelHandle* handle, const ApplicationFile& file, int32_t* instance,
                        uint8_t* resultFlag, uint8_t* loadedAsData);

// An application's name before its extension must fit a library name
// after "_OV_".
constexpr int32_t ApplicationNameMaxBytes = 28;
// "use _OV_" and the library name (the application's name up to its first
// ".", other bytes than letters, digits and "_" as "_") into buffer (at
// least 40 bytes); the library entry of that name. A longer name than
// ApplicationNameMaxBytes is refused (212) with a message naming the file
// and the limit.
int makeApplicationLibrary(KernelContext* kernel, const char* name, int32_t nameLength,
                           char* buffer, int32_t* library);

// Reports every variable whose make items depend on itself; 10007 then,
// and *cycleItem (when given) receives the position of the first make item
// that computes such a variable.
int checkMakeCycles(KernelContext* kernel, int32_t instance, int32_t* cycleItem = nullptr);
