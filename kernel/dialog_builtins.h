// The dialog built-ins: dialog shows a message or lets the user edit values
// as source text through the host's dialog callback; dialogset builds its
// options struct (NPrec, Prompt, Title, Format, OKIsDefault, SingleLine,
// NoChangeIsCancel).
#pragma once

#include "engine/core/context.h"
#include "engine/core/options.h"

extern const OptionDescriptor dialogOptionTable[];

int dialogBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
int dialogsetBuiltin(EngineContext* engine, int nargin, int nargout, void* data);
