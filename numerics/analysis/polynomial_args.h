// Reading polynomial arguments of the polynomial and control built-ins:
// plain double vectors or matrices whose rows are polynomials, and the
// room checks of their results and workspaces.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Codes of the engine's error table without a name in the status enum.
constexpr int ErrorNonVector = 22;     // "nonVector", "Non-vector array"
constexpr int ErrorNonRowVector = 24;  // "nonRowVector", "Not a row vector"

struct PolynomialArg {
  int rows = 0, columns = 0;
  double* re = nullptr;
  double* im = nullptr;  // null for real coefficients
  int64_t count() const { return int64_t(rows) * columns; }
};

// A plain double matrix at the stack position (46 otherwise).
int readPolynomialMatrix(EngineContext* ctx, int position, PolynomialArg* p);
// The same, and a vector (a row, a column or empty: 22 otherwise).
int readPolynomialVector(EngineContext* ctx, int position, PolynomialArg* p);

// The cells of the data stack's tail as doubles (room reserved before).
double* takeDataStackTail(EngineContext* ctx, int64_t cells);
