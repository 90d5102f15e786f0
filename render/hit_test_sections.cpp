/*
 * Gives hit testing positions and records from an instance's display list. A caller takes a view,
 * finds a section's position, splits off its marker with startSectionWalk and then steps with
 * nextSectionRecord until it returns false. View and record both hold pointers into plot memory,
 * so layOutControl renews the two together after a layout.
 */
#include "render/hit_test_sections.h"

#include "engine/core/value_stack.h"
#include "records/display_list.h"
#include "records/plot_memory.h"
#include "render/subplot_drawing.h"

namespace {

bool isMarker(const SectionView& v, int32_t at) {
  return at >= 0 && at < v.length &&
         getDisplayRecordKind(v.list, at) == DisplayItemKindSectionMarker;
}

// The subplot index a marker names, -1 when it names none.
int32_t markerSubplot(const SectionView& v, int32_t at) {
  // Without a payload cell, the cell read below would lie outside this record.
  if (v.list[at + DisplayCellLength] < 1) return -1;
  double index = v.list[at + DisplayCellPayload];
  // The range is tested before the cast because converting an out-of-range double is undefined;
  // NaN fails the test too and gives -1, while 2.7 gives 2.
  return index >= 0 && index < 1e9 ? int32_t(index) : -1;
}

}  // namespace

bool findSectionView(KernelContext* k, int32_t instance, SectionView* view) {
  PlotMemory* memory = getPlotMemory(k);
  void* address = nullptr;
  int64_t bytes = 0;
  // Taking the scratch space compacts the memory: the block is found after.
  getPlotScratchSpace(memory, &address, &bytes);
  double* data;
  int32_t cells;
  if (!findPlotBlock(memory, instance, &data, &cells)) return false;
  *view = {data, cells, static_cast<double*>(address), bytes > 0 ? bytes / 8 : 0};
  return true;
}

bool findSubplotSection(KernelContext* k, int32_t instance, int32_t subplot, int32_t* position) {
  SectionView v;
  if (!findSectionView(k, instance, &v)) return false;
  // Unmarked leading records win over a later marker that names 0.
  if (subplot == 0 && v.length > 0 && !isMarker(v, 0)) {
    *position = 0;
    return true;
  }
  int32_t lastAfter = -1;
  for (int32_t at = 0; at >= 0 && at < v.length; at = nextDisplayRecord(v.list, v.length, at)) {
    if (!isMarker(v, at)) continue;
    int32_t next = nextDisplayRecord(v.list, v.length, at);
    // A marker with a broken length ends the search before it can match, so a marker position
    // returned from here can be stepped over.
    if (next < 0) break;
    if (subplot >= 0 && markerSubplot(v, at) == subplot) {
      *position = at;
      return true;
    }
    lastAfter = next;
  }
  // A negative index matches no marker, so the loop has run on and lastAfter belongs to the last
  // marker passed.
  if (subplot >= 0 || lastAfter < 0) return false;
  *position = lastAfter;
  return true;
}

void truncateAtSubplotSection(KernelContext* k, int32_t instance, int32_t subplot) {
  int32_t position;
  if (findSubplotSection(k, instance, subplot, &position))
    truncatePlotBlock(getPlotMemory(k), instance, position);
}

SectionWalk startSectionWalk(const SectionView& v, int32_t position) {
  if (!isMarker(v, position)) return {-1, position};
  return {position, nextDisplayRecord(v.list, v.length, position)};
}

void readSectionRecord(const SectionView& v, int32_t at, SectionRecord* r) {
  r->at = at;
  r->kind = getDisplayRecordKind(v.list, at);
  r->length = int32_t(v.list[at + DisplayCellLength]);
  r->p = v.list + at + DisplayCellPayload;
  r->id = v.list[at + DisplayCellId];
  r->index = truncateToInt32(v.list[at + DisplayCellIndex]);
}

bool nextSectionRecord(const SectionView& v, SectionWalk* walk, SectionRecord* r) {
  int32_t at = walk->cursor;
  if (at < 0 || at >= v.length || isMarker(v, at)) return false;
  // The step comes before the read, so a broken length never reaches the caller as a record.
  int32_t next = nextDisplayRecord(v.list, v.length, at);
  if (next < 0) return false;
  readSectionRecord(v, at, r);
  walk->cursor = next;
  return true;
}

bool layOutControl(KernelContext* k, int32_t instance, int32_t marker,
                   const DrawingInterface* interface, void* context, SectionView* view,
                   SectionRecord* r, int32_t a, int32_t b) {
  if (r->p[a] != r->p[b]) return true;
  // Layout starts from a marker, so unmarked records cannot be laid out.
  if (marker < 0) return false;
  int32_t position = marker;
  drawSubplotSection(k, instance, &position, 1, interface, context);
  if (!findSectionView(k, instance, view)) return false;
  // The index in r->at still holds after the list moved; r->p does not and is set anew.
  readSectionRecord(*view, r->at, r);
  return r->p[a] != r->p[b];
}

const double* readTabStops(const SectionView& v, int32_t at, int32_t* count) {
  *count = 0;
  if (at < 0) return nullptr;
  SectionRecord r;
  readSectionRecord(v, at, &r);
  int32_t n = r.length >= 1 ? truncateToInt32(r.p[0]) : 0;
  // Count and stops must fit the payload: 3 stops need a length of 4. The 64-bit sum keeps the
  // largest count from overflowing.
  if (n < 1 || int64_t(n) + 1 > r.length) return nullptr;
  *count = n;
  return r.p + 1;
}
