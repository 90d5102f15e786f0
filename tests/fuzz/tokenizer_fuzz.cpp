// libFuzzer target for the configurable tokenizer: the input's lines before
// a line holding "--" configure the vocabulary (the first byte of a line
// picks the list, the rest is its text), the rest is scanned to its end with
// random push-backs. Any outcome but a crash, a hang or a sanitizer report is
// acceptable; every token must lie inside the text.
//
// Build: cmake -DCMAKE_CXX_COMPILER=clang++ -DNVX_FUZZ=ON -DNVX_TESTS=OFF
//        -DNVX_SANITIZE=ON ... && ninja tokenizer_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/text/tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  const int32_t n = int32_t(size);
  alignas(8) char block[600];
  const int32_t blockSize = n > 0 ? TokenizerMinimumBlock + data[0] * 2 : sizeof block;
  if (initTokenizerBlock(block, blockSize) != 0) std::abort();
  int32_t at = n > 0 ? 1 : 0;
  while (at < n) {
    int32_t end = at;
    while (end < n && text[end] != '\n') end++;
    if (end - at == 2 && text[at] == '-' && text[at + 1] == '-') {
      at = end + 1;
      break;
    }
    if (end > at) {
      const uint8_t pick = uint8_t(text[at]);
      const char* word = text + at + 1;
      const int32_t length = end - at - 1;
      switch (pick % 10) {
        case 0:
          addTokenizerKeywordList(block, word, length);
          break;
        case 1:
          addTokenizerOperatorList(block, word, length);
          break;
        case 2:
          addTokenizerKeyword(block, pick, word, length);
          break;
        case 3:
          addTokenizerNumberPrefix(block, pick % 40, word, length);
          break;
        case 4:
          addTokenizerStringDelimiters(block, pick % 3, pick & 16, pick & 32, word, length);
          break;
        case 5:
          addTokenizerLineComment(block, word, length);
          break;
        case 6:
          addTokenizerBlockComment(block, word, length);
          break;
        case 7:
          addTokenizerIdentifierCharacters(block, word, length);
          break;
        case 8:
          setTokenizerCaseSensitivity(block, pick & 1);
          break;
        default:
          addTokenizerOperator(block, pick, word, length);
          break;
      }
    }
    at = end + 1;
  }
  if (at > n) at = n;
  if (setTokenizerText(block, text + at, n - at) != 0) std::abort();
  TokenizerToken token{};
  int32_t tokens = 0;
  while (nextTokenizerToken(block, &token) == 0) {
    if (token.text < text + at || token.text + token.length > text + n) std::abort();
    if (++tokens % 3 == 0 && ungetTokenizerToken(block) == 0) {
      if (nextTokenizerToken(block, &token) != 0) std::abort();
    }
    if (tokens > 4 * n + 8) std::abort();
  }
  return 0;
}
