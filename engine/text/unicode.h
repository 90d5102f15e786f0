// Unicode built-ins: UTF-8 bytes to and from char arrays, and the general
// category of a character.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// The general category of a 16-bit code unit, 0 to 29 (Lu, Ll, Lt, Lm, Lo,
// Mn, Mc, Me, Nd, Nl, No, Pc, Pd, Ps, Pe, Pi, Pf, Po, Sm, Sc, Sk, So, Zs,
// Zl, Zp, Cc, Cf, Cs, Co, Cn).
int lookupUnicodeCategory(uint16_t unit);
// Its two-letter name.
const char* unicodeCategoryName(int category);

// utf8encode(char array): uint8 row of the UTF-8 bytes of its units.
int utf8encode(EngineContext* ctx, int nargin, int nargout, void* data);
// utf8decode(int8, uint8 or logical array): char row of the decoded units;
// bytes that start no valid sequence are skipped.
int utf8decode(EngineContext* ctx, int nargin, int nargout, void* data);
// unicodeclass(one character): its category name.
int unicodeclass(EngineContext* ctx, int nargin, int nargout, void* data);
