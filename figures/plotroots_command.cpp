// plotroots: each row of the polynomial argument gives a polynomial record
// (kind 45 real, 46 complex) and the record of its roots, drawn as markers.
#include "figures/plotroots_command.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "figures/plot_commands.h"
#include "figures/style_arguments.h"
#include "kernel/base/kernel_status.h"
#include "numerics/linalg/polynomial_roots.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"

namespace {

constexpr int32_t RealPolynomialKind = 45;
constexpr int32_t ComplexPolynomialKind = 46;
constexpr int32_t RootsRecordFixedCells = DisplayHeaderCells + DisplayStyleFullCells + 1;

int64_t rootsRecordCells(int d) { return RootsRecordFixedCells + 2 * int64_t(d); }

// The root finder's workspace: a copy of the coefficients and its own.
int64_t rootsWorkspaceCells(int d, bool complex) {
  // Coefficients come first, then the finder's own cells. Degree 2 takes 3 + 4 + 2 = 9 cells when
  // real and twice that, 18, when complex.
  const int64_t n = d;
  return complex ? 2 * (n + 1) + 2 * n * n + 2 * n : (n + 1) + n * n + n;
}

int64_t polynomialRecordCells(int d, bool complex) {
  // The extra cell holds the degree; degree 2 then adds 3 coefficient cells when real or 6 when
  // complex.
  return DisplayHeaderCells + 1 + (complex ? 2 : 1) * (int64_t(d) + 1);
}

bool isZeroCoefficient(const double* re, const double* im, int k) {
  // Both parts must vanish, so a leading 0+2i is kept and still sets the degree.
  return re[k] == 0 && (im == nullptr || im[k] == 0);
}

// The first coefficient kept of a row of `columns`: leading zeros are
// skipped, the last coefficient always stays.
int firstKept(const double* re, const double* im, int columns) {
  // The row 0 0 3 6 gives 2, hence degree 4 - 1 - 2 = 1; an all-zero row gives its last index and
  // degree 0.
  int k = 0;
  while (k < columns - 1 && isZeroCoefficient(re, im, k)) k++;
  return k;
}

}  // namespace

int64_t polynomialRootsCells(int degree, bool complex) {
  return rootsRecordCells(degree) + rootsWorkspaceCells(degree, complex);
}

int recordPolynomialRoots(double* list, int32_t capacity, int32_t* fill, const double* re,
                          const double* im, int degree, const PlotStyle* style, double id,
                          double index, SubplotRecord* subplot) {
  const int32_t at = *fill;
  const bool complex = im != nullptr;
  // The test covers the workspace too, although the fill later advances only over the record: the
  // scratch cells lie beyond it, free for the next record to overwrite.
  if (int64_t(at) + polynomialRootsCells(degree, complex) > capacity)
    return KernelErrorPlotOverflow;
  const int64_t length = rootsRecordCells(degree) - DisplayHeaderCells;
  writeDisplayRecordHeader(list, at, DisplayItemKindPlot, id, index, int32_t(length));
  packPlotStyle(list, at, style, false);
  double* payload = list + at + DisplayHeaderCells + DisplayStyleFullCells;
  payload[0] = degree;
  double* rootsRe = payload + 1;
  double* rootsIm = rootsRe + degree;
  // The coefficients are copied: the root finders may overwrite them.
  double* work = list + at + rootsRecordCells(degree);
  const int64_t n = degree;
  // Degree 0 has no roots: neither finder runs, and the record ends with its degree cell.
  if (degree > 0 && complex) {
    std::memcpy(work, re, sizeof(double) * size_t(n + 1));
    std::memcpy(work + n + 1, im, sizeof(double) * size_t(n + 1));
    findComplexPolynomialRoots(work, work + n + 1, degree, rootsRe, rootsIm, work + 2 * (n + 1));
  } else if (degree > 0) {
    std::memcpy(work, re, sizeof(double) * size_t(n + 1));
    findRealPolynomialRoots(work, degree, rootsRe, rootsIm, work + n + 1);
  }
  // Roots are points of the complex plane, with the real part as x and the imaginary part as y.
  extendSubplotLimits(subplot, rootsRe, rootsIm, nullptr, degree);
  if (style->flags & StyleStems) includeOriginInLimits(subplot, true, true, false);
  *fill = at + int32_t(rootsRecordCells(degree));
  return StatusOk;
}

