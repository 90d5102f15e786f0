// The document's About and Help text windows (created on first use, shown
// by their commands, hidden on close, reloaded when the application's texts
// change) and the runtime's About box.
#pragma once

#include <QString>
#include <string>

#include "host/platform/text_windows.h"
#include "host/window/runtime_document.h"

class ApplicationTexts {
 public:
  // The windows belong to owner (the view) and close with it.
  ApplicationTexts(RuntimeDocument* document, QWidget* owner)
      : document_(document), owner_(owner) {}
  ApplicationTexts(const ApplicationTexts&) = delete;
  ApplicationTexts& operator=(const ApplicationTexts&) = delete;

  // The application's About text (its version text) and Help text.
  void showAbout();
  void showHelp();
  bool canShowAbout();
  bool canShowHelp();
  // The commands' menu texts: "About " and the title, the title and
  // " Help", or the fixed texts without a title.
  QString aboutCommandText() const;
  QString helpCommandText() const;
  // Captions renewed and texts loaded again, in the windows that exist.
  void reload();

  ApplicationTextWindow* aboutWindow() const { return about_; }
  ApplicationTextWindow* helpWindow() const { return help_; }

 private:
  enum class Which { About, Help };
  ApplicationTextWindow* open(Which which);
  void load(Which which);
  // The version or help text as written; false when there is none.
  bool fetch(Which which, std::u16string* text);

  RuntimeDocument* document_;
  QWidget* owner_;
  ApplicationTextWindow* about_ = nullptr;
  ApplicationTextWindow* help_ = nullptr;
};

// The runtime's one-line notice, the About box's footer.
extern const char16_t runtimeNotice[];
// The About command: the box with an empty headline, the notice and the
// application's credit text.
void runAboutCommand(RuntimeDocument* document, QWidget* owner);
