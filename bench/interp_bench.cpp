// The interpreter's dispatch cost: a hand-assembled loop of one million
// scalar additions (x = x + 1 while counting down with a range loop).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/bytecode/opcodes.h"
#include "engine/core/context.h"
#include "engine/core/frames.h"
#include "engine/vm/functable.h"
#include "engine/vm/interp.h"

namespace {

// Assembles a small bytecode unit by hand and times the interpreter running it. additionLoop
// returns the header and code as 16-bit units; runAdditionLoop copies them into the code area of a
// fresh engine, and for each iteration enters a function frame, sets the run position to the first
// opcode and executes. The two benchmarks share the loop and differ only in its body, so their gap
// shows the cost of the variable loads and stores.
constexpr int Iterations = 1000000;

void put(std::vector<uint16_t>& code, std::initializer_list<int> units) {
  for (int u : units) code.push_back(uint16_t(u));
}

// for i = 1:1e6, x = x + 1; end (withVariables), or the same additions on
// the stack alone: for i = 1:1e6, 1 + 1; end.
std::vector<uint16_t> additionLoop(bool withVariables) {
  std::vector<uint16_t> unit = {uint16_t(UnitFlagNoNameTable), 2, 0, 0, 1};
  std::vector<uint16_t> code;
  put(code, {OpcodePushZero, OpcodeStoreVariable, 0});
  put(code, {OpcodePushOne});
  code.push_back(OpcodePushReal);
  uint16_t bound[4];
  // The loop bound sits in the code itself, as a double spread over the four units after
  // OpcodePushReal.
  writeCodeDouble(bound, Iterations);
  code.insert(code.end(), bound, bound + 4);
  put(code, {OpcodeForRange, 2});
  size_t top = code.size();
  put(code, {OpcodeForNextRange, 0});  // exit offset patched below
  if (withVariables) {
    // The loop value is taken off the stack, here by a store and in the other variant by a pop.
    put(code, {OpcodeStoreVariable, 1});
    put(code, {OpcodeLoadVariable, 0, OpcodePushOne, OpcodePlus, OpcodeStoreVariable, 0});
  } else {
    put(code, {OpcodePop, OpcodePushOne, OpcodePushOne, OpcodePlus, OpcodePop});
  }
  size_t jump = code.size();
  put(code, {OpcodeJump, 0});
  // Offsets count units from the one after the operand. With variables, top = 11 and jump = 21, so
  // this is 11 - 23 = -12, stored as 65524; the exit offset below becomes 23 - 13 = 10.
  code[jump + 1] = uint16_t(int32_t(top) - int32_t(jump + 2));
  size_t done = code.size();
  code[top + 1] = uint16_t(int32_t(done) - int32_t(top + 2));
  put(code, {OpcodePop, OpcodeReturn});
  unit.insert(unit.end(), code.begin(), code.end());
  return unit;
}

void runAdditionLoop(benchmark::State& state, bool withVariables) {
  const int64_t size = int64_t(EngineHeaderSize) + (1 << 20);
  void* block = std::aligned_alloc(64, size_t(size));
  // aligned_alloc leaves the memory uninitialized, so the block is cleared by hand.
  std::memset(block, 0, size_t(size));
  EngineContext* ctx = nullptr;
  if (createEngineContext(block, size, &ctx) != 0) {
    state.SkipWithError("engine creation");
    std::free(block);
    return;
  }
  std::vector<uint16_t> unit = additionLoop(withVariables);
  int32_t offset = ctx->codeUnitsUsed;
  std::memcpy(ctx->codeBase + offset, unit.data(), 2 * unit.size());
  ctx->codeUnitsUsed += int32_t(unit.size());
  const auto* header = reinterpret_cast<const int16_t*>(ctx->codeBase + offset);
  for (auto _ : state) {
    RunPosition host{CodeLocationNowhere, 0, 0};
    if (enterFunctionFrame(ctx, &host, header, 0, 0, 0, 0, 0, 0, 0) != 0) {
      state.SkipWithError("frame");
      break;
    }
    // Set again before each run, as the previous one has moved it. The position is in bytes while
    // offset counts 16-bit units, hence the factor 2.
    ctx->runPosition = RunPosition{CodeLocationCodeArea, 0, 2 * (offset + UnitHeaderWords)};
    int status = executeBytecode(ctx, 0);
    if (status != 0) {
      state.SkipWithError("run failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * Iterations);
  std::free(block);
}
void BM_ScalarAdditionLoop(benchmark::State& state) { runAdditionLoop(state, true); }
void BM_StackAdditionLoop(benchmark::State& state) { runAdditionLoop(state, false); }
BENCHMARK(BM_ScalarAdditionLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StackAdditionLoop)->Unit(benchmark::kMillisecond);

}  // namespace
