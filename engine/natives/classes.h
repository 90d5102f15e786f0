// Classes and objects: an object is a container whose kind is the negative
// NameKey of its class name, with its parent objects as its leading elements
// (each keyed by its own class key) and its fields after them. The natives
// name classes, make and test objects, record class precedence for method
// dispatch and list a class's methods.
#pragma once

#include "engine/core/context.h"

// The class name of the value on top: true with its bytes (read-only text or
// a name pool entry) and their count; false for a value without a name.
// Nothing in the runtime calls it; its test keeps it working.
bool getValueClassName(EngineContext* ctx, const char** bytes, int* length);

namespace natives {

int nativeClass(EngineContext* ctx, int nargin);
int isobject(EngineContext* ctx);
int isa(EngineContext* ctx);
int methods(EngineContext* ctx, int nargout);
// inferiorto (flag 0) and superiorto (flag 1).
int declareClassPrecedence(EngineContext* ctx, int flag, int nargin);

}  // namespace natives
