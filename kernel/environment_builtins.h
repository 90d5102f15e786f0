// Built-ins through which application code talks to its environment:
// ending the running handler (cancel), the instance's title, version and
// help texts (ovtitle, ovversion, ovhelp), its window size (ovwindowsize),
// idle processing (idlestate) and current language (ovcurrentlanguage).
// Each gets the BuiltinCallContext as its data; a negative output count
// means that the caller fixed none.
#pragma once

#include "engine/core/context.h"

int cancelBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int ovtitleBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int ovversionBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int ovhelpBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int ovwindowsizeBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int idlestateBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int ovcurrentlanguageBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
