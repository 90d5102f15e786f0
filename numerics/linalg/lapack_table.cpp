// The "!lapack" section: LAPACK-based built-ins that sandboxed code may
// call. A host registers it in front of the engine's tables so that these
// records answer before the engine's versions of the same names.
#include "numerics/linalg/lapack_builtins.h"

const BuiltinRecord lapackBuiltinTable[] = {
    {nullptr, 0, 0, "!lapack", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&lapackDet), 0, 0, "det", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&lapackInv), 0, 0, "inv", 1, 1, 1, 1},
    {reinterpret_cast<void*>(&lapackLu), 0, 0, "lu", 1, 1, 1, 3},
    {reinterpret_cast<void*>(&lapackMldivide), 0, 0, "mldivide", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&lapackMrdivide), 0, 0, "mrdivide", 2, 2, 1, 1},
    {reinterpret_cast<void*>(&lapackPinv), 0, 0, "pinv", 1, 2, 1, 1},
    {reinterpret_cast<void*>(&rcond), 0, 0, "rcond", 1, 1, 1, 1},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};
