// lyap and dlyap: X replaces W (the last argument) on the stack; the
// kernels' workspace is checked for room before anything changes.
#include "numerics/linalg/lyapunov_builtin.h"

#include <cstdint>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/linalg/lyapunov.h"

namespace {

struct Operand {
  int rows = 0, columns = 0;
  double* data = nullptr;
};

Operand readOperand(EngineContext* ctx, int depth) {
  Operand o;
  double* im = nullptr;
  getDoubleMatrix(ctx, depth, &o.rows, &o.columns, &o.data, &im);
  return o;
}

bool isSquareOfOrder(const Operand& o, int n) { return o.rows == n && o.columns == n; }

// The workspace for orders n and m at the data stack's tail.
int takeWorkspace(EngineContext* ctx, int n, int m, double** work) {
  const int64_t cells = getLyapunovWorkspaceSize(n, m);
  if (!hasDataRoom(ctx, cells)) return ErrorDataOverflow;
  void* p = nullptr;
  int st = getDataStackTail(ctx, int(cells), &p);
  *work = static_cast<double*>(p);
  return st;
}

}  // namespace

int natives::lyap(EngineContext* ctx, int nargin, int, void*) {
  int st = checkArgumentSignature(ctx, nargin, "RR[R");
  if (st != 0) return st;
  const Operand w = readOperand(ctx, 0), a = readOperand(ctx, nargin - 1);
  const int n = w.rows, m = w.columns;
  Operand b;
  if (nargin == 3) b = readOperand(ctx, 1);
  // Without B the equation needs a square W: B is A' of order n.
  if (!isSquareOfOrder(a, n) || (nargin == 3 ? !isSquareOfOrder(b, m) : m != n))
    return ErrorIncompatibleSize;
  if (n > 0 && m > 0) {
    double* work = nullptr;
    st = takeWorkspace(ctx, n, m, &work);
    if (st != 0) return st;
    if (!solveSylvesterEquation(a.data, n, b.data, m, w.data, work)) return ErrorNoConvergence;
  }
  dropValuesBelowTop(ctx, 1, nargin - 1);
  return StatusOk;
}

int natives::dlyap(EngineContext* ctx, int nargin, int, void*) {
  int st = checkArgumentSignature(ctx, nargin, "RR");
  if (st != 0) return st;
  const Operand w = readOperand(ctx, 0), a = readOperand(ctx, 1);
  const int n = w.rows;
  if (!isSquareOfOrder(w, n) || !isSquareOfOrder(a, n)) return ErrorBadSize;
  if (n > 0) {
    double* work = nullptr;
    st = takeWorkspace(ctx, n, n, &work);
    if (st != 0) return st;
    if (!solveDiscreteLyapunovEquation(a.data, n, w.data, work)) return ErrorNoConvergence;
  }
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}
