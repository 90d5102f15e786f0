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

int compareFieldNames(int32_t indexA, int32_t indexB, void* userData);
