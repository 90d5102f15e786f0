// The drawing driver: the drawing interface implemented over a
// DeviceContext (the drawing context the kernel hands to every operation).
// Two instances share the operations and differ in their parameters; the
// driver's settings (background colour, thick lines, figure font) are
// process-wide.
#pragma once

#include <cstdint>

#include "host/device_context.h"
#include "records/drawing_interface.h"

// The view's instance; its parameters are reset before every paint and a
// copy to the clipboard changes them until the next paint.
extern DrawingInterface screenDrawingInterface;
// Printing and print preview; never changed.
extern const DrawingInterface printerDrawingInterface;

// Background colour (0x00BBGGRR) of fills that are not white; 0xE5E5E5 at start.
uint32_t setBackgroundColour(uint32_t colour);
uint32_t getBackgroundColour();
// Thick lines double the default pen widths; off at start.
int setThickLines(int on);
// The font selected when a figure asks for its own font back (null: the
// device's default font).
void setFigureFont(const DeviceFont* font);

// The view's margins, scale and layout unit restored in the screen
// interface, which is returned.
DrawingInterface* resetScreenDrawingParameters();
class RuntimeHost;
// Before every paint: the view's margins, scale and layout unit restored,
// and the interface installed in the host's kernel.
// Nothing in the runtime calls it; its test keeps it working.
void resetScreenDrawingInterface(RuntimeHost* host);

// A device pixel from a double: truncated toward zero, saturated at the
// int32 range; NaN gives the most negative value.
int32_t truncateToDevicePixel(double value);
