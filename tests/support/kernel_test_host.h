// The kernel's test host: one block with a kernel in it, grown by a host
// callback up to a maximum (optionally moving the block on every growth),
// a "+write" hook capturing descriptors 1 and 2, function and library
// sources from memory, a recording drawing interface, a clock the test
// advances, and a builder of application items.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/tables.h"
#include "kernel/growth_request.h"
#include "kernel/item_store.h"
#include "kernel/kernel_context.h"
#include "tests/support/recording_interface.h"

class KernelTestHost {
 public:
  // Creation failures are reported by status(); the kernel is then null.
  explicit KernelTestHost(int64_t size = int64_t(1) << 20, int64_t maxSize = int64_t(64) << 20,
                          bool alwaysMove = false);
  ~KernelTestHost();
  KernelTestHost(const KernelTestHost&) = delete;
  KernelTestHost& operator=(const KernelTestHost&) = delete;

  int status() const { return status_; }
  KernelContext* kernel() const { return handle.kernel; }
  EngineContext* engine() const { return getKernelEngine(handle.kernel); }
  int64_t size() const { return size_; }

  // Runs work until it returns something other than an out-of-memory
  // status, growing the kernel block before each retry.
  int run(const std::function<int(KernelContext*)>& work);
  // One growth after `status`, as a kernel operation asks for it (within
  // the request when one is given).
  bool grow(int status, GrowthRequest* request = nullptr);
  // Moves the kernel to a fresh block of the same size and poisons the old
  // one: a pointer kept across the move reads garbage.
  void move();
  // Moves the block after every handler run that stored an output.
  void moveAfterHandlers();
  // Grows through the kernel's own host adapter from now on, up to maxSize,
  // keeping all other address room beside the block for the host: the
  // block grows only into a catch block's grant of that headroom.
  void growIntoHeadroomOnly(int64_t maxSize);

  // Seconds on the clock the kernel and the engine read.
  void advance(double seconds) { now += seconds; }

  KernelHandle handle{};
  std::string out;                             // descriptor 1
  std::string err;                             // descriptor 2
  std::map<std::string, std::string> sources;  // "+readfn"/"+readlib" by name
  RecordingInterface drawing;
  int64_t maxSize;
  bool alwaysMove;
  int growths = 0;
  int moves = 0;
  double now = 0.0;
  KernelHostInterface adapter{};

 private:
  static bool growBlock(void** block, int64_t* size, void* data);
  void* block_ = nullptr;
  int64_t size_ = 0;
  int status_ = 0;
  BuiltinRecord table_[4];
  struct ClockState {
    KernelTestHost* host;
    double start;
  };
  ClockState clocks_[6];
  static long double readClock(void* state, int selector, int reset);
};

// The payload words of a string item part: the byte count, then the bytes.
inline std::vector<int32_t> textWords(const std::string& text) {
  std::vector<int32_t> words(size_t(stringItemWords(int32_t(text.size()))), 0);
  words[0] = int32_t(text.size());
  std::memcpy(words.data() + 1, text.data(), text.size());
  return words;
}

// Appends the items of one application, in the order of its declarations.
// Positions are word indexes from the store's start; handler positions (as
// runApplicationHandler takes them) from the instance's header item.
class ItemBuilder {
 public:
  ItemBuilder(KernelContext* kernel, int32_t instance, const char* name);
  // Each returns the item's position, or -1 when the store was full
  // (status() then tells).
  int32_t title(const std::string& text);
  int32_t textItem(int32_t kind, const std::string& text);  // title, version, help, figure ...
  int32_t scriptText(const std::string& text);
  int32_t functionSource(const std::string& text);
  int32_t plain(int32_t kind, const std::vector<int32_t>& payload);
  // A handler item: optional leading payload words (an element filter),
  // then the call record. Returns the handler position from the header.
  int32_t handler(int32_t kind, int32_t function, const std::vector<int32_t>& outputs,
                  const std::vector<int32_t>& inputs, const std::vector<int32_t>& leading = {});
  int32_t header() const { return header_; }
  int status() const { return status_; }

 private:
  KernelContext* kernel_;
  int32_t header_ = -1;
  int status_ = 0;
};

// The name id of `name`, added when new.
int32_t nameId(KernelContext* kernel, const char* name);
// Compiles `text` as the functions of the instance's library "_OV_" + name
// and records the library in its header item.
int loadInstanceFunctions(KernelContext* kernel, int32_t instance, const std::string& text);
// The kinds of the instance's items, its header item first.
std::vector<int32_t> itemKinds(KernelContext* kernel, int32_t instance);
// The text form of the instance's display list in the plot memory ("none"
// without one).
std::string plotBlockText(KernelContext* kernel, int32_t instance);
// The value of a stored variable as the engine displays it ("unset" when it
// has none, "[]" when empty, or the status as "error N").
std::string storedValueText(KernelTestHost& host, int32_t instance, int32_t id, int32_t back = 0);
// Stores the value of the Nuvex expression `text` as a variable at the
// current level.
int storeVariableText(KernelTestHost& host, int32_t instance, int32_t id, const std::string& text);
