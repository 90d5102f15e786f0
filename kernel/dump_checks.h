// Checks of a packed application's contents before and after they are read:
// the dump is outside input, so every count and position it holds is
// checked before the kernel relies on it.
#pragma once

#include <cstdint>

#include "kernel/kernel_dump.h"

// Every header field in its range and the regions' total within the largest
// block (products in 64 bits).
bool isDumpHeaderValid(const KernelDumpHeader& header);
// The bytes the dump's regions and extra text take at least.
int64_t dumpRegionBytes(const KernelDumpHeader& header);
// The plot region's bytes needed for the records and the stored plot
// memory, with the room its resize needs.
int64_t dumpPlotRegionBytes(const KernelDumpHeader& header);
// The stored plot memory's used cells (header excepted) are tiled exactly
// by used blocks, and each block's display list by whole records whose
// indexing fields are in range.
bool isDumpPlotMemoryValid(KernelContext* context, int32_t usedCells);
// Item runs: lengths of at least 2 inside the used words, each instance's
// run begins with its header item, every string and handler record lies
// inside its item.
bool areDumpItemsValid(KernelContext* context);
// Instance records (after the items): distinct ids below nextInstanceId,
// the current one among them, grid and subplot indexes in range, and every
// handler position they hold at a handler record of their items.
bool areDumpInstancesValid(KernelContext* context, const KernelDumpHeader& header);
