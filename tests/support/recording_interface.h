// A drawing interface that records every call as one text line: the
// operation, then its arguments in order (doubles in shortest round-trip
// form, texts quoted, styles by field). Tests clear slots to see how callers
// degrade.
#pragma once

#include <string>

#include "render/drawing_interface.h"

class RecordingInterface {
 public:
  RecordingInterface();
  DrawingInterface interface;
  std::string log;  // one line per call, each ending in '\n'
  void* context() { return this; }
};

// The text form of a style as the recorder writes it.
std::string describeStyle(const PlotStyle& style);
