// The message of an option argument that names no option.
#pragma once

#include "engine/core/context.h"

// Reports 108 (unknownOpt) for the argument at position: the message quotes
// it (a char array, at most 40 characters; other values are not quoted)
// and lists what is offered ("Unknown option 'sideways': sort takes 'ascend'
// or 'descend'"). Returns 108, or 5 when the heap has no room for the record.
int reportUnknownOptionArgument(EngineContext* ctx, int position, const char* offered);
