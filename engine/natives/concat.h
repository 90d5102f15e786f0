// Concatenation and list construction: the matrix literal ([a, b; c, d]),
// horzcat, vertcat and cat, and the list literal ({a, b} and {name=value}).
// The result class is that of the first value; containers (lists, cells,
// structs) join by the same shape rules as arrays, through int32 arrays of
// their element positions.
#pragma once

#include "engine/core/context.h"
#include "engine/core/names.h"

// Dimension argument of concatenateValues that means "the first argument is
// the dimension" (cat).
constexpr int ConcatDimensionFromArgument = -1;
// Highest dimension cat accepts.
constexpr int MaxConcatDimension = 16;

// Joins the top n values along dimension 1 or 2 (or, with -1, along the
// dimension given by the deepest of them); the result replaces them all.
int concatenateValues(EngineContext* ctx, int n, int dimension);
// Makes one list of the top n values, or a struct when they are name=value
// pairs (each value right above its named-argument marker).
int buildListFromValues(EngineContext* ctx, int n);
// Gives the struct or struct array on top exactly the m fields named by keys,
// in that order: missing fields are [] and others are left out.
int conformStructFields(EngineContext* ctx, const NameKey* keys, int m);

namespace natives {

// The natives of the concatenation opcodes (nargin passed).
int horzcat(EngineContext* ctx, int nargin);
int vertcat(EngineContext* ctx, int nargin);
int cat(EngineContext* ctx, int nargin);
// The list literal.
int buildListLiteral(EngineContext* ctx, int nargin);

}  // namespace natives

// Replaces each value sequence among the top n values by its elements, in
// place of the sequence; *count receives the new number of values.
int expandValueSequences(EngineContext* ctx, int n, int* count);
// Where the value sequences among a call's values stood, kept apart from the
// value stack while the call runs on their elements: (position from the
// top, element count) pairs, from the top down; beyond LocalPlaces of them
// in a heap block.
struct SequencePlaces {
  static constexpr int LocalPlaces = 16;
  int32_t sequences = 0;
  int32_t block = 0;
  int32_t local[2 * LocalPlaces];
};
// expandValueSequences that keeps the places of the sequences, so that
// putValueSequencesBack can undo it. On failure nothing has changed.
int spreadValueSequences(EngineContext* ctx, int n, int* count, SequencePlaces* places);
// Wraps the top count values, spread by spreadValueSequences, into their
// sequences again; the places are released.
int putValueSequencesBack(EngineContext* ctx, int count, SequencePlaces* places);
void releaseSequencePlaces(EngineContext* ctx, SequencePlaces* places);
// Runs work on the top n values with their value sequences expanded (work
// receives the new count and leaves one result in their place). When work
// fails, having left its values as they were, the sequences are put back:
// the owner's retry after an overflow then finds the n values it gave.
int runOnExpandedSequences(EngineContext* ctx, int n, int (*work)(EngineContext*, int));
