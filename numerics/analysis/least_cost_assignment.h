// The assignment problem: each of `rows` items to a different one of
// `columns` places (rows <= columns) at the least total cost, the costs
// given row by row. Nothing is allocated.
#pragma once

#include <cstdint>

// Doubles of working space of findLeastCostAssignment.
inline int64_t leastCostAssignmentWorkSize(int rows, int columns) {
  return int64_t(rows) + 1 + 5 * (int64_t(columns) + 1);
}

// assignment[j] receives the place (0-based, as a double) of row j. Where
// every row's cheapest place is a different one that choice is taken at
// once (rows x columns steps); otherwise the Hungarian method with row and
// column potentials, rows^2 x columns steps at most whatever the costs.
// The costs must be finite.
void findLeastCostAssignment(int rows, int columns, const double* cost, double* work,
                             double* assignment);
