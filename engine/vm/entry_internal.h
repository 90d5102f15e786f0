// Pieces shared by the execution entry points.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Pushes the code written at data-stack cell `start` (== the used length) as
// the temporary code value {0, k, k} of the innermost frame, which then owns
// it (word 6). The tail of the last cell is zeroed.
int pushCodeValue(EngineContext* ctx, int32_t start, int32_t units);

// The 32-byte local names of frame fi by its word 21 (or the names after the
// slots of a named-variables frame), checked to lie inside their area; null
// when the frame has none.
const char* frameNameTable(EngineContext* ctx, int32_t fi);

// A code overflow (6) from compiling into a buffer on the data stack means
// that the buffer was too small (3), unless the code area itself is too
// full to intern one more name; a statement too long for the record area
// (188) is cured by a larger data stack as well.
int bufferOverflowStatus(EngineContext* ctx, int status);

// Text evaluated in a frame without variables of its own (eval in a script)
// creates its variables in the named-variables frame further out whose
// spare slots it was given. When those ran out, that frame gets `extra`
// more, or as many as it has when that is more (so that n new names take
// O(log n) attempts): the frames and values above it move up. 0 when the
// slots were added; 1 when the descriptor stack lacks the room; 187
// ("varTableOverflow") when there is no such frame, when it has as many
// slots as a unit may have variables, or when a function or a calling
// built-in lies between (positions into the frames above may be held
// there).
int growOuterVariableTable(EngineContext* ctx, int32_t extra);
