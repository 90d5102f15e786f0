// The virtual machine: executeBytecode runs compiled code from the context's
// run position until it returns to the host, suspends, stops or fails, and
// the small services around it (running a function by name, calling
// built-in records, converting the run position to and from a pointer).
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/tables.h"

// Runs code from the run position. 0 when the code returned to the host (or
// there was nothing to run), 500 suspended, 501 halted by the user, 503
// waiting for input, 505 stopped for debugging, else an error no try caught
// (already written to descriptor 2). With timeSliced, backward jumps are
// yield points.
int executeBytecode(EngineContext* ctx, uint8_t timeSliced);

// Enters the named function with its arguments on the stack and runs it.
int runFunctionByName(EngineContext* ctx, const char* name, int32_t libraryScope, int32_t nargin,
                      int32_t nargout, uint8_t sandboxed, uint8_t timeSliced);

// Calls the built-in record of an opcode from OpcodeBuiltinBase; 12 past
// every table.
int callBuiltinByOpcode(EngineContext* ctx, int32_t opcode, int32_t nargin, int32_t nargout);
// Calls a built-in's function with the data word of its record.
int callBuiltinFunction(EngineContext* ctx, void* function, int32_t nargin, int32_t nargout);

// Whether the code from the run position to the end of its unit is safe to
// run outside a sandbox (literals, constants, a few pure constructors and
// operators, built-ins of safe sections); when it is, the nested-run byte is
// set.
bool isCompiledCodeSafe(EngineContext* ctx);

// The code unit at the run position, or null (kinds 0, 2, 6 and others).
const uint16_t* getProgramCounterPointer(EngineContext* ctx);
// Stores p as the program counter of the current kind (kinds without a base
// leave the offset as it was).
void setProgramCounterPointer(EngineContext* ctx, const uint16_t* p);
// The program counter in bytes that p would have in the current kind, or -1.
int32_t programCounterOffset(EngineContext* ctx, const uint16_t* p);

// Indices an indexing instruction actually pushed: count minus the colons
// among the lowest count bits of the mask.
int countNonColonIndices(int32_t count, int32_t colonMask);

// The version text pushed by `info`.
constexpr char NuvexVersionText[] = "Nuvex 6.0";
