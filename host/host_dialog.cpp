/*
 * Answers a dialog request by calling one of two installed callbacks, chosen by whether the
 * request brings an answer buffer. The callbacks sit in one shared record, so they must be
 * installed before a request can get anything but a Cancel. Texts are copied into strings on the
 * way in, and an edited answer is cut to the buffer on the way out.
 */
#include "host/host_dialog.h"

#include <algorithm>
#include <cstring>

#include "kernel/kernel_context.h"

namespace {

HostDialogWindows installed;

std::string textOf(const char* bytes, int32_t length) {
  return bytes != nullptr && length > 0 ? std::string(bytes, size_t(length)) : std::string();
}

bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

void setHostDialogWindows(const HostDialogWindows* windows) {
  installed = windows != nullptr ? *windows : HostDialogWindows();
}

// The cut moves back off continuation bytes: for the bytes 61 C3 A9 and capacity 2, bytes[2] is
// A9, so n drops to 1 and the split character is left out.
int32_t wholeUtf8Prefix(const char* bytes, int64_t length, int32_t capacity) {
  if (capacity <= 0 || length <= 0) return 0;
  if (length <= capacity) return int32_t(length);
  int32_t n = capacity;
  // The byte after the cut must begin a character.
  while (n > 0 && isContinuationByte(bytes[n])) n--;
  return n;
}

int runHostDialog(const char* title, int32_t titleLength, const char* message,
                  int32_t messageLength, char* answer, int32_t capacity, int32_t* answerLength,
                  bool okCancel, bool) {
  // Lengths bound every read: the engine's texts are not terminated.
  std::string caption = titleLength < 1 ? std::string() : textOf(title, titleLength);
  std::string text = textOf(message, messageLength);
  if (answer != nullptr) {
    if (installed.askText == nullptr) return 0;
    int32_t current = answerLength != nullptr ? std::clamp(*answerLength, 0, capacity) : 0;
    std::string edited;
    if (!installed.askText(caption, text, textOf(answer, current), &edited, installed.data))
      return 0;
    int32_t kept = wholeUtf8Prefix(edited.data(), int64_t(edited.size()), capacity);
    std::memcpy(answer, edited.data(), size_t(kept));
    // No terminator is written; *answerLength alone tells where the answer ends.
    if (answerLength != nullptr) *answerLength = kept;
    return 1;
  }
  if (installed.showMessage == nullptr) return 0;
  bool ok = installed.showMessage(caption, text, okCancel, installed.data);
  return okCancel && ok ? 1 : 0;
}

bool runHostDialog(const KernelDialogRequest* request) {
  if (request == nullptr) return false;
  return runHostDialog(request->title, request->titleLength, request->prompt, request->promptLength,
                       request->answer, request->answerCapacity, request->answerLength,
                       request->options[0] != 0, request->options[1] != 0) == 1;
}
