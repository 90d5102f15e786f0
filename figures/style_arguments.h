// Styles and colours taken from the arguments of plot commands on the value
// stack: colour arguments, style strings and style structures.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "records/plot_style.h"

int getColorArgument(EngineContext* ctx, uint32_t* colour, bool* given);
bool isStyleArgument(EngineContext* ctx, int position);
int getStyleArgument(EngineContext* ctx, int position, const PlotStyle* base, PlotStyle** styles,
                     int32_t* count);
// 108 naming the style text (16-bit units) that is no style: an option
// name given without its value reads as one.
int reportUnknownStyle(EngineContext* ctx, const uint8_t* units, int32_t length);

// One (text, character) pair of a string option's table; a null text ends it.
struct StyleStringChoice {
  const char* text;
  char character;
};
// Field readers of getStyleArgument for element n (from 1) of the struct (array)
// at a position. An absent field gives the default (strings and colours:
// nothing given); a text no choice has, or more than one value where one
// is read, gives 108 naming the field.
int getStyleStringOption(EngineContext* ctx, int position, int element, const char* name,
                         int nameLength, const StyleStringChoice* choices, char* value,
                         bool* given);
int getStyleLogicalOption(EngineContext* ctx, int position, int element, const char* name,
                          int nameLength, bool defaultValue, bool* value);
int getStyleRealOption(EngineContext* ctx, int position, int element, const char* name,
                       int nameLength, double defaultValue, double* value);
int getStyleColorOption(EngineContext* ctx, int position, int element, const char* name,
                        int nameLength, uint32_t* colour, bool* given);
