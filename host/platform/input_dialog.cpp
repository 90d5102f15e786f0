/*
 * Answers the host's requests for text and for messages with modal Qt windows.
 * installDesktopDialogs registers two callbacks and remembers the owner for message boxes; the
 * callbacks run a dialog built on the stack and hand back its result. Text crosses the boundary as
 * UTF-8 with a length and is turned into 16-bit units on the way in and back again on the way out.
 */
#include "host/platform/input_dialog.h"

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <cstdlib>

#include "host/host_dialog.h"
#include "host/platform/modal_dialogs.h"
#include "host/text_conversions.h"

namespace {

QString decoded(const char* bytes, int64_t length) {
  // A null pointer or a negative length is taken as empty text.
  std::u16string units = decodeUtf8Text(bytes, bytes != nullptr && length > 0 ? length : 0);
  return QString::fromUtf16(units.data(), qsizetype(units.size()));
}

// The dialog's layout in dialog units: a quarter of the average character
// width across, an eighth of the line height down.
struct DialogUnits {
  double x, y;
  QRect rect(int left, int top, int width, int height) const {
    // Fractions are cut off. With an average width of 8 and a line height of 16 both factors are
    // 2, so the OK button at (192, 80) sized 40 by 14 lands at (384, 160) sized 80 by 28.
    return QRect(int(left * x), int(top * y), int(width * x), int(height * y));
  }
};

constexpr int DialogWidth = 240, DialogHeight = 102;

// Becomes null by itself when the window is destroyed, so a later message box simply has no owner.
QPointer<QWidget> messageOwner;

bool askDesktopText(const std::string& title, const std::string& prompt, const std::string& initial,
                    std::string* answer, void*) {
  InputDialog dialog(nullptr, title.data(), int64_t(title.size()), prompt.data(),
                     int64_t(prompt.size()), initial.data(), int64_t(initial.size()));
  // On cancel the caller's answer is left as it was.
  if (runModalDialog(&dialog) != QDialog::Accepted) return false;
  *answer = dialog.answerUtf8();
  return true;
}

bool showDesktopMessage(const std::string& caption, const std::string& text, bool okCancel, void*) {
  return showHostMessageBox(messageOwner.data(), caption, text, okCancel);
}

}  // namespace

InputDialog::InputDialog(QWidget* owner, const char* title, int64_t titleLength, const char* prompt,
                         int64_t promptLength, const char* answer, int64_t answerLength)
    : QDialog(owner) {
  setWindowTitle(decoded(title, titleLength));
  QFontMetrics metrics(font());
  DialogUnits du{metrics.averageCharWidth() / 4.0, metrics.height() / 8.0};
  // The size is fixed because the children are placed by absolute geometry, with no layout to move
  // them. They belong to the dialog, which deletes them.
  setFixedSize(du.rect(0, 0, DialogWidth, DialogHeight).size());
  prompt_ = new QLabel(decoded(prompt, promptLength), this);
  prompt_->setWordWrap(true);
  prompt_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  prompt_->setGeometry(du.rect(5, 8, 230, 28));
  answer_ = new QPlainTextEdit(decoded(answer, answerLength), this);
  answer_->setGeometry(du.rect(5, 44, 230, 28));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setGeometry(du.rect(140, 80, 40, 14));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setGeometry(du.rect(192, 80, 40, 14));
  ok->setDefault(true);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

std::string InputDialog::answerUtf8() const {
  QString text = answer_->toPlainText();
  int64_t length = 0;
  // The encoder returns a buffer that is released here with free, after its bytes are copied; null
  // gives an empty answer.
  char* bytes = encodeCStringAsUtf8(
      std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())),
      &length);
  std::string out = bytes != nullptr ? std::string(bytes, size_t(length)) : std::string();
  std::free(bytes);
  return out;
}

bool showHostMessageBox(QWidget* owner, const std::string& caption, const std::string& text,
                        bool okCancel) {
  QMessageBox box(owner);
  box.setWindowTitle(decoded(caption.data(), int64_t(caption.size())));
  box.setText(decoded(text.data(), int64_t(text.size())));
  box.setStandardButtons(okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  // Any other result, such as Cancel, counts as a refusal.
  return runModalDialog(&box) == QMessageBox::Ok;
}

void installDesktopDialogs(QWidget* mainWindow) {
  messageOwner = mainWindow;
  HostDialogWindows windows;
  windows.askText = &askDesktopText;
  windows.showMessage = &showDesktopMessage;
  setHostDialogWindows(&windows);
}
