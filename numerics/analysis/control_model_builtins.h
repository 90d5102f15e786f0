// The control model built-ins c2dm, d2cm, ss2tf, tf2ss and zp2ss, and the
// records that make them (with margin and dmargin) a plot section of their
// own until the kernel's plot section takes the rows over.
#pragma once

#include "engine/core/context.h"
#include "engine/core/tables.h"

int c2dmBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int d2cmBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int ss2tfBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int tf2ssBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int zp2ssBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);

// "!Orvane" with c2dm, d2cm, ss2tf, tf2ss, zp2ss, margin and dmargin, then
// the empty terminating record.
extern const BuiltinRecord controlModelBuiltinTable[];
