// libFuzzer target for the markup converter: random markup in every format
// with random options, end of line, font size and work buffer size; the
// converter must never write past its work buffer, and a conversion that
// fits must give a NUL-terminated output inside it.
//
// Build: cmake -DCMAKE_CXX_COMPILER=clang++ -DNVX_FUZZ=ON -DNVX_TESTS=OFF
//        -DNVX_SANITIZE=ON ... && ninja markup_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "markup/markup_catalogue.h"
#include "markup/markup_converter.h"

namespace {

constexpr size_t Guard = 64;
constexpr char GuardByte = '\x5a';

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Settings come from the first eight bytes; the rest is the markup.
  if (size < 8 || size > (1 << 16)) return 0;
  const int format = data[0] % MarkupFormatCount;
  int32_t options = 0;
  std::memcpy(&options, data + 1, 4);
  static const char* const eols[] = {"\n", "\r\n", "\r"};
  const char* eol = eols[data[5] % 3];
  const int32_t fontSize = int32_t(data[6] % 40) - 4;
  const char* source = reinterpret_cast<const char*>(data + 8);
  const int32_t length = int32_t(size - 8);
  // Small buffers most of the time, then one that always fits the source.
  const int32_t workSize = data[7] < 200 ? int32_t(data[7]) * 3 : 2 * length + 8 * int32_t(data[7]);
  std::vector<char> work(size_t(workSize) + Guard, GuardByte);
  char* output = nullptr;
  int32_t outLength = -1, chars = -1;
  const int st =
      convertMarkupText(source, length, work.data(), workSize, options, eol,
                        getMarkupFormat(format), fontSize, &output, &outLength, &chars, nullptr);
  for (size_t k = size_t(workSize); k < work.size(); k++)
    if (work[k] != GuardByte) std::abort();
  if (st != 0 && st != 1) std::abort();  // built-in formats have no failing hooks
  if (st == 0) {
    if (output < work.data() || outLength < 0 || output + outLength >= work.data() + workSize)
      std::abort();
    if (output[outLength] != 0 || chars < 0 || chars > outLength) std::abort();
  }
  return 0;
}
