/*
 * Lays out, paints and runs a fixed-size dialog holding a picture and three texts. The constructor
 * stores the texts and draws the picture; each paint calls textLayout(), which measures the texts
 * in the dialog's own font and places them by the current picture's height, so a picture set later
 * moves them too. A key press that carries text ends either kind of box, the timer only a modeless
 * one. runAboutBox keeps its box on the stack, while showAboutSplash returns one that deletes
 * itself.
 */
#include "host/platform/about_box.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScreen>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>

#include "host/platform/modal_dialogs.h"

namespace {

// Only heights strictly below this count as small: 199 puts the texts under the picture, 200
// beside it.
constexpr int SmallPictureHeight = 200;
constexpr int RightEdge = 505;
// Texts beside a tall picture keep right of its curves; under a small one
// they keep this margin from both sides.
constexpr int TallTextLeft = 330;
constexpr int SmallTextMargin = 15;
constexpr int FooterTop = 335;
constexpr double FontPoints = 8.5;

QString qtext(const std::u16string& text) {
  return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

QFont aboutFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(FontPoints);
  return font;
}

// The line cut at blanks into pieces no wider than width; a word wider
// than that alone is cut between characters.
QStringList wrapAboutLine(const QString& line, int width, const QFontMetrics& metrics) {
  QStringList pieces;
  QString current;
  auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) <= width; };
  for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    QString joined = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
    if (fits(joined)) {
      current = joined;
      continue;
    }
    if (!current.isEmpty()) pieces.push_back(current);
    current = word;
    // The longest start that fits is cut off, but at least one character, so the loop ends even
    // when width is narrower than a character. With room for 4 characters, a word of 10 gives
    // pieces of 4 and 4, and the last 2 stay in current for the next word to join.
    while (!fits(current) && current.size() > 1) {
      qsizetype n = current.size() - 1;
      while (n > 1 && !fits(current.left(n))) n--;
      pieces.push_back(current.left(n));
      current = current.mid(n);
    }
  }
  // A line of blanks alone yields one empty piece, so in the body it still takes up a line's
  // height.
  if (!current.isEmpty() || pieces.isEmpty()) pieces.push_back(current);
  return pieces;
}

}  // namespace

std::vector<AboutTextLine> layoutAboutTexts(int pictureHeight, const QString& headline,
                                            const QString& body, const QString& footer,
                                            const QFontMetrics& metrics) {
  bool small = pictureHeight < SmallPictureHeight;
  // A text 100 pixels wide starts at (520 - 100) / 2 = 210 under a small picture and at 505 - 100
  // = 405 beside a tall one.
  auto xOf = [&](const QString& text) {
    int width = metrics.horizontalAdvance(text);
    return small ? (AboutDialog::Width - width) / 2 : RightEdge - width;
  };
  // Long lines are wrapped so that they never run over the picture.
  int width = small ? AboutDialog::Width - 2 * SmallTextMargin : RightEdge - TallTextLeft;
  std::vector<AboutTextLine> lines;
  int y = small ? pictureHeight + 20 : 95;
  if (!headline.isEmpty()) {
    for (const QString& piece : wrapAboutLine(headline, width, metrics)) {
      lines.push_back({piece, xOf(piece), y});
      y += metrics.height();
    }
  }
  y = std::max(y, small ? pictureHeight + 40 : 150);
  for (const QString& line :
       body.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
    for (const QString& piece : wrapAboutLine(line, width, metrics)) {
      lines.push_back({piece, xOf(piece), y});
      y += metrics.height();
    }
  }
  if (!footer.isEmpty()) lines.push_back({footer, xOf(footer), FooterTop});
  return lines;
}

