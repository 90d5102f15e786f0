// The computational geometry built-ins of the "!Nuvex" section.
#pragma once

#include "engine/core/context.h"

namespace natives {

// [T, onHull] = delaunayn(X) and delaunay(x, y).
int delaunaynBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int delaunayBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
// [V, C] = voronoin(X) and voronoi(x, y) (cells in angular order).
int voronoinBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int voronoiBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
// idx = tsearchn(X, T, XI); yi = griddatan(X, y, XI [, method]).
int tsearchnBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int griddatanBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
// griddata(x, y, z, xi, yi [, method]) (data word 'g') and
// tsearch(x, y, tri, xi, yi) ('t').
int griddataBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives
