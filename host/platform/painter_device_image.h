// The platform's side of a painter device: the image an image device
// paints on, for a window that shows it, and devices over the platform's
// own paint targets (a window's off-screen image, a printer, an SVG
// generator writing into memory).
#pragma once

#include <QImage>
#include <QPaintDevice>

#include "host/platform/painter_device.h"

struct PainterDeviceImage {
  // Pending lines drawn first; null for an SVG device. Valid while the
  // device lives.
  static const QImage* of(PainterDevice& device);
  // Paints on `image`, which must outlive the device; inverting frames
  // change its pixels. Null for a null image.
  static std::unique_ptr<PainterDevice> onImage(QImage* image);
  // Paints on a printer or a vector target (no inverting frames); null when
  // painting cannot begin.
  static std::unique_ptr<PainterDevice> onPaintDevice(QPaintDevice* device);
};
