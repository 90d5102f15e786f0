// Writers of the event record that the hit tests, the element drag and the
// mouse entry points share. The record itself (and clearEventRecord) lives
// with the kernel context.
#pragma once

#include <cstdint>

#include "kernel/event_record.h"

// A pointer position in a used subplot: x, x1, y and y1.
constexpr uint32_t EventPointerBits = EventHasX | EventHasX1 | EventHasY | EventHasY1;
// The touched element a drag carries into another subplot's dragin handler.
constexpr uint32_t EventElementBits =
    EventHasX | EventHasX0 | EventHasY | EventHasY0 | EventHasId | EventHasNb | EventHasIx;

// The start of every hit test: the subplot and the press position, no
// element (id, nb and ix -1), no validity bits, the main y scale.
void startEventHit(EventRecord* event, int32_t subplot, double pixelX, double pixelY);

// The touched display record: its id and index and the y scale it was drawn
// on.
void setTouchedRecord(EventRecord* event, int32_t id, int32_t nb, uint8_t alternateScale);

// The modifier bit, cleared and set from the flag.
void setEventModifier(EventRecord* event, bool modifier);

// A displacement given directly (the wheel amounts).
void setDirectDelta(double dx, double dy, EventRecord* event);

// For the dragin handler of another subplot: `into` (the target's own hit
// test) takes x, y, x0, y0, id, nb, ix and their validity bits from the
// record of the drag.
void copyDraggedElement(const EventRecord* from, EventRecord* into);
