// In the sanitizer build, the cells that a removal or a move of values
// leaves behind above the new top are overwritten with a NaN pattern, so a
// pointer into the value stack kept across such a call reads garbage in
// the tests at once instead of the old value by luck.
#pragma once

#include <cstdint>

#include "engine/core/address_sanitizer.h"

constexpr bool PoisonVacatedCells = AddressSanitized;

// A quiet NaN whose low words read as large negative integers.
constexpr uint64_t VacatedCellPattern = 0xFFF8DEADBEEFDEADull;

inline void poisonVacatedCells(uint64_t* from, int64_t cells) {
  if constexpr (PoisonVacatedCells) {
    for (int64_t i = 0; i < cells; i++) from[i] = VacatedCellPattern;
  }
}
