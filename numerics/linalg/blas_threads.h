// OpenBLAS's thread count under memory limits (see blas_threads.cpp). Every
// program that links this library runs nvxSizeBlasThreads before the
// libraries' constructors; the build keeps its object in each program.
#pragma once

// True when the soft limit of the address space or of the data segment is
// finite (ulimit -v, ulimit -d).
bool isProcessMemoryLimited();

// Under a memory limit, unless the user set OPENBLAS_NUM_THREADS, starts
// the program again with OPENBLAS_NUM_THREADS=1 added to its environment;
// the loader calls it with the program's arguments and environment.
extern "C" void nvxSizeBlasThreads(int argc, char** argv, char** envp);
