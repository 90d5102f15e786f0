// Walking the element records of a container that lies in a variable block.
// Reaching record k walks from the first record, so a loop over the elements
// in order would be quadratic; instead a forward walk resumes from the last
// record it reached in the same container of the same block (a few such
// positions are kept, one per container walked). That position
// is forgotten whenever the block is freed or rewritten, and moved along
// when a store through a reference resizes an element, so it never names a
// place that is no longer a record. Positions are unit offsets from the
// block's first unit, so a move of the whole memory block leaves them valid.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// A walk position at record `index` (unit offset) of the run from `first`
// of a container of `cells` cells, nothing else known of it.
inline ElementWalkCursor newElementWalk(int32_t block, int32_t container, int32_t cells,
                                        int32_t first, int32_t index, int32_t offset) {
  return {block, container, cells, first, index, offset, -1, -1, -1, 0, 0};
}

// Record `index` (from 0) of the run that starts at unit `first` of the
// container whose header is at unit `container` of block; null when the
// container holds fewer records or a record runs past its end.
const uint64_t* seekBlockRecord(EngineContext* ctx, int32_t block, int32_t container, int32_t first,
                                int64_t index);
// Records from `first` to the container's end; -1 when one is damaged.
int64_t countBlockRecords(EngineContext* ctx, int32_t block, int32_t container, int32_t first);

// The same record, for callers that go backwards (deleting the last element
// again and again): found from positions kept for the container, built by
// one walk of its records and then refilled a run at a time from the
// checkpoint before it, so that each record costs O(1) on average. index
// must be below the run's record count.
const uint64_t* seekBlockRecordBack(EngineContext* ctx, int32_t block, int32_t container,
                                    int32_t first, int64_t index);
// The records of the container at unit `container` of block (the whole of
// the block's value) from record `kept` on were cut off: that record was at
// unit cutAt, and the container's oldCells data cells are newCells now.
// Its walk position keeps the count and positions of the records kept;
// the positions in other containers of the block are forgotten.
void noteRecordsCut(EngineContext* ctx, int32_t block, int32_t container, int32_t first,
                    int64_t kept, int32_t cutAt, int32_t oldCells, int32_t newCells);

// Where a run of records lies in a variable block (unit offsets).
struct BlockRecordRun {
  int32_t block;
  int32_t container;
  int32_t first;
};

// Records were appended at the end of the container at unit `container`
// of block (its header already counts them): the walk of the run from
// `first` goes on at the first new record, at unit `at`, after oldRecords
// unchanged ones, and the run now holds newRecords. A loop of appends then
// finds the count and the new element without walking the old ones.
void noteRecordsAppended(EngineContext* ctx, int32_t block, int32_t container, int32_t first,
                         int64_t oldRecords, int32_t at, int64_t newRecords);

// Forgets the walk positions (every block, or only the given one's).
void forgetElementWalk(EngineContext* ctx);
// The positions kept for finding records at random: forgotten where the
// heap was replaced or freed wholesale (the heap block that held them
// with it), dropped (that block freed) where the heap is about to be
// compacted or swept. Nothing else needs to: a walk position owns them
// only while its container is as it was.
void forgetRecordTable(EngineContext* ctx);
void dropRecordTable(EngineContext* ctx);
// (Inline: every freed block is forgotten, on every frame exit.)
inline void forgetElementWalkIn(EngineContext* ctx, int32_t block) {
  ElementWalkCursor* w = ctx->elementWalks.slot;
  static_assert(ElementWalkSlots == 4, "every walk position is looked at below");
  // Most often no walk is held: one test.
  if ((w[0].block | w[1].block | w[2].block | w[3].block) == 0) [[likely]]
    return;
  for (int i = 0; i < ElementWalkSlots; i++)
    if (w[i].block == block) w[i].block = 0;
}

// The element at unit `at` of block (oldCells data cells) was rewritten
// with diff more cells, the block possibly replaced by newBlock with the
// same layout up to the element: positions before it stay, positions after
// it shift by diff, and a walk inside the element is forgotten unless
// `appended` says that its records stayed and diff cells were added after
// them. `saved` are the positions as they were before the change.
void noteElementResized(EngineContext* ctx, const ElementWalks& saved, int32_t oldBlock,
                        int32_t newBlock, int32_t at, int32_t oldCells, int32_t diff,
                        bool appended);

// The walk position that reached the record at unit `at` of block (the
// record a reference was narrowed to), while its container is as it was;
// null when none did.
ElementWalkCursor* findElementWalk(EngineContext* ctx, int32_t block, int32_t at);

// The lowest key among the records of the struct at unit `container` of
// block (1 when it has none; INT32_MIN when a record is damaged): a name interned
// after all of them has a lower key, so it is no field of the struct
// without a search. Kept with the walk position of the struct.
int32_t lowestFieldKey(EngineContext* ctx, int32_t block, int32_t container);
// A record with `key` was appended to that struct.
void noteFieldAppended(EngineContext* ctx, int32_t block, int32_t container, int32_t key);
// The header of the record at unit `at` of block (cells data cells, which
// stay) was rewritten in place, so that it may be no empty record now.
void noteRecordRewritten(EngineContext* ctx, int32_t block, int32_t at, int32_t cells);
