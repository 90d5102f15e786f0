#pragma once
// How a table's columns share the line: a scan of the table's source
// lines, once per table, that tells the templates the number of columns
// and, for a table too wide for a line, each column's part of it.
#include <cstdint>

struct MarkupConverterState;

// Sets `columns` (an upper bound of the cells in the widest row, plus one
// for the separator that ends every cell) and `columnShares` for the
// table whose first '|' is at `position`.
void measureMarkupTable(const char* source, int32_t length, int32_t position,
                        MarkupConverterState* state);
// Template variable w: the current cell's part of the line in thousandths,
// 0 where the table fits on a line as it is (or the cell is past the
// measured columns).
int32_t markupCellShare(const MarkupConverterState* state);
