// Built-ins through which application code reads and sets the layout of
// its figure: the grid of plots (subplots), scale and option settings and
// 3-D views (subplotprops), the free layout's rectangles, springs and
// figure size (subplotpos, subplotspring, subplotsize), each subplot's
// _param (subplotparam), clearing the figure (clf) and asking for a redraw
// (redraw). A successful setting call reports the figure changed and saves
// the layout variables.
#pragma once

#include "engine/core/context.h"

int subplotsBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int subplotpropsBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int subplotposBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int subplotspringBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int subplotsizeBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int subplotparamBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int clfBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int redrawBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
