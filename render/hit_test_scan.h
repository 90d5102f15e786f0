// The state of one hit test over a section and the rules of the plotted
// elements (points, lines, circles, bars, images, cells, regions, frequency
// responses). Candidates replace each other by class: points (0) beat lines
// (1) and areas (2) whatever their distance; among points and among lines
// the nearest wins and the earlier wins a tie; an area never replaces a
// point or a line, a later area replaces an earlier one, and a line never
// replaces an area.
#pragma once

#include <cstdint>

#include "kernel/event_record.h"
#include "records/subplot_record.h"
#include "render/hit_test_sections.h"

enum HitClass : int { HitClassPoint = 0, HitClassLine = 1, HitClassArea = 2 };

struct HitScan {
  const SubplotRecord* subplot;
  double x, y;  // pointer, pixels
  double hitDistance;
  double best;  // distance of the current candidate
  int candidateClass;
  uint8_t alternateScale;  // of the records that follow
  double* scratch;
  int64_t scratchCells;
  EventRecord* event;
};

// The rule of a plotted element's kind; other kinds are left alone.
void hitTestPlotItem(HitScan* scan, const SectionRecord& record);
