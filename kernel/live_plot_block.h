// The live display list: the list that plot commands record into while an
// instance's figure is recomputed (or a command line runs). It lies at the
// start of a free block of the plot memory until it is committed as the
// owner's plot block.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// Makes the instance the owner of the live list: fresh, its old block is
// freed and the list takes the largest free block (after compaction) from
// fill 0; otherwise its block is opened for appending (10001 when it cannot
// be moved). currentSubplot becomes -1.
int beginPlotBlock(KernelContext* context, int32_t instance, bool fresh);
void setCurrentSubplot(KernelContext* context, int32_t index);
// Commits the live list (when anything was written) as the owner's block;
// no owner afterwards.
void endPlotBlock(KernelContext* context);
// After the plot memory grew: the live list takes in the free blocks that
// follow it, so that the room gained at the end reaches it; its cells stay
// where they are.
void extendLivePlotBlock(KernelContext* context);
// The live list's first cell.
double* getLivePlotList(KernelContext* context);
