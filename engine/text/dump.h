// Dumping values as Nuvex source text: the one writer of text that rebuilds a
// value. dumpArrayAsSource writes one two-dimensional numeric, char or
// logical array; dumpValueAsSource walks a whole value (lists, structs,
// cells, struct arrays, objects, N-d arrays, inline functions, function
// references, extension objects) without recursion. A negative descriptor
// selects buffer mode (16-bit text into the caller's buffer from *position
// on; running out of room gives 3), a descriptor of 0 or more stream mode
// (the text goes to the descriptor with output buffering on).
//
// Doubles are written with the shortest text that reads back to the same
// double when precision is 15 or more (singles: the same single), so a dump
// read back never changes a value.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Element type of an array for dumpArrayAsSource.
struct DumpArrayType {
  bool isDouble;
  bool isSingle;
  bool isChar;
  bool isLogical;
  int integerSize;  // 1, 2, 4 or 8 for integer arrays
  bool isUnsigned;
};

// The rows x columns array whose elements lie row by row at real (imag null
// for a real array; singles as floats, chars as 16-bit units, logicals as
// bytes, integers of integerSize bytes).
struct DumpArray {
  const void* real;
  const void* imag;
  int rows;
  int columns;
  DumpArrayType type;
};

// Where a dump writes: buffer mode (fd negative) fills buffer from *position
// on, capacity counting code units; stream mode writes to fd.
struct DumpTarget {
  uint16_t* buffer;
  int capacity;
  int* position;
  int fd;
};
inline DumpTarget bufferDumpTarget(uint16_t* buffer, int capacity, int* position) {
  return {buffer, capacity, position, -1};
}
inline DumpTarget streamDumpTarget(int fd) { return {nullptr, 0, nullptr, fd}; }

// Dumps one array. name (null: none; nameLength -1: up to the NUL) makes the
// text "name = expr;" and a line end. oneLine joins rows with "; " and never
// continues a line. A null buffer in buffer mode does nothing.
int dumpArrayAsSource(EngineContext* ctx, const DumpTarget& to, const char* name, int nameLength,
                      const DumpArray& array, bool oneLine, int precision);

// Dumps the value on top of the value stack and removes it (also on
// failure, except for the overflow codes, which leave it). 45 for a value
// without source form, 109 for one nested more than 30 containers deep.
int dumpValueAsSource(EngineContext* ctx, const DumpTarget& to, const char* name, int nameLength,
                      bool oneLine, int precision);

// Appends the NUL-terminated 8-bit text as code units, stopping at the
// capacity (one unit stays free).
// No caller in the runtime: services of the engine's interface for hosts
// and extensions.
void appendCStringToWideBuffer(uint16_t* buffer, int* position, const char* text, int capacity);
// The count bytes just formatted at the position become code units and the
// position advances; nothing happens when they would pass the capacity.
void widenFormattedBytes(uint16_t* buffer, int* position, int count, int capacity);
// Widens n bytes into n code units.
void widenBytes(uint16_t* out, const char* bytes, int n);
// Writes count code units to the descriptor: through the context's encode
// callback when there is one, else the low byte of each unit.
int writeWideBufferToStream(EngineContext* ctx, int fd, const uint16_t* buffer, int count,
                            int capacity);

// dumpvar(v), dumpvar(name, v), dumpvar(fd, name, v): built-in record.
int dumpvar(EngineContext* ctx, int nargin, int nargout, void* data);
// Replaces the value on top by its source text as a char row (what
// dumpvar(v) returns); the overflow codes leave the value in place.
int replaceTopValueBySource(EngineContext* ctx);

// Writes the variables of the current frame as assignments to fd (301 for a
// negative fd); withDeclarations writes "global" and "persistent" lines
// before linked variables; globalsOnly lists every global variable instead.
int dumpVariablesToStream(EngineContext* ctx, int fd, bool withDeclarations, bool globalsOnly);
// The walk shared by the listing and `variables`: with a negative fd it
// leaves a struct of the defined variables (copies of their values) on top.
int dumpOrCollectVariables(EngineContext* ctx, int fd, bool withDeclarations, bool globalsOnly);
