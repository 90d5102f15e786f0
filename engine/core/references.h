// Variable references: a value {ValueFlagReference, 4 cells, 0} that names
// a part of a variable's heap block, so that reads and assignments through
// several levels (s.a{3}.b(2)) work in place. The interpreter pushes one for
// a variable, narrows it with field and index selections, and finally reads
// or assigns the selected part.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/context.h"
#include "engine/core/names.h"

// Eight int32 words (also the data of global and persistent link blocks).
struct VariableReference {
  int32_t assign;    // 1: made for an assignment (missing parts are created)
  int32_t kind;      // 2 made by the interpreter, 1 in link blocks
  int32_t slotWord;  // word index, from the descriptor stack base, of the word holding the block
  int32_t block;     // the variable's heap block
  int32_t offset;    // units from the block's first unit to the selected part's header
  int32_t created;   // 1 while the part is a placeholder this reference created
  int32_t slot;      // local slot, naming the variable in messages
  int32_t unused;
};
static_assert(sizeof(VariableReference) == 32);

constexpr int ReferenceCells = 4;

// Reading and writing the reference at a stack position (no check).
VariableReference loadReference(EngineContext* ctx, int position);
void storeReference(EngineContext* ctx, int position, const VariableReference& r);
// True when the value at position is a reference.
bool isReferenceAt(EngineContext* ctx, int position);
// The selected part's header (ContainerElementHeader layout) and its data.
uint64_t* referencedElement(EngineContext* ctx, const VariableReference& r);
// The word holding the variable's block index.
int32_t* referenceSlotWord(EngineContext* ctx, const VariableReference& r);

// OpcodeSelectField: narrows the reference on top to a field, or replaces a struct
// value on top by the field's value.
int selectVariableField(EngineContext* ctx, NameKey field, int32_t methodClass);
// OpcodeSelectDynamicField: the field name is a char value on top of the reference.
int selectVariableDynamicField(EngineContext* ctx, int32_t methodClass);
// OpcodeIndexReference (structMode 0) and OpcodeIndexReferenceValue (1, with
// field): narrows the reference (or selects from the value) below n index
// values.
int indexVariableReference(EngineContext* ctx, int structMode, int n, int32_t colonMask,
                           NameKey field);
// v(k) = {x} growing the cell row or column (or empty cell) v at its end to
// newDims, in its variable block: the elements between become empty, x the
// last. *done is false, and nothing changes, when v is not such a cell or
// the value at rhsPosition not a cell or list of one element; an overflow
// status when the block cannot grow. Appending one after another copies
// the cell only now and then.
int appendCellElementInVariable(EngineContext* ctx, VariableReference* r, const int32_t* newDims,
                                int rhsPosition, bool* done);
// OpcodeIndexDynamicField: pops a field-name string, then indexes as
// OpcodeIndexReferenceValue does with that field.
int indexVariableDynamicField(EngineContext* ctx, int n, int32_t colonMask);
// OpcodeIndexBeginning / OpcodeIndexEnd: pushes `end` of index position k (1-based) of n, or 1
// for `beginning`; the indexed value lies at stack position depth.
int pushIndexEnd(EngineContext* ctx, int depth, int k, int n, int beginning);

// Field lookups over element records.
int findNestedFieldElement(EngineContext* ctx, const uint64_t* elements, int32_t cells,
                           int32_t objectClass, int32_t wantedClass, int32_t* offset,
                           int32_t* partCells);
// As findFieldElement, without reporting a missing field: an assignment
// creates it, which is no error.
int locateFieldElement(EngineContext* ctx, const uint64_t* elements, int32_t cells, NameKey field,
                       int32_t containerKind, int32_t methodClass, const uint64_t** element);
int findFieldElement(EngineContext* ctx, const uint64_t* elements, int32_t cells, NameKey field,
                     int32_t containerKind, int32_t methodClass, const uint64_t** element);
int pushFieldElementValue(EngineContext* ctx, const uint64_t* elements, int32_t cells,
                          NameKey field, int32_t containerKind, int32_t methodClass);
int pushStructArrayFieldValues(EngineContext* ctx, const uint64_t* elements, int32_t cells,
                               NameKey field);
// Reads the n top values as one-based integer indices into out (zero-based)
// and removes them; readIndexValues leaves them in place.
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions.
int popIndexValues(EngineContext* ctx, int32_t* out, int n);
int readIndexValues(EngineContext* ctx, int32_t* out, int n);

// In-place growth of containers inside a variable block.
int growContainerInVariable(EngineContext* ctx, int32_t* slotWord, int32_t offset, int32_t units,
                            uint64_t** gap);
int appendEmptyFieldInVariable(EngineContext* ctx, int32_t* slotWord, int32_t offset,
                               NameKey field);
// True when the value on top is an assignment's reference to a part that a
// field selection turns into a new struct (a placeholder it created, or []).
bool referencesNewStructPart(EngineContext* ctx);
// `x.a.b.c = v` where x.a is new: the m fields that a run of m field
// selections creates (key j at keyUnits[j * stride]) are made at once,
// each a struct holding the next and the last a placeholder, and the
// reference on top moves to that one. Making them one at a time grew every
// level above each new one (a chain of n new levels cost n^2).
int createFieldChainInVariable(EngineContext* ctx, const uint16_t* keyUnits, int32_t stride,
                               int32_t m);
