#include "host/platform/worker_threads.h"

#include <pthread.h>

#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <cstring>
#include <vector>

#include "numerics/linalg/blas_threads.h"

namespace {

// Under a memory limit: two threads of 1 MiB stack each at most.
constexpr int LimitedThreads = 2;
constexpr int LimitedStackBytes = 1 << 20;
// How long the pool's threads may take to start.
constexpr int StartMs = 10000;

void* idle(void*) { return nullptr; }

// How many of `wanted` threads of the stack size (0: the system's) can run
// at once, found by starting them and letting them end.
int countStartableThreads(int wanted, int stackBytes, int* error) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (stackBytes > 0) pthread_attr_setstacksize(&attributes, size_t(stackBytes));
  std::vector<pthread_t> threads(static_cast<size_t>(wanted));
  int started = 0;
  for (; started < wanted; started++) {
    *error = pthread_create(&threads[size_t(started)], &attributes, &idle, nullptr);
    if (*error != 0) break;
  }
  for (int i = 0; i < started; i++) pthread_join(threads[size_t(i)], nullptr);
  pthread_attr_destroy(&attributes);
  return started;
}

}  // namespace

bool startWorkerThreads(std::string* why) {
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setExpiryTimeout(-1);  // threads are never retired, so never created again
  if (isProcessMemoryLimited()) {
    pool->setMaxThreadCount(std::min(pool->maxThreadCount(), LimitedThreads));
    pool->setStackSize(LimitedStackBytes);
  }
  // The pool keeps a thread that failed to start as busy for ever (and its
  // end waits for it): only as many as can start are asked for.
  int error = 0;
  const int count = countStartableThreads(pool->maxThreadCount(), int(pool->stackSize()), &error);
  if (count == 0) {
    *why = std::string("cannot start a thread: ") + std::strerror(error);
    return false;
  }
  pool->setMaxThreadCount(count);
  // One task per thread, each held until all have started, so that the
  // pool starts them all rather than reusing the first.
  // A task whose thread starts late still finds its semaphores: they are
  // freed only once every task ran.
  auto* started = new QSemaphore;
  auto* held = new QSemaphore;
  for (int i = 0; i < count; i++) {
    pool->start([started, held] {
      started->release();
      held->acquire();
    });
  }
  const bool all = started->tryAcquire(count, StartMs);
  held->release(count);
  if (!all) {
    *why = "cannot start the drawing threads";
    return false;
  }
  pool->waitForDone();
  delete started;
  delete held;
  return true;
}
