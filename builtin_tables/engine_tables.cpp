// The engine's built-in table.
#include "builtin_tables/engine_tables.h"

#include "engine/compiler/compile.h"
#include "engine/core/errors.h"
#include "engine/library/library.h"
#include "engine/natives/apply.h"
#include "engine/natives/calendar.h"
#include "engine/natives/recursionlimit.h"
#include "engine/natives/sandbox.h"
#include "engine/text/base64.h"
#include "engine/text/bitops.h"
#include "engine/text/digest.h"
#include "engine/text/dump.h"
#include "engine/text/introspect.h"
#include "engine/text/mathml_writer.h"
#include "engine/text/stream_natives.h"
#include "engine/text/text_builtins.h"
#include "engine/text/unicode.h"
#include "engine/vm/arrayfun.h"
#include "numerics/analysis/callback.h"
#include "numerics/analysis/distribution_builtin.h"
#include "numerics/analysis/elliptic_builtins.h"
#include "numerics/analysis/fft_builtins.h"
#include "numerics/analysis/geometry_builtins.h"
#include "numerics/analysis/int_class_builtins.h"
#include "numerics/analysis/integer_builtins.h"
#include "numerics/analysis/interpolation_builtins.h"
#include "numerics/analysis/linprog_builtin.h"
#include "numerics/analysis/ode_solver.h"
#include "numerics/analysis/polynomial_builtins.h"
#include "numerics/analysis/quaternion_builtins.h"
#include "numerics/analysis/special_builtins.h"
#include "numerics/analysis/special_functions.h"
#include "numerics/analysis/user_function_builtins.h"
#include "numerics/linalg/decomposition_builtins.h"
#include "numerics/linalg/expm_builtin.h"
#include "numerics/linalg/lu.h"
#include "numerics/linalg/lyapunov_builtin.h"
#include "numerics/linalg/matrix_function_builtin.h"
#include "numerics/linalg/riccati_builtin.h"
#include "numerics/linalg/svd_builtins.h"

