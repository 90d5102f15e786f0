// The engine's test host: one context in one block, a "+write" hook that
// captures descriptors 1 and 2, and a grow-and-retry driver that grows the
// block with the hosts' growth helper on every overflow code and runs the
// work again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/context.h"
#include "engine/core/tables.h"

class TestHost {
 public:
  // areaBytes is the room after the header; the smallest block by default.
  explicit TestHost(int64_t areaBytes = EngineMinimumAreaBytes, bool registerTable = true);
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  EngineContext* ctx() const { return ctx_; }
  int64_t size() const { return size_; }

  // Runs work(ctx) until it returns something other than an overflow code,
  // growing the block before each retry (up to maxSize).
  int run(const std::function<int(EngineContext*)>& work);
  // Grows the block (by the recorded shortfall, at least by half) and
  // rebases with the overflow code.
  bool grow(int code);
  // Gives memory back when the block is mostly free (between runs).
  bool shrink();
  // Moves the block to a new address of the same size (rebase only): stray
  // pointers into the old block then show up under the sanitizers.
  void move();

  // Extra tables registered after the test table, in front of it.
  int registerTable(const BuiltinRecord* records);

  std::string out;  // text written to descriptor 1
  std::string err;  // text written to descriptor 2
  int64_t maxSize = int64_t(1) << 30;
  int growths = 0;       // successful growths so far
  int64_t peakSize = 0;  // the largest size the block had

 private:
  void follow();
  uint8_t* block_ = nullptr;
  int64_t size_ = 0;
  EngineContext* ctx_ = nullptr;
};

// Allocates a zeroed block aligned to 64 bytes; freed with freeAlignedBlock.
uint8_t* allocateAlignedBlock(int64_t size);
void freeAlignedBlock(uint8_t* block);

// Appends what a test writes to fd 1 or 2 to out or err; other descriptors
// are left to the next hook.
int captureStandardStreams(std::string* out, std::string* err, int fd, const char* text,
                           int length);
