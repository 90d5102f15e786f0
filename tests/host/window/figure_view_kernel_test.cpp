// The figure view over a real kernel: Copy of the selected subplot or of
// the whole figure leaves the screen picture as it was; printing makes the
// next screen paint run the draw handler again; the screen draws with the
// figure font, before a formula and after it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPrinter>
#include <QSvgRenderer>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/drawing_driver.h"
#include "host/host_builtin_tables.h"
#include "host/platform/painter_device_image.h"
#include "host/window/figure_view.h"
#include "kernel/app_parser.h"
#include "kernel/base/kernel_status.h"
#include "kernel/instances.h"
#include "kernel/subplot_layout.h"
#include "records/subplot_scales.h"
#include "tests/host/window/loaded_application.h"

namespace figure_view_kernel_test {

// The draw handler writes "d" on the console at each run.
const char app[] =
    "variables y\n"
    "init y = [1 3 2]\n"
    "figure \"Line\"\n"
    "draw drawLine(y)\n"
    "functions\n{@\n"
    "function drawLine(y)\n"
    "  fprintf('d');\n"
    "  plot(y);\n"
    "endfunction\n@}\n";

struct Fixture : apptest::LoadedApplication {
  std::unique_ptr<RuntimeDocument> document;
  std::unique_ptr<FigureView> view;

  explicit Fixture(const char* source = app) : LoadedApplication("line", source) {
    EXPECT_TRUE(initStatus == 0 || initStatus == KernelStatusRedraw);
    document = std::make_unique<RuntimeDocument>(&host);
    view = std::make_unique<FigureView>(document.get());
    view->resize(400, 300);
    view->show();
    QApplication::sendPostedEvents();
  }
  ~Fixture() {
    view.reset();
    document.reset();
  }
  InstanceRecord* record() { return findInstanceRecord(host.kernel.kernel, 0); }
  QImage picture() { return view->grab().toImage(); }
  QRect copied() {
    QByteArray svg = QApplication::clipboard()->mimeData()->data(QStringLiteral("image/svg+xml"));
    return QSvgRenderer(svg).viewBox();
  }
};

TEST(FigureViewKernel, CopyCoversTheSelectedSubplotOrTheFigureAndLeavesTheScreen) {
  Fixture f;
  setSubplotGrid(f.host.kernel.kernel, 0, 1, 2);
  f.host.redrawInstance(0);
  f.record()->selection = 1;
  QImage before = f.picture();
  f.view->onCopy();
  double left, right, top, bottom;
  getSubplotRect(&f.record()->subplots[0], &left, &right, &top, &bottom);
  ASSERT_GT(right - left, 10.0);
  EXPECT_EQ(f.copied(), QRect(0, 0, int(std::trunc(right - left)), int(std::trunc(bottom - top))));
  QImage png = QImage::fromData(
      QApplication::clipboard()->mimeData()->data(QStringLiteral("image/png")), "PNG");
  EXPECT_EQ(png.size(), f.copied().size());
  EXPECT_EQ(f.picture(), before);

  // Nothing selected: the whole figure.
  f.record()->selection = 0;
  before = f.picture();
  f.view->onCopy();
  EXPECT_EQ(f.copied(), QRect(0, 0, 400, 300));
  EXPECT_EQ(f.picture(), before);
}

// A surface and a line: copied, the bitmap is the figure painted as the view
// paints (with the copy's margins at the copy's size), pixel for pixel, and
// the vector picture is well-formed XML.
const char surfaceApp[] =
    "figure \"Surface\"\n"
    "draw drawSurface\n"
    "functions\n{@\n"
    "function drawSurface\n"
    "  v = -2:0.1:2;\n"
    "  surf(v, v, sin(v') * cos(v));\n"
    "  plot3([-2 2], [-2 2], [1 1], 'r');\n"
    "endfunction\n@}\n";

TEST(FigureViewKernel, CopyPaintsTheViewsPictureAndAWellFormedSvg) {
  Fixture f(surfaceApp);
  f.picture();
  f.view->onCopy();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  QImage copied = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
  ASSERT_EQ(copied.size(), QSize(400, 300));

  // The same drawing through an image device, as the view paints.
  QImage expected(400, 300, QImage::Format_RGB32);
  uint32_t c = getBackgroundColour();
  expected.fill(QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)));
  {
    std::unique_ptr<PainterDevice> device = PainterDeviceImage::onImage(&expected);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->selectFont(f.view->figureFont()));
    int32_t digitWidth = 0, digitHeight = 0;
    device->textExtent(u"0", 1, &digitWidth, &digitHeight);
    DrawingInterface& d = screenDrawingInterface;
    d.leftMarginFactor = 5.0;
    d.rightMarginFactor = 0.5;
    d.topMarginFactor = 1.5;
    d.bottomMarginFactor = 1.3;
    d.layoutUnitX = d.layoutUnitY = double(digitHeight / 2);
    f.host.setDrawingDriver(&d);
    f.host.setDrawingContext(device.get());
    f.host.setFigureArea(0, 0, 0.95 * 400, 0, 0.95 * 300);
    f.host.redrawInstance(0);
    EXPECT_EQ(f.host.drawForCopy(0, 0, 400, 0, 300), 0);
    f.host.setDrawingContext(nullptr);
  }
  EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), expected);

  std::string svg = testing::TempDir() + "figure_view_copy.svg";
  QFile file(QString::fromStdString(svg));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(data->data(QStringLiteral("image/svg+xml")));
  file.close();
  EXPECT_EQ(std::system(("xmllint --noout '" + svg + "'").c_str()), 0);
}

