// A program run under every limit of its address space in a range (as
// `ulimit -v` sets it, in KiB), its output kept to a file and through a
// pipe: at every limit it must end by itself with status 0 and its normal
// output, or status 1 and one message, never by a signal. Below the limit
// at which it first runs, the system's loader refuses it (status 127) or
// crashes where it still refuses a little higher up, or under a limit its
// image cannot fit in the system kills it inside exec before any of its
// code runs: those limits are the system's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct LimitRun {
  int64_t kibibytes = 0;
  int status = -1;  // the exit status; 128 + N for signal N
  std::string out;  // standard output (through a pipe: both streams)
  std::string err;  // standard error (empty through a pipe)
};

// Runs `command` (a shell command line, which may name the limit as $k:
// the runs share the folder) under each limit first, first +
// step, ..., last KiB, four at a time, in `folder` (made anew). Each run's
// streams go to files, or with `throughPipe` both through one pipe.
std::vector<LimitRun> runUnderAddressLimits(const std::string& command, const std::string& folder,
                                            int64_t first, int64_t step, int64_t last,
                                            bool throughPipe);

// The lines of `text` that are messages: not empty, not among the normal
// output `expected` and not a note that the memory grew ("OV memory
// expanded to ...").
std::vector<std::string> messageLines(const std::string& text, const std::string& expected);

// Checks each run as above, `expected` the normal output; a signal at a
// limit up to `imageKibibytes` is exec's. Returns the first limit the
// program ran at, 0 when none.
int64_t expectEachLimitEndsCleanly(const std::vector<LimitRun>& runs, const std::string& expected,
                                   int64_t imageKibibytes);

// Sweeps `command` over the limits around where it starts: 2 MiB steps
// from 2 MiB up to `topMebibytes` find the first limit it runs at, then 20
// KiB steps from 3 MiB below that to 4 MiB above it and 128 KiB steps to
// 28 MiB above it, each to files and through a pipe (the pipe's fine steps
// between the files'), checked as above: a library's start-up once crashed
// in a band 40 KiB wide there. Returns the first limit it ran at.
// `program` is the executable the command runs.
int64_t sweepAddressLimits(const std::string& command, const std::string& program,
                           const std::string& folder, const std::string& expected,
                           int64_t topMebibytes);

}  // namespace testsupport
