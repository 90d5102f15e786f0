// Shared pieces of indexed assignment: the deletion plan, the store of a
// rebuilt element through the reference, and error reporting.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/references.h"
#include "engine/vm/subscripts.h"

// What deleting the selected elements of a value of d dimensions does.
// Elements are numbered in storage order; element p lies at position
// (p / inner) % length along the deleted dimension.
struct DeletionPlan {
  bool noop;  // nothing to delete
  bool all;   // every element goes
  int32_t outer, deleted, length, inner;
  const int32_t* list;  // one-based, sorted, distinct
  int32_t listCount;
  const uint8_t* mask;
  int newD;
  int32_t newDims[MaxIndexPositions + 2];
};

// Plans the deletion for the q index values on top (sorting them in place).
int planElementDeletion(EngineContext* ctx, int d, const int32_t* dims, int n, int32_t colonMask,
                        int q, DeletionPlan* plan);
bool isDeletedElement(const DeletionPlan& plan, int64_t p);

// Stores the value on top into the part the reference at refPos designates
// (refPos counted with that value on top). The value stays on top; on
// failure nothing has changed.
int storeTopThroughReference(EngineContext* ctx, int refPos);
// Removes everything pushed since the saved tops, then the q indices, the
// reference and the right-hand side.
void finishAssignment(EngineContext* ctx, int32_t descTop, int32_t dataUsed, int q);
// The end of an assignment whose new value is on top: stores it through the
// reference at refPos and finishes. On failure only what was pushed since
// the saved tops is removed, so that a retry after growth starts over.
int storeAndFinishAssignment(EngineContext* ctx, int refPos, int32_t descTop, int32_t dataUsed,
                             int q);
// Reports code with the variable's name (overflow codes pass unchanged).
int reportOnVariable(EngineContext* ctx, int code, int32_t slot);

int assignArrayPath(EngineContext* ctx, const VariableReference& r, bool absent, int n,
                    int32_t colonMask, int q);
int assignContainerPath(EngineContext* ctx, const VariableReference& r, int n, int32_t colonMask,
                        int q);