TEST(FigureViewKernel, PrintingMakesTheNextPaintRunTheDrawHandler) {
  Fixture f;
  f.picture();
  f.picture();
  size_t runs = f.console.size();
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(testing::TempDir() + "kernel_print.pdf"));
  f.view->printFigure(&printer);
  EXPECT_GT(f.console.size(), runs);
  runs = f.console.size();
  f.picture();
  EXPECT_GT(f.console.size(), runs) << f.console;
  runs = f.console.size();
  f.picture();
  EXPECT_EQ(f.console.size(), runs);
}

// Figure texts holding every code point below 32, non-ASCII text and a
// character above U+FFFF: the SVG that Copy puts on the clipboard opens in
// an XML reader, and a PDF printed to a file opens in a PDF reader, with
// the title's words in it.
const char controlTextApp[] =
    "figure \"Texts\"\n"
    "draw drawTexts\n"
    "functions\n{@\n"
    "function drawTexts\n"
    "  plot([1 3 2]);\n"
    "  title(['gain ' char(1:31) ' \xCF\x89 \xE4\xB8\xAD \xF0\x9F\x98\x80 end']);\n"
    "  label(char(1:15), ['\xC3\xA9' char(27) '\xF0\x9F\x98\x80']);\n"
    "  legend(char(0:12));\n"
    "endfunction\n@}\n";

TEST(FigureViewKernel, CopiedSvgAndPrintedPdfOfAnyTextOpen) {
  Fixture f(controlTextApp);
  f.picture();
  f.view->onCopy();
  std::string svg = testing::TempDir() + "figure_view_texts.svg";
  QFile file(QString::fromStdString(svg));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  QByteArray copied = QApplication::clipboard()->mimeData()->data(QStringLiteral("image/svg+xml"));
  file.write(copied);
  file.close();
  EXPECT_EQ(std::system(("xmllint --noout '" + svg + "'").c_str()), 0);
  EXPECT_TRUE(copied.contains("\xE4\xB8\xAD")) << "the non-ASCII text is kept";

  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  const std::string pdf = testing::TempDir() + "figure_view_texts.pdf";
  const std::string txt = pdf + ".txt";
  printer.setOutputFileName(QString::fromStdString(pdf));
  f.view->printFigure(&printer);
  ASSERT_EQ(std::system(("pdftotext '" + pdf + "' '" + txt + "' 2>/dev/null").c_str()), 0);
  QFile words(QString::fromStdString(txt));
  ASSERT_TRUE(words.open(QIODevice::ReadOnly));
  QByteArray text = words.readAll();
  EXPECT_TRUE(text.contains("gain")) << text.toStdString();
  EXPECT_TRUE(text.contains("end")) << text.toStdString();
}

// Red pixels of the first page of a PDF, rendered at 50 dots per inch.
int redPixelsOfPdf(const std::string& pdf) {
  const std::string png = pdf + "-page";
  if (std::system(("pdftoppm -r 50 -png -singlefile '" + pdf + "' '" + png + "'").c_str()) != 0)
    return -1;
  QImage page(QString::fromStdString(png + ".png"));
  if (page.isNull()) return -1;
  int red = 0;
  for (int y = 0; y < page.height(); y++)
    for (int x = 0; x < page.width(); x++) {
      const QColor c = page.pixelColor(x, y);
      red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
    }
  return red;
}

// A printed page shows the figure without the window's marks: neither the
// red frame that highlights a figure the mouse can change (it once was
// printed) nor the selection's frame.
TEST(FigureViewKernel, PrintingLeavesTheSelectionFrameOut) {
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "pdftoppm is not installed";
  }
  // A figure the mouse can change: its axes are highlighted on screen.
  Fixture f("variables y\ninit y = [1 3 2]\nfigure \"Line\"\ndraw plot(y)\nmousedrag y = y\n");
  f.picture();
  f.record()->selection = 1;
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  const std::string pdf = testing::TempDir() + "selected_print.pdf";
  printer.setOutputFileName(QString::fromStdString(pdf));
  f.view->printFigure(&printer);
  EXPECT_EQ(redPixelsOfPdf(pdf), 0);
  // The selection stays on screen.
  EXPECT_NE(f.record()->selection, 0u);
}

