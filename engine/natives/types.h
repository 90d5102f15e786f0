// Class and shape tests of one value, and conversions between classes. Each
// native replaces its arguments by one result: the tests by a 1 x 1 logical,
// the conversions by the converted value in the first argument's place.
#pragma once

#include "engine/core/context.h"

// Selectors of testArrayShape.
enum ArrayShapeTest : int {
  ShapeTestVector = 'v',  // isvector
  ShapeTestColumn = 'c',  // iscolumn
  ShapeTestRow = 'r',     // isrow
  ShapeTestMatrix = 'm',  // ismatrix
};

// Selectors of convertToLogicalOrNot.
enum LogicalConversion : int {
  ConvertToLogical = 0,  // logical
  ConvertToNot = 1,      // not
};

// Selectors of castNumericClass.
enum CastMode : int {
  CastConvert = 0,      // cast: values converted
  CastReinterpret = 1,  // typecast: bytes reinterpreted
};

namespace natives {

// ---- class tests: any value is accepted ----
int ischar(EngineContext* ctx);
int islogical(EngineContext* ctx);
int isnumeric(EngineContext* ctx);
int isfloat(EngineContext* ctx);
int isinteger(EngineContext* ctx);

// ---- shape tests: arrays only (46 for containers, objects, functions) ----
int isscalar(EngineContext* ctx);
int testArrayShape(EngineContext* ctx, int test);

// ---- conversions ----
// double and single (the language's names are C++ keywords).
int nativeDouble(EngineContext* ctx);
int nativeSingle(EngineContext* ctx);
int convertToLogicalOrNot(EngineContext* ctx, int conversion);
int uplus(EngineContext* ctx);
int swapbytes(EngineContext* ctx);
int castNumericClass(EngineContext* ctx, int mode);
// setstr (n = 1) and char (n from the call): also the scanf engine's way of
// building its char results.
int convertToChar(EngineContext* ctx, int n);

}  // namespace natives

// The top value converted to a logical array: non-zero is true, NaN
// included. 45 for single values and values that are not arrays.
int convertTopToLogical(EngineContext* ctx);
