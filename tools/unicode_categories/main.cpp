// Writes the engine's Unicode category run table:
//   gen_unicode_categories [UnicodeData.txt] > engine/text/unicode_category_table.cpp
#include <cstdio>

#include "tools/unicode_categories/category_runs.h"

// Nothing is printed until the data has been read, so a failed read leaves standard output empty
// and returns 1. The categories go through absorbUnassigned() before the runs are built from them.
int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "/usr/share/unicode/UnicodeData.txt";
  std::vector<uint8_t> categories;
  if (!unicode_categories::readUnicodeData(path, &categories)) {
    std::fprintf(stderr, "gen_unicode_categories: cannot read %s\n", path);
    return 1;
  }
  std::vector<uint8_t> records =
      unicode_categories::buildCategoryRuns(unicode_categories::absorbUnassigned(categories));
  std::fputs(unicode_categories::formatCategoryTable(records).c_str(), stdout);
  return 0;
}
