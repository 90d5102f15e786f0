// The host's answer to the kernel's dialog requests: a typed answer comes
// from the input dialog, an acknowledgement from a message box with OK
// alone or OK and Cancel. The windows are the desktop's (installed by the
// platform layer); without them every request is answered as a Cancel.
#pragma once

#include <cstdint>
#include <string>

struct KernelDialogRequest;

// The desktop's dialogs. Texts are UTF-8.
struct HostDialogWindows {
  // The input dialog with its caption, prompt and default answer; true on
  // OK with the edited answer.
  bool (*askText)(const std::string& title, const std::string& prompt, const std::string& initial,
                  std::string* answer, void* data) = nullptr;
  // A message box owned by the main window; true when OK was chosen.
  bool (*showMessage)(const std::string& caption, const std::string& text, bool okCancel,
                      void* data) = nullptr;
  void* data = nullptr;
};

// Installs the windows (copied); null removes them.
void setHostDialogWindows(const HostDialogWindows* windows);

// With an answer buffer: the input dialog shows the buffer's first
// *answerLength bytes; on OK the answer is copied up to the capacity, cut
// before a UTF-8 sequence that does not fit whole, *answerLength becomes
// the bytes copied and the result is 1; Cancel leaves both and gives 0.
// Without a buffer: a message box with OK and Cancel (okCancel) answering
// 1 for OK, or with OK alone answering 0. An empty title gives an empty
// caption. `unused` is accepted and ignored.
int runHostDialog(const char* title, int32_t titleLength, const char* message,
                  int32_t messageLength, char* answer, int32_t capacity, int32_t* answerLength,
                  bool okCancel, bool unused);
// The kernel's request as the host object hands it on: true on OK.
bool runHostDialog(const KernelDialogRequest* request);

// The bytes of an answer that fit in capacity without splitting a UTF-8
// sequence.
int32_t wholeUtf8Prefix(const char* bytes, int64_t length, int32_t capacity);
