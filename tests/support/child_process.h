// Work run in a child process, whose limits and mounts stay there: what it
// reports as text and its exit status.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testsupport {

struct ChildOutcome {
  int status = -1;  // work's result, or -1 when the child did not exit
  std::string text;
};

// work(std::string* text) -> int runs in a forked child; text comes back
// through a pipe.
template <typename Work>
ChildOutcome runInChild(Work work) {
  int fds[2];
  ChildOutcome outcome;
  if (pipe(fds) != 0) return outcome;
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    std::string text;
    int status = work(&text);
    for (size_t at = 0; at < text.size();) {
      ssize_t n = write(fds[1], text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += size_t(n);
    }
    _exit(status);
  }
  close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) outcome.text.append(buffer, size_t(n));
  close(fds[0]);
  int raw = 0;
  if (child > 0 && waitpid(child, &raw, 0) == child && WIFEXITED(raw))
    outcome.status = WEXITSTATUS(raw);
  return outcome;
}

// Writes to files past `bytes` fail with EFBIG, as under `ulimit -f` in a
// shell that ignores SIGXFSZ: a full disk, for the process that calls it.
inline void limitFileSize(rlim_t bytes) {
  signal(SIGXFSZ, SIG_IGN);
  rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace testsupport
