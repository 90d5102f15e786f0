// The event being handled: filled by the mouse code (positions, element)
// and by the handler runner (subplot, kind, key, descriptor, exchange
// data); read by the special variables. One record lives in the kernel
// context and is reused for every event.
#pragma once

#include <cstdint>

enum EventValidBits : uint32_t {
  EventHasX = 0x1,
  EventHasX0 = 0x2,
  EventHasX1 = 0x4,
  EventHasY = 0x8,
  EventHasY0 = 0x10,
  EventHasY1 = 0x20,
  EventHasZ0 = 0x40,
  EventHasZ1 = 0x80,
  EventHasQ = 0x100,
  EventHasQ2 = 0x200,
  EventModifier = 0x400,
  EventHasId = 0x800,
  EventHasNb = 0x1000,
  EventHasIx = 0x2000,
  EventDirectDelta = 0x4000,
  EventControlUpdated = 0x8000,
  EventLegendGrabbed = 0x10000,
};

struct EventRecord {
  int32_t subplotIndex;  // -1: the handler belongs to no subplot
  int32_t eventKind;     // handler kind; 0 outside handlers
  double pressPixelX, pressPixelY;
  double x, y;
  double x0, y0, z0;
  double pixelX, pixelY;
  double x1, y1, z1;
  double directDx, directDy;
  double q, q2;
  int32_t id;
  int32_t nb;
  int32_t ix;
  uint8_t alternateScale;
  uint16_t key;  // 0xF700..0xF703: arrows up, down, left, right
  int32_t fd;
  const char* xdata;  // exchange data of the handler (not owned)
  int32_t xdataLength;
  uint32_t validBits;
};

// Subplot 0, no valid bits, main scale; the other fields keep their values.
inline void clearEventRecord(EventRecord* event) {
  event->subplotIndex = 0;
  event->validBits = 0;
  event->alternateScale = 0;
}
