// The copy's vector picture: shapes of one style in a row share a group,
// clips are defined once and shared, texts are escaped, and the picture is
// well-formed XML that an SVG renderer reads at its size.
#include "host/window/svg_device.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QSvgRenderer>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/platform/painter_device.h"
#include "tests/host/window/widgets_application.h"

namespace svg_device_test {

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) n++;
  return n;
}

TEST(SvgDevice, GroupsRunsOfOneStyleSharesClipsAndEscapesTexts) {
  widgetstest::ensureWidgetsApplication();
  std::unique_ptr<PainterDevice> metrics = PainterDevice::createImage(10, 10, 0xFFFFFF);
  ASSERT_NE(metrics, nullptr);
  SvgDevice svg(200, 100, metrics.get());
  const DevicePoint a[3] = {{0, 0}, {10, 0}, {0, 10}}, b[3] = {{20, 0}, {30, 0}, {20, 10}};
  svg.saveState();
  svg.intersectClip(5, 5, 150, 90);
  svg.selectPen(DevicePenSolid, 1, 0x0000FF);
  svg.selectSolidBrush(0x0000FF);
  for (int i = 0; i < 3; i++) svg.polygon(i % 2 ? b : a, 3);
  svg.selectSolidBrush(0x00FF00);
  svg.polygon(a, 3);
  svg.restoreState();
  svg.saveState();
  svg.intersectClip(5, 5, 150, 90);  // the same clip again: defined once
  svg.moveTo(1, 2);
  svg.lineTo(3, 4);
  svg.lineTo(5, 6);
  svg.setTextColour(0x000000);
  const std::u16string text = u"a < b & \"c\"";
  svg.textOut(10, 50, text.data(), int64_t(text.size()));
  svg.restoreState();
  std::string picture = svg.finish();

  EXPECT_EQ(occurrences(picture, "<clipPath"), 1u) << picture;
  // Three red triangles in one group, the green one alone with its style.
  EXPECT_EQ(occurrences(picture, "<g fill=\"#ff0000\" stroke=\"#ff0000\">"), 1u) << picture;
  EXPECT_EQ(occurrences(picture, "<path d=\"M0 0L10 0 0 10Z\"/>"), 2u) << picture;
  EXPECT_EQ(occurrences(picture, "<path d=\"M0 0L10 0 0 10Z\" fill=\"#00ff00\""), 1u) << picture;
  EXPECT_NE(picture.find("<path d=\"M1 2L3 4 5 6\" fill=\"none\""), std::string::npos) << picture;
  EXPECT_NE(picture.find(">a &lt; b &amp; &quot;c&quot;</text>"), std::string::npos) << picture;

  std::string path = testing::TempDir() + "svg_device_test.svg";
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(picture.data(), qint64(picture.size()));
  file.close();
  EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
  QSvgRenderer renderer(QByteArray(picture.data(), qsizetype(picture.size())));
  EXPECT_TRUE(renderer.isValid());
  EXPECT_EQ(renderer.viewBox(), QRect(0, 0, 200, 100));
}

}  // namespace svg_device_test
