// Built-ins of extra figure windows, in every kernel; without the host's
// figure callbacks each fails with "Not supported". figure creates an
// instance with a window of its own or makes one current (telling the
// host), currentfigure reads or sets the current figure without telling
// it, drawnow asks the host to redraw a figure now and figuretitle sets the
// current figure's window title.
#pragma once

#include "engine/core/context.h"

int figureBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int currentfigureBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int drawnowBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int figuretitleBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
