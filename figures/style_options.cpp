/*
 * Recognises the style arguments of a plot command by one shared table of option names.
 * collectStyleOptions steps over the named pairs on top of the stack, looks below them for a style
 * structure, and calls collectOptionArguments when it finds one or when a pair names a style
 * option. Otherwise the arguments stay as they are. plotset builds its struct from the same table,
 * so a row added there reaches both.
 */
#include "figures/style_options.h"

#include "engine/core/containers.h"
#include "engine/core/names.h"
#include "engine/core/value_stack.h"
#include "figures/style_arguments.h"

const OptionDescriptor styleOptionTable[] = {
    {"ArrowEnd", OptionTypeLogical, 0, 0, {{0}}},
    {"ArrowStart", OptionTypeLogical, 0, 0, {{0}}},
    {"Color", OptionTypeEmpty, 0, 0, {{0}}},
    {"Fill", OptionTypeLogical, 0, 0, {{0}}},
    {"FillColor", OptionTypeEmpty, 0, 0, {{0}}},
    {"LineStyle", OptionTypeString, 0, 0, {.text = nullptr}},
    {"LineWidth", OptionTypeEmpty, 0, 0, {{0}}},
    {"Marker", OptionTypeString, 0, 0, {.text = nullptr}},
    {"MarkerEdgeColor", OptionTypeEmpty, 0, 0, {{0}}},
    {"MarkerFaceColor", OptionTypeEmpty, 0, 0, {{0}}},
    {"Size", OptionTypeEmpty, 0, 0, {{0}}},
    {"Stairs", OptionTypeLogical, 0, 0, {{0}}},
    {"Stems", OptionTypeLogical, 0, 0, {{0}}},
    {"", OptionTypeEnd, 0, 0, {{0}}},
};

namespace {

// Whether a named argument among the trailing pairs names a style option.
bool hasNamedStyleArgument(EngineContext* ctx, int named) {
  // With two pairs named is 4, so the names lie at positions 1 and 3, each just below its value.
  for (int q = 1; q < named; q += 2) {
    const char* name;
    int length;
    if (getNameByKey(ctx, valueInfo(ctx, q), &name, &length) == 0 &&
        findOptionDescriptor(styleOptionTable, name, length) >= 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

int collectStyleOptions(EngineContext* ctx, int* argumentCount) {
  int n = *argumentCount;
  int named = 0;
  while (named + 1 < n && valueFlags(ctx, named + 1) == ValueFlagNamedArgMarker) named += 2;
  int candidate = -1;
  // Position 0 is the last argument, so of several style structures the one nearest the end of the
  // call is taken.
  for (int p = named; p < n && candidate < 0; p++) {
    if (isStructOrStructArray(ctx, p) && isStyleArgument(ctx, p)) candidate = p;
  }
  if (candidate >= 0) {
    int count = 0;
    int status = getContainerShape(ctx, candidate, 's', nullptr, nullptr, &count, nullptr, nullptr);
    if (status != 0) return status;
    if (count > 1) return 0;  // several styles stay a struct array
    return collectOptionArguments(ctx, argumentCount, OptionCollectAnyOptionStruct,
                                  styleOptionTable);
  }
  // Pairs that name no style option stay on the stack, with argumentCount unchanged.
  if (!hasNamedStyleArgument(ctx, named)) return 0;
  return collectOptionArguments(ctx, argumentCount, OptionCollectNone, styleOptionTable);
}

int plotset(EngineContext* ctx, int nargin, int, void*) {
  return buildOptionStructKeepingFields(ctx, nargin, styleOptionTable, "plotset");
}
