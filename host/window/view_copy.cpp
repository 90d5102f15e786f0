// Copy: the figure, or its one selected subplot, as an SVG picture and a
// PNG image on the clipboard, drawn once with the copy's margins at the
// copy's size onto both (the image painted as the view paints, the picture
// written compactly); then the screen layout is restored.
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cmath>
#include <memory>

#include "host/drawing_driver.h"
#include "host/platform/painter_device_image.h"
#include "host/window/copy_device.h"
#include "host/window/figure_view.h"
#include "host/window/kernel_call.h"
#include "host/window/svg_device.h"
#include "host/window/view_handler_context.h"
#include "kernel/base/kernel_status.h"

namespace {

// Copy frames are kept to this many pixels on a side.
constexpr double MaxCopySide = 16384;

int32_t copySide(double extent) {
  if (!(extent >= 1)) return 0;
  return int32_t(std::min(std::trunc(extent), MaxCopySide));
}

// The clipboard's image before painting: the background colour.
QImage blankImage(int32_t width, int32_t height) {
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return image;
  uint32_t c = getBackgroundColour();
  image.fill(QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)));
  return image;
}

}  // namespace

void FigureView::onCopy() {
  if (KernelCall::running()) return;
  QByteArray svg;
  QImage image;
  int32_t width = 0, height = 0;
  {
    KernelCall call;
    double left = 0, right = 0, top = 0, bottom = 0;
    kernel_->getCopyBounds(&left, &right, &top, &bottom);
    width = copySide(right - left);
    height = copySide(bottom - top);
    // An empty figure leaves the clipboard as it is.
    if (width < 1 || height < 1) return;
    image = blankImage(width, height);
    std::unique_ptr<PainterDevice> raster = PainterDeviceImage::onImage(&image);
    if (raster == nullptr) return;
    SvgDevice picture(width, height, raster.get());
    CopyDevice both(raster.get(), &picture);
    CopyDevice* device = &both;
    if (!device->selectFont(figureFont_)) device->selectPointFont(u"Arial", 90);
    int32_t digitWidth = 0, digitHeight = 0;
    device->textExtent(u"0", 1, &digitWidth, &digitHeight);
    double unit = double(digitHeight / 2);
    DrawingInterface& d = screenDrawingInterface;
    d.leftMarginFactor = 5.0;
    d.rightMarginFactor = 0.5;
    d.topMarginFactor = 1.5;
    d.bottomMarginFactor = 1.3;
    d.deviceScaleX = d.deviceScaleY = 1.0;
    d.layoutUnitX = d.layoutUnitY = unit;
    kernel_->setDrawingDriver(&d);
    kernel_->setDrawingContext(device);
    kernel_->setFigureArea(0, 0.95 * figureWidth_, 0, 0.95 * figureHeight_);
    kernel_->redrawInstance();
    kernel_->drawForCopy(0, right - left, 0, bottom - top);
    kernel_->setDrawingContext(nullptr);
    std::string written = picture.finish();
    svg = QByteArray(written.data(), qsizetype(written.size()));
    raster->finish();
    // The screen layout comes back; the copy's parameters stay until the
    // next paint resets them.
    kernel_->setFigureArea(0, figureWidth_, 0, figureHeight_);
    kernel_->redrawInstance();
  }
  auto* data = new QMimeData;
  data->setData(QStringLiteral("image/svg+xml"), svg);
  QByteArray png;
  QBuffer pngBuffer(&png);
  if (!image.isNull() && pngBuffer.open(QIODevice::WriteOnly) && image.save(&pngBuffer, "PNG")) {
    data->setData(QStringLiteral("image/png"), png);
    data->setImageData(image);
  }
  QGuiApplication::clipboard()->setMimeData(data);
}

void FigureView::onSelectAll() {
  if (KernelCall::running()) return;
  // The kernel draws the selection frames itself; no repaint.
  HandlerContext context(this);
  kernel_->selectAllSubplots(true);
}

// Undo and redo redraw; a level kept in another language brings its menus
// back too.
void FigureView::afterLevelChange(int status) {
  if (status != KernelStatusRedraw && status != KernelStatusMenusChanged) return;
  invalidateFigure();
  if (status == KernelStatusMenusChanged && document_ != nullptr)
    document_->handleStatus(status, "");
}

void FigureView::onUndo() {
  if (KernelCall::running()) return;
  int status;
  {
    KernelCall call;
    status = kernel_->undoInstance();
  }
  afterLevelChange(status);
}

void FigureView::onRedo() {
  if (KernelCall::running()) return;
  int status;
  {
    KernelCall call;
    status = kernel_->redoInstance();
  }
  afterLevelChange(status);
}
