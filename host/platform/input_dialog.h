// The desktop's windows for the kernel's dialog requests: the input
// dialog (caption, prompt, a multi-line answer field, OK and Cancel) and
// the message boxes, installed as the host's dialog windows.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QPlainTextEdit;

class InputDialog : public QDialog {
 public:
  // Each text is UTF-8 with its length and may be null (empty).
  InputDialog(QWidget* owner, const char* title, int64_t titleLength, const char* prompt,
              int64_t promptLength, const char* answer, int64_t answerLength);

  QLabel* promptLabel() const { return prompt_; }
  QPlainTextEdit* answerField() const { return answer_; }
  // The answer as UTF-8, one to three bytes per 16-bit unit.
  std::string answerUtf8() const;

 private:
  QLabel* prompt_;
  QPlainTextEdit* answer_;
};

// The message box of a request: OK, or OK and Cancel, with the caption
// and text given (UTF-8); true when OK was chosen.
bool showHostMessageBox(QWidget* owner, const std::string& caption, const std::string& text,
                        bool okCancel);

// Makes the input dialog and the message boxes (owned by mainWindow, which
// may be null) answer the kernel's requests.
void installDesktopDialogs(QWidget* mainWindow);
