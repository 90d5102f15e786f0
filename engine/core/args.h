// Reading arguments on the value stack: signature checks, sizes, pointers to
// elements (never copies), scalars and truth values. No reader changes the
// stacks; the pops remove the value only after a successful read.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

int checkArgumentSignature(EngineContext* ctx, int n, const char* signature);

int getValueSize(EngineContext* ctx, int position, int* d, int32_t* dims, int* count);
int getDoubleMatrix(EngineContext* ctx, int position, int* rows, int* columns, double** re,
                    double** im);
int popDoubleMatrix(EngineContext* ctx, int* rows, int* columns, double** re, double** im);
int getDoubleArray(EngineContext* ctx, int position, int* d, int32_t* dims, int* count, double** re,
                   double** im);
int getSingleArray(EngineContext* ctx, int position, int* d, int32_t* dims, int* count, float** re,
                   float** im);
int getIntegerArray(EngineContext* ctx, int position, int* d, int32_t* dims, int* count,
                    int* elementSize, bool* isUnsigned, void** data);
// The same over a value that is not on the stack, such as a variable's block
// read in place: desc holds its flags, cell count and info, data its cells.
int getValueSizeIn(EngineContext* ctx, const int32_t* desc, uint64_t* data, int* d, int32_t* dims,
                   int* count);
int getDoubleArrayIn(EngineContext* ctx, const int32_t* desc, uint64_t* data, int* d, int32_t* dims,
                     int* count, double** re, double** im);
int getSingleArrayIn(EngineContext* ctx, const int32_t* desc, uint64_t* data, int* d, int32_t* dims,
                     int* count, float** re, float** im);
int getIntegerArrayIn(EngineContext* ctx, const int32_t* desc, uint64_t* cells, int* d,
                      int32_t* dims, int* count, int* elementSize, bool* isUnsigned, void** data);

int getRealScalar(EngineContext* ctx, int position, double* x);
int popRealScalar(EngineContext* ctx, double* x);
int getComplexScalar(EngineContext* ctx, int position, double* re, double* im);
int popComplexScalar(EngineContext* ctx, double* re, double* im);
int getIntegerScalar(EngineContext* ctx, int position, bool isUnsigned, int32_t* out);
int popIntegerScalar(EngineContext* ctx, bool isUnsigned, int32_t* out);
// A size or count: getIntegerScalar's signed reading, except that a whole
// number beyond the 32-bit range gives 109 (what it sizes would be too
// large) where getIntegerScalar gives 102.
int getSizeScalar(EngineContext* ctx, int position, int32_t* out);
int getLogicalScalar(EngineContext* ctx, int position, bool* out);
int popLogicalScalar(EngineContext* ctx, bool* out);
int isValueTrue(EngineContext* ctx, int position, bool* out);
int popConditionValue(EngineContext* ctx, bool* out);

// Fetches n numeric arguments (arrays indexed by stack position) and checks
// that every non-scalar among them has the same size.
int getArgsWithCommonSize(EngineContext* ctx, int n, int* d, int32_t* dims, int* count, double** re,
                          double** im, float** singleRe, float** singleIm, void** data,
                          int* elementSize, bool* isUnsigned, bool* isNonScalar);

bool isPlainMatrix(EngineContext* ctx, int position);
bool isCharValue(EngineContext* ctx, int position);
bool isLogicalValue(EngineContext* ctx, int position);
bool isNamedArgMarker(EngineContext* ctx, int position);