int runPlotRootsCommand(EngineContext* ctx, int nargin, PlotTarget* target) {
  int n = nargin;
  double id = -1;
  int st = takeNamedPlotId(ctx, &n, &id);
  if (st != 0) return st;
  if (hasNamedArgs(ctx, n)) return reportUnknownNamedArgument(ctx, n, "plotroots takes id=");
  if (n > 3) return ErrorTooManyArgin;
  if (n < 1) return ErrorTooFewArgin;
  // The id is read in place, not popped, so n stays 3 and the positions computed from it below
  // remain right.
  if (n == 3) {
    int rows = 0, columns = 0;
    double *re = nullptr, *im = nullptr;
    if (getDoubleMatrix(ctx, 0, &rows, &columns, &re, &im) != 0 || rows != 1 || columns != 1)
      return ErrorBadArgument;
    id = re[0];
  }
  PlotStyle base;
  initPlotStyle(&base);
  base.lineStyle = 0;
  base.marker = 'x';
  PlotStyleList styles{&base, 1};
  if (n >= 2) {
    PlotStyle* parsed = nullptr;
    int32_t count = 0;
    // Position n - 2 is the second argument in both forms: the top of two arguments, or the one
    // under the id.
    st = getStyleArgument(ctx, n - 2, &base, &parsed, &count);
    if (st != 0) return st;
    if (count > 0) styles = {parsed, count};
  }
  int rows = 0, columns = 0;
  double *re = nullptr, *im = nullptr;
  if (getDoubleMatrix(ctx, n - 1, &rows, &columns, &re, &im) != 0) return ErrorWrongType;
  // A single column holds constants at most, so the call succeeds without records and without
  // opening the list.
  if (columns <= 1 || rows == 0) {
    popValues(ctx, n);
    return StatusOk;
  }
  // Everything is reserved first, so that a call that does not fit writes
  // nothing; a row's workspace lies behind its records.
  const bool complex = im != nullptr;
  int64_t cells = 0, needed = 0;
  for (int r = 0; r < rows; r++) {
    const int64_t row = int64_t(r) * columns;
    const int d = columns - 1 - firstKept(re + row, complex ? im + row : nullptr, columns);
    const int64_t end =
        cells + polynomialRecordCells(d, complex) + polynomialRootsCells(d, complex);
    // The peak need not fall on the last row. Real rows of degree 10 and then 0 need 121 scratch
    // cells at the first but 1 at the second, so the largest end is kept while cells carries only
    // the records forward.
    if (end > needed) needed = end;
    cells += polynomialRecordCells(d, complex) + rootsRecordCells(d);
  }
  st = reservePlotRecords(target, needed);
  if (st != 0) return st;
  for (int r = 0; r < rows; r++) {
    const int64_t row = int64_t(r) * columns;
    const double* rowIm = complex ? im + row : nullptr;
    const int first = firstKept(re + row, rowIm, columns);
    const int d = columns - 1 - first;
    // The fill is read afresh for each row, since the previous row's two records have moved it.
    const int32_t at = *target->fill;
    writeDisplayRecordHeader(target->list, at, complex ? ComplexPolynomialKind : RealPolynomialKind,
                             id, r + 1,
                             int32_t(polynomialRecordCells(d, complex) - DisplayHeaderCells));
    double* payload = target->list + at + DisplayHeaderCells;
    payload[0] = d;
    std::memcpy(payload + 1, re + row + first, sizeof(double) * size_t(d + 1));
    // Imaginary parts start behind the degree cell and the d + 1 real coefficients, at 1 + (d +
    // 1).
    if (complex) std::memcpy(payload + 2 + d, rowIm + first, sizeof(double) * size_t(d + 1));
    *target->fill = at + int32_t(polynomialRecordCells(d, complex));
    // The reservation already covered this row's records and workspace, so the capacity test
    // inside holds here.
    st = recordPolynomialRoots(target->list, target->capacity, target->fill, re + row + first,
                               complex ? rowIm + first : nullptr, d, &styles.at(r), id, r + 1,
                               target->subplot);
    if (st != 0) return st;
  }
  popValues(ctx, n);
  return StatusOk;
}

int plotrootsBuiltin(EngineContext* ctx, int nargin, int, void* data) {
  PlotTarget target;
  int st = findKernelPlotTarget(data, &target);
  // The command pops its arguments on success and may replace the style before an overflow is
  // found; running on copies keeps the originals for a rerun.
  if (st == 0) st = runPlotWorker(ctx, nargin, &target, runPlotRootsCommand);
  if (st == 0) reportPlotContentsChanged(data);
  return st;
}
