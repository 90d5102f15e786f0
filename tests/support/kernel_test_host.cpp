/*
 * Runs a kernel inside one heap block and plays its host: hooks, growth, clock and drawing. The
 * constructor creates the kernel first and then registers the callbacks, which find their way back
 * to this object through a data pointer, so the object has to stay at its address. Growth and
 * move() can replace the block, after which the kernel pointer and everything derived from it must
 * be fetched again. ItemBuilder appends an application's items to the kernel's store, and the free
 * functions load functions into an instance and store or read back values through the engine.
 */
#include "tests/support/kernel_test_host.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/frames.h"
#include "engine/core/stack_ops.h"
#include "engine/core/tables.h"
#include "engine/core/value_stack.h"
#include "engine/library/library.h"
#include "engine/text/display.h"
#include "engine/vm/entry.h"
#include "engine/vm/functable.h"
#include "engine/vm/interp.h"
#include "kernel/base/kernel_status.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"
#include "records/display_list_text.h"
#include "records/plot_memory.h"
#include "tests/support/test_host.h"

namespace {

int writeHook(EngineContext*, int fd, const char* text, int length, void* data) {
  auto* host = static_cast<KernelTestHost*>(data);
  return captureStandardStreams(&host->out, &host->err, fd, text, length);
}

// Serves both "+readfn" and "+readlib" from the one `sources` map. Without a buffer the call only
// tells whether the name exists; with one it copies the text, unterminated, and sets the length. A
// text larger than the capacity returns 3 with buffer and length untouched.
int readSourceHook(EngineContext*, const char* name, const char*, const char*, char* buffer,
                   int32_t capacity, int32_t* length, int32_t* line, uint8_t*, void* data) {
  auto* host = static_cast<KernelTestHost*>(data);
  auto it = host->sources.find(name);
  if (it == host->sources.end()) return StatusHookNotMine;
  if (buffer != nullptr) {
    if (it->second.size() > size_t(capacity)) return 3;
    std::memcpy(buffer, it->second.data(), it->second.size());
    *length = int32_t(it->second.size());
  }
  if (line != nullptr) *line = 1;
  return 0;
}

BuiltinRecord record(void* function, intptr_t data, const char* name) {
  BuiltinRecord r{};
  r.function = function;
  r.data = data;
  // The record starts zeroed and at most size - 1 characters are copied, so the name stays
  // terminated even when it is cut.
  std::strncpy(r.name, name, sizeof r.name - 1);
  return r;
}

// Throws when memory runs out, so callers use the zeroed block without a check.
void* allocate(int64_t size) {
  void* p = std::malloc(size_t(size));
  if (p == nullptr) throw std::bad_alloc();
  std::memset(p, 0, size_t(size));
  return p;
}

}  // namespace

long double KernelTestHost::readClock(void* state, int, int reset) {
  auto* s = static_cast<ClockState*>(state);
  double elapsed = s->host->now - s->start;
  // The elapsed time is taken before the reset: with start 2 and now 5 the call returns 3, and the
  // next one counts from 5.
  if (reset) s->start = s->host->now;
  return elapsed;
}

KernelTestHost::KernelTestHost(int64_t size, int64_t maxSize, bool alwaysMove)
    : maxSize(maxSize), alwaysMove(alwaysMove) {
  size_ = size;
  block_ = allocate(size);
  status_ = createKernel(&handle, block_, size, nullptr, LineEndLf);
  // With no kernel there is nothing to register the hooks with; the block is still freed by the
  // destructor.
  if (status_ != 0) return;
  auto self = reinterpret_cast<intptr_t>(this);
  table_[0] = record(reinterpret_cast<void*>(&writeHook), self, "+write");
  table_[0].minIn = 1;
  table_[1] = record(reinterpret_cast<void*>(&readSourceHook), self, "+readfn");
  table_[2] = record(reinterpret_cast<void*>(&readSourceHook), self, "+readlib");
  // The table is passed without a count, so an empty record has to close it.
  table_[3] = BuiltinRecord{};
  status_ = registerKernelBuiltinTable(kernel(), table_);
  setMemoryGrowCallback(kernel(), &growBlock, this);
  for (ClockState& c : clocks_) c = ClockState{this, 0.0};
  setTimerCallback(kernel(), &readClock, clocks_, int32_t(sizeof(ClockState)));
  setDrawingDriver(kernel(), &drawing.interface);
  setDrawingContext(kernel(), drawing.context());
}

// Growth through the adapter bypasses growBlock, which is what keeps block_ current, so once the
// adapter is set up its pointer is the one to free.
KernelTestHost::~KernelTestHost() { std::free(adapter.block != nullptr ? adapter.block : block_); }

