// The built-ins through which application code reads and sets special
// variables directly (firstrun, _x ... _param, _event, _key, _fd, _width,
// _height, _xdata, _cursor, _msg, _idletime, _idleprop), and the values
// they share with the handler runner.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "kernel/kernel_context.h"

// _event: the name of the event kind (empty while eventHidden is set).
int pushEventName(KernelContext* context, int32_t instance);
// _width and _height: the figure rectangle times the device scale.
int pushFigureExtent(KernelContext* context, int32_t instance, bool height);
// _xdata and _xdatatype of the event.
int pushExchangeData(KernelContext* context, int32_t id);
// The effect of a special output at stack position `position`: _msg,
// _cursor, _idlerate, _idleamount (_xdata and _xdatatype come with the
// exchange data). Others: nothing.
int applySpecialOutput(KernelContext* context, int32_t instance, int32_t id, int32_t position,
                       int32_t linkId, char* buffer, int32_t capacity, int32_t* length);

// Built-in functions (data: the BuiltinCallContext).
int firstrunBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
template <int32_t Id>
int specialValueBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int eventBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int keyBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int fdBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int widthBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int heightBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int xdataBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int xdatatypeBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int cursorBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int msgBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int idletimeBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int idlepropBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
// The function-table index of the innermost frame's function when that is
// a constant definition; 400 otherwise (no frame, code outside a function,
// an ordinary function).
int autoBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
