// The kernel's table of open embedded data files: 32 slots whose
// descriptors follow a base reserved at the first efopen. Each slot belongs
// to the instance whose file it reads.
#pragma once

#include <cstdint>

constexpr int EmbeddedFileSlotCount = 32;
// Descriptor numbers reserved for the slots (only the first 32 are used).
constexpr int32_t EmbeddedFileDescriptorRange = 1024;

enum EmbeddedFileMode : uint8_t { EmbeddedFileText = 0, EmbeddedFileBase64 = 1 };

struct EmbeddedFileSlot {
  uint8_t inUse;
  uint8_t mode;          // EmbeddedFileMode
  uint8_t base64End;     // the last base64 group was decoded
  uint8_t pendingCount;  // decoded bytes not yet delivered
  uint8_t pending[4];
  int32_t instance;   // the owner, through whose items the file is read
  int32_t dataIndex;  // the file's text string, in words from the owner's header item
  int32_t position;   // in the stored bytes
  int32_t end;        // number of stored bytes
  int32_t delivered;  // bytes delivered since the last rewind
};

struct EmbeddedFileTable {
  int32_t descriptorBase;  // 0 until the first efopen
  EmbeddedFileSlot entries[EmbeddedFileSlotCount];
};
