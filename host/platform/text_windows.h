// The application's About and Help texts, each in a small top-level window
// holding a read-only text control that shows the text plain or rendered
// from markup. Closing the window only hides it; the commands show it
// again.
#pragma once

#include <QWidget>
#include <string>

class QTextEdit;

class ApplicationTextWindow : public QWidget {
 public:
  static constexpr int Width = 500;
  static constexpr int Height = 300;
  static constexpr int TabStops = 32;
  static constexpr int32_t TabTwips = 480;
  static constexpr int TextPoints = 11;

  ApplicationTextWindow(const std::u16string& title, bool readOnly, bool markupMode, bool wordWrap,
                        bool topmost, bool maximizeBox, QWidget* owner);

  QTextEdit* textControl() const { return edit_; }
  // Markup (unless forcePlain or the window is not in markup mode) or
  // plain text. False, with the previous content kept, when the markup
  // cannot be converted.
  bool setText(const std::u16string& text, bool forcePlain = false);
  // Shown, not minimized, and on top.
  void showTextWindow();
  // Selects line n (from 1) through the start of the next one and gives the
  // control the focus; nothing when there is no such line.
  // Nothing in the runtime calls it; its test keeps it working.
  void selectTextLine(int n);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void setTabStops();

  QTextEdit* edit_;
  bool readOnly_;
  bool markupMode_;
  std::u16string fontName_ = u"Arial";
};
