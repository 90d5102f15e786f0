// The block handling that MD5 and SHA-1 share: buffering into 64-byte
// blocks and the final padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace digest {

// Fills the pending block first, then transforms whole blocks straight from
// the input and keeps the rest.
template <class S, void (*Transform)(S*, const uint8_t*)>
void update(S* s, const uint8_t* bytes, size_t length) {
  if (length == 0) return;
  s->length += length;
  if (s->fill > 0) {
    size_t take = 64 - s->fill < length ? 64 - s->fill : length;
    std::memcpy(s->block + s->fill, bytes, take);
    s->fill += uint32_t(take);
    bytes += take;
    length -= take;
    if (s->fill < 64) return;
    Transform(s, s->block);
    s->fill = 0;
  }
  for (; length >= 64; bytes += 64, length -= 64) Transform(s, bytes);
  if (length > 0) std::memcpy(s->block, bytes, length);
  s->fill = uint32_t(length);
}

// Appends 0x80, zeros up to 56 bytes into a block and the eight bytes of
// the bit length in the algorithm's order.
template <class S, void (*Transform)(S*, const uint8_t*)>
void finish(S* s, const uint8_t* lengthBytes) {
  static const uint8_t padding[64] = {0x80};
  update<S, Transform>(s, padding, s->fill < 56 ? 56 - s->fill : 120 - s->fill);
  update<S, Transform>(s, lengthBytes, 8);
}

}  // namespace digest
