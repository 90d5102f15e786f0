// The image an image device paints on, for a window that shows it.
#pragma once

#include <QImage>

#include "host/platform/painter_device.h"

struct PainterDeviceImage {
  // Pending lines drawn first; null for an SVG device. Valid while the
  // device lives.
  static const QImage* of(PainterDevice& device);
};
