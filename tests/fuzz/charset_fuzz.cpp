// libFuzzer target for source charset declarations and the converter:
// arbitrary bytes as a source text through the declaration finder and the
// "+convertcharset" hook, and through the converter between two codes taken
// from the first byte. The texts live in buffers of exactly their size, so
// the sanitizers catch a read past the input; the converter's output must
// stay within the bound the size function gives, counted and written alike.
//
// Build: cmake -DCMAKE_CXX_COMPILER=clang++ -DNVX_FUZZ=ON -DNVX_TESTS=OFF
//        -DNVX_SANITIZE=ON ... && ninja charset_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/text/charsets.h"
#include "engine/text/source_charset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 16) return 0;  // a code byte and a text of one byte or more
  const int from = 1 + data[0] % 10, to = 1 + (data[0] / 10) % 10;
  const int64_t n = int64_t(size) - 1;
  std::vector<uint8_t> text(data + 1, data + size);

  // The declaration finder stays inside the text.
  const char* name = nullptr;
  int64_t nameLength = 0;
  const auto* chars = reinterpret_cast<const char*>(text.data());
  if (findSourceCharsetDeclaration(chars, n, &name, &nameLength) &&
      (name < chars || nameLength < 0 || name + nameLength > chars + n))
    std::abort();

  // The hook, in a buffer of exactly the room it asks for.
  int64_t room = getConvertedSourceSize(chars, n);
  std::vector<char> buffer(size_t(room > n ? room : n));
  std::memcpy(buffer.data(), text.data(), size_t(n));
  int32_t length = int32_t(n);
  int st = convertSourceCharset(nullptr, buffer.data(), int32_t(buffer.size()), &length, nullptr);
  if (st == 0 && (length < 0 || length > int64_t(buffer.size()))) std::abort();

  // The converter, into a separate buffer and in place.
  int64_t counted = 0, written = 0, inPlace = 0;
  convertCharsetText(text.data(), n, from, nullptr, &counted, to, data[0] & 1 ? '?' : 0);
  std::vector<uint8_t> out(size_t(getCharsetConvertedSize(n, from, to, false)));
  convertCharsetText(text.data(), n, from, out.data(), &written, to, data[0] & 1 ? '?' : 0);
  std::vector<uint8_t> same(
      size_t(std::max<int64_t>(getCharsetConvertedSize(n, from, to, true), n)));
  std::memcpy(same.data(), text.data(), size_t(n));
  convertCharsetText(same.data(), n, from, same.data(), &inPlace, to, data[0] & 1 ? '?' : 0);
  if (counted != written || written > int64_t(out.size()) || inPlace != written ||
      std::memcmp(same.data(), out.data(), size_t(written)) != 0)
    std::abort();
  return 0;
}
