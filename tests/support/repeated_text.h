// Long source texts for growth tests and benchmarks: an item repeated n
// times with a separator between.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

inline std::string repeatedText(const std::string& item, const std::string& separator, int64_t n) {
  std::string text;
  text.reserve(size_t(n) * (item.size() + separator.size()));
  for (int64_t k = 0; k < n; k++) {
    if (k > 0) text += separator;
    text += item;
  }
  return text;
}

}  // namespace testsupport