const BuiltinRecord engineBuiltinTable[] = {
    // Built-ins that sandboxed code may not call.
    {nullptr, 0, 0, "@Nuvex", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&sandbox), 0, 0, "sandbox", 1, 2, 0, 1},
    {reinterpret_cast<void*>(&sandboxtrust), 0, 0, "sandboxtrust", 1, 1, 0, 0},
    {reinterpret_cast<void*>(&info), 'i', 0, "info", 0, 65, 0, 1},
    {reinterpret_cast<void*>(&info), 'm', 0, "inmem", 0, 65, 0, 1},
    {reinterpret_cast<void*>(&info), 'M', 0, "memory", 0, 65, 0, 1},
    {reinterpret_cast<void*>(&ispc), PlatformIsWindows, 0, "ispc", 0, 0, 1, 1},
    {reinterpret_cast<void*>(&ispc), PlatformIsUnix, 0, "isunix", 0, 0, 1, 1},
    {reinterpret_cast<void*>(&ispc), PlatformIsMac, 0, "ismac", 0, 0, 1, 1},
    {reinterpret_cast<void*>(&which), 0, 0, "which", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&isglobal), 0, 0, "isglobal", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&recursionlimit), 0, 0, "recursionlimit", 0, 1, 0, 1},
    {const_cast<ErrorTableRow*>(engineErrorTable), 0, 0, "+errmsgtable", 0, 0, 0, 0},
    {const_cast<ErrorTableRow*>(plotErrorTable), 0, 0, "+errmsgtable", 0, 0, 0, 0},
    // Built-ins that sandboxed code may call.
    {nullptr, 0, 0, "!Nuvex", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&sandboxed), 0, 0, "sandboxed", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&lu), 0, 0, "lu", 1, 1, 1, 3},
    {reinterpret_cast<void*>(&svd), 0, 0, "svd", 1, 2, 1, 3},
    {reinterpret_cast<void*>(&rank), 0, 0, "rank", 1, 65, 1, 1},
    {reinterpret_cast<void*>(&cond), 0, 0, "cond", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&pinv), 0, 0, "pinv", 1, 65, 1, 1},
    {reinterpret_cast<void*>(&orth), 0, 0, "orth", 1, 65, 1, 1},
    {reinterpret_cast<void*>(&null), 0, 0, "null", 1, 65, 1, 1},
    {reinterpret_cast<void*>(&norm), 0, 0, "norm", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&expm), 0, 0, "expm", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&matrixFunction), 's', 0, "sqrtm", 1, 1, 1, 2},
    {reinterpret_cast<void*>(&matrixFunction), 'l', 0, "logm", 1, 1, 1, 2},
    {reinterpret_cast<void*>(&matrixFunction), 'f', 0, "funm", 2, 2, 1, 2},
    {reinterpret_cast<void*>(&riccatiEquation), 'c', 0, "care", 3, 5, 1, 3},
    {reinterpret_cast<void*>(&riccatiEquation), 'd', 0, "dare", 3, 4, 1, 3},
    {reinterpret_cast<void*>(&lyap), 0, 0, "lyap", 2, 3, 1, 1},
    {reinterpret_cast<void*>(&dlyap), 0, 0, "dlyap", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&linprog), 0, 0, "linprog", 3, 5, 1, 1},
    {reinterpret_cast<void*>(&eig), 0, 0, "eig", 1, 1, 1, 2},
    {reinterpret_cast<void*>(&balance), 0, 0, "balance", 1, 1, 1, 2},
    {reinterpret_cast<void*>(&chol), 0, 0, "chol", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&hess), 0, 0, "hess", 1, 1, 1, 2},
    {reinterpret_cast<void*>(&qr), 0, 0, "qr", 1, 2, 1, 3},
    {reinterpret_cast<void*>(&schur), 0, 0, "schur", 1, 2, 1, 2},
    {reinterpret_cast<void*>(&householder), 0, 0, "householder", 1, 1, 1, 2},
    {reinterpret_cast<void*>(&householderapply), 0, 0, "householderapply", 3, 4, 1, 1},
    {reinterpret_cast<void*>(&erfBuiltin), 1, 0, "erf", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&erfBuiltin), 2, 0, "erfc", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&erfBuiltin), 3, 0, "erfcx", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&erfBuiltin), 11, 0, "erfinv", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&erfBuiltin), 12, 0, "erfcinv", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&factorialBuiltin), 1, 0, "gamma", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&factorialBuiltin), 2, 0, "gammaln", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&factorialBuiltin), 3, 0, "factorial", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&hypotBuiltin), 0, 0, "hypot", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&nthrootBuiltin), 0, 0, "nthroot", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&gammaincBuiltin), 1, 0, "gammainc", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&betaBuiltin), 1, 0, "beta", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&betaBuiltin), 2, 0, "betaln", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&betaincBuiltin), reinterpret_cast<intptr_t>(&computeIncompleteBeta),
     0, "betainc", 3, 3, 1, 1},
    {reinterpret_cast<void*>(&cdfBuiltin), 'c', 0, "cdf", 2, 4, 1, 1},
    {reinterpret_cast<void*>(&cdfBuiltin), 'i', 0, "icdf", 2, 4, 1, 1},
    {reinterpret_cast<void*>(&cdfBuiltin), 'p', 0, "pdf", 2, 4, 1, 1},
    {reinterpret_cast<void*>(&nchoosekBuiltin), 0, 0, "nchoosek", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&factorBuiltin), 0, 0, "factor", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&isprimeBuiltin), 0, 0, "isprime", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&gcdBuiltin), 'd', 0, "gcd", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&gcdBuiltin), 'm', 0, "lcm", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&dilnBuiltin), 0, 0, "diln", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&ellipjBuiltin), 'a', 0, "ellipam", 2, 3, 1, 1},
    {reinterpret_cast<void*>(&ellipjBuiltin), 'j', 0, "ellipj", 2, 3, 1, 3},
    {reinterpret_cast<void*>(&ellipfBuiltin), 'e', 0, "ellipe", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&ellipfBuiltin), 'f', 0, "ellipf", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&ellipkeBuiltin), 0, 0, "ellipke", 1, 2, 1, 2},
    {reinterpret_cast<void*>(&interp1Builtin), 0, 0, "interp1", 3, 5, 1, 1},
    {reinterpret_cast<void*>(&interpnBuiltin), 0, 0, "interpn", 3, 34, 1, 1},
    {reinterpret_cast<void*>(&fftBuiltin), 'f', 0, "fft", 1, 3, 1, 1},
    {reinterpret_cast<void*>(&fftBuiltin), 'i', 0, "ifft", 1, 3, 1, 1},
    {reinterpret_cast<void*>(&fftnBuiltin), '2', 0, "fft2", 1, 3, 1, 1},
    {reinterpret_cast<void*>(&fftnBuiltin), 'I', 0, "ifft2", 1, 3, 1, 1},
    {reinterpret_cast<void*>(&fftnBuiltin), 'f', 0, "fftn", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&fftnBuiltin), 'i', 0, "ifftn", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&delaunayBuiltin), 0, 0, "delaunay", 2, 2, 1, 2},
    {reinterpret_cast<void*>(&delaunaynBuiltin), 0, 0, "delaunayn", 1, 1, 1, 2},
    {reinterpret_cast<void*>(&voronoiBuiltin), 0, 0, "voronoi", 2, 2, 1, 2},
    {reinterpret_cast<void*>(&voronoinBuiltin), 0, 0, "voronoin", 1, 1, 1, 2},
    {reinterpret_cast<void*>(&griddataBuiltin), 't', 0, "tsearch", 5, 5, 1, 1},
    {reinterpret_cast<void*>(&tsearchnBuiltin), 0, 0, "tsearchn", 3, 3, 1, 1},
    {reinterpret_cast<void*>(&griddataBuiltin), 'g', 0, "griddata", 5, 6, 1, 1},
    {reinterpret_cast<void*>(&griddatanBuiltin), 0, 0, "griddatan", 3, 4, 1, 1},
    {reinterpret_cast<void*>(&map2intBuiltin), 0, 0, "map2int", 1, 4, 1, 1},
    {reinterpret_cast<void*>(&intLimitBuiltin), 'a', 0, "intmax", 0, 1, 1, 1},
    {reinterpret_cast<void*>(&intLimitBuiltin), 'i', 0, "intmin", 0, 1, 1, 1},
    {reinterpret_cast<void*>(&inthistBuiltin), 0, 0, "inthist", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&polyvalBuiltin), 0, 0, "polyval", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&rootsBuiltin), 0, 0, "roots", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&polyBuiltin), 0, 0, "poly", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&polyderBuiltin), 0, 0, "polyder", 1, 2, 1, 2},
    {reinterpret_cast<void*>(&polyintBuiltin), 0, 0, "polyint", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&apply), 0, 0, "apply", 2, 3, 1, 1},
    {reinterpret_cast<void*>(&mapFunctionOverElements), 'm', 0, "map", 2, 64, 0, 64},
    {reinterpret_cast<void*>(&mapFunctionOverElements), 'c', 0, "cellfun", 2, 64, 1, 1},
    {reinterpret_cast<void*>(&arrayfun), 0, 0, "arrayfun", 2, 64, 0, 64},
    {reinterpret_cast<void*>(&fevalx), 0, 0, "fevalx", 2, 6, 0, 5},
    {reinterpret_cast<void*>(&fzero), 0, 0, "fzero", 2, 65, 1, 1},
    {reinterpret_cast<void*>(&quad), 0, 0, "quad", 3, 64, 1, 1},
    {reinterpret_cast<void*>(&optimset), 0, 0, "optimset", 0, 65, 1, 1},
    {reinterpret_cast<void*>(&fminbnd), 0, 0, "fminbnd", 2, 65, 1, 3},
    {reinterpret_cast<void*>(&fminsearch), 'm', 0, "fminsearch", 2, 65, 1, 3},
    {reinterpret_cast<void*>(&fminsearch), 's', 0, "fsolve", 2, 65, 1, 3},
    {reinterpret_cast<void*>(&fminsearch), 'c', 0, "lsqcurvefit", 4, 65, 1, 3},
    {reinterpret_cast<void*>(&fminsearch), 'l', 0, "lsqnonlin", 2, 65, 1, 3},
    {reinterpret_cast<void*>(&fminsearch), 'o', 0, "fmincon", 2, 65, 1, 3},
    {reinterpret_cast<void*>(&odeset), 0, 0, "odeset", 0, 65, 1, 1},
    {reinterpret_cast<void*>(&odeSolve), reinterpret_cast<intptr_t>(dormandPrinceTable), 0, "ode45",
     3, 65, 0, 5},
    {reinterpret_cast<void*>(&odeSolve), reinterpret_cast<intptr_t>(bogackiShampineTable), 0,
     "ode23", 3, 65, 0, 5},
    {reinterpret_cast<void*>(&dumpvar), 0, 0, "dumpvar", 1, 3, 0, 1},
    {reinterpret_cast<void*>(&fionread), 0, 0, "fionread", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&bitget), 0, 0, "bitget", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&bitset), 0, 0, "bitset", 2, 3, 1, 1},
    {reinterpret_cast<void*>(&bitwiseAnd), 0, 0, "bitand", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&bitwiseOr), 0, 0, "bitor", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&bitwiseXor), 0, 0, "bitxor", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&bitcmp), 0, 0, "bitcmp", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&bitshift), 0, 0, "bitshift", 2, 3, 1, 1},
    {reinterpret_cast<void*>(&bitall), '&', 0, "bitall", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&bitall), '|', 0, "bitany", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&graycode), 'g', 0, "graycode", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&graycode), 'i', 0, "igraycode", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&md5), 0, 0, "md5", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&sha1), 0, 0, "sha1", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&base64), 'e', 0, "base64encode", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&base64), 'd', 0, "base64decode", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&mathml), 0, 0, "mathml", 1, 65, 1, 1},
    {reinterpret_cast<void*>(&mathmlpoly), 0, 0, "mathmlpoly", 1, 65, 1, 1},
    {reinterpret_cast<void*>(&cal2julian), 0, 0, "cal2julian", 1, 6, 1, 1},
    {reinterpret_cast<void*>(&julian2cal), 0, 0, "julian2cal", 1, 1, 1, 6},
    {reinterpret_cast<void*>(&iskeyword), 0, 0, "iskeyword", 0, 1, 1, 1},
    {reinterpret_cast<void*>(&str2obj), 0, 0, "str2obj", 1, 1, 1, 64},
    {reinterpret_cast<void*>(&split), 0, 0, "split", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&utf8encode), 0, 0, "utf8encode", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&utf8decode), 0, 0, "utf8decode", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&unicodeclass), 0, 0, "unicodeclass", 1, 1, 1, 1},
    // The quaternion class: its records carry class 1, so its values are
    // extension objects of type 128 x table position + 8; methods (flags 1)
    // are reached through dispatch on that type.
    {nullptr, 0, 0, "!quaternion", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&quaternion), 0, -1, "quaternion", 0, 4, 1, 1},
    {reinterpret_cast<void*>(&isquaternion), 0, -1, "isquaternion", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&rpy2q), 0, -1, "rpy2q", 3, 3, 1, 1},
    {reinterpret_cast<void*>(&quaternionDouble), 0, 1, "double", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&q2str), 0, 1, "q2str", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&q2str), 0, 1, "disp", 1, 1, 0, 0},
    {reinterpret_cast<void*>(&quaternionSize), 0, 1, "size", 1, 2, 1, 2},
    {reinterpret_cast<void*>(&quaternionLength), 'l', 1, "length", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionLength), 'd', 1, "ndims", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionLength), 'e', 1, "numel", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionIsempty), 0, 1, "isempty", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionPlus), 0, 1, "plus", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&quaternionMinus), 0, 1, "minus", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&quaternionUminus), 0, 1, "uminus", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionUplus), 0, 1, "uplus", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionLdivide), 't', 1, "times", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&quaternionLdivide), 'T', 1, "mtimes", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&quaternionLdivide), 'r', 1, "rdivide", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&quaternionLdivide), 'R', 1, "mrdivide", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&quaternionLdivide), 'l', 1, "ldivide", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&quaternionLdivide), 'L', 1, "mldivide", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&quaternionMpower), 'p', 1, "power", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&quaternionMpower), 'm', 1, "mpower", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&quaternionEq), 'e', 1, "eq", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&quaternionEq), 'n', 1, "ne", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&quaternionAbs), 'a', 1, "abs", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionAbs), 'n', 1, "qnorm", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionAbs), 'r', 1, "real", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionConj), 'c', 1, "conj", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionConj), 'i', 1, "qimag", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionConj), 'v', 1, "qinv", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionConj), 's', 1, "sign", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionConj), 'e', 1, "exp", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionConj), 'l', 1, "log", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionConj), 'q', 1, "sqrt", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionConj), 'S', 1, "sin", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionConj), 'C', 1, "cos", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&q2rpy), 0, 1, "q2rpy", 1, 1, 1, 3},
    {reinterpret_cast<void*>(&q2mat), 0, 1, "q2mat", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&qslerp), 0, 1, "qslerp", 3, 3, 1, 1},
    {reinterpret_cast<void*>(&quaternionCtranspose), 't', 1, "transpose", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionCtranspose), 'T', 1, "ctranspose", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionCtranspose), 'r', 1, "reshape", 1, 17, 1, 1},
    {reinterpret_cast<void*>(&quaternionCtranspose), 's', 1, "squeeze", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionCtranspose), 'p', 1, "permute", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&quaternionCtranspose), 'P', 1, "ipermute", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&quaternionCtranspose), 'f', 1, "flipud", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionCtranspose), 'g', 1, "fliplr", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&quaternionCtranspose), 'F', 1, "flipdim", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&quaternionCtranspose), '9', 1, "rot90", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&quaternionCtranspose), 'R', 1, "repmat", 2, 3, 1, 1},
    {reinterpret_cast<void*>(&quaternionCtranspose), 'u', 1, "sum", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&quaternionCtranspose), 'm', 1, "mean", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&quaternionCtranspose), 'U', 1, "cumsum", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&quaternionCtranspose), 'd', 1, "diff", 1, 3, 1, 1},
    {reinterpret_cast<void*>(&quaternionCat), 'c', 1, "cat", 1, 64, 1, 1},
    {reinterpret_cast<void*>(&quaternionCat), 'h', 1, "horzcat", 2, 64, 1, 1},
    {reinterpret_cast<void*>(&quaternionCat), 'v', 1, "vertcat", 2, 64, 1, 1},
    {reinterpret_cast<void*>(&quaternionSubsref), 0, 1, "subsref", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&quaternionSubsasgn), 0, 1, "subsasgn", 3, 3, 1, 1},
    {reinterpret_cast<void*>(&quaternionBeginning), 'b', 1, "beginning", 3, 3, 1, 1},
    {reinterpret_cast<void*>(&quaternionBeginning), 'e', 1, "end", 3, 3, 1, 1},
    {reinterpret_cast<void*>(&dumpQuaternion), 0, 1, "+dump", 0, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

int registerEngineTables(EngineContext* ctx) {
  installCompileUnit();
  installLibraryReader();
  return registerBuiltinTable(ctx, engineBuiltinTable, true);
}
