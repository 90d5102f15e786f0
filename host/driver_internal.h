// What the drawing driver's files share.
#pragma once

#include <cstdint>

#include "host/device_context.h"

namespace driver {

inline DeviceContext* device(void* context) { return static_cast<DeviceContext*>(context); }

// The sum of a pixel and an offset, saturated at the int32 range.
int32_t offsetPixel(int32_t pixel, int64_t offset);

// Colour of three bytes red, green, blue as 0x00BBGGRR.
inline uint32_t colourOfBytes(const uint8_t* rgb) {
  return uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16;
}

void drawText(double x, double y, const char* text, int length, int placement,
              const uint8_t* colour, void* context);
void measureText(const char* text, int length, double* width, double* height, double* descent,
                 double* axis, void* context);
void selectFont(const char* face, double size, int style, const uint32_t* defaultColor,
                void* context);

}  // namespace driver