// Grows by half, capped at maxSize: a block of 1000 bytes with a maximum of 1200 becomes 1200, not
// 1500. A refusal leaves *block and *size as they were.
bool KernelTestHost::growBlock(void** block, int64_t* size, void* data) {
  auto* host = static_cast<KernelTestHost*>(data);
  if (*size >= host->maxSize) return false;
  int64_t newSize = *size * 3 / 2;
  if (newSize > host->maxSize) newSize = host->maxSize;
  void* grown;
  if (host->alwaysMove) {
    // A fresh address every time, the old block poisoned: a pointer kept
    // across the growth reads garbage.
    grown = allocate(newSize);
    std::memcpy(grown, *block, size_t(*size));
    std::memset(*block, 0xA5, size_t(*size));
    std::free(*block);
  } else {
    grown = std::realloc(*block, size_t(newSize));
    // A failed realloc keeps the old block valid, so the kernel can go on in it.
    if (grown == nullptr) return false;
  }
  *block = grown;
  *size = newSize;
  // The host's own copies must follow, since move() and the destructor work from them.
  host->block_ = grown;
  host->size_ = newSize;
  return true;
}

bool KernelTestHost::grow(int status, GrowthRequest* request) {
  if (!(request != nullptr ? growKernelMemoryForRequest(&handle, status, request)
                           : growKernelMemoryAfterError(&handle, status)))
    return false;
  // Counts only growths that succeeded, and only those asked for through this method.
  growths++;
  return true;
}

// The order matters: pointers are made relative while the kernel is still at its old address, so
// the copied bytes hold none into the block about to be freed. The handle is switched next, and
// the regions are set up at the new address, with no change of size, before anything else uses the
// kernel.
void KernelTestHost::move() {
  makeKernelPointersRelative(handle.kernel);
  void* moved = allocate(size_);
  std::memcpy(moved, block_, size_t(size_));
  std::memset(block_, 0xA5, size_t(size_));
  std::free(block_);
  block_ = moved;
  handle.kernel = static_cast<KernelContext*>(moved);
  resizeKernelRegions(handle.kernel, 0, 0);
  moves++;
}

void KernelTestHost::growIntoHeadroomOnly(int64_t maxSize) {
  // The adapter takes over the block as it is now; later growth through it does not update block_
  // or size_, so size() keeps reporting the size at this call.
  adapter.block = block_;
  adapter.size = size_;
  adapter.maxSize = maxSize;
  adapter.addressHeadroom = INT64_MAX;
  setMemoryGrowCallback(kernel(), &growKernelMemory, &adapter);
}

void KernelTestHost::moveAfterHandlers() {
  setVariableChangeCallback(
      kernel(),
      [](KernelHandle*, int32_t, void* data) { static_cast<KernelTestHost*>(data)->move(); }, this);
}

// `work` gets the kernel pointer afresh on each attempt because growth may have moved the block.
// It is repeated from its start, so it must leave nothing half done when it fails for lack of
// memory.
int KernelTestHost::run(const std::function<int(KernelContext*)>& work) {
  return runWithGrowth(
      [&] { return work(kernel()); },
      [this](int status, GrowthRequest* request) { return grow(status, request); });
}

// The header item has to come first: the later items belong to it by following it in the store,
// and handler positions are counted from it.
ItemBuilder::ItemBuilder(KernelContext* kernel, int32_t instance, const char* name)
    : kernel_(kernel) {
  status_ = appendItem(kernel, ItemKindInstanceHeader, InstanceHeaderItemWords, &header_);
  if (status_ != 0) return;
  getItemStore(kernel)[header_ + 2] = instance;
  setInstanceName(kernel, instance, name, int32_t(std::strlen(name)));
}

int32_t ItemBuilder::textItem(int32_t kind, const std::string& text) {
  int32_t at;
  int32_t n = int32_t(text.size());
  // An item starts with two words, its kind and its length in words, and the length includes those
  // two. status_ is overwritten by each append, so it tells about the latest one only.
  status_ = appendItem(kernel_, kind, 2 + stringItemWords(n), &at);
  if (status_ != 0) return -1;
  writeItemString(kernel_, at + 2, text.data(), n);
  return at;
}

int32_t ItemBuilder::title(const std::string& text) { return textItem(ItemKindTitle, text); }

int32_t ItemBuilder::scriptText(const std::string& text) {
  return textItem(ItemKindScriptText, text);
}

int32_t ItemBuilder::functionSource(const std::string& text) {
  int32_t at;
  int32_t n = int32_t(text.size());
  // Three words stand between the item's two leading words and its text, hence 5 here and at + 5
  // below.
  status_ = appendItem(kernel_, ItemKindFunctionSource, 5 + stringItemWords(n), &at);
  if (status_ != 0) return -1;
  int32_t* w = getItemStore(kernel_) + at;
  w[2] = 0;  // the block is the whole text
  w[3] = n;
  w[4] = 1;
  writeItemString(kernel_, at + 5, text.data(), n);
  return at;
}

int32_t ItemBuilder::plain(int32_t kind, const std::vector<int32_t>& payload) {
  int32_t at;
  status_ = appendItem(kernel_, kind, 2 + int32_t(payload.size()), &at);
  if (status_ != 0) return -1;
  int32_t* w = getItemStore(kernel_) + at;
  for (size_t i = 0; i < payload.size(); i++) w[2 + i] = payload[i];
  return at;
}

