// Printing, print preview, page setup and the figure font of the view. The
// printer keeps the page setup between print jobs; a print job has one
// page. Off screen every dialog answers Cancel.
#include <QFontDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "host/drawing_driver.h"
#include "host/platform/painter_device_image.h"
#include "host/window/figure_view.h"
#include "host/window/kernel_call.h"
#include "host/window/runtime_messages.h"

namespace {

QPrinter* printerOf(std::unique_ptr<QPrinter>* printer) {
  if (*printer == nullptr) *printer = std::make_unique<QPrinter>();
  return printer->get();
}

}  // namespace

void FigureView::printFigure(QPrinter* printer) {
  if (KernelCall::running()) return;
  KernelCall call;
  std::unique_ptr<PainterDevice> device = PainterDeviceImage::onPaintDevice(printer);
  if (device == nullptr) return;
  kernel_->setDrawingDriver(&printerDrawingInterface);
  kernel_->setDrawingContext(device.get());
  kernel_->invalidateSubplotLayouts();
  // The next screen paint sees a new size and lays the figure out again.
  figureWidth_ = figureHeight_ = 1;
  kernel_->setFigureArea(0, device->width(), 0, device->height());
  kernel_->redrawInstance();
  device->selectPointFont(u"Arial", 100);
  kernel_->invalidateSubplotLayouts();
  // Nor the highlight of figures that can be manipulated: a screen cue.
  const bool highlight = kernel_->swapInteractiveHighlight(false);
  kernel_->drawInstanceFigure();
  kernel_->swapInteractiveHighlight(highlight);
  kernel_->invalidateSubplotLayouts();
  kernel_->setDrawingContext(nullptr);
  device->finish();
}

void FigureView::runPrintDialog(bool preview) {
  if (KernelCall::running() || runtimeWithoutScreen()) return;
  QPrinter* printer = printerOf(&printer_);
  printer->setFromTo(1, 1);
  if (preview) {
    QPrintPreviewDialog dialog(printer, this);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
                     [this](QPrinter* p) { printFigure(p); });
    dialog.exec();
  } else {
    QPrintDialog dialog(printer, this);
    dialog.setMinMax(1, 1);
    if (dialog.exec() == QDialog::Accepted) printFigure(printer);
  }
  invalidateFigure();
}

void FigureView::runPageSetup() {
  if (KernelCall::running() || runtimeWithoutScreen()) return;
  QPageSetupDialog dialog(printerOf(&printer_), this);
  dialog.exec();
}

void FigureView::chooseFigureFont() {
  if (KernelCall::running() || runtimeWithoutScreen()) return;
  QFont initial(QString::fromUtf16(figureFont_.face.data(), qsizetype(figureFont_.face.size())));
  initial.setPixelSize(figureFont_.height < 0 ? -figureFont_.height : 11);
  bool ok = false;
  QFont chosen = QFontDialog::getFont(&ok, initial, this);
  if (!ok) return;
  DeviceFont font;
  std::u16string face = chosen.family().toStdU16String();
  font.face = face.substr(0, 31);
  int pixels = chosen.pixelSize() > 0 ? chosen.pixelSize() : int(chosen.pointSizeF() * 96 / 72);
  font.height = -pixels;
  setFigureFont(font);
  if (fontChosen_ != nullptr) fontChosen_(font, fontData_);
}
