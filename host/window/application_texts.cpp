/*
 * Fetches the application's About or Help text from the runtime host, decodes it and puts it into
 * a window that is kept for reuse. Opening creates and loads the window the first time and
 * afterwards just shows it, so changed texts or titles appear there after reload, not after a
 * second show. One Which value selects the host call, the window and the caption along the whole
 * path.
 */
#include "host/window/application_texts.h"

#include "host/platform/about_box.h"
#include "host/text_conversions.h"
#include "host/window/kernel_call.h"

namespace {

// The texts as written: markup, shown by the window.
constexpr char TextFormat = 'n';
constexpr int TextOptions = 12;

QString qtext(const std::u16string& text) {
  return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

}  // namespace

const char16_t runtimeNotice[] = u"Orvane Runtime \u00A9 Halvorn";

bool ApplicationTexts::fetch(Which which, std::u16string* text) {
  RuntimeHost* host = document_->host();
  const char* bytes = nullptr;
  int32_t length = 0;
  // Stays alive past the decode below, so fetching the bytes and reading them happen inside one
  // KernelCall.
  KernelCall call;
  int32_t id = document_->instanceId();
  int status = which == Which::About
                   ? host->getInstanceVersionText(id, TextFormat, TextOptions, &bytes, &length)
                   : host->getInstanceHelpText(id, TextFormat, TextOptions, &bytes, &length);
  if (status != 0) return false;
  // The bytes live in the engine until its next operation: decoded now.
  if (text != nullptr) *text = decodeUtf8Text(bytes, length);
  return true;
}

// With a null text the status alone is the answer and nothing is decoded.
bool ApplicationTexts::canShowAbout() { return fetch(Which::About, nullptr); }
bool ApplicationTexts::canShowHelp() { return fetch(Which::Help, nullptr); }

QString ApplicationTexts::aboutCommandText() const {
  const std::u16string& title = document_->appTitle();
  return title.empty() ? QStringLiteral("About OV File") : QStringLiteral("About ") + qtext(title);
}

QString ApplicationTexts::helpCommandText() const {
  const std::u16string& title = document_->appTitle();
  return title.empty() ? QStringLiteral("OV File Help") : qtext(title) + QStringLiteral(" Help");
}

void ApplicationTexts::load(Which which) {
  ApplicationTextWindow* window = which == Which::About ? about_ : help_;
  const std::u16string& title = document_->appTitle();
  window->setWindowTitle(which == Which::About ? QStringLiteral("About ") + qtext(title)
                                               : qtext(title) + QStringLiteral(" Help"));
  std::u16string text;
  if (fetch(which, &text)) {
    window->setText(text);
  } else {
    // The window is hidden, not deleted: the pointer stays set, and a later reload can fill it
    // again.
    window->hide();
  }
}

ApplicationTextWindow* ApplicationTexts::open(Which which) {
  // A reference to the member pointer, so the new window is stored in about_ or help_ and found
  // again by the next call and by reload.
  ApplicationTextWindow*& window = which == Which::About ? about_ : help_;
  if (window == nullptr) {
    window = new ApplicationTextWindow(which == Which::About ? u"About OV File" : u"OV File Help",
                                       true, true, true, true, false, owner_);
    load(which);
  }
  window->showTextWindow();
  return window;
}

void ApplicationTexts::showAbout() { open(Which::About); }
void ApplicationTexts::showHelp() { open(Which::Help); }

void ApplicationTexts::reload() {
  if (about_ != nullptr) load(Which::About);
  if (help_ != nullptr) load(Which::Help);
}

void runAboutCommand(RuntimeDocument* document, QWidget* owner) {
  const std::string& credits = document->aboutCreditText();
  runAboutBox(std::u16string(), runtimeNotice,
              decodeUtf8Text(credits.data(), int64_t(credits.size())), owner);
}