// The call record is the function, the input count and the output count, but then the outputs come
// before the inputs.
int32_t ItemBuilder::handler(int32_t kind, int32_t function, const std::vector<int32_t>& outputs,
                             const std::vector<int32_t>& inputs,
                             const std::vector<int32_t>& leading) {
  std::vector<int32_t> payload = leading;
  payload.push_back(function);
  payload.push_back(int32_t(inputs.size()));
  payload.push_back(int32_t(outputs.size()));
  payload.insert(payload.end(), outputs.begin(), outputs.end());
  payload.insert(payload.end(), inputs.begin(), inputs.end());
  int32_t at = plain(kind, payload);
  if (at < 0) return -1;
  // Points at the function word, past any leading words: an item at 40 with one leading word and a
  // header at 10 gives 40 + 2 + 1 - 10 = 33.
  return at + 2 + int32_t(leading.size()) - header_;
}

int32_t nameId(KernelContext* kernel, const char* name) {
  int32_t id = -1;
  int status = addName(getNameTable(kernel), name, 0, &id);
  // A name already in the table is no failure here, as its existing id is what the caller wants;
  // other errors give -1.
  return status == 0 || status == KernelErrorVariableDuplicate ? id : -1;
}

int loadInstanceFunctions(KernelContext* kernel, int32_t instance, const std::string& text) {
  EngineContext* engine = getKernelEngine(kernel);
  int32_t length = 0;
  const char* stored = getInstanceName(kernel, instance, &length);
  std::string name = "_OV_" + std::string(stored, size_t(length));
  int32_t library;
  int status = findOrAddLibrary(engine, name.data(), int32_t(name.size()), true, &library);
  if (status == 0) {
    status = loadLibraryText(engine, library, text.data(), int32_t(text.size()), nullptr, 1, false,
                             true, false);
  }
  // Recorded only after the text has loaded, so a failed load leaves the instance's library id as
  // it was.
  if (status == 0) setInstanceLibraryId(kernel, instance, library);
  return status;
}

std::string storedValueText(KernelTestHost& host, int32_t instance, int32_t id, int32_t back) {
  int32_t units;
  void* data;
  int status =
      getStoredVariable(getVariableStore(host.kernel()), instance, back, id, &units, &data);
  if (status != 0) return "error " + std::to_string(status);
  if (data == nullptr) {
    // Without data the variable is either valid but empty or has no value at all; only the
    // validity check tells these apart.
    return isVariableValid(getVariableStore(host.kernel()), instance, back, id) ? "[]" : "unset";
  }
  EngineContext* engine = host.engine();
  status = pushValueFromBuffer(engine, data);
  if (status != 0) return "error " + std::to_string(status);
  // The engine displays through the write hook into host.out, so what the test has captured so far
  // is set aside and put back, also when the display fails.
  std::string saved = host.out;
  host.out.clear();
  status = displayValue(engine, 1, true);
  std::string text = host.out;
  host.out = saved;
  if (status != 0) return "error " + std::to_string(status);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // Blanks and newlines go at both ends, so "  5 \n" becomes "5"; a text of nothing else is
  // already empty by now.
  size_t start = text.find_first_not_of(" \n");
  return start == std::string::npos ? text : text.substr(start);
}

int storeVariableText(KernelTestHost& host, int32_t instance, int32_t id, const std::string& text) {
  EngineContext* engine = host.engine();
  int32_t results = 0;
  // In parentheses, a leading brace is a list, not a block.
  std::string expression = "(" + text + ")";
  int status =
      compileExpressionText(engine, expression.data(), int32_t(expression.size()), &results);
  if (status == 0) status = executeBytecode(engine, 0);
  // Up to here a failure leaves no result to remove. From here on every path reaches popValues, so
  // a retry through run() starts with the stack as it was.
  if (status != 0) return status;
  int cells = 0;
  status = getPackedValueSize(engine, 0, &cells);
  void* data = nullptr;
  if (status == 0) {
    status = storeVariableValue(getVariableStore(host.kernel()), instance, 0, id, cells, &data);
  }
  // The store may succeed without giving a buffer, and then there is nothing to copy.
  if (status == 0 && data != nullptr) status = copyValueToBuffer(engine, 0, data);
  popValues(engine, 1);
  return status;
}

std::vector<int32_t> itemKinds(KernelContext* kernel, int32_t instance) {
  std::vector<int32_t> kinds;
  int32_t header;
  if (findInstanceHeaderItem(kernel, instance, &header) != 0) return kinds;
  int32_t* w = getItemStore(kernel);
  // Steps from item to item by the length word. A length below 2 ends the walk, since a zero would
  // never advance; so does the next instance's header item.
  for (int32_t at = header; at < kernel->itemWordCount && w[at + 1] >= 2; at += w[at + 1]) {
    if (at != header && w[at] == ItemKindInstanceHeader) break;
    kinds.push_back(w[at]);
  }
  return kinds;
}

std::string plotBlockText(KernelContext* kernel, int32_t instance) {
  double* data = nullptr;
  int32_t cells = 0;
  if (!findPlotBlock(getPlotMemory(kernel), instance, &data, &cells)) return "none";
  std::string text;
  appendDisplayListText(data, cells, &text);
  return text;
}
