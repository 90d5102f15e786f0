#include "host/window/runtime_document.h"

#include <cstdio>

#include "host/appended_application.h"
#include "host/window/kernel_call.h"
#include "kernel/base/kernel_status.h"

namespace {

constexpr size_t AppTitleUnits = 119;

std::string utf8Of(const char* text, int32_t length) {
  return text != nullptr && length > 0 ? std::string(text, size_t(length)) : std::string();
}

}  // namespace

RuntimeDocument::~RuntimeDocument() {
  if (instanceId_ != 0) {
    KernelCall call;
    host_->closeInstance(instanceId_);
  }
}

void RuntimeDocument::applicationLoaded(const std::string& credits) {
  const char* text = nullptr;
  int32_t length = 0;
  std::string title, version;
  bool hasTitle = host_->getInstanceTitle(instanceId_, &text, &length) == 0;
  if (hasTitle) title = utf8Of(text, length);
  if (host_->getInstanceVersionText(instanceId_, 'n', 12, &text, &length) == 0)
    version = utf8Of(text, length);
  aboutCreditText_ = runtimeCreditText(title, credits, version);
  refreshTitle();
  // The caption shows the title as the menus do, cut to its 119 units.
  if (hasTitle) {
    Utf8Text cut(appTitle_);
    title_ = cut.utf8() != nullptr ? cut.utf8() : "";
  }
  updateViews();
}

void RuntimeDocument::refreshTitle() {
  const char* text = nullptr;
  int32_t length = 0;
  appTitle_.clear();
  if (host_->getInstanceTitle(instanceId_, &text, &length) != 0) return;
  appTitle_ = decodeUtf8Text(text, length);
  if (appTitle_.size() > AppTitleUnits) appTitle_.resize(AppTitleUnits);
}

bool RuntimeDocument::redrawIfNeeded() {
  KernelCall call;
  if (!host_->isRedrawPending(instanceId_)) return false;
  int status = host_->redrawInstance(instanceId_);
  // A failed draw handler's text is shown in its subplot by the paint.
  updateViews();
  return status == 0 || status == KernelStatusRedraw;
}

void RuntimeDocument::updateViews() {
  if (updateViews_ != nullptr) updateViews_(updateData_);
}

void RuntimeDocument::handleStatus(int status, const char* fallback) {
  if (status == 0) return;
  if (status == KernelStatusRedraw) {
    actionSucceeded();
    updateViews();
    return;
  }
  if (status == KernelStatusMenusChanged) {
    actionSucceeded();
    updateViews();
    textsChanged();
    return;
  }
  std::string text = host_->getKernelErrorMessage(status);
  if (text.empty()) text = fallback;
  // A draw failure that the figure shows and that was told already (an
  // action redrew it unchanged) is not told again.
  const char* drawn = host_->getDrawFailure(instanceId_);
  bool fromDraw = drawn != nullptr && text == drawn;
  if (fromDraw && drawFailure_ == text) return;
  if (message_ != nullptr) message_(text, messageData_);
  // The message told the user: the same failure is not written again.
  actionFailure_ = text;
  if (fromDraw) drawFailure_ = text;
  showFailure(text);
}

void RuntimeDocument::showFailure(const std::string& text) {
  shownFailure_ = text;
  if (failureShown_ != nullptr) failureShown_(text, failureData_);
}

void RuntimeDocument::reportFailure(const std::string& text, bool fromDraw) {
  std::string& last = fromDraw ? drawFailure_ : actionFailure_;
  if (text.empty() || text == last) return;
  last = text;
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  showFailure(text);
}

void RuntimeDocument::actionSucceeded() {
  if (actionFailure_.empty()) return;
  bool shown = shownFailure_ == actionFailure_;
  actionFailure_.clear();
  if (shown) showFailure(std::string());
}

void RuntimeDocument::drawFailureShown(const char* text) {
  if (text != nullptr) {
    reportFailure(text, true);
    return;
  }
  // The figure draws again: its failure leaves the status bar.
  if (!drawFailure_.empty() && shownFailure_ == drawFailure_) showFailure(std::string());
  drawFailure_.clear();
}

void RuntimeDocument::textsChanged() {
  refreshTitle();
  Utf8Text title(appTitle_);
  if (!appTitle_.empty() && title.utf8() != nullptr) title_ = title.utf8();
  if (textsChanged_ != nullptr) textsChanged_(textsData_);
}

bool RuntimeDocument::canResetData() { return host_->isInstanceLoaded(instanceId_); }

void RuntimeDocument::resetData() {
  int status;
  bool running;
  {
    KernelCall call;
    status = host_->initInstance(instanceId_);
    if (status == KernelStatusRedraw) status = 0;
    // A failing terminate handler is told, but the reset went on: the
    // instance runs again and is drawn.
    running = host_->isInstanceRunning(instanceId_);
    if (status == 0 || running) host_->redrawInstance(instanceId_);
  }
  if (status == 0 || running) {
    updateViews();
    setModified(false);
  }
  handleStatus(status, "Reset error");
}

void RuntimeDocument::applicationMenuDone(int status) {
  if (status == KernelStatusRedraw || status == KernelStatusMenusChanged) setModified(true);
  handleStatus(status, "Menu error");
}
