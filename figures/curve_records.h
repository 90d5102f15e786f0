// The polyline records (kind 1) in which the control-design generators
// leave their curves: curve c of a call occupies CurveHeaderCells + 2N
// cells from at + c (CurveHeaderCells + 2N), its N times (or frequencies)
// then its N values. A generator fills the times and values, then either
// commits the records or pushes them as outputs.
#pragma once

#include <cstdint>

#include "figures/response_commands.h"
#include "records/display_list.h"

constexpr int32_t CurveHeaderCells = DisplayHeaderCells + DisplayStyleFullCells + 1;

inline int64_t curveRecordCells(int64_t n) { return CurveHeaderCells + 2 * n; }

// Writes the headers, styles (curve c: styles.at(c)) and counts of the
// curves at `at`, widens the subplot's limits with each (and with the
// origin for the stems style of the first) and advances the fill past them.
// Curve c takes the index call->index + c when indexPerCurve, else the call's.
void commitCurveRecords(ResponseCall* call, int32_t at, int32_t n, int curves, bool indexPerCurve);

// Pushes the curves as outputs: with two, the first curve's times as an
// N x 1 column below the N x curves matrix of values (row k = instant k).
int pushCurveOutputs(ResponseCall* call, const double* records, int32_t n, int curves);
