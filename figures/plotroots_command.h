// plotroots: the roots of each row of a polynomial matrix as markers, each
// row's polynomial record followed by the record of its roots.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "figures/plot_frame.h"
#include "records/plot_style.h"
#include "records/subplot_record.h"

// Cells the roots of a degree-d polynomial take: the record and, behind
// it, the root finder's workspace.
int64_t polynomialRootsCells(int degree, bool complex);

// Appends the roots record [1, id, index, 2d + 9, full style, d, d real
// parts, d imaginary parts] of the polynomial (imaginary parts may be null)
// and widens the subplot's limits with the roots (and the origin for stems).
// 10001 when the record and the workspace do not fit.
int recordPolynomialRoots(double* list, int32_t capacity, int32_t* fill, const double* re,
                          const double* im, int degree, const PlotStyle* style, double id,
                          double index, SubplotRecord* subplot);

// plotroots(p [, style] [, id]).
int runPlotRootsCommand(EngineContext* ctx, int nargin, PlotTarget* target);
int plotrootsBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
