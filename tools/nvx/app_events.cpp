#include "tools/nvx/app_events.h"

#include <cstring>

#include "kernel/base/kernel_status.h"
#include "kernel/declarations.h"
#include "kernel/figure_recompute.h"
#include "kernel/import_export.h"
#include "kernel/menu_commands.h"
#include "render/figure_painting.h"
#include "render/key_events.h"

namespace {

struct NamedKey {
  const char* name;
  uint16_t key;
};
constexpr NamedKey NamedKeys[] = {
    {"up", KeyArrowUp}, {"down", KeyArrowDown}, {"left", KeyArrowLeft}, {"right", KeyArrowRight}};

// The key of --key: an arrow's name or exactly one UTF-8 character; 0 for
// anything else.
uint16_t keyOf(const std::string& text) {
  for (const NamedKey& k : NamedKeys)
    if (text == k.name) return k.key;
  uint16_t key = firstUtf8Character(text.data(), int32_t(text.size()));
  if (key == 0) return 0;
  int32_t bytes = key < 0x80 ? 1 : key < 0x800 ? 2 : 3;
  return int32_t(text.size()) == bytes ? key : 0;
}

// The offset of the declaration of the kind letter with the label; -1.
int32_t findLabelled(KernelContext* k, int32_t instance, char letter, const std::string& label) {
  int32_t position = -1, length = 0;
  const char* text = nullptr;
  while (findNthDeclaration(k, instance, letter, &position, &text, &length, nullptr, nullptr) ==
         0) {
    if (text != nullptr && size_t(length) == label.size() &&
        std::memcmp(text, label.data(), label.size()) == 0)
      return position;
  }
  return -1;
}

// An event that failed with its own message written.
constexpr int EntryFailed = -1;

struct Writer {
  RunnerWriteFn write;
  void* data;
  void operator()(int fd, const char* text, int32_t length) const {
    if (write != nullptr) write(fd, text, int(length), data);
  }
  // The kernel's text of a status, as a line on descriptor 2.
  int fail(KernelContext* k, int status) const {
    if (wasKernelErrorPrinted(k, status)) return 1;
    std::string line = std::string(getKernelErrorMessage(k, status)) + "\n";
    (*this)(2, line.data(), int32_t(line.size()));
    return 1;
  }
};

const char* kindName(AppEvent::Kind kind) {
  return kind == AppEvent::Menu ? "menu" : kind == AppEvent::Export ? "export" : "import";
}

// A failure the kernel has no text for: the entry named, as a line on
// descriptor 2.
int failEntry(const Writer& out, const AppEvent& e, const char* what) {
  std::string line =
      std::string("nvx: the ") + kindName(e.kind) + " entry \"" + e.label + "\" " + what + "\n";
  out(2, line.data(), int32_t(line.size()));
  return EntryFailed;
}

// The entry's handler runs only when the entry is enabled, as a window's
// menu offers it: the kernel evaluates its _enable now, with the import's
// text.
int applyOne(KernelHandle* h, int32_t instance, const AppEvent& e, const Writer& out) {
  if (e.kind == AppEvent::Key) {
    int st = handleKeyDown(h, instance, keyOf(e.label));
    return st == KernelErrorUndefinedElement ? 0 : st;
  }
  const char letter = e.kind == AppEvent::Menu ? 'm' : e.kind == AppEvent::Export ? 'e' : 'i';
  int32_t offset = findLabelled(h->kernel, instance, letter, e.label);
  if (offset < 0) return failEntry(out, e, "does not exist");
  const char* text = nullptr;
  int32_t length = 0;
  int st = e.kind == AppEvent::Menu ? runMenuHandler(h, instance, offset)
           : e.kind == AppEvent::Import
               ? runImportHandler(h, instance, offset, e.text.data(), int32_t(e.text.size()))
               : runExportHandler(h, instance, offset, -1, &text, &length);
  if (st == KernelStatusNothingDone) return failEntry(out, e, "is disabled");
  if (st == 0 && e.kind == AppEvent::Export) out(1, text, length);
  return st;
}

}  // namespace

bool checkAppEvent(const AppEvent& event, std::string* error) {
  if (event.kind == AppEvent::Key && keyOf(event.label) == 0) {
    *error = "--key takes one character or up, down, left, right: " + event.label;
    return false;
  }
  return true;
}

int applyAppEvents(KernelHandle* h, int32_t instance, const std::vector<AppEvent>& events,
                   RunnerWriteFn write, void* data) {
  Writer out{write, data};
  for (const AppEvent& e : events) {
    int st = applyOne(h, instance, e, out);
    if (st == EntryFailed) return 1;
    if (st != 0 && st != KernelStatusRedraw && st != KernelStatusMenusChanged)
      return out.fail(h->kernel, st);
    if (isRedrawPending(h->kernel, instance)) {
      st = redrawInstance(h, instance);
      if (st != 0 && st != KernelStatusCancelled) return out.fail(h->kernel, st);
      // The host paints now; painting ends the pending state.
      drawInstanceFigure(h->kernel, instance);
    }
  }
  return 0;
}
