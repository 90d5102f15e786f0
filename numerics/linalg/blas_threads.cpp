// OpenBLAS's thread count, chosen before the library starts its threads.
//
// OpenBLAS reads its environment and starts one worker per core in its own
// constructor, which runs before main. Under a memory limit those workers
// cannot take their buffers: thread creation fails, or each worker retries
// its allocation forever and the exit that joins them never ends. So under
// a limit of the address space or of the data segment the program runs with
// OPENBLAS_NUM_THREADS=1; without one the library chooses (the cores it may
// use), and a count the user set is kept.
//
// The setting must be in the environment before OpenBLAS's constructor,
// but code of the program that runs that early (its pre-initialisation)
// runs before the C library's own start-up too, which installs the
// original environment afterwards. So the program starts itself again,
// once, with the setting added to its environment.
#include "numerics/linalg/blas_threads.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstring>

bool isProcessMemoryLimited() {
  rlimit space{}, data{};
  if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) return true;
  return getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY;
}

namespace {

constexpr char Setting[] = "OPENBLAS_NUM_THREADS=";
constexpr int MaxVariables = 4096;

char oneThread[] = "OPENBLAS_NUM_THREADS=1";
// No allocation this early: the new environment is a fixed table.
char* environment[MaxVariables + 2];

}  // namespace

extern "C" void nvxSizeBlasThreads(int, char** argv, char** envp) {
  if (argv == nullptr || envp == nullptr || !isProcessMemoryLimited()) return;
  int n = 0;
  for (; envp[n] != nullptr; n++) {
    if (std::strncmp(envp[n], Setting, sizeof Setting - 1) == 0) return;  // set already
    if (n == MaxVariables) return;
    environment[n] = envp[n];
  }
  environment[n] = oneThread;
  environment[n + 1] = nullptr;
  execve("/proc/self/exe", argv, environment);
  // Without /proc the library keeps its own count.
}

// Run by the dynamic loader before the constructors of the shared
// libraries (an executable's pre-initialisation array).
__attribute__((section(".preinit_array"),
               used)) static void (*const sizeBlasThreadsEarly)(int, char**,
                                                                char**) = &nvxSizeBlasThreads;
