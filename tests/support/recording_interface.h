// A drawing interface that records every call as one text line: the
// operation, then its arguments in order (doubles in shortest round-trip
// form, texts quoted, styles by field). Tests clear slots to see how callers
// degrade.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "records/drawing_interface.h"

class RecordingInterface {
 public:
  RecordingInterface();
  DrawingInterface interface;
  std::string log;  // one line per call, each ending in '\n'
  void* context() { return this; }
};

// The text form of a style as the recorder writes it.
std::string describeStyle(const PlotStyle& style);

// Expected log lines (each with its '\n'), written as the recorder writes
// them: a polyline, a text in the default colour, and any call by its numeric
// arguments ("fillRect 50 20 450 320 1").
std::string polylineCall(const std::vector<double>& x, const std::vector<double>& y,
                         const PlotStyle& style);
std::string textCall(double x, double y, const std::string& text, int placement);
std::string call(const std::string& operation, std::initializer_list<double> arguments);
// The log without its measureText lines (where only what is drawn matters).
std::string withoutMeasures(const std::string& log);
// How many lines of the log are calls of the operation.
int countCalls(const std::string& log, const std::string& operation);
