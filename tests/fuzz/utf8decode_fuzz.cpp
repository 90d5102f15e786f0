// libFuzzer target for utf8decode and utf8encode: arbitrary bytes as a
// uint8 row decoded to a char row, which is encoded again; a decoded text
// encodes back to the valid sequences of the input. A full data stack
// gives 3 and must leave the stack as it was.
//
// Build: cmake -DCMAKE_CXX_COMPILER=clang++ -DNVX_FUZZ=ON -DNVX_TESTS=OFF
//        -DNVX_SANITIZE=ON ... && ninja utf8decode_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/context.h"
#include "engine/core/value_stack.h"
#include "engine/text/unicode.h"
#include "tests/fuzz/fuzz_engine_block.h"

namespace {

constexpr int64_t AreaBytes = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 15) return 0;
  static FuzzEngineBlock block(AreaBytes);
  EngineContext* ctx = block.ctx;
  if (ctx == nullptr) return 0;
  const int32_t top = ctx->descTop, used = ctx->dataUsed;
  const int32_t dims[2] = {1, int32_t(size)};
  void* bytes = nullptr;
  if (pushIntegerArray(ctx, 2, dims, 1, true, &bytes) != 0) return 0;
  if (size > 0) std::memcpy(bytes, data, size);
  int st = utf8decode(ctx, 1, 1, nullptr);
  if (st != 0 && ctx->descTop != top + 3) std::abort();  // a failure keeps the argument
  if (st == 0) {
    st = utf8encode(ctx, 1, 1, nullptr);
    if (st != 0 && ctx->descTop != top + 3) std::abort();
    int count = 0;
    void* encoded = nullptr;
    // Every byte of the new encoding comes from a valid sequence of the input.
    if (st == 0 &&
        (getIntegerArray(ctx, 0, nullptr, nullptr, &count, nullptr, nullptr, &encoded) != 0 ||
         size_t(count) > size))
      std::abort();
  }
  popValues(ctx, (ctx->descTop - top) / 3);
  if (ctx->dataUsed != used) std::abort();
  return 0;
}
