// The options of the control-design response commands: a pure time delay,
// an output offset, negative frequencies, an explicit frequency or time
// range and plain time outputs. `responseset` builds an options struct;
// the commands gather theirs from their trailing arguments and each curve
// generator reads the options it needs.
#pragma once

#include "engine/core/context.h"
#include "engine/core/options.h"

extern const OptionDescriptor responseOptionTable[];

// The options of one curve; every field keeps its neutral value when the
// option is not asked for or not given.
struct ResponseOptions {
  double delay = 0;
  double offset = 0;
  bool negativeFrequencies = false;
  bool timeOnly = false;
  double rangeLow = 0;
  double rangeHigh = 0;
  // A range is in force only when its high end lies above its low end.
  bool hasRange() const { return rangeHigh > rangeLow; }
};

// Which options a generator reads.
enum ResponseOptionMask : int {
  ResponseOptionDelay = 1,
  ResponseOptionOffset = 2,
  ResponseOptionNegFreq = 4,
  ResponseOptionTimeOnly = 8,
  ResponseOptionRange = 16,
};

// responseset(name, value, ...) or responseset(options, name, value, ...).
int responseset(EngineContext* ctx, int nargin, int nargout, void* data);

// Gathers an options struct among the n trailing arguments and the named
// arguments that are response options into one struct among them (n is
// adjusted).
int collectResponseOptions(EngineContext* ctx, int* n);

// Reads the options in `wanted` from the struct at `position` (negative:
// none given). A discrete-time system given a non-zero delay writes a
// warning line to stream 2; the delay is still returned. "Range" of other
// than 0 or 2 elements is 21.
int readResponseOptions(EngineContext* ctx, int position, bool discrete, int wanted,
                        ResponseOptions* out);
