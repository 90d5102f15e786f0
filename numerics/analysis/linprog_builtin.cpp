// linprog: the solver maximises, so f is negated; x is written over f's
// cells, which become the result once the arguments are dropped. Room for
// the workspace and x is checked before anything changes.
#include "numerics/analysis/linprog_builtin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/analysis/linear_program.h"

namespace {

struct Operand {
  int rows = 0, columns = 0;
  double* data = nullptr;
};

int readOperand(EngineContext* ctx, int depth, Operand* o) {
  double* im = nullptr;
  int st = getDoubleMatrix(ctx, depth, &o->rows, &o->columns, &o->data, &im);
  if (st == ErrorWrongTypeInternal || im != nullptr) return ErrorWrongType;
  return st;
}

// The workspace of the solver for m rows and n variables: the larger of the
// figure the built-in has always taken and what the solver asks for.
int64_t workspaceCells(int64_t m, int64_t n) {
  const int64_t k = m + n;
  const int64_t figure = m + n * (k + 3) + n / 4 + k * (k + 1) + (5 * k + n) / 2 + 2;
  return std::max(figure, linearProgramWorkspaceCells(int(m), int(n)));
}

}  // namespace

int natives::linprog(EngineContext* ctx, int nargin, int, void*) {
  int st = checkArgumentSignature(ctx, nargin, "RRR[RR");
  if (st != 0) return st;
  Operand f, a, b, lb, ub;
  if ((st = readOperand(ctx, nargin - 2, &a)) != 0) return st;
  if ((st = readOperand(ctx, nargin - 1, &f)) != 0) return st;
  if ((st = readOperand(ctx, nargin - 3, &b)) != 0) return st;
  if (nargin >= 4 && (st = readOperand(ctx, nargin - 4, &lb)) != 0) return st;
  if (nargin >= 5 && (st = readOperand(ctx, nargin - 5, &ub)) != 0) return st;
  const int m = a.rows;
  const int n = m == 0 ? f.columns : a.columns;
  if (f.columns != n || (n > 0 && f.rows != 1)) return ErrorIncompatibleSize;
  if (b.rows != m || b.columns > 1) return ErrorIncompatibleSize;
  for (const Operand* bound : {&lb, &ub})
    if (bound->rows > n || bound->columns > 1) return ErrorIncompatibleSize;
  // NaN in the costs, the constraints or the bounds has no answer (the
  // simplex would give NaN or 0 entries as if solved, and a NaN bound would
  // drop the bound and answer Inf): refused, naming the argument.
  const Operand* operands[] = {&f, &a, &b, &lb, &ub};
  const char* names[] = {"f", "A", "b", "lb", "ub"};
  for (int o = 0; o < 5; o++)
    for (int64_t k = 0; k < int64_t(operands[o]->rows) * operands[o]->columns; k++)
      if (std::isnan(operands[o]->data[k])) {
        const std::string text = std::string("Bad argument: ") + names[o] + " holds NaN";
        return reportErrorWithText(ctx, ErrorBadArgument, text.c_str());
      }
  const int64_t cells = workspaceCells(m, n) + n;
  if (cells > INT32_MAX || !hasDataRoom(ctx, cells)) return ErrorDataOverflow;
  void* tail = nullptr;
  if ((st = getDataStackTail(ctx, int(cells), &tail)) != 0) return st;
  double* x = static_cast<double*>(tail);
  double* work = x + n;
  for (int j = 0; j < n; j++) f.data[j] = -f.data[j];
  if (!solveLinearProgram(a.data, b.data, f.data, m, n, lb.data, lb.rows, ub.data, ub.rows, x,
                          work))
    return ErrorNoConvergence;
  // f is the deepest argument: once all are dropped its cells are the
  // first n of the free data stack, where the n x 1 result goes.
  if (n > 0) std::memmove(f.data, x, size_t(n) * sizeof(double));
  popValues(ctx, nargin);
  double* out = nullptr;
  return pushDoubleMatrix(ctx, n, 1, &out, nullptr);
}
