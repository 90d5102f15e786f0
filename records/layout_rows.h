// The numbers that the layout variables hold for one subplot: its part of
// _pl (plot reference, flag word, locked ranges and, in free layout, its
// rectangle) and its row of _3d (index and 3-D view).
#pragma once

#include <cstdint>

#include "records/subplot_record.h"

constexpr int LayoutValuesGrid = 6;
constexpr int LayoutValuesFree = 10;
constexpr int LayoutViewValues = 17;

// Flag word bits of _pl.
enum LayoutFlagBits : int32_t {
  LayoutFlagLogX = 0x1,
  LayoutFlagGridX = 0x20,
  LayoutFlagLogY = 0x40,
  LayoutFlagDbY = 0x80,
  LayoutFlagGridY = 0x800,
  LayoutFlagEqual = 0x1000,
  LayoutFlagGridNormal = 0x2000,
  LayoutFlagGridFull = 0x4000,
  LayoutFlagNoFrame = 0x8000,
  LayoutFlagNoTitle = 0x10000,
  LayoutFlagSelected = 0x20000,
  LayoutFlagLegend = 0x40000,
  LayoutFlagNoMargins = 0x80000,
  LayoutFlagLegendLeft = 0x100000,
  LayoutFlagLegendBottom = 0x200000,
  LayoutFlagUnit = 0x400000,
};

int32_t encodeLayoutFlagWord(const SubplotRecord* subplot, bool selected);
// Writes the subplot's 6 (grid) or 10 (free layout) values.
void writeLayoutValues(const SubplotRecord* subplot, bool selected, bool freeLayout, double* out);
// Writes the 17 view values of a 3-D subplot.
void writeLayoutViewValues(const SubplotRecord* subplot, int32_t index, double* out);

// A stored number taken as an integer word: NaN and out-of-range values
// give 0, which no flag or index test mistakes for a set bit.
int32_t layoutWordOf(double x);
// The scale bits and the option bits a flag word stands for.
int32_t decodeLayoutScaleBits(int32_t word);
int32_t decodeLayoutOptionBits(int32_t word);
// Sets a subplot's view from its 17 view values (the index unread) and
// recomputes its view transform.
void applyLayoutViewValues(SubplotRecord* subplot, const double* values);
