// The Fourier transform built-ins of the "!Nuvex" section.
#pragma once

#include "engine/core/context.h"

namespace natives {

// fft and ifft (data word 'f' or 'i'): fft(x), fft(x, n), fft(x, n, dim).
int fftBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
// fft2, ifft2 ('2', 'I'), fftn and ifftn ('f', 'i'): the transform along the
// first two or all dimensions, after resizing to the sizes given.
int fftnBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives
