// The md5 and sha1 built-ins over the digest contexts: a text or array is
// digested in one update, a descriptor chunk by chunk in the free data
// stack until its end.
#include <algorithm>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/interrupts.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/digest.h"
#include "engine/text/streams.h"

namespace {

// One algorithm as the built-in sees it.
template <class S>
struct Algorithm {
  void (*init)(S*);
  void (*update)(S*, const uint8_t*, size_t);
  void (*finish)(S*);
  void (*hex)(const S*, char*);
  int hexLength;
};

constexpr Algorithm<Md5State> Md5 = {md5Init, md5Update, md5Final, md5HexDigest, Md5HexLength};
constexpr Algorithm<Sha1State> Sha1 = {sha1Init, sha1Update, sha1Final, sha1HexDigest,
                                       Sha1HexLength};

// Cells of everything a call may push: the hex row, or the kept state of a
// suspended read with its marker.
template <class S>
int64_t cellsToPush(const Algorithm<S>& alg) {
  int64_t row = arrayHeaderCells(2) + cellsForBytes(2 * alg.hexLength);
  return std::max<int64_t>(row, cellsForBytes(int32_t(sizeof(S)))) + 1;
}

// Room for the pushes, checked before anything is read or changed, so that
// an overflow leaves the argument and the stream as they were.
template <class S>
int checkPushRoom(EngineContext* ctx, const Algorithm<S>& alg) {
  if (ctx->descTop + 6 >= ctx->descCapacity) {
    noteShortfall(ctx, ErrorStackOverflow, 4 * (int64_t(ctx->descTop) + 7 - ctx->descCapacity));
    return ErrorStackOverflow;
  }
  return hasDataRoom(ctx, cellsToPush(alg)) ? StatusOk : ErrorDataOverflow;
}

// Finishes the digest and leaves its hex text in place of the n values on
// top (room was checked).
template <class S>
int pushDigest(EngineContext* ctx, const Algorithm<S>& alg, S* state, int n) {
  alg.finish(state);
  char hex[64];
  alg.hex(state, hex);
  int st = pushByteString(ctx, alg.hexLength, hex);
  if (st) return st;
  dropValuesBelowTop(ctx, 1, n);
  return StatusOk;
}

// A suspended read keeps the state as a binary block under a resume marker
// above the descriptor; the retried call continues from it.
template <class S>
int keepState(EngineContext* ctx, const S& state, bool resumed) {
  void* block = nullptr;
  if (resumed) {
    getTypedBlock(ctx, 1, nullptr, nullptr, &block);
  } else {
    int st = pushTypedBlock(ctx, BlockKindBinary, int(sizeof(S)), &block);
    if (st) return st;
    st = pushResumeMarker(ctx, 0);
    if (st) return st;
  }
  std::memcpy(block, &state, sizeof(S));
  return StatusBlockedRetry;
}

// The descriptor at position `above` (2 when a suspended call left its state
// on top, else 0), read from where it stands to its end.
template <class S>
int digestDescriptor(EngineContext* ctx, const Algorithm<S>& alg, int above) {
  int32_t fd = 0;
  if (getIntegerScalar(ctx, above, false, &fd) != StatusOk) return ErrorWrongType;
  int st = checkDescriptorAccess(ctx, fd);
  if (st) return st;
  S state;
  if (above) {
    int kind = 0, bytes = 0;
    void* block = nullptr;
    if (getTypedBlock(ctx, 1, &kind, &bytes, &block) != StatusOk || kind != BlockKindBinary ||
        bytes < int(sizeof(S)))
      return ErrorIllegal;
    std::memcpy(&state, block, sizeof(S));
  } else {
    alg.init(&state);
  }
  st = checkPushRoom(ctx, alg);
  if (st) return st;
  controlStream(ctx, fd, StreamControlBinaryRead, 0, nullptr, nullptr);
  int freeBytes = 0;
  void* buffer = nullptr;
  getDataStackFreeSpace(ctx, &freeBytes, &buffer);
  const int size = std::min(freeBytes, 1 << 30);
  bool progressed = above != 0;
  for (;;) {
    int32_t count = 0;
    st = readStream(ctx, fd, static_cast<char*>(buffer), size, 0, &count);
    bool answered = st == StatusOk || st == ErrorEndOfFile || st == StatusBlockedRetry;
    if (answered && count > 0) {
      alg.update(&state, static_cast<const uint8_t*>(buffer), size_t(count));
      progressed = true;
      if (pollUserInterrupt(ctx)) return StatusHalted;
      if (st == StatusOk) continue;
    }
    if (st == ErrorEndOfFile) break;
    if (!answered) return st;
    // Nothing more for now. Without progress the call simply runs again.
    if (!progressed) return StatusBlockedRetry;
    return keepState(ctx, state, above != 0);
  }
  return pushDigest(ctx, alg, &state, 1 + above);
}

template <class S>
int digestBuiltin(EngineContext* ctx, int nargin, const Algorithm<S>& alg) {
  if (nargin != 1 || !isValidPosition(ctx, 0)) return ErrorWrongType;
  if (getResumeMarker(ctx, 0, nullptr)) return digestDescriptor(ctx, alg, 2);
  S state;
  alg.init(&state);
  if (isCharValue(ctx, 0)) {
    int st = checkPushRoom(ctx, alg);
    if (st) return st;
    char* text = nullptr;
    int length = 0;
    getByteStringInPlace(ctx, 0, &text, &length);
    alg.update(&state, reinterpret_cast<const uint8_t*>(text), size_t(length));
    return pushDigest(ctx, alg, &state, 1);
  }
  int count = 0, size = 0;
  bool isUnsigned = false;
  void* data = nullptr;
  if (getIntegerArray(ctx, 0, nullptr, nullptr, &count, &size, &isUnsigned, &data) == StatusOk) {
    int st = checkPushRoom(ctx, alg);
    if (st) return st;
    alg.update(&state, static_cast<const uint8_t*>(data), size_t(count) * size_t(size));
    return pushDigest(ctx, alg, &state, 1);
  }
  return digestDescriptor(ctx, alg, 0);
}

}  // namespace

int md5(EngineContext* ctx, int nargin, int, void*) { return digestBuiltin(ctx, nargin, Md5); }
int sha1(EngineContext* ctx, int nargin, int, void*) { return digestBuiltin(ctx, nargin, Sha1); }
