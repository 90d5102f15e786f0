// Checks of a restored snapshot: a packed application is outside input, so
// every position and count the engine follows after the restore (frames,
// run positions, thread records and their stacks, the semaphore table, the
// display settings) must lie inside the restored areas before it is used.
#pragma once

#include "engine/core/snapshot.h"

// The header's own fields, before anything is read after it.
bool snapshotHeaderFieldsAreSound(const EngineSnapshotHeader& header);
// The restored state, after the areas were read; the code positions of
// threads are still relative to the writer's function table, and become
// positions of this context once threadCodeShift bytes are added.
bool restoredStateIsSound(EngineContext* ctx, int32_t threadCodeShift);
