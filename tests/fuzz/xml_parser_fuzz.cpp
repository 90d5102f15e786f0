// libFuzzer target for the XML parser: arbitrary bytes as UTF-8 input, the
// first byte choosing the buffer size and whether a caller entity table is
// installed. Any status is acceptable; a crash, a hang or a sanitizer report
// is not.
//
// Build: cmake -DCMAKE_CXX_COMPILER=clang++ -DNVX_FUZZ=ON -DNVX_TESTS=OFF
//        -DNVX_SANITIZE=ON ... && ninja xml_parser_fuzz
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/math_tree.h"
#include "render/xml_parser.h"

namespace {

bool start(const char16_t* name, int32_t length, const char16_t* attributes, void*) {
  volatile char16_t sink = length > 0 ? name[length - 1] : 0;
  for (const char16_t* a = attributes; *a;) nextXmlString(&a);
  (void)sink;
  return true;
}
bool end(const char16_t* name, int32_t length, void*) { return length >= 0 && name; }
bool text(const char16_t* s, int32_t length, void*) {
  volatile char16_t sink = length > 0 ? s[length - 1] : 0;
  (void)sink;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int32_t bufferSize = 2 + data[0] * 8;
  std::vector<char16_t> buffer(static_cast<size_t>(bufferSize));
  XmlReader reader{data + 1, int32_t(size - 1), 0};
  XmlParser p;
  initXmlParser(&p);
  setXmlReadCallback(&p, readUtf8IntoXml);
  setXmlReadData(&p, &reader);
  setXmlBuffer(&p, buffer.data(), bufferSize);
  if (data[0] & 1) setXmlEntityTable(&p, MathEntityTable);
  setXmlStartElementHandler(&p, start);
  setXmlEndElementHandler(&p, end);
  setXmlCharactersHandler(&p, text);
  resetXmlParser(&p);
  int32_t limit = int32_t(size);
  parseXml(&p, (data[0] & 2) ? &limit : nullptr);
  return 0;
}
