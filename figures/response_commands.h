// The control-design response commands: the shared parsing of a system
// (transfer-function rows or a state-space quadruple), its sampling period,
// frequency list, id, response options and style; the system records that
// precede each system's curves in the display list; and the call of the
// command's curve generator, which either records curves or returns values.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "figures/plot_frame.h"
#include "records/plot_style.h"
#include "records/subplot_record.h"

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
  const char* name;    // the command, as its messages name it
};

// 20 unless num/den (degrees after leading zeros) is proper, or strictly
// proper when `strict`; the message names the command and both degrees.
int checkProperSystem(EngineContext* ctx, const char* command, int numDegree, int denDegree,
                      bool strict);

// Parses the system and its trailing arguments, writes the system records
// and runs the generator; target is null when outputs are asked for outside
// a draw handler (the generator then works in the data stack's free space).
int runSystemResponseCommand(EngineContext* ctx, int nargin, int nargout, PlotTarget* target,
                             const ResponseCommand& command);

// Command entry: 400 without a current subplot unless outputs are asked for;
// the contents-changed bit after a call that recorded.
int runResponseBuiltin(EngineContext* ctx, int nargin, int nargout, void* data,
                       const ResponseCommand& command);

// The arguments of a response command: argument i (from the first, 0-based)
// lies at stack position n - 1 - i; the first `consumed` are the system's.
struct ResponseArguments {
  int n = 0;
  int consumed = 0;
  bool namedId = false;  // an id was named: no positional id is looked for
  double id = -1;
  int optionsIndex = -1;  // argument index of the options struct, -1 none
  PlotStyleList styles{};
  int position(int index) const { return n - 1 - index; }
};

// Refuses objects among the nargin arguments, takes a named id and counts
// the positional arguments (those before the named ones).
int beginResponseArguments(EngineContext* ctx, int nargin, ResponseArguments* call,
                           int* positional);

// The arguments after the system (the first `positional` are not named):
// an id (the first plain matrix from the last positional one back, unless
// one was named), the response options when `options` (their struct is
// moved right after the system), named style options and a style argument
// parsed from `base`. Anything left over is 107.
int parseTrailingResponseArguments(EngineContext* ctx, int positional, bool options,
                                   const PlotStyle* base, ResponseArguments* call);

// Where a generator works: the live list when there is a target (with
// outputs beyond its fill, which stays as it was: *scratchFill serves),
// else the upper half of the data stack's free space, whose lower half the
// pushed results fill.
void chooseResponseWorkSpace(EngineContext* ctx, PlotTarget* target, ResponseCall* call,
                             int32_t* scratchFill);

// The degree of a polynomial row without its leading zero coefficients
// (the last coefficient always remains); *start points at the first kept.
int strippedDegree(const double* row, int columns, const double** start);

// Row r of a matrix of polynomial rows, a single row serving every r.
inline const double* polynomialRow(const PlotMatrix& m, int r) {
  return m.re + int64_t(m.rows == 1 ? 0 : r) * m.columns;
}

// Pushes an N x 1 column (a copy of `values`).
int pushResponseColumn(EngineContext* ctx, const double* values, int32_t count);
