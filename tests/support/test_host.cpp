/*
 * Keeps one engine context inside a heap block that may change address, and runs test work against
 * it. The run method calls the work and, on an overflow status, grows the block and calls it
 * again. Growing, shrinking and moving each end in follow, which takes the block's address from
 * the context and hands this host to the hooks again. The write hook reaches the out and err
 * strings through that pointer.
 */
#include "tests/support/test_host.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "engine/core/growth.h"

uint8_t* allocateAlignedBlock(int64_t size) {
  // aligned_alloc wants a size that is a multiple of the alignment, so 65 becomes 128 and 64 stays
  // 64.
  size_t rounded = size_t((size + 63) / 64 * 64);
  auto* p = static_cast<uint8_t*>(std::aligned_alloc(64, rounded));
  if (p == nullptr) throw std::bad_alloc();
  std::memset(p, 0, rounded);
  return p;
}

void freeAlignedBlock(uint8_t* block) { std::free(block); }

int captureStandardStreams(std::string* out, std::string* err, int fd, const char* text,
                           int length) {
  if (fd != 1 && fd != 2) return StatusHookNotMyFile;
  (fd == 1 ? out : err)->append(text, size_t(length));
  return 0;
}

static int testWriteHook(EngineContext*, int fd, const char* text, int length, void* data) {
  auto* host = static_cast<TestHost*>(data);
  return captureStandardStreams(&host->out, &host->err, fd, text, length);
}

static const BuiltinRecord testTable[] = {
    {reinterpret_cast<void*>(&testWriteHook), 0, 0, "+write", 1, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

TestHost::TestHost(int64_t areaBytes, bool registerTable) {
  size_ = EngineHeaderSize + areaBytes;
  peakSize = size_;
  block_ = allocateEngineBlock(size_);
  if (block_ == nullptr) throw std::bad_alloc();
  if (createEngineContext(block_, size_, &ctx_) != 0) throw std::runtime_error("engine creation");
  if (registerTable) {
    // Registration goes through run because it may overflow the block; ctx_ may have changed by
    // the next line, which therefore reads the member again.
    int status = run([](EngineContext* c) { return registerBuiltinTable(c, testTable, true); });
    if (status != 0) throw std::runtime_error("test table registration");
    setDefaultHookUserData(ctx_, this);
  }
}

TestHost::~TestHost() { freeEngineBlock(block_); }

int TestHost::registerTable(const BuiltinRecord* records) {
  return run([records](EngineContext* c) { return registerBuiltinTable(c, records, true); });
}

// The block moved: the hooks' data lies in it.
void TestHost::follow() {
  block_ = reinterpret_cast<uint8_t*>(ctx_);
  // A host built without the test table may have no table yet, and then there is nothing to attach
  // the pointer to.
  if (ctx_->tableCount > 0) setDefaultHookUserData(ctx_, this);
}

bool TestHost::grow(int code) {
  // Fresh room is garbage here, so a test fails if the engine counts on
  // the zeros that realloc may happen to give.
  if (!growEngineBlock(&ctx_, &size_, maxSize, code, 0xA5)) return false;
  follow();
  growths++;
  if (size_ > peakSize) peakSize = size_;
  return true;
}

bool TestHost::shrink() {
  if (!shrinkEngineBlock(&ctx_, &size_)) return false;
  follow();
  return true;
}

void TestHost::move() {
  uint8_t* fresh = allocateEngineBlock(size_);
  if (fresh == nullptr) throw std::bad_alloc();
  // The order matters: pointers become offsets before the copy, the old block is overwritten after
  // it, and the rebase restores pointers for the new address.
  makeContextPointersRelative(ctx_);
  std::memcpy(fresh, block_, size_t(size_));
  // Poison the old block so that a stray pointer reads garbage.
  std::memset(block_, 0xA5, size_t(size_));
  freeEngineBlock(block_);
  ctx_ = reinterpret_cast<EngineContext*>(fresh);
  rebaseAndResizeContext(ctx_, 0, 0);
  follow();
}

int TestHost::run(const std::function<int(EngineContext*)>& work) {
  for (;;) {
    // Work restarts from its beginning after a growth, so it must bear repeating and use its
    // argument, not a saved context pointer. When grow refuses, the caller gets the overflow
    // status.
    int status = work(ctx_);
    if (!isOverflowStatus(status) || !grow(status)) return status;
  }
}
