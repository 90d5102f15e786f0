// libFuzzer target for restoring packed applications: the input mutates the
// chunk stream of a sample application's dump (a length to cut it to, then
// pairs of position and byte to write), and the result is restored into a
// fresh kernel. Any status is acceptable; a crash, a hang or a sanitizer
// report is not.
//
// Build: cmake -DCMAKE_CXX_COMPILER=clang++ -DNVX_FUZZ=ON -DNVX_TESTS=OFF
//        -DNVX_SANITIZE=ON ... && ninja restore_fuzz
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "kernel/kernel_dump.h"
#include "tests/support/sample_application.h"

namespace {

constexpr int64_t KernelBytes = int64_t(1) << 20;
constexpr int64_t MaxBytes = int64_t(8) << 20;

bool appendChunk(const void* bytes, int64_t length, void* data) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(bytes), size_t(length));
  return true;
}

// The sample's chunks back to back, made once.
const std::string& sampleStream() {
  static const std::string stream = [] {
    std::string s;
    SampleKernel sample(KernelBytes, MaxBytes);
    if (!sample.addDemo(50)) std::abort();
    dumpKernel(&sample.handle, int32_t(KernelBytes), "credits", 7, true, &appendChunk, nullptr, &s);
    return s;
  }();
  return stream;
}

struct Stream {
  const std::string* bytes;
  size_t at;
};

bool readStream(void* out, int64_t length, void* data) {
  auto* s = static_cast<Stream*>(data);
  if (length < 0 || uint64_t(length) > s->bytes->size() - s->at) return false;
  std::memcpy(out, s->bytes->data() + s->at, size_t(length));
  s->at += size_t(length);
  return true;
}

bool seekStream(int32_t mode, int64_t* position, void* data) {
  auto* s = static_cast<Stream*>(data);
  if (mode == 0)
    *position = int64_t(s->at);
  else
    s->at = size_t(*position);
  return true;
}

int loadNothing(KernelContext*, const char*, int32_t, void*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string stream = sampleStream();
  size_t at = 0;
  if (size >= 4) {
    uint32_t cut;
    std::memcpy(&cut, data, 4);
    if (cut < stream.size()) stream.resize(cut);
    at = 4;
  }
  for (; at + 5 <= size && !stream.empty(); at += 5) {
    uint32_t position;
    std::memcpy(&position, data + at, 4);
    stream[position % stream.size()] = char(data[at + 4]);
  }
  SampleKernel fresh(KernelBytes, MaxBytes);
  Stream input{&stream, 0};
  const char* extra = nullptr;
  int32_t extraLength = 0;
  int64_t memorySize = MaxBytes;
  restoreKernelDump(&fresh.handle, &memorySize, &extra, &extraLength, &readStream, &seekStream,
                    &input, &loadNothing, nullptr);
  return 0;
}
