/*
 * Builds a top-level window filled by one text control and switches its content between converted
 * markup and plain text. The constructor fixes the frame, wrapping, tab stops and font; setText
 * then replaces the content, and showTextWindow brings the window forward. Closing hides the
 * window, so the control and its text live on until the object itself is destroyed.
 */
#include "host/platform/text_windows.h"

#include <QCloseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>
#include <QVBoxLayout>

#include "host/platform/rich_text_display.h"

namespace {

QString qtext(const std::u16string& text) {
  return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

}  // namespace

ApplicationTextWindow::ApplicationTextWindow(const std::u16string& title, bool readOnly,
                                             bool markupMode, bool wordWrap, bool topmost,
                                             bool maximizeBox, QWidget* owner)
    : QWidget(owner, Qt::Window), readOnly_(readOnly), markupMode_(markupMode) {
  Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
  if (maximizeBox) flags |= Qt::WindowMaximizeButtonHint;
  if (topmost) flags |= Qt::WindowStaysOnTopHint;
  setWindowFlags(flags);
  setWindowTitle(qtext(title));

  // The window is the control's parent, so Qt deletes the control with it.
  edit_ = new QTextEdit(this);
  edit_->setReadOnly(readOnly);
  edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  if (wordWrap) {
    edit_->setLineWrapMode(QTextEdit::WidgetWidth);
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  } else {
    edit_->setLineWrapMode(QTextEdit::NoWrap);
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(edit_);
  setTabStops();
  QFont font(qtext(fontName_));
  font.setPointSize(TextPoints);
  font.setWeight(QFont::Normal);
  edit_->setFont(font);
  resize(Width, Height);
}

// The stops lie 480 twips, a third of an inch, apart, from 0 to 31 * 480 = 14880 twips. They
// belong to the document's default text option, which is read, changed and written back so that
// its other settings survive.
void ApplicationTextWindow::setTabStops() {
  QTextOption option = edit_->document()->defaultTextOption();
  QList<QTextOption::Tab> tabs;
  for (int k = 0; k < TabStops; k++)
    tabs.append(QTextOption::Tab(twipsToPixels(edit_, k * TabTwips), QTextOption::LeftTab));
  option.setTabs(tabs);
  edit_->document()->setDefaultTextOption(option);
}

bool ApplicationTextWindow::setText(const std::u16string& text, bool forcePlain) {
  if (markupMode_ && !forcePlain)
    return setRichEditMarkupText(edit_, text.data(), int64_t(text.size()), false, nullptr, false);
  // The plain path sets the family, weight, tab stops and read-only state again before the text
  // goes in, so it does not depend on what was shown earlier.
  QFont font = edit_->font();
  font.setFamily(qtext(fontName_));
  font.setBold(false);
  edit_->setFont(font);
  setTabStops();
  edit_->setReadOnly(readOnly_);
  edit_->setPlainText(qtext(text));
  edit_->moveCursor(QTextCursor::Start);
  return true;
}

void ApplicationTextWindow::showTextWindow() {
  // Only the minimized bit is cleared, so a maximized window comes back maximized.
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}

void ApplicationTextWindow::selectTextLine(int n) {
  QTextBlock line = edit_->document()->findBlockByNumber(n - 1);
  if (n < 1 || !line.isValid()) return;
  QTextCursor c(line);
  QTextBlock next = line.next();
  c.setPosition(next.isValid() ? next.position() : line.position() + line.length() - 1,
                QTextCursor::KeepAnchor);
  edit_->setTextCursor(c);
  edit_->setFocus();
}

void ApplicationTextWindow::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps Qt from going on with the close.
  event->ignore();
  hide();
}
