// The Fourier transform built-ins of the "!Nuvex" section.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

namespace natives {

// fft and ifft (data word 'f' or 'i'): fft(x), fft(x, n), fft(x, n, dim).
int fftBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
// fft2, ifft2 ('2', 'I'), fftn and ifftn ('f', 'i'): the transform along the
// first two or all dimensions, after resizing to the sizes given.
int fftnBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
// The same for `y = fft(...)` and the like: the result made straight in
// y's block (slotWord names it) where it is a plain matrix, leaving a void
// value; otherwise pushed as by the built-ins.
int fftIntoVariable(EngineContext* ctx, int nargin, void* data, int32_t* slotWord);
int fftnIntoVariable(EngineContext* ctx, int nargin, void* data, int32_t* slotWord);

}  // namespace natives
