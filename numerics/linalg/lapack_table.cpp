// The "!lapack" section: LAPACK-based built-ins that sandboxed code may
// call. A host registers it in front of the engine's tables so that these
// records answer before the engine's versions of the same names.
#include "numerics/linalg/lapack_builtins.h"

namespace {

template <class F>
void* fn(F* f) {
  return reinterpret_cast<void*>(f);
}

}  // namespace

const BuiltinRecord lapackBuiltinTable[] = {
    {nullptr, 0, 0, "!lapack", 0, 0, 0, 0},
    {fn(&natives::lapackBalance), 0, 0, "balance", 1, 1, 1, 2},
    {fn(&natives::lapackChol), 0, 0, "chol", 1, 1, 1, 1},
    {fn(&natives::lapackCond), 'c', 0, "cond", 1, 1, 1, 1},
    {fn(&natives::lapackDet), 0, 0, "det", 1, 1, 1, 1},
    {fn(&natives::lapackEig), 0, 0, "eig", 1, 2, 1, 2},
    {fn(&natives::lapackHess), 0, 0, "hess", 1, 1, 1, 2},
    {fn(&natives::lapackInv), 0, 0, "inv", 1, 1, 1, 1},
    {fn(&natives::lapackLogm), 'l', 0, "logm", 1, 1, 1, 2},
    {fn(&natives::lapackLu), 0, 0, "lu", 1, 1, 1, 3},
    {fn(&natives::lapackMldivide), 0, 0, "mldivide", 2, 2, 1, 1},
    {fn(&natives::lapackMrdivide), 0, 0, "mrdivide", 2, 2, 1, 1},
    {fn(&natives::lapackOrth), 0, 0, "orth", 1, 1, 1, 1},
    {fn(&natives::lapackNull), 0, 0, "null", 1, 1, 1, 1},
    {fn(&natives::lapackPinv), 0, 0, "pinv", 1, 2, 1, 1},
    {fn(&natives::lapackQr), 0, 0, "qr", 1, 2, 1, 3},
    {fn(&natives::qz), 0, 0, "qz", 2, 2, 1, 4},
    {fn(&natives::lapackCond), 'r', 0, "rank", 1, 2, 1, 1},
    {fn(&natives::rcond), 0, 0, "rcond", 1, 1, 1, 1},
    {fn(&natives::lapackSchur), 0, 0, "schur", 1, 1, 1, 2},
    {fn(&natives::lapackLogm), 's', 0, "sqrtm", 1, 1, 1, 2},
    {fn(&natives::lapackSvd), 0, 0, "svd", 1, 2, 1, 3},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};