// The screen draws with the figure font: another font gives other text.
TEST(FigureViewKernel, TheScreenDrawsWithTheFigureFont) {
  Fixture f;
  DeviceFont small;
  small.face = u"DejaVu Sans";
  small.height = -11;
  f.view->setFigureFont(small);
  QImage first = f.picture();
  EXPECT_EQ(f.picture(), first);
  DeviceFont large = small;
  large.face = u"DejaVu Serif";
  large.height = -18;
  f.view->setFigureFont(large);
  EXPECT_NE(f.picture(), first);
  f.view->setFigureFont(small);
  EXPECT_EQ(f.picture(), first);
}

// A new figure font lays the subplots out again: the picture is the one a
// view that had the font from the start draws (tick labels not cut).
TEST(FigureViewKernel, ANewFigureFontLaysTheSubplotsOutAgain) {
  DeviceFont small;
  small.face = u"DejaVu Sans";
  small.height = -11;
  DeviceFont large = small;
  large.height = -24;
  QImage fresh;
  {
    Fixture f;
    f.view->setFigureFont(large);
    fresh = f.picture();
  }
  Fixture f;
  f.view->setFigureFont(small);
  QImage first = f.picture();
  f.view->setFigureFont(large);
  QImage changed = f.picture();
  EXPECT_NE(changed, first);
  EXPECT_EQ(changed, fresh);
}

// The same label drawn above a formula and below it, or the formula alone.
const char labelsAroundAFormula[] =
    "variables labels\n"
    "init labels = true\n"
    "figure \"Labels\"\n"
    "draw drawLabels(labels)\n"
    "functions\n{@\n"
    "function drawLabels(labels)\n"
    "  plot([0 1], [0 1], 'w');\n"
    "  if labels, text(0.3, 0.8, 'Hg label'); end\n"
    "  math(0.7, 0.5, '<math><mfrac><mi>a</mi><mi>b</mi></mfrac></math>');\n"
    "  if labels, text(0.3, 0.2, 'Hg label'); end\n"
    "endfunction\n@}\n";

// The box of the pixels that differ between two pictures within rows
// [top, bottom).
QRect changedBox(const QImage& a, const QImage& b, int top, int bottom) {
  QRect box;
  for (int y = top; y < bottom; y++)
    for (int x = 0; x < a.width(); x++)
      if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
  return box;
}

// Text after a formula keeps the face and size of the text before it: the
// two labels (the pixels the formula alone does not draw) come out alike.
TEST(FigureViewKernel, TextAfterAFormulaKeepsTheFigureFont) {
  QImage pictures[2];
  for (int labels : {1, 0}) {
    std::string source = labelsAroundAFormula;
    source.replace(source.find("true"), 4, labels ? "true" : "false");
    Fixture f(source.c_str());
    DeviceFont serif;
    serif.face = u"DejaVu Serif";
    serif.height = -20;
    f.view->setFigureFont(serif);
    pictures[labels] = f.picture();
  }
  int middle = pictures[1].height() / 2;
  QRect before = changedBox(pictures[1], pictures[0], 0, middle);
  QRect after = changedBox(pictures[1], pictures[0], middle, pictures[1].height());
  ASSERT_FALSE(before.isEmpty());
  ASSERT_FALSE(after.isEmpty());
  EXPECT_EQ(after.width(), before.width());
  EXPECT_EQ(after.height(), before.height());
  EXPECT_EQ(pictures[1].copy(after), pictures[1].copy(before));
}

TEST(FigureViewKernel, ContextClickSelectsTheSubplotUnderThePointer) {
  Fixture f;
  setSubplotGrid(f.host.kernel.kernel, 0, 1, 2);
  f.host.redrawInstance(0);
  f.picture();
  struct Shown {
    QString first;
    static void run(QMenu* menu, QPoint, void* data) {
      static_cast<Shown*>(data)->first = menu->actions().value(0)->text();
    }
  } shown;
  f.view->setPopupRunner(&Shown::run, &shown);
  FigureMenuHooks hooks;
  hooks.buildPlotsMenu = [](QMenu* menu, void*) {
    menu->addAction(QStringLiteral("&Remove"));
    return true;
  };
  f.view->setMenuHooks(hooks);
  for (int32_t subplot : {1, 0}) {
    double left, right, top, bottom;
    getSubplotRect(&f.record()->subplots[subplot], &left, &right, &top, &bottom);
    f.view->onFigureContextMenu(QPointF((left + right) / 2, (top + bottom) / 2), QPoint());
    EXPECT_EQ(f.record()->selection, 1u << subplot);
    EXPECT_EQ(shown.first, QStringLiteral("&Plots"));
  }
}

}  // namespace figure_view_kernel_test
