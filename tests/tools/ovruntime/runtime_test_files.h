// Files and captured output shared by the packed runtime's tests.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace runtime_test_files {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// An output hook that appends what it is given to a std::string.
inline void collect(const char* text, int length, void* data) {
  static_cast<std::string*>(data)->append(text, size_t(length));
}

}  // namespace runtime_test_files
