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
#include "engine/vm/borrowed_operands.h"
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

// Lists the native functions that scripts can call by name and hands them to an engine context.
// The table ties each script name to a C++ function, an optional selector and limits on the number
// of arguments and results, and rows without a function split it into groups. registerEngineTables
// first installs the compile and library hooks, then marks the transforms as able to take borrowed
// arguments, and last registers the table with the context. Both steps identify a transform by its
// function address, so the table and the borrowing calls have to name the same functions.
const BuiltinRecord engineBuiltinTable[] = {
    // Built-ins that sandboxed code may not call.
    {nullptr, 0, 0, "@Nuvex", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&natives::sandbox), 0, 0, "sandbox", 1, 2, 0, 1},
    {reinterpret_cast<void*>(&natives::sandboxtrust), 0, 0, "sandboxtrust", 1, 1, 0, 0},
    {reinterpret_cast<void*>(&info), 'i', 0, "info", 0, 65, 0, 1},
    {reinterpret_cast<void*>(&info), 'm', 0, "inmem", 0, 65, 0, 1},
    {reinterpret_cast<void*>(&info), 'M', 0, "memory", 0, 65, 0, 1},
    {reinterpret_cast<void*>(&ispc), PlatformIsWindows, 0, "ispc", 0, 0, 1, 1},
    {reinterpret_cast<void*>(&ispc), PlatformIsUnix, 0, "isunix", 0, 0, 1, 1},
    {reinterpret_cast<void*>(&ispc), PlatformIsMac, 0, "ismac", 0, 0, 1, 1},
    {reinterpret_cast<void*>(&which), 0, 0, "which", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&isglobal), 0, 0, "isglobal", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::recursionlimit), 0, 0, "recursionlimit", 0, 1, 0, 1},
    {const_cast<ErrorTableRow*>(engineErrorTable), 0, 0, "+errmsgtable", 0, 0, 0, 0},
    {const_cast<ErrorTableRow*>(plotErrorTable), 0, 0, "+errmsgtable", 0, 0, 0, 0},
    // Built-ins that sandboxed code may call.
    {nullptr, 0, 0, "!Nuvex", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&natives::sandboxed), 0, 0, "sandboxed", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::lu), 0, 0, "lu", 1, 1, 1, 3},
    {reinterpret_cast<void*>(&natives::svd), 0, 0, "svd", 1, 2, 1, 3},
    {reinterpret_cast<void*>(&natives::rank), 0, 0, "rank", 1, 65, 1, 1},
    {reinterpret_cast<void*>(&natives::cond), 0, 0, "cond", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::pinv), 0, 0, "pinv", 1, 65, 1, 1},
    {reinterpret_cast<void*>(&natives::orth), 0, 0, "orth", 1, 65, 1, 1},
    {reinterpret_cast<void*>(&natives::null), 0, 0, "null", 1, 65, 1, 1},
    {reinterpret_cast<void*>(&natives::norm), 0, 0, "norm", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::expm), 0, 0, "expm", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::matrixFunction), 's', 0, "sqrtm", 1, 1, 1, 2},
    {reinterpret_cast<void*>(&natives::matrixFunction), 'l', 0, "logm", 1, 1, 1, 2},
    {reinterpret_cast<void*>(&natives::matrixFunction), 'f', 0, "funm", 2, 2, 1, 2},
    {reinterpret_cast<void*>(&natives::riccatiEquation), 'c', 0, "care", 3, 5, 1, 3},
    {reinterpret_cast<void*>(&natives::riccatiEquation), 'd', 0, "dare", 3, 4, 1, 3},
    {reinterpret_cast<void*>(&natives::lyap), 0, 0, "lyap", 2, 3, 1, 1},
    {reinterpret_cast<void*>(&natives::dlyap), 0, 0, "dlyap", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::linprog), 0, 0, "linprog", 3, 5, 1, 1},
    {reinterpret_cast<void*>(&natives::eig), 0, 0, "eig", 1, 1, 1, 2},
    {reinterpret_cast<void*>(&natives::balance), 0, 0, "balance", 1, 1, 1, 2},
    {reinterpret_cast<void*>(&natives::chol), 0, 0, "chol", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::hess), 0, 0, "hess", 1, 1, 1, 2},
    {reinterpret_cast<void*>(&natives::qr), 0, 0, "qr", 1, 2, 1, 3},
    {reinterpret_cast<void*>(&natives::schur), 0, 0, "schur", 1, 2, 1, 2},
    {reinterpret_cast<void*>(&natives::householder), 0, 0, "householder", 1, 1, 1, 2},
    {reinterpret_cast<void*>(&natives::householderapply), 0, 0, "householderapply", 3, 4, 1, 1},
    {reinterpret_cast<void*>(&natives::erfBuiltin), 1, 0, "erf", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::erfBuiltin), 2, 0, "erfc", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::erfBuiltin), 3, 0, "erfcx", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::erfBuiltin), 11, 0, "erfinv", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::erfBuiltin), 12, 0, "erfcinv", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::factorialBuiltin), 1, 0, "gamma", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::factorialBuiltin), 2, 0, "gammaln", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::factorialBuiltin), 3, 0, "factorial", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::hypotBuiltin), 0, 0, "hypot", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::nthrootBuiltin), 0, 0, "nthroot", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::gammaincBuiltin), 1, 0, "gammainc", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::betaBuiltin), 1, 0, "beta", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::betaBuiltin), 2, 0, "betaln", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::betaincBuiltin),
     reinterpret_cast<intptr_t>(&computeIncompleteBeta), 0, "betainc", 3, 3, 1, 1},
    {reinterpret_cast<void*>(&natives::cdfBuiltin), 'c', 0, "cdf", 2, 4, 1, 1},
    {reinterpret_cast<void*>(&natives::cdfBuiltin), 'i', 0, "icdf", 2, 4, 1, 1},
    {reinterpret_cast<void*>(&natives::cdfBuiltin), 'p', 0, "pdf", 2, 4, 1, 1},
    {reinterpret_cast<void*>(&natives::nchoosekBuiltin), 0, 0, "nchoosek", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::factorBuiltin), 0, 0, "factor", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::isprimeBuiltin), 0, 0, "isprime", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::gcdBuiltin), 'd', 0, "gcd", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::gcdBuiltin), 'm', 0, "lcm", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::dilnBuiltin), 0, 0, "diln", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::ellipjBuiltin), 'a', 0, "ellipam", 2, 3, 1, 1},
    {reinterpret_cast<void*>(&natives::ellipjBuiltin), 'j', 0, "ellipj", 2, 3, 1, 3},
    {reinterpret_cast<void*>(&natives::ellipfBuiltin), 'e', 0, "ellipe", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::ellipfBuiltin), 'f', 0, "ellipf", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::ellipkeBuiltin), 0, 0, "ellipke", 1, 2, 1, 2},
    {reinterpret_cast<void*>(&natives::interp1Builtin), 0, 0, "interp1", 3, 5, 1, 1},
    {reinterpret_cast<void*>(&natives::interpnBuiltin), 0, 0, "interpn", 3, 34, 1, 1},
    {reinterpret_cast<void*>(&natives::fftBuiltin), 'f', 0, "fft", 1, 3, 1, 1},
    {reinterpret_cast<void*>(&natives::fftBuiltin), 'i', 0, "ifft", 1, 3, 1, 1},
    {reinterpret_cast<void*>(&natives::fftnBuiltin), '2', 0, "fft2", 1, 3, 1, 1},
    {reinterpret_cast<void*>(&natives::fftnBuiltin), 'I', 0, "ifft2", 1, 3, 1, 1},
    {reinterpret_cast<void*>(&natives::fftnBuiltin), 'f', 0, "fftn", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::fftnBuiltin), 'i', 0, "ifftn", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::delaunayBuiltin), 0, 0, "delaunay", 2, 2, 1, 2},
    {reinterpret_cast<void*>(&natives::delaunaynBuiltin), 0, 0, "delaunayn", 1, 1, 1, 2},
    {reinterpret_cast<void*>(&natives::voronoiBuiltin), 0, 0, "voronoi", 2, 2, 1, 2},
    {reinterpret_cast<void*>(&natives::voronoinBuiltin), 0, 0, "voronoin", 1, 1, 1, 2},
    {reinterpret_cast<void*>(&natives::griddataBuiltin), 't', 0, "tsearch", 5, 5, 1, 1},
    {reinterpret_cast<void*>(&natives::tsearchnBuiltin), 0, 0, "tsearchn", 3, 3, 1, 1},
    {reinterpret_cast<void*>(&natives::griddataBuiltin), 'g', 0, "griddata", 5, 6, 1, 1},
    {reinterpret_cast<void*>(&natives::griddatanBuiltin), 0, 0, "griddatan", 3, 4, 1, 1},
    {reinterpret_cast<void*>(&natives::map2intBuiltin), 0, 0, "map2int", 1, 4, 1, 1},
    {reinterpret_cast<void*>(&natives::intLimitBuiltin), 'a', 0, "intmax", 0, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::intLimitBuiltin), 'i', 0, "intmin", 0, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::inthistBuiltin), 0, 0, "inthist", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::polyvalBuiltin), 0, 0, "polyval", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::rootsBuiltin), 0, 0, "roots", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::polyBuiltin), 0, 0, "poly", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::polyderBuiltin), 0, 0, "polyder", 1, 2, 1, 2},
    {reinterpret_cast<void*>(&natives::polyintBuiltin), 0, 0, "polyint", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::apply), 0, 0, "apply", 2, 3, 1, 1},
    {reinterpret_cast<void*>(&natives::mapFunctionOverElements), 'm', 0, "map", 2, 64, 0, 64},
    {reinterpret_cast<void*>(&natives::mapFunctionOverElements), 'c', 0, "cellfun", 2, 64, 1, 1},
    {reinterpret_cast<void*>(&arrayfun), 0, 0, "arrayfun", 2, 64, 0, 64},
    {reinterpret_cast<void*>(&fevalx), 0, 0, "fevalx", 2, 6, 0, 5},
    {reinterpret_cast<void*>(&natives::fzero), 0, 0, "fzero", 2, 65, 1, 1},
    {reinterpret_cast<void*>(&natives::quad), 0, 0, "quad", 3, 64, 1, 1},
    {reinterpret_cast<void*>(&natives::optimset), 0, 0, "optimset", 0, 65, 1, 1},
    {reinterpret_cast<void*>(&natives::fminbnd), 0, 0, "fminbnd", 2, 65, 1, 3},
    {reinterpret_cast<void*>(&natives::fminsearch), 'm', 0, "fminsearch", 2, 65, 1, 3},
    {reinterpret_cast<void*>(&natives::fminsearch), 's', 0, "fsolve", 2, 65, 1, 3},
    {reinterpret_cast<void*>(&natives::fminsearch), 'c', 0, "lsqcurvefit", 4, 65, 1, 3},
    {reinterpret_cast<void*>(&natives::fminsearch), 'l', 0, "lsqnonlin", 2, 65, 1, 3},
    {reinterpret_cast<void*>(&natives::fminsearch), 'o', 0, "fmincon", 2, 65, 1, 3},
    {reinterpret_cast<void*>(&natives::odeset), 0, 0, "odeset", 0, 65, 1, 1},
    {reinterpret_cast<void*>(&natives::odeSolve), reinterpret_cast<intptr_t>(dormandPrinceTable), 0,
     "ode45", 3, 65, 0, 5},
    {reinterpret_cast<void*>(&natives::odeSolve), reinterpret_cast<intptr_t>(bogackiShampineTable),
     0, "ode23", 3, 65, 0, 5},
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
    {reinterpret_cast<void*>(&natives::cal2julian), 0, 0, "cal2julian", 1, 6, 1, 1},
    {reinterpret_cast<void*>(&natives::julian2cal), 0, 0, "julian2cal", 1, 1, 1, 6},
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
    {reinterpret_cast<void*>(&natives::quaternion), 0, -1, "quaternion", 0, 4, 1, 1},
    {reinterpret_cast<void*>(&natives::isquaternion), 0, -1, "isquaternion", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::rpy2q), 0, -1, "rpy2q", 3, 3, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionDouble), 0, 1, "double", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::q2str), 0, 1, "q2str", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::q2str), 0, 1, "disp", 1, 1, 0, 0},
    {reinterpret_cast<void*>(&natives::quaternionSize), 0, 1, "size", 1, 2, 1, 2},
    {reinterpret_cast<void*>(&natives::quaternionLength), 'l', 1, "length", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionLength), 'd', 1, "ndims", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionLength), 'e', 1, "numel", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionIsempty), 0, 1, "isempty", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionPlus), 0, 1, "plus", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionMinus), 0, 1, "minus", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionUminus), 0, 1, "uminus", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionUplus), 0, 1, "uplus", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionLdivide), 't', 1, "times", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionLdivide), 'T', 1, "mtimes", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionLdivide), 'r', 1, "rdivide", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionLdivide), 'R', 1, "mrdivide", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionLdivide), 'l', 1, "ldivide", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionLdivide), 'L', 1, "mldivide", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionMpower), 'p', 1, "power", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionMpower), 'm', 1, "mpower", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionEq), 'e', 1, "eq", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionEq), 'n', 1, "ne", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionAbs), 'a', 1, "abs", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionAbs), 'n', 1, "qnorm", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionAbs), 'r', 1, "real", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionConj), 'c', 1, "conj", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionConj), 'i', 1, "qimag", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionConj), 'v', 1, "qinv", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionConj), 's', 1, "sign", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionConj), 'e', 1, "exp", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionConj), 'l', 1, "log", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionConj), 'q', 1, "sqrt", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionConj), 'S', 1, "sin", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionConj), 'C', 1, "cos", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::q2rpy), 0, 1, "q2rpy", 1, 1, 1, 3},
    {reinterpret_cast<void*>(&natives::q2mat), 0, 1, "q2mat", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::qslerp), 0, 1, "qslerp", 3, 3, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionCtranspose), 't', 1, "transpose", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionCtranspose), 'T', 1, "ctranspose", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionCtranspose), 'r', 1, "reshape", 1, 17, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionCtranspose), 's', 1, "squeeze", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionCtranspose), 'p', 1, "permute", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionCtranspose), 'P', 1, "ipermute", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionCtranspose), 'f', 1, "flipud", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionCtranspose), 'g', 1, "fliplr", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionCtranspose), 'F', 1, "flipdim", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionCtranspose), '9', 1, "rot90", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionCtranspose), 'R', 1, "repmat", 2, 3, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionCtranspose), 'u', 1, "sum", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionCtranspose), 'm', 1, "mean", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionCtranspose), 'U', 1, "cumsum", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionCtranspose), 'd', 1, "diff", 1, 3, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionCat), 'c', 1, "cat", 1, 64, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionCat), 'h', 1, "horzcat", 2, 64, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionCat), 'v', 1, "vertcat", 2, 64, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionSubsref), 0, 1, "subsref", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionSubsasgn), 0, 1, "subsasgn", 3, 3, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionBeginning), 'b', 1, "beginning", 3, 3, 1, 1},
    {reinterpret_cast<void*>(&natives::quaternionBeginning), 'e', 1, "end", 3, 3, 1, 1},
    {reinterpret_cast<void*>(&natives::dumpQuaternion), 0, 1, "+dump", 0, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

// Prepares one context to run scripts with the engine's built-ins and returns the status of the
// table registration. Only that last step receives ctx; the install and borrowing calls before it
// take no context, so what they set is not tied to the one passed here, and setting up a second
// context repeats them with the same values. A new native function needs a row in the table above,
// and a call here only if it can also work on borrowed arguments.
int registerEngineTables(EngineContext* ctx) {
  // This call and the next come before the table is registered, so the compile and library hooks
  // are already in place when the built-in names become known to the context. Neither returns a
  // value that is looked at here, so a problem in them would not show in this function's result.
  installCompileUnit();
  // Like the compile hook, this takes no context and is installed before any name is registered,
  // so a script started after this function returns finds both hooks and the full table together.
  installLibraryReader();
  // The transforms read a variable argument where it lies, and make the
  // result of y = fft(x) in y's block.
  acceptBorrowedArgument(&natives::fftBuiltin, &natives::fftIntoVariable);
  // The mark is keyed by function address and not by script name, so this one call covers the four
  // rows that share fftnBuiltin: fft2, ifft2, fftn and ifftn. The call before it covers fft and
  // ifft in the same way. The second argument is the companion that writes into the target
  // variable's block, so y = fft2(x) can reuse the storage of y. The two functions of a pair have
  // to agree on results, since a script cannot see which of them served it. If a transform got a
  // function of its own in the table, it would need its own call here.
  acceptBorrowedArgument(&natives::fftnBuiltin, &natives::fftnIntoVariable);
  // The registration status becomes the result unchanged, so the caller has to check it before
  // running scripts. Nothing here undoes the earlier steps when it reports a failure: the hooks
  // and the borrowing marks stay set. The context receives the address of the constant table,
  // which has static storage and therefore remains valid for as long as the program runs, whatever
  // the lifetime of the context.
  return registerBuiltinTable(ctx, engineBuiltinTable, true);
}
