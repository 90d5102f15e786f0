// Dense linear programming: maximise f'x subject to A x <= b and
// lb <= x <= ub by a two-phase simplex method with an explicit basis
// inverse. Matrices are row by row; the caller lends all workspace.
#pragma once

#include <cstdint>

// Doubles of workspace solveLinearProgram needs for m rows and n variables
// (the transformed problem, the simplex workspace and the flags).
int64_t linearProgramWorkspaceCells(int m, int n);

// Maximises f'x over A x <= b (A m x n) and the bounds of the first lbCount
// and ubCount variables (-Inf, +Inf or NaN: no bound; lb and ub may be null
// when their count is 0). Returns true with x filled: the optimum, all NaN
// when infeasible, all +Inf when unbounded; false when an iteration limit
// was reached or the optimum found does not meet the constraints (beyond
// the rounding of their terms). work: linearProgramWorkspaceCells(m, n)
// doubles.
bool solveLinearProgram(const double* a, const double* b, const double* f, int m, int n,
                        const double* lb, int lbCount, const double* ub, int ubCount, double* x,
                        double* work);

// Doubles of workspace the simplex needs for m rows and n variables.
int64_t simplexWorkspaceCells(int m, int n);

enum LinearProgramOutcome {
  LinearProgramOptimal,
  LinearProgramInfeasible,
  LinearProgramUnbounded,
  LinearProgramIterationLimit,
};
// The two-phase simplex on A x <= b (A m x n, changed: rows with b_i < 0 are
// negated and b may be perturbed), x >= 0 except where freeFlags[j] is
// non-zero; x is filled only for an optimum. work: simplexWorkspaceCells(m, n).
int runLinearProgramSimplex(double* a, double* b, const double* f, const uint8_t* freeFlags, int m,
                            int n, double* x, double* work);
// Fills x with NaN (infeasible) or +Inf (unbounded); false for the
// iteration limit, true otherwise.
bool reportLinearProgramOutcome(int outcome, double* x, int n);

// The state of one simplex solve. Variables are numbered: structural 0 ..
// n-1, the slack of row i n + i, artificial k n + m + k. slackSign[i] is +1,
// or -1 for a negated row; artificialRow[k] is the row of artificial k.
struct SimplexTableau {
  const double* a;  // m x n
  const double* b;
  const uint8_t* freeFlags;
  const int32_t* slackSign;
  const int32_t* artificialRow;
  int m, n, artificialCount;
  int32_t* basic;     // m: the basic variable of each row
  int32_t* nonBasic;  // nonBasicCount entries
  int nonBasicCount;
  double* binv;    // m x m basis inverse
  double* column;  // m: B^-1 a_e of the entering variable
};

enum SimplexStep {
  SimplexPivoted = 0,     // a pivot with a positive step
  SimplexOptimal = 1,     //
  SimplexDegenerate = 2,  // a pivot with a zero (or negative) step
  SimplexUnbounded = 3,
};

// One pricing and ratio test and, when a pivot exists, the exchange. A null
// f means phase 1 (cost -1 for artificial variables, 0 for all others); in
// phase 2 artificial variables neither enter nor leave.
int selectSimplexPivot(SimplexTableau& t, const double* f);

// Makes non-basic variable nonBasic[position] basic in row `row`, t.column
// holding its B^-1 a_e, and updates the basis inverse in product form.
void exchangeSimplexBasis(SimplexTableau& t, int position, int row);
