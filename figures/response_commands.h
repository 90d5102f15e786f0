// The control-design response commands: the shared parsing of a system
// (transfer-function rows or a state-space quadruple), its sampling period,
// frequency list, id, response options and style; the system records that
// precede each system's curves in the display list; and the call of the
// command's curve generator, which either records curves or returns values.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "figures/plot_frame.h"
#include "figures/plot_style.h"
#include "figures/subplot_record.h"

// The system handed to a curve generator; it points into the call's
// arguments. A generator may balance the state-space matrices in place.
struct ResponseSystem {
  bool stateSpace = false;
  const double* num = nullptr;  // highest power first, leading zeros removed
  const double* den = nullptr;
  int numDegree = 0;
  int denDegree = 0;
  double* a = nullptr;  // row by row
  double* b = nullptr;
  double* c = nullptr;
  double* d = nullptr;
  int n = 0;  // states
  int m = 0;  // inputs
  int p = 0;  // outputs
};

// One call of a curve generator. With nargout 0 or less it appends its curve
// records at *fill and advances it; with outputs it pushes its results (the
// first output on top) and may use the list beyond *fill as scratch space.
struct ResponseCall {
  EngineContext* ctx;
  int nargout;
  double* list;
  int32_t capacity;
  int32_t* fill;
  const ResponseSystem* system;
  bool discrete;
  double period;              // 1 when the command takes none
  int optionsPosition;        // stack position of the options struct, -1 none
  const double* frequencies;  // the frequency list, null when none
  int32_t frequencyCount;
  PlotStyleList styles;  // curve k takes styles.at(k)
  double id;
  double index;
  SubplotRecord* subplot;  // null outside a draw handler
  int overflowStatus;      // 10001 in the display list, 3 in scratch space
};
using ResponseCallback = int (*)(ResponseCall* call);

// What a command accepts and which generator draws it.
enum ResponseTimeKind : int {
  ResponseFrequency = 0,      // frequency responses and root loci
  ResponseProper = 1,         // proper system required
  ResponseStrictlyProper = 2  // strictly proper required
};
struct ResponseCommand {
  int32_t transferKind;    // system record kind, -1: form not accepted
  int32_t stateSpaceKind;  // -1: form not accepted
  ResponseCallback generator;
  int timeKind;  // ResponseTimeKind
  bool singleInput;
  bool discrete;
  bool periodArgument;
  bool frequencyList;
  bool options;
  bool properToTrace;  // a traced curve (no frequency list) needs a proper system
};

// 20 unless num/den (degrees after leading zeros) is proper, or strictly
// proper when `strict`.
int checkProperSystem(int numDegree, int denDegree, bool strict);

// Parses the system and its trailing arguments, writes the system records
// and runs the generator; target is null when outputs are asked for outside
// a draw handler (the generator then works in the data stack's free space).
int runSystemResponseCommand(EngineContext* ctx, int nargin, int nargout, PlotTarget* target,
                             const ResponseCommand& command);

// Command entry: 400 without a current subplot unless outputs are asked for;
// the contents-changed bit after a call that recorded.
int runResponseBuiltin(EngineContext* ctx, int nargin, int nargout, void* data,
                       const ResponseCommand& command);

// Pushes an N x 1 column (a copy of `values`).
int pushResponseColumn(EngineContext* ctx, const double* values, int32_t count);
