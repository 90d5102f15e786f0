// Lists, cells and structures: building structs from name/value pairs,
// reading, setting, testing and listing fields, and passing values through
// several outputs (deal).
#pragma once

#include <cstdint>

#include "engine/core/context.h"

namespace natives {

int deal(EngineContext* ctx, int nargin, int nargout);
int nativeStruct(EngineContext* ctx, int nargin);
int isstruct(EngineContext* ctx);
int isfield(EngineContext* ctx);
int getfield(EngineContext* ctx);
int setfield(EngineContext* ctx);
int rmfield(EngineContext* ctx);
int fieldnames(EngineContext* ctx);
int testListOrCell(EngineContext* ctx, int flag);
int struct2cell(EngineContext* ctx);
int list2num(EngineContext* ctx);
int replist(EngineContext* ctx);
int cell2struct(EngineContext* ctx, int nargin);
int num2list(EngineContext* ctx, int nargin);
int num2cell(EngineContext* ctx, int nargin);
int structarray(EngineContext* ctx, int nargin);
int orderfields(EngineContext* ctx, int nargin, int nargout);

}  // namespace natives

int exchangeCellAndStructArray(EngineContext* ctx, int position, bool toCell);

// The records of a struct's fields found through a table of where each
// starts (cells from first).
struct FieldRecords {
  EngineContext* ctx;
  const uint64_t* first;
  const int32_t* offset;
};
// Compares the names of fields a and b (user data: a FieldRecords).
int compareFieldNames(int32_t indexA, int32_t indexB, void* userData);
