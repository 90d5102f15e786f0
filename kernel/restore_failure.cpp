/*
 * Reads and checks the header of a dump packed into a file, and turns the status of a failed
 * restore into one sentence for the user. The header gives the memory size the application was
 * packed with; the kernel context gives the size its block reached and the part to name.
 * describeRestoreFailure goes through the causes in order: memory that ran out, statuses that
 * explain themselves, a dump too large for its packed size, and damage last.
 */
#include "kernel/restore_failure.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

#include "engine/core/status.h"
#include "kernel/base/kernel_status.h"
#include "kernel/chunk_codec.h"
#include "kernel/dump_checks.h"

namespace {

// The limit the system puts on the process's memory, when one is set: a
// block that could not grow below what the application may use was
// refused by it.
void describeSystemLimit(char* text, size_t size) {
  rlimit limit;
  // The data-segment limit is asked for only when the address space has no limit or its limit
  // cannot be read. The phrase is worded to follow "under".
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    std::snprintf(text, size, "the address-space limit of %llu bytes (ulimit -v)",
                  static_cast<unsigned long long>(limit.rlim_cur));
  } else if (getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    std::snprintf(text, size, "the data-segment limit of %llu bytes (ulimit -d)",
                  static_cast<unsigned long long>(limit.rlim_cur));
  } else {
    std::snprintf(text, size, "the memory the system could give");
  }
}

}  // namespace

const char* kernelDumpPartName(int32_t part) {
  switch (part) {
    case DumpPartHeader:
      return "its header";
    case DumpPartExtensions:
      return "its extension list";
    case DumpPartEngine:
      return "its compiled code and engine variables";
    case DumpPartPlotMemory:
      return "its figures";
    case DumpPartInstances:
      return "its instance records";
    case DumpPartItems:
      return "its application items";
    case DumpPartNames:
      return "its name table";
    case DumpPartVariables:
      return "its variables";
    case DumpPartExtraText:
      return "its credit text";
    default:
      return "its restore handlers";
  }
}

bool openPackedDumpHeader(PackedFile* packed, FILE* file, KernelDumpHeader* header) {
  if (!openPackedDump(packed, file)) return false;
  long start = std::ftell(file);
  // Reading the header moves the file on, so the seek back comes last and the dump can be read
  // from its header again.
  return start >= 0 && readPackedChunk(header, sizeof *header, packed) &&
         isDumpHeaderValid(*header) && std::fseek(file, start, SEEK_SET) == 0;
}

bool readAppendedDumpHeader(const char* path, KernelDumpHeader* header) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  PackedFile packed{};
  bool read = openPackedDumpHeader(&packed, file, header);
  std::fclose(file);
  return read;
}

void describeRestoreFailure(KernelContext* k, const KernelDumpHeader* header, int64_t initialBlock,
                            int status, char* text, size_t size) {
  const char* error = getKernelErrorMessage(k, status);
  // 0 stands for no known size, a missing header included; a size above 0 therefore also proves
  // that header may be dereferenced below.
  const int64_t packedSize = header != nullptr ? header->memorySize : 0;
  if (packedSize > 0 && isOutOfMemoryStatus(status)) {
    // Growth stops at the packed size, or earlier when the system refuses.
    if (k->blockBytes < std::min<int64_t>(packedSize, INT32_MAX)) {
      // The longest phrase, with a limit of 20 digits, takes 65 characters and fits.
      char limit[96];
      describeSystemLimit(limit, sizeof limit);
      std::snprintf(text, size,
                    "%s: the memory could not grow past %lld bytes under %s; the application "
                    "may use up to %lld bytes",
                    error, static_cast<long long>(k->blockBytes), limit,
                    static_cast<long long>(packedSize));
    } else {
      std::snprintf(text, size,
                    "%s: the application may use at most %lld bytes of memory, the size it was "
                    "packed with",
                    error, static_cast<long long>(packedSize));
    }
    return;
  }
  // Just these two statuses go on to the size and damage texts.
  if (status != ErrorInit && status != ErrorEndOfFile) {
    std::snprintf(text, size, "%s", error);
    return;
  }
  // The larger of the two sizes counts, since the block starts at initialBlock. Packed with
  // 1000000 and started with 4000000, a dump of 3000000 bytes fits and is reported as damaged
  // instead.
  if (packedSize > 0 && dumpRegionBytes(*header) > std::max(packedSize, initialBlock)) {
    std::snprintf(text, size,
                  "the application needs at least %lld bytes of memory; it was packed with "
                  "--memory %lld",
                  static_cast<long long>(dumpRegionBytes(*header)),
                  static_cast<long long>(packedSize));
    return;
  }
  std::snprintf(text, size, "the packed application is damaged (%s: %s)",
                kernelDumpPartName(k->restorePart), error);
}
