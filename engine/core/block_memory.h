// Memory for the blocks that hold an engine (or a kernel with its engine):
// address space reserved far beyond the block, so that the block grows and
// shrinks where it is, and a move inside such a block that relocates whole
// pages by remapping them instead of copying them. Blocks that come from
// elsewhere (malloc) work too: they are resized with realloc and moved
// inside with memmove.
#pragma once

#include <cstdint>

// A zeroed block of `size` bytes in its own reservation; null when the
// system refuses.
void* reserveEngineBlock(int64_t size);

// Resizes a block to newSize bytes: in place for a reserved block that the
// reservation holds (fresh room is zero pages, nothing is touched; room
// given up is handed back to the system), else moved; realloc for any
// other block. Null when refused: the block is then as it was.
void* resizeEngineBlockMemory(void* block, int64_t size, int64_t newSize);

// Frees a block from reserveEngineBlock or from malloc.
void releaseEngineBlockMemory(void* block);

// True when `block` starts a reservation of reserveEngineBlock.
bool isReservedEngineBlock(const void* block);

// memmove(dst, src, n) for a move inside one block. Inside a reservation,
// when the move is large and by whole pages, the whole pages are remapped
// to their new place (page tables move, the data is not copied and no fresh
// page is touched) and the pages left behind read as zeros.
void moveEngineBlockBytes(void* dst, const void* src, int64_t n);

// Pieces remapped by moveEngineBlockBytes so far (the others were copied).
int64_t getEngineBlockRemapCount();

// Address space the process may still map under its limit (RLIMIT_AS);
// INT64_MAX without a limit or when the use cannot be read.
int64_t getAddressRoomLeft();

// Room a growing block leaves the rest of the program under a limit on
// address space: its file buffers, its formatting, a window's painting.
constexpr int64_t AddressHeadroomBytes = int64_t(32) << 20;

// The room a growing block leaves under the process's limit on address
// space: a thirty-second of the limit, from 1 MiB up to
// AddressHeadroomBytes (a fixed reserve would take all the room a small
// limit leaves, and the block would never grow); 0 without a limit.
int64_t getAddressHeadroom();
