// Marks the time the user-interface thread spends inside a kernel call.
// A nested event loop (a dialog the kernel asks for) may deliver timer
// messages then; the timers return at once instead of calling the kernel
// again from inside itself.
#pragma once

class KernelCall {
 public:
  KernelCall() { depth++; }
  ~KernelCall() { depth--; }
  KernelCall(const KernelCall&) = delete;
  KernelCall& operator=(const KernelCall&) = delete;

  static bool running() { return depth > 0; }

 private:
  static inline int depth = 0;
};