QImage aboutBoxPicture() {
  QImage image(AboutDialog::Width, AboutDialog::Height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A pale band on the left, fading out before the texts.
  QLinearGradient band(0, 0, 300, 0);
  band.setColorAt(0, QColor(214, 228, 244));
  band.setColorAt(1, Qt::white);
  p.fillRect(image.rect(), band);
  // Step responses of a second-order system for a few damping ratios.
  const double dampings[] = {0.15, 0.3, 0.5, 0.8};
  const QColor colours[] = {QColor(40, 80, 160), QColor(60, 120, 190), QColor(90, 150, 210),
                            QColor(130, 180, 225)};
  double left = 20, top = 60, width = 300, height = 220;
  for (int k = 0; k < 4; k++) {
    QPainterPath path;
    for (int i = 0; i <= 200; i++) {
      // t runs from 0 to 12. Each ratio must stay below 1, or the root and the division by wd
      // break down.
      double t = i * 0.06, z = dampings[k], wd = std::sqrt(1 - z * z);
      double y = 1 - std::exp(-z * t) * (std::cos(wd * t) + z / wd * std::sin(wd * t));
      // Image rows grow downwards, so the value is subtracted from the base line. The scale leaves
      // room for overshoot up to 1.8: the final value 1 lies 220 / 1.8, about 122 pixels, above
      // the base.
      QPointF at(left + width * i / 200.0, top + height - y * height / 1.8);
      if (i == 0) {
        path.moveTo(at);
      } else {
        path.lineTo(at);
      }
    }
    p.setPen(QPen(colours[k], 2));
    p.drawPath(path);
  }
  p.setPen(QPen(QColor(160, 170, 185), 1));
  p.drawLine(QPointF(left, top + height), QPointF(left + width, top + height));
  p.drawLine(QPointF(left, top), QPointF(left, top + height));
  return image;
}

AboutDialog::AboutDialog(const std::u16string& headline, const std::u16string& footer,
                         const std::u16string& body, bool modal, QWidget* owner)
    : QDialog(owner),
      headline_(qtext(headline)),
      footer_(qtext(footer)),
      body_(qtext(body)),
      modal_(modal),
      picture_(aboutBoxPicture()) {
  setWindowTitle(QStringLiteral("About This Application"));
  setFixedSize(Width, Height);
  setFont(aboutFont());
  // Only a modeless box may delete itself: the modal one in runAboutBox is a local variable.
  if (!modal) setAttribute(Qt::WA_DeleteOnClose);
}

std::vector<AboutTextLine> AboutDialog::textLayout() const {
  return layoutAboutTexts(picture_.height(), headline_, body_, footer_, QFontMetrics(font()));
}

void AboutDialog::closeAfter(int milliseconds) {
  if (milliseconds > 0) timerId_ = startTimer(milliseconds);
}

void AboutDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, 0, Width, Height), Qt::white);
  int h = picture_.height(), w = picture_.width();
  // A small picture starts 10 pixels down and the layout puts the headline at its height plus 20,
  // which leaves a gap of 10 below it.
  p.drawImage(QPoint((Width - w) / 2, h < SmallPictureHeight ? 10 : (Height - h) / 2), picture_);
  p.setFont(font());
  p.setPen(Qt::black);
  // drawText expects the baseline, while the layout gives the top of the line.
  int ascent = QFontMetrics(font()).ascent();
  for (const AboutTextLine& line : textLayout()) p.drawText(line.x, line.y + ascent, line.text);
}

void AboutDialog::dismiss() {
  if (modal_) {
    reject();
  } else {
    close();
  }
}

void AboutDialog::keyPressEvent(QKeyEvent* event) {
  // A key that types a character (Escape and Enter among them) closes it.
  if (!event->text().isEmpty()) {
    dismiss();
    return;
  }
  QDialog::keyPressEvent(event);
}

void AboutDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.center() - QPoint(Width / 2, Height / 2));
  }
  setFocus();
}

void AboutDialog::timerEvent(QTimerEvent* event) {
  if (event->timerId() != timerId_) {
    QDialog::timerEvent(event);
    return;
  }
  if (!modal_) close();
}

int runAboutBox(const std::u16string& headline, const std::u16string& footer,
                const std::u16string& body, QWidget* owner) {
  AboutDialog box(headline, footer, body, true, owner);
  return runModalDialog(&box);
}

AboutDialog* showAboutSplash(const std::u16string& headline, const std::u16string& footer,
                             const std::u16string& body, int milliseconds) {
  auto* box = new AboutDialog(headline, footer, body, false, nullptr);
  box->show();
  box->closeAfter(milliseconds);
  // Paints at once instead of waiting for the event loop. The returned pointer is good only until
  // the box closes, as it then deletes itself.
  box->repaint();
  return box;
}
