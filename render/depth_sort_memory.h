// Working memory of the depth ordering kept from one sort to the next (on
// each thread): a scene of tens of thousands of items needs megabytes for
// its grid, and memory taken fresh from the system for every sort costs
// more in page faults than the grid's work. Arrays are lent by slot and
// handed back when the sort ends; up to DepthSortKeptBytes in all stay for
// the next sort, larger ones are given back at once.
#pragma once

#include <cstddef>
#include <cstdint>

enum DepthSortSlot : int {
  DepthSlotCellStart,
  DepthSlotCellEnd,
  DepthSlotCellEntries,
  DepthSlotLateHead,
  DepthSlotLateEntries,
  DepthSlotLateNext,
  DepthSlotPosition,
  DepthSlotFound,
  DepthSlotSortRoom,
  DepthSlotCount
};

constexpr size_t DepthSortKeptBytes = size_t(48) << 20;

// An array of at least `bytes` bytes for the slot (its contents undefined),
// with *capacity set to what it holds; null when memory is short.
void* borrowDepthSortArray(int slot, size_t bytes, size_t* capacity);
// Grows a borrowed array to at least `bytes`, keeping its contents; null
// (the array still the caller's) when memory is short.
void* growDepthSortArray(void* array, size_t bytes, size_t* capacity);
// Hands a borrowed array back (null: nothing).
void returnDepthSortArray(int slot, void* array, size_t capacity);
// Gives every kept array back to the system.
void releaseDepthSortMemory();
