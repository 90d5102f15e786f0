// The built-ins of the quaternion class, section "!quaternion" of the
// engine's table. quaternion, isquaternion and rpy2q are ordinary functions;
// every other record is a method, reached through the engine's dispatch on
// the extension type of an argument (operators, core functions, display,
// indexing and end). Each pushes its result whole before it removes its
// arguments, so an overflow leaves the stack as it was.
#pragma once

#include "engine/core/context.h"

namespace natives {

// Values, construction and text.
int quaternion(EngineContext* ctx, int nargin, int nargout, void* data);
int isquaternion(EngineContext* ctx, int nargin, int nargout, void* data);
int rpy2q(EngineContext* ctx, int nargin, int nargout, void* data);
int quaternionDouble(EngineContext* ctx, int nargin, int nargout, void* data);
// q2str with one output, disp with none.
int q2str(EngineContext* ctx, int nargin, int nargout, void* data);
int quaternionSize(EngineContext* ctx, int nargin, int nargout, void* data);
// Data 'l' length, 'd' ndims, 'e' numel.
int quaternionLength(EngineContext* ctx, int nargin, int nargout, void* data);
int quaternionIsempty(EngineContext* ctx, int nargin, int nargout, void* data);
// The "+dump" hook: the value on top as source text into out (capacity
// bytes); the dumper removes the value.
int dumpQuaternion(EngineContext* ctx, char* out, int capacity, int* length, void* data);

// Arithmetic.
int quaternionPlus(EngineContext* ctx, int nargin, int nargout, void* data);
int quaternionMinus(EngineContext* ctx, int nargin, int nargout, void* data);
int quaternionUminus(EngineContext* ctx, int nargin, int nargout, void* data);
int quaternionUplus(EngineContext* ctx, int nargin, int nargout, void* data);
// Products and quotients: data 't' times, 'T' mtimes, 'r' rdivide,
// 'R' mrdivide, 'l' ldivide, 'L' mldivide.
int quaternionLdivide(EngineContext* ctx, int nargin, int nargout, void* data);
// Data 'p' power, 'm' mpower.
int quaternionMpower(EngineContext* ctx, int nargin, int nargout, void* data);
// Data 'e' eq, 'n' ne.
int quaternionEq(EngineContext* ctx, int nargin, int nargout, void* data);
// Data 'a' abs, 'n' qnorm, 'r' real.
int quaternionAbs(EngineContext* ctx, int nargin, int nargout, void* data);
// Element functions in place: 'c' conj, 'i' qimag, 'v' qinv, 's' sign,
// 'e' exp, 'l' log, 'q' sqrt, 'S' sin, 'C' cos.
int quaternionConj(EngineContext* ctx, int nargin, int nargout, void* data);
int q2rpy(EngineContext* ctx, int nargin, int nargout, void* data);
int q2mat(EngineContext* ctx, int nargin, int nargout, void* data);
int qslerp(EngineContext* ctx, int nargin, int nargout, void* data);

// Array methods: each component goes through the engine's array operation
// named by the data word (see the table).
int quaternionCtranspose(EngineContext* ctx, int nargin, int nargout, void* data);
// Data 'c' cat, 'h' horzcat, 'v' vertcat.
int quaternionCat(EngineContext* ctx, int nargin, int nargout, void* data);
int quaternionSubsref(EngineContext* ctx, int nargin, int nargout, void* data);
int quaternionSubsasgn(EngineContext* ctx, int nargin, int nargout, void* data);
// Data 'b' beginning, 'e' end.
int quaternionBeginning(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives
