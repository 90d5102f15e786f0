// The display list as hit testing and the element drag read it: the
// instance's committed list with the plot memory's largest free part as
// scratch space, its subplot sections, and the records of one section.
// Everything is kept as positions: laying controls out compacts the plot
// memory, so the list is found again after it.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"
#include "records/drawing_interface.h"

struct SectionView {
  double* list;
  int32_t length;
  double* scratch;  // free plot memory, valid until the memory changes
  int64_t scratchCells;
};

// False when the instance has no plot block.
bool findSectionView(KernelContext* kernel, int32_t instance, SectionView* view);

// Position of the first record of the subplot's section (its marker); a
// negative index gives the position after the last marker's record; records
// before the first marker form section 0. False without a plot block or
// without the section.
bool findSubplotSection(KernelContext* kernel, int32_t instance, int32_t subplot,
                        int32_t* position);
// Cuts the instance's plot block at the start of that section.
// Nothing in the runtime calls it; its test keeps it working.
void truncateAtSubplotSection(KernelContext* kernel, int32_t instance, int32_t subplot);

// One record of a section, checked to lie inside the list.
struct SectionRecord {
  int32_t at, kind, length;
  double* p;  // payload
  double id;
  int32_t index;
};

// The walk over a section from the position findSubplotSection gave: a
// leading marker is skipped, the walk ends at the next marker, at the end
// of the list or at a record whose length is broken.
struct SectionWalk {
  int32_t marker;  // position of the section's marker, -1 none
  int32_t cursor;  // next record
};
SectionWalk startSectionWalk(const SectionView& view, int32_t position);
bool nextSectionRecord(const SectionView& view, SectionWalk* walk, SectionRecord* record);
// The record at a known position again (after the list moved).
void readSectionRecord(const SectionView& view, int32_t at, SectionRecord* record);

// A control whose geometry cells a and b of the payload are still equal has
// not been laid out: the section is laid out (the renderer in layout mode,
// from its marker), the list found again and the record read again. False
// when the cells stay equal.
bool layOutControl(KernelContext* kernel, int32_t instance, int32_t marker,
                   const DrawingInterface* interface, void* context, SectionView* view,
                   SectionRecord* record, int32_t a, int32_t b);

// The stops of the tab record at `at` (count, then the stops); null when
// there is none.
const double* readTabStops(const SectionView& view, int32_t at, int32_t* count);
