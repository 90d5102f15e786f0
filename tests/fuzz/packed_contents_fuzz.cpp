// libFuzzer target for the contents of packed applications. An input is a
// packed dump (the seeds are the samples packed by nvx --pack). The mutator
// inflates its chunks, changes the contents of one of them (bytes, or a
// 32-bit word set to a boundary value or moved by a little) and compresses
// it again, so that the changes pass the codec and reach the restored
// state. Each input is restored as nvx --restore does; a restored one is
// drawn and its engine tasks resumed, as the runtime's view and frame
// timer do. Any status is acceptable; a crash, a hang or a sanitizer
// report is not.
//
// Build and run: bash scripts/fuzz.sh packed_contents_fuzz
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/packed_chunks.h"
#include "tests/support/packed_restore.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

// ---- mutations ----

constexpr int32_t BoundaryWords[] = {
    0,     -1,         1,          2,          -2,        3,          8,          22,      4096,
    65535, 0x7fffffff, 0x7ffffff8, 0x7ffffff0, INT32_MIN, 0x40000000, 0x3fffffff, 0x10000, -4096};

void mutateWord(std::string* bytes, std::minstd_rand* random) {
  if (bytes->size() < 4) return;
  size_t at = 4 * ((*random)() % (bytes->size() / 4));
  int32_t word;
  std::memcpy(&word, bytes->data() + at, 4);
  switch ((*random)() % 3) {
    case 0:
      word = BoundaryWords[(*random)() % std::size(BoundaryWords)];
      break;
    case 1:
      word = int32_t(uint32_t(word) + uint32_t(int32_t((*random)() % 33) - 16));
      break;
    default:
      word = int32_t(uint32_t(word) ^ (1u << ((*random)() % 32)));
      break;
  }
  std::memcpy(bytes->data() + at, &word, 4);
}

// libFuzzer's own byte mutations, the piece's length kept (the reader asks
// for exact lengths).
void mutateBytes(std::string* bytes) {
  if (bytes->empty()) return;
  std::string copy = *bytes;
  copy.resize(copy.size() * 2 + 16);
  size_t n = LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(copy.data()), bytes->size(), copy.size());
  copy.resize(n);
  copy.resize(bytes->size(), '\0');
  *bytes = copy;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
  std::string file(reinterpret_cast<const char*>(data), size), prefix;
  std::vector<packed_chunks::Piece> pieces = packed_chunks::splitDump(file, &prefix);
  std::minstd_rand random(seed);
  if (pieces.empty() || random() % 16 == 0) return LLVMFuzzerMutate(data, size, maxSize);
  // Compressed chunks hold nearly everything: they are chosen most often.
  packed_chunks::Piece* piece = &pieces[random() % pieces.size()];
  for (int tries = 0; tries < 3 && !piece->compressed; tries++)
    piece = &pieces[random() % pieces.size()];
  for (int n = 1 + int(random() % 3); n > 0; n--) {
    if (random() % 2 == 0)
      mutateWord(&piece->bytes, &random);
    else
      mutateBytes(&piece->bytes);
  }
  std::string mutated = packed_chunks::joinDump(prefix, pieces);
  if (mutated.size() > maxSize) return size;
  std::memcpy(data, mutated.data(), mutated.size());
  return mutated.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  packed_restore::restoreAndRun(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
