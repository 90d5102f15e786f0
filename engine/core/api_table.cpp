// The extension interface: 121 function pointers at the start of every
// context, in a fixed slot order. Slots whose service is not built yet stay
// null.
#include "engine/core/context.h"

const char* getEngineVersionText() { return "Nuvex 6.0"; }

template <typename F>
static EngineApiFn slot(F f) {
  return reinterpret_cast<EngineApiFn>(f);
}

void fillEngineApiTable(EngineContext* ctx) {
  for (auto& s : ctx->api) s = nullptr;
  ctx->api[0] = slot(&getEngineVersionText);
}
