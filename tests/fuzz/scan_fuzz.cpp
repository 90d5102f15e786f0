// libFuzzer target for the scan engine: arbitrary bytes split into a format
// and a text, scanned as sscanf does with three outputs. Any outcome but a
// crash, a hang or a sanitizer report is acceptable; a full data stack
// gives 3 and must leave the stack as it was.
//
// Build: cmake -DCMAKE_CXX_COMPILER=clang++ -DNVX_FUZZ=ON -DNVX_TESTS=OFF
//        -DNVX_SANITIZE=ON ... && ninja scan_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/context.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/scan.h"
#include "tests/fuzz/fuzz_engine_block.h"

namespace {

constexpr int64_t AreaBytes = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  static FuzzEngineBlock block(AreaBytes);
  EngineContext* ctx = block.ctx;
  if (ctx == nullptr) return 0;
  // The first byte splits the rest; a byte 0xFF widens the next one above
  // 255, so texts and formats hold every kind of unit.
  size_t split = 1 + (size - 1) * data[0] / 256;
  auto units = [&](size_t from, size_t to) {
    std::vector<uint16_t> u;
    for (size_t i = from; i < to; i++)
      u.push_back(data[i] == 0xFF && i + 1 < to ? uint16_t(0x100 + data[++i]) : data[i]);
    return u;
  };
  std::vector<uint16_t> format = units(1, split), text = units(split, size);
  int32_t top = ctx->descTop, used = ctx->dataUsed;
  if (pushWideString(ctx, int(text.size()), text.data()) != 0) return 0;
  if (pushWideString(ctx, int(format.size()), format.data()) != 0) {
    popValues(ctx, 1);
    return 0;
  }
  int st = nativeSscanf(ctx, 1 + data[0] % 3);
  if (st != 0 && (ctx->descTop != top + 6)) std::abort();  // a failure keeps the arguments
  popValues(ctx, (ctx->descTop - top) / 3);
  if (ctx->dataUsed != used) std::abort();
  return 0;
}
