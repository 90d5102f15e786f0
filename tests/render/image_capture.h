// A device that keeps every drawImage call with copies of its planes, for
// the tests of images, colour cells and the erlocus image. Its pixel scale
// is 1 x 1 unless a test sets another; its y axis points down unless set.
#pragma once

#include <cstdint>
#include <vector>

#include "records/drawing_interface.h"

struct CapturedImage {
  int x, y, columns, rows, cellWidth, cellHeight;
  std::vector<uint8_t> red, green, blue;  // green and blue empty for grey
};

struct ImageCapture {
  DrawingInterface device{};
  std::vector<CapturedImage> images;
  double scaleX = 1, scaleY = 1;
  ImageCapture() {
    device.drawImage = [](int x, int y, int columns, int rows, int cw, int ch, const uint8_t* r,
                          const uint8_t* g, const uint8_t* b, void* context) {
      size_t n = size_t(columns) * size_t(rows);
      CapturedImage image{x, y, columns, rows, cw, ch, {r, r + n}, {}, {}};
      if (g) image.green.assign(g, g + n);
      if (b) image.blue.assign(b, b + n);
      static_cast<ImageCapture*>(context)->images.push_back(image);
    };
    device.getPixelScale = [](double* x, double* y, void* context) {
      *x = static_cast<ImageCapture*>(context)->scaleX;
      *y = static_cast<ImageCapture*>(context)->scaleY;
    };
  }
  void* context() { return this; }
};
