// What a failed restore of a packed application tells its user: the memory
// limit that stopped it, or the part of the dump that was refused. The
// runtime and nvx --restore give the same text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "kernel/chunk_codec.h"
#include "kernel/kernel_context.h"
#include "kernel/kernel_dump.h"

// Whether the file ends in a dump: its start offset leads to a header that
// reads and holds together. The file is left at the dump's start.
bool openPackedDumpHeader(PackedFile* packed, FILE* file, KernelDumpHeader* header);
// The header of the dump appended to the file at path, read and checked;
// false when the file holds none.
bool readAppendedDumpHeader(const char* path, KernelDumpHeader* header);

// The text for a restore into k that ended with status (not 0); header is
// the dump's (null when it could not be read) and initialBlock the block a
// new kernel starts with. Written NUL-terminated into text, cut to size.
void describeRestoreFailure(KernelContext* k, const KernelDumpHeader* header, int64_t initialBlock,
                            int status, char* text, size_t size);
