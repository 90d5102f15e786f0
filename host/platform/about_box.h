// The runtime's About box: a dialog painting its own 520 x 355 area with
// the runtime's picture and three texts (headline, body lines, footer),
// centred under a small picture or right-aligned beside a tall one. Any
// character key closes it.
#pragma once

#include <QDialog>
#include <QImage>
#include <string>
#include <vector>

class QFontMetrics;

struct AboutTextLine {
  QString text;
  int x;
  int y;  // top of the line
};

// Where the texts go over a picture of the given height: the headline (when
// not empty), the body split into lines at CR and LF (a run of line ends
// counts as one), each line below the previous by its height, then the
// footer. Headline and body lines too wide for the text column (right of
// a tall picture's curves, or the box less a margin under a small one)
// are wrapped at blanks, a longer word between characters.
std::vector<AboutTextLine> layoutAboutTexts(int pictureHeight, const QString& headline,
                                            const QString& body, const QString& footer,
                                            const QFontMetrics& metrics);

// The runtime's picture, 520 x 355: step responses fading to the right,
// where the texts stand.
QImage aboutBoxPicture();

class AboutDialog : public QDialog {
 public:
  static constexpr int Width = 520;
  static constexpr int Height = 355;

  // A modeless box (modal false) deletes itself once closed.
  AboutDialog(const std::u16string& headline, const std::u16string& footer,
              const std::u16string& body, bool modal = true, QWidget* owner = nullptr);

  void setPicture(const QImage& picture) { picture_ = picture; }
  const QImage& picture() const { return picture_; }
  // The texts as painted, in the box's font.
  std::vector<AboutTextLine> textLayout() const;
  // Starts the timer that closes a modeless box.
  void closeAfter(int milliseconds);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void dismiss();

  QString headline_, footer_, body_;
  bool modal_;
  QImage picture_;
  int timerId_ = 0;
};

// The box run modally; what the dialog answers (Rejected when closed).
int runAboutBox(const std::u16string& headline, const std::u16string& footer,
                const std::u16string& body, QWidget* owner);
// A modeless box shown at once, closed after milliseconds when positive.
// Nothing in the runtime calls it; its test keeps it working.
AboutDialog* showAboutSplash(const std::u16string& headline, const std::u16string& footer,
                             const std::u16string& body, int milliseconds);
