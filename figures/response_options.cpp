/*
 * Both building and gathering hand the work to the engine's option helpers, and one table of names
 * and types drives these as well as the reading. A generator later calls readResponseOptions with
 * the struct's stack position and a mask of what it needs. Errors come back as non-zero statuses,
 * and the first one ends the reading, so fields after it keep their neutral values.
 */
#include "figures/response_options.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/text/streams.h"

const OptionDescriptor responseOptionTable[] = {
    {"Delay", OptionTypeReal, 0, 0, {{0}}},    {"NegFreq", OptionTypeLogical, 0, 0, {{0}}},
    {"Offset", OptionTypeReal, 0, 0, {{0}}},   {"Range", OptionTypeEmpty, 1, 0, {{0}}},
    {"tOnly", OptionTypeLogical, 1, 0, {{0}}}, {"", OptionTypeEnd, 0, 0, {{0}}},
};

int responseset(EngineContext* ctx, int nargin, int, void*) {
  return buildOptionStructKeepingFields(ctx, nargin, responseOptionTable, "responseset");
}

int collectResponseOptions(EngineContext* ctx, int* n) {
  return collectOptionArguments(ctx, n, OptionCollectAnyOptionStruct, responseOptionTable);
}

namespace {

constexpr char DiscreteDelayWarning[] = "Delay option is ignored for discrete-time responses.";

// The range option: [] leaves no range, two elements give it, any other
// count is 21. The value is read from a copy that is dropped again.
int readRange(EngineContext* ctx, int position, ResponseOptions* out) {
  int st = pushOptionValue(ctx, position, "Range", responseOptionTable);
  // A struct without this field is no error: the range stays 0, 0, and the return comes before the
  // pop below, which belongs to a pushed value.
  if (st == ErrorUndefinedField) return 0;
  if (st != 0) return st;
  st = convertArgsToFloat(ctx, 0, false, nullptr);
  int count = 0;
  double *re = nullptr, *im = nullptr;
  if (st == 0) st = getDoubleArray(ctx, 0, nullptr, nullptr, &count, &re, &im);
  if (st == 0 && count == 2) {
    // The order is not checked here: [2 5] is in force, while [5 2] is stored but hasRange() is
    // false for it.
    out->rangeLow = re[0];
    out->rangeHigh = re[1];
  } else if (st == 0 && count != 0) {
    st = ErrorBadSize;
  }
  // Reached on failure too, since positions count from the stack's top: a value left behind would
  // shift `position` for the tOnly lookup that follows.
  popValues(ctx, 1);
  return st;
}

}  // namespace

int readResponseOptions(EngineContext* ctx, int position, bool discrete, int wanted,
                        ResponseOptions* out) {
  *out = ResponseOptions{};
  if (position < 0) return 0;
  const OptionDescriptor* table = responseOptionTable;
  int st = 0;
  // The mask's bits combine: wanted = 5 (1 + 4) reads Delay and NegFreq only.
  if (wanted & ResponseOptionDelay) {
    st = getOptionReal(ctx, position, "Delay", table, 0, &out->delay);
    if (st != 0) return st;
    // The delay is not cleared, so a discrete generator must disregard it itself.
    if (discrete && out->delay != 0) {
      st = writeStreamText(ctx, 2, DiscreteDelayWarning, int(std::strlen(DiscreteDelayWarning)));
      if (st == 0) st = writeStreamNewline(ctx, 2);
      if (st != 0) return st;
    }
  }
  if (wanted & ResponseOptionOffset) {
    st = getOptionReal(ctx, position, "Offset", table, 0, &out->offset);
    if (st != 0) return st;
  }
  uint8_t flag = 0;
  if (wanted & ResponseOptionNegFreq) {
    st = getOptionLogical(ctx, position, "NegFreq", table, 0, &flag);
    if (st != 0) return st;
    out->negativeFrequencies = flag != 0;
  }
  if (wanted & ResponseOptionRange) {
    st = readRange(ctx, position, out);
    if (st != 0) return st;
  }
  if (wanted & ResponseOptionTimeOnly) {
    st = getOptionLogical(ctx, position, "tOnly", table, 0, &flag);
    if (st != 0) return st;
    out->timeOnly = flag != 0;
  }
  return 0;
}
