/*
 * Drives an application file through one ScriptRunner. loadApplicationAndDraw chains loading, the
 * optional check, initialising and the first drawing on a single status, so a step runs only while
 * that status is 0 and the first failure is the one returned. runApplicationFile opens the runner
 * around it, applies the events if the drawing succeeded, and turns the result into an exit
 * status.
 */
#include "tools/nvx/app_option.h"

#include <cstring>

#include "kernel/app_consistency.h"
#include "kernel/app_parser.h"
#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/long_names.h"
#include "kernel/saved_data.h"
#include "tools/nvx/list_option.h"

namespace {

void emitText(const RunnerOptions& options, int fd, const std::string& text) {
  if (options.write != nullptr && !text.empty()) {
    options.write(fd, text.data(), int(text.size()), options.writeData);
  }
}

}  // namespace

int loadApplicationAndDraw(ScriptRunner* runner, const char* path, const std::string& text,
                           bool check) {
  KernelHandle* handle = &runner->handle;
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  int32_t instance = 0;
  int status = loadApplicationText(handle,
                                   {.name = name,
                                    .sourcePath = path,
                                    .text = text.data(),
                                    .textLength = int32_t(text.size()),
                                    .strictOrder = check},
                                   &instance, nullptr, nullptr);
  if (status == 0 && check) {
    // Saved data holds no line of the application.
    ApplicationSource source;
    if (!isSavedDataFile(text.data(), int32_t(text.size())))
      source = {text.data(), int32_t(text.size())};
    int checked = checkApplicationConsistency(handle->kernel, 0, source);
    // Both 0 and 1 let the start go on, and only 0 leads to the shared-prefix warnings; any other
    // result becomes the status and stops initialising and drawing.
    if (checked != 0 && checked != 1) status = checked;
    if (checked == 0) warnNamesSharingPrefix(handle->kernel, 0, text.data(), int32_t(text.size()));
  }
  if (status == 0) status = initInstance(handle, 0);
  if (status == 0) status = redrawInstance(handle, 0);
  return status == KernelStatusRedraw ? 0 : status;
}

int runApplicationFile(const RunnerOptions& options, const char* path, const std::string& text,
                       bool list, bool check, const std::vector<AppEvent>& events) {
  // The length is passed on as int32_t, so a longer text would be cut or turn negative in the
  // casts.
  if (text.size() > size_t(INT32_MAX)) {
    emitText(options, 2, "nvx: source too large\n");
    return 1;
  }
  ScriptRunner runner;
  if (openScriptRunner(&runner, options) != 0) {
    emitText(options, 2, "nvx: cannot create the kernel\n");
    return 1;
  }
  int status = loadApplicationAndDraw(&runner, path, text, check);
  KernelContext* k = runner.handle.kernel;
  runner.ctx = getKernelEngine(k);
  if (status != 0) {
    if (!wasKernelErrorPrinted(k, status))
      emitText(options, 2, std::string(getKernelErrorMessage(k, status)) + "\n");
  } else {
    status = applyAppEvents(&runner.handle, 0, events, options.write, options.writeData);
    // Read again from the handle after the events, so the listing below uses the kernel it holds
    // now.
    k = runner.handle.kernel;
    runner.ctx = getKernelEngine(k);
  }
  // Printed after a failure too, and before the runner closes.
  if (list) emitText(options, 1, instanceDisplayListText(k, 0));
  closeScriptRunner(&runner);
  return status == 0 ? 0 : 1;
}
