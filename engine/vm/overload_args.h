// What the error path needs to run an indexing instruction as a method of
// the indexed object: the class and block-kind probes on stack values and
// local slots, and the builders that turn the operands of the failed
// instruction into the arguments of "subsref", "subsasgn" and the index
// keywords ("beginning", "end", "matrixrow", "matrixcol").
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// The container kind of local slot `slot` of the innermost frame with
// variables (links followed); 0 for an undefined slot or a value that is not
// a container. Kinds 0 to 4 name no class.
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
int32_t getLocalObjectClass(EngineContext* ctx, int32_t slot);
// The container kind of the element a reference at `depth` designates (0
// when not a container), or of an object value at `depth`; 0 otherwise.
int32_t getStackObjectClass(EngineContext* ctx, int32_t depth);
// True when the value at `depth` (or the element a reference there
// designates) is an object: its indices are the arguments of a method.
bool isObjectAt(EngineContext* ctx, int32_t depth);
// The block kind of a local slot's value (links followed); 0 when it is not
// a typed block or the slot is undefined.
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
int32_t getLocalBlockKind(EngineContext* ctx, int32_t slot);
// The block kind of the value at `depth`, or of the element a reference
// there designates; 0 when it is not a typed block.
int32_t getStackBlockKind(EngineContext* ctx, int32_t depth);

// The builders take the failed instruction (its opcode unit, operands after
// it) and work on the top of the stack only. A reference to the object is
// replaced by a copy of its element. Opcodes they do not serve give 41;
// overflow codes come from the pushes, after which the caller drops what
// lies above the values it started with.

// OpcodeSelectField, OpcodeSelectDynamicField, OpcodeIndexValue,
// OpcodeIndexReference, OpcodeEvaluateIndex. Before: the indexed value (or
// reference), then the field name (OpcodeSelectDynamicField) or the
// non-colon indices. After: object, index struct.
int buildSubsrefArguments(EngineContext* ctx, const uint16_t* instruction);
// OpcodeSelectField, OpcodeSelectDynamicField, OpcodeIndexReference,
// OpcodeIndexReferenceValue, OpcodeAssignIndexed. Before: the new value, the
// reference, then the field name (OpcodeSelectDynamicField) or the non-colon
// indices. After: object, index struct, new value.
int buildSubsasgnArguments(EngineContext* ctx, const uint16_t* instruction);
// OpcodeIndexBeginning to OpcodeMatrixCol [depth, k, n]: pushes a copy of the value at depth,
// then k and n as real scalars.
int buildIndexKeywordArguments(EngineContext* ctx, const uint16_t* instruction);
