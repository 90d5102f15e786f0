#pragma once
// A folder of source files for the runner's search path: made under the
// temporary directory with a name unique to the run and the object, removed
// with everything in it when the object goes.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace e2e {

class TempSourceDirectory {
 public:
  explicit TempSourceDirectory(const char* prefix) {
    path_ = std::filesystem::temp_directory_path() /
            (prefix + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
             std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(path_);
    text_ = path_.string();
    text_ += '/';
  }
  ~TempSourceDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempSourceDirectory(const TempSourceDirectory&) = delete;
  TempSourceDirectory& operator=(const TempSourceDirectory&) = delete;

  // Writes name.nvx in the folder.
  void write(const std::string& name, const std::string& text) {
    std::ofstream(path_ / (name + ".nvx"), std::ios::binary) << text;
  }
  // The folder with a trailing slash, as the runner's search path takes it.
  const char* text() const { return text_.c_str(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string text_;
};

}  // namespace e2e
