/*
 * Small writers that each change their own part of an event record and leave its other fields
 * alone.
 */
#include "render/event_record_ops.h"

void startEventHit(EventRecord* e, int32_t subplot, double pixelX, double pixelY) {
  e->subplotIndex = subplot;
  e->pressPixelX = pixelX;
  e->pressPixelY = pixelY;
  e->id = e->nb = e->ix = -1;
  // Coordinates of an earlier event stay in the record; clearing the bits is what marks them as
  // not valid.
  e->validBits = 0;
  e->alternateScale = 0;
}

void setTouchedRecord(EventRecord* e, int32_t id, int32_t nb, uint8_t alternateScale) {
  e->id = id;
  e->nb = nb;
  e->alternateScale = alternateScale;
}

void setEventModifier(EventRecord* e, bool modifier) {
  e->validBits &= ~uint32_t(EventModifier);
  if (modifier) e->validBits |= EventModifier;
}

void setDirectDelta(double dx, double dy, EventRecord* e) {
  e->directDx = dx;
  e->directDy = dy;
  e->validBits |= EventDirectDelta;
}

void copyDraggedElement(const EventRecord* from, EventRecord* into) {
  into->x = from->x;
  into->y = from->y;
  into->x0 = from->x0;
  into->y0 = from->y0;
  into->id = from->id;
  into->nb = from->nb;
  into->ix = from->ix;
  // Cleared element bits are carried over too, while the target keeps its other bits, such as
  // those for x1 and y1.
  into->validBits = (into->validBits & ~EventElementBits) | (from->validBits & EventElementBits);
}
