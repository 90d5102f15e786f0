// The message of an option argument that names no option.
#pragma once

#include "engine/core/context.h"

// Reports 108 (unknownOpt) for the argument at position: the message quotes
// it (a char array, at most 40 characters; other values are not quoted)
// and lists what is offered ("Unknown option 'sideways': sort takes 'ascend'
// or 'descend'"). Returns 108, or 5 when the heap has no room for the record.
int reportUnknownOptionArgument(EngineContext* ctx, int position, const char* offered);
// What the built-ins that make numbers of a class offer.
constexpr const char* NumericClassesOffered =
    "the classes are 'double', 'single', 'int8', 'uint8', 'int16', 'uint16', 'int32', "
    "'uint32', 'int64' and 'uint64'";

// Reports 130 (unknownNamedArg) naming the named argument whose marker is
// at position ("Unknown named argument 'Foo'"); with offered, what the
// function takes follows. Returns 130, or 5 as above.
int reportNamedArgumentAt(EngineContext* ctx, int position, const char* offered = nullptr);
// The same for the first named argument among the n arguments on top.
int reportUnknownNamedArgument(EngineContext* ctx, int n, const char* offered = nullptr);
