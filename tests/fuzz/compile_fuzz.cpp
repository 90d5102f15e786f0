// libFuzzer target for the compiler: arbitrary bytes as an eval text (split
// into statements, then compiled), as a function unit, and straight into
// the expression compiler. Any outcome but a crash, a hang or a sanitizer
// report is acceptable: bad source must give an error status.
//
// Build: cmake -DCMAKE_CXX_COMPILER=clang++ -DNVX_FUZZ=ON -DNVX_TESTS=OFF
//        -DNVX_SANITIZE=ON ... && ninja compile_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/compiler/compile.h"
#include "engine/compiler/expr.h"
#include "engine/core/context.h"
#include "engine/vm/functable.h"
#include "tests/fuzz/fuzz_engine_block.h"

namespace {

constexpr int64_t AreaBytes = 1 << 18;

// Decodes 0xC3 xx as one character; rejects other high bytes.
bool decodeTwoBytes(const uint8_t* bytes, uint16_t* character, int* position, int length) {
  if (*position + 1 < length && bytes[*position] == 0xC3) {
    *character = uint16_t(0x100 + bytes[*position + 1]);
    *position += 2;
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  FuzzEngineBlock block(AreaBytes);
  EngineContext* ctx = block.ctx;
  if (ctx == nullptr) return 0;
  // The first byte picks options, the rest is the source.
  uint8_t options = size > 0 ? data[0] : 0;
  const char* text = size > 0 ? reinterpret_cast<const char*>(data + 1) : "";
  int32_t length = size > 0 ? int32_t(size - 1) : 0;
  ctx->optimizationLevel = options & 3;
  ctx->lineMarkers = (options >> 2) & 1;
  ctx->wideStringLiterals = (options >> 3) & 1;
  // Rarely used settings follow the length of the input.
  if (size % 3 == 1) setSourceBlockMarkers(ctx, "<<", ">>", (size % 2) != 0);
  if (size % 5 == 2) ctx->charDecoder = decodeTwoBytes;
  int32_t capacity = size % 7 == 3 ? 48 : 8192;

  static uint16_t buffer[8192];
  char names[32 * 8] = "x";
  std::memcpy(names + 32, "y", 2);
  int32_t count = 2;
  int32_t unitLength = 0;
  int32_t expressions = 0;
  bool several = (options >> 4) & 1;
  compileUnit(ctx, text, length, {buffer, capacity, &unitLength},
              {.names = names,
               .variableCount = &count,
               .maxVariables = 8,
               .unitKind = UnitKindEvalText,
               .nargout = int32_t((options >> 5) & 1),
               .expressionCount = several ? &expressions : nullptr,
               .assignAns = ((options >> 6) & 1) != 0,
               .declareUnknownFunctions = ((options >> 7) & 1) != 0});

  int32_t f = -1;
  if (addFunctionEntry(ctx, "f", 1, nullptr, 0, 0, false, false, 0, &f) == 0)
    compileUnit(ctx, text, length, {buffer, capacity, &unitLength},
                {.stopAtNextHeader = true,
                 .unitKind = f,
                 .declareUnknownFunctions = true,
                 .dropNames = true});

  int32_t stack[7 * 24];
  int32_t position = 0, codeLength = 0, results = 0, lastLoad = -1;
  compileExpression(ctx, text, &position, length, {buffer, capacity, &codeLength},
                    {.operatorStack = stack,
                     .stackCapacity = 7 * 24,
                     .requestedCount = int32_t(options & 3),
                     .ansMode = ((options >> 2) & 1) != 0,
                     .declareUnknownFunctions = ((options >> 3) & 1) != 0,
                     .variableNames = names,
                     .variableCount = count,
                     .resultCount = &results,
                     .lastLoad = &lastLoad});
  return 0;
}
