// The runtime's one document: the packed application's instance 0 as the
// window shows it. It turns kernel statuses into repaints and messages,
// keeps the application's title, and runs the document's commands.
#pragma once

#include <cstdint>
#include <string>

#include "host/runtime_host.h"

class RuntimeDocument {
 public:
  // Repaints every view of the document; reports a message to the user.
  using UpdateViewsFn = void (*)(void* data);
  using MessageFn = void (*)(const std::string& text, void* data);
  // The application's texts changed (a language change): windows that show
  // them reload.
  using TextsChangedFn = void (*)(void* data);
  // Shows a failure's text in the status bar (empty: the failure is over).
  using FailureShownFn = void (*)(const std::string& text, void* data);

  explicit RuntimeDocument(RuntimeHost* host) : host_(host) {}
  // Closes the instance only when it is not instance 0 (the packed
  // application's terminate handlers do not run at exit).
  ~RuntimeDocument();
  RuntimeDocument(const RuntimeDocument&) = delete;
  RuntimeDocument& operator=(const RuntimeDocument&) = delete;

  void setViewUpdater(UpdateViewsFn fn, void* data) { updateViews_ = fn, updateData_ = data; }
  void setMessenger(MessageFn fn, void* data) { message_ = fn, messageData_ = data; }
  void setTextsChangedHook(TextsChangedFn fn, void* data) { textsChanged_ = fn, textsData_ = data; }
  void setFailureHook(FailureShownFn fn, void* data) { failureShown_ = fn, failureData_ = data; }

  RuntimeHost* host() const { return host_; }
  int32_t instanceId() const { return instanceId_; }
  // The application's title, cut to 119 units; empty when it has none.
  const std::u16string& appTitle() const { return appTitle_; }
  // The document's title: "Untitled" until an application sets it.
  const std::string& title() const { return title_; }

  // After the application was restored: its title becomes the document's,
  // the About box's credit text is composed and the views are updated.
  void applicationLoaded(const std::string& credits);
  // Title, credits and version text joined by CR LF (empty before).
  const std::string& aboutCreditText() const { return aboutCreditText_; }
  // A pending figure is recomputed; the views are updated when that
  // succeeds. True when it did.
  bool redrawIfNeeded();
  void refreshTitle();
  void updateViews();
  // A kernel status after a command: 10201 updates the views, 10202 also
  // renews the title and the text windows, any other nonzero status shows
  // the kernel's text or fallback.
  void handleStatus(int status, const char* fallback);
  // The application's title and texts changed: the title is read again and
  // the text windows reload.
  void textsChanged();

  // A handler's failure without a message box (a draw, a key, the mouse):
  // its text goes to standard error, once while the same failure repeats
  // (a figure redrawn or dragged again), and to the status bar. Draw
  // failures and those of other actions are told apart.
  void reportFailure(const std::string& text, bool fromDraw = false);
  // An action that succeeded: the failure of an earlier one leaves the
  // status bar (and is told again should it come back).
  void actionSucceeded();
  // After a paint: the draw failure the figure shows is reported, or a
  // reported failure that no longer holds leaves the status bar.
  void drawFailureShown(const char* text);

  // Reset Data: the instance's init handlers run again.
  bool canResetData();
  void resetData();
  // The status of an application-menu command: a changed figure marks the
  // document modified; a failure shows the kernel's text or "Menu error".
  void applicationMenuDone(int status);

  // Kept as the class library keeps it; nothing is ever saved.
  bool isModified() const { return modified_; }
  void setModified(bool on) { modified_ = on; }

 private:
  void showFailure(const std::string& text);

  RuntimeHost* host_;
  int32_t instanceId_ = 0;
  std::u16string appTitle_;
  std::string title_ = "Untitled";
  std::string aboutCreditText_;
  bool modified_ = false;
  UpdateViewsFn updateViews_ = nullptr;
  void* updateData_ = nullptr;
  MessageFn message_ = nullptr;
  void* messageData_ = nullptr;
  TextsChangedFn textsChanged_ = nullptr;
  void* textsData_ = nullptr;
  FailureShownFn failureShown_ = nullptr;
  void* failureData_ = nullptr;
  // The failures told last: of the figure's draw handlers (empty while the
  // figure draws) and of any other action; the one the status bar shows.
  std::string drawFailure_;
  std::string actionFailure_;
  std::string shownFailure_;
};
