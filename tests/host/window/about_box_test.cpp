// The About box: texts centred under a small picture or right-aligned
// beside a tall one, body lines split at line ends, the painting where the
// layout says, and character keys that close it.
#include "host/platform/about_box.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

#include "tests/host/window/widgets_application.h"

namespace about_box_test {

QImage blank(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

struct AboutBox : testing::Test {
  static void SetUpTestSuite() { widgetstest::ensureWidgetsApplication(); }
};

TEST_F(AboutBox, SmallPicturesCentreTheTextsUnderThem) {
  AboutDialog box(u"Head", u"Foot", u"first line\r\nsecond");
  box.setPicture(blank(300, 150));
  QFontMetrics metrics(box.font());
  auto lines = box.textLayout();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "Head");
  EXPECT_EQ(lines[0].y, 170);
  EXPECT_EQ(lines[1].text, "first line");
  EXPECT_EQ(lines[1].y, 190);
  EXPECT_EQ(lines[2].y, 190 + metrics.height());
  EXPECT_EQ(lines[3].text, "Foot");
  EXPECT_EQ(lines[3].y, 335);
  for (const AboutTextLine& line : lines)
    EXPECT_EQ(line.x, (520 - metrics.horizontalAdvance(line.text)) / 2) << line.text.toStdString();
}

TEST_F(AboutBox, TallPicturesRightAlignTheTexts) {
  AboutDialog box(u"Head", u"", u"body");
  box.setPicture(blank(520, 300));
  QFontMetrics metrics(box.font());
  auto lines = box.textLayout();
  ASSERT_EQ(lines.size(), 2u);  // no footer
  EXPECT_EQ(lines[0].y, 95);
  EXPECT_EQ(lines[1].y, 150);
  for (const AboutTextLine& line : lines)
    EXPECT_EQ(line.x, 505 - metrics.horizontalAdvance(line.text));
  // The runtime's own picture is tall.
  EXPECT_EQ(aboutBoxPicture().size(), QSize(520, 355));
}

TEST_F(AboutBox, RunsOfLineEndsMakeOneBreak) {
  AboutDialog box(u"", u"", u"a\r\n\r\nb\n");
  box.setPicture(blank(100, 150));
  auto lines = box.textLayout();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "a");
  EXPECT_EQ(lines[1].text, "b");
  EXPECT_EQ(lines[1].y - lines[0].y, QFontMetrics(box.font()).height());
}

// A long version line and a word longer than the column: wrapped into the
// column beside the runtime's picture (never over its curves, which end at
// x = 320), every character kept in order; under a small picture within
// the box's margins.
TEST_F(AboutBox, LongLinesAreWrappedIntoTheTextColumn) {
  const QString version =
      "Damped Oscillator 1.0 (build 2026-12-15, packed with the Orvane Runtime for Linux x86-64)";
  const QString word(60, QLatin1Char('W'));
  struct Case {
    int pictureHeight;
    int left, right;
  } cases[] = {{355, 330, 505}, {150, 15, 505}};
  for (const Case& c : cases) {
    AboutDialog box(u"", u"Foot", (version + "\r\n" + word).toStdU16String());
    box.setPicture(c.pictureHeight == 355 ? aboutBoxPicture() : blank(300, 150));
    QFontMetrics metrics(box.font());
    auto lines = box.textLayout();
    ASSERT_GT(lines.size(), 3u) << c.pictureHeight;
    QString joined;
    for (size_t i = 0; i + 1 < lines.size(); i++) {
      const AboutTextLine& line = lines[i];
      EXPECT_GE(line.x, c.left) << line.text.toStdString();
      EXPECT_LE(line.x + metrics.horizontalAdvance(line.text), c.right) << line.text.toStdString();
      if (i > 0) {
        EXPECT_EQ(line.y - lines[i - 1].y, metrics.height());
      }
      joined += line.text;
    }
    QString expected = version + word;
    expected.remove(QLatin1Char(' '));
    QString got = joined;
    got.remove(QLatin1Char(' '));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(lines.back().text, "Foot");
  }
}

// Dark pixels in the band of a text line, beside it none.
int darkPixels(const QImage& image, QRect band) {
  int n = 0;
  for (int y = band.top(); y <= band.bottom(); y++)
    for (int x = band.left(); x <= band.right(); x++)
      if (qGray(image.pixel(x, y)) < 128) n++;
  return n;
}

TEST_F(AboutBox, PaintsThePictureAndTheTextsWhereTheLayoutSays) {
  AboutDialog box(u"", u"", u"WWWW\nMMMM");
  QImage picture = blank(100, 150);
  picture.fill(Qt::black);
  box.setPicture(picture);
  QImage shot = box.grab().toImage();
  ASSERT_EQ(shot.size(), QSize(520, 355));
  EXPECT_EQ(darkPixels(shot, QRect(210, 10, 100, 150)), 100 * 150);  // the picture
  QFontMetrics metrics(box.font());
  for (const AboutTextLine& line : box.textLayout()) {
    QRect text(line.x, line.y, metrics.horizontalAdvance(line.text), metrics.height());
    EXPECT_GT(darkPixels(shot, text), 10) << line.text.toStdString();
  }
  EXPECT_EQ(darkPixels(shot, QRect(0, 230, 520, 100)), 0);  // below the second line
}

TEST_F(AboutBox, CharacterKeysCloseIt) {
  AboutDialog modal(u"", u"", u"x");
  modal.show();
  QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
  QCoreApplication::sendEvent(&modal, &shift);
  EXPECT_TRUE(modal.isVisible());
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
  QCoreApplication::sendEvent(&modal, &letter);
  EXPECT_FALSE(modal.isVisible());
  EXPECT_EQ(modal.result(), QDialog::Rejected);

  // A modeless box deletes itself once closed.
  QPointer<AboutDialog> splash = showAboutSplash(u"", u"", u"x", 0);
  ASSERT_TRUE(splash->isVisible());
  QCoreApplication::sendEvent(splash.data(), &letter);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(splash.isNull());
}

}  // namespace about_box_test
