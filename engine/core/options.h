// Option structures: built-ins that take options describe them in a
// read-only table of OptionDescriptor records; these operations build an
// options struct from a table and name/value pairs, gather a native
// function's option arguments into one struct, and read one option with its
// default.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

enum OptionType : int32_t {
  OptionTypeReal = 0,
  OptionTypeVector2 = 1,
  OptionTypeVector3 = 2,
  OptionTypeVector4 = 3,
  OptionTypeLogical = 4,
  OptionTypeEmpty = 5,
  OptionTypeEmptyList = 6,
  OptionTypeShortString = 7,  // 7 to 11: a char row of (type - 7) characters
  OptionTypeString = 12,
  OptionTypeEnd = 13,
};

// The default: up to four numbers (reals, vector elements, character codes)
// or, for OptionTypeString, a NUL-terminated text (null: the empty string).
union OptionDefault {
  double numbers[4];
  const char* text;
};

struct OptionDescriptor {
  const char* name;  // compared exactly; the end record has an empty name
  int32_t type;      // OptionType
  int32_t hidden;    // non-zero: left out of the default options struct
  int32_t reserved;
  OptionDefault defaults;
};

// Modes of collectOptionArguments besides a stack position.
enum OptionCollectMode : int {
  OptionCollectNone = -1,             // only the named arguments
  OptionCollectStruct = -2,           // a struct right below the named arguments
  OptionCollectStructOrEmpty = -3,    // the same, or [] there
  OptionCollectAnyOptionStruct = -4,  // the topmost struct made only of options
};

// Index of the record named name (length < 0: NUL-terminated), -1 when absent.
int findOptionDescriptor(const OptionDescriptor* table, const char* name, int length);

// owner: the function's name for the message of an unknown option (null:
// the caller names it). With an owner, the fields of a struct given first
// must be options too.
int buildOptionStruct(EngineContext* ctx, int n, const OptionDescriptor* table,
                      const char* owner = nullptr);
// buildOptionStruct with an owner whose struct given first may carry fields
// that are no options (a style or dialog struct).
int buildOptionStructKeepingFields(EngineContext* ctx, int n, const OptionDescriptor* table,
                                   const char* owner);
int collectOptionArguments(EngineContext* ctx, int* n, int mode, const OptionDescriptor* table);
int pushOptionValue(EngineContext* ctx, int depth, const char* name, const OptionDescriptor* table);
int popOptionScalar(EngineContext* ctx, double defaultValue, double* out);
int getOptionReal(EngineContext* ctx, int depth, const char* name, const OptionDescriptor* table,
                  double defaultValue, double* out);
int getOptionLogical(EngineContext* ctx, int depth, const char* name, const OptionDescriptor* table,
                     uint8_t defaultValue, uint8_t* out);
