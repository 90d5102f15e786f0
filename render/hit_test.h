// Hit testing: which element of a subplot's display list the pointer
// touches. Fills the event record with the pointer's axis coordinates and
// the element's id, nb, ix and touched point; a press on a control also
// makes it the subplot's active control (or the edited number field).
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"
#include "records/drawing_interface.h"
#include "records/subplot_record.h"
#include "render/hit_test_controls.h"
#include "render/hit_test_sections.h"

// The pointer as a hit test reads it: its position and the hit distance in
// pixels, the modifier key, and whether a button went down (a press starts
// a control's edit).
struct PointerHit {
  double x = 0;
  double y = 0;
  double hitDistance = 0;
  bool modifier = false;
  bool press = false;
};

// The interface lays controls out and measures the legend. False when the
// instance has no plot block, the section does not exist or a control
// cannot be laid out; the record then holds the pointer's coordinates at
// most.
bool hitTestSubplot(KernelContext* kernel, int32_t instance, int32_t subplotIndex,
                    SubplotRecord* subplot, const PointerHit& pointer, EventRecord* event,
                    const DrawingInterface* interface, void* context);
