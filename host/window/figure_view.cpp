#include "host/window/figure_view.h"

#include <QAction>
#include <QPainter>
#include <QPrinter>
#include <QTimerEvent>

#include "host/drawing_driver.h"
#include "host/platform/painter_device_image.h"
#include "host/window/kernel_call.h"
#include "host/window/runtime_commands.h"
#include "kernel/base/kernel_status.h"

namespace {

constexpr int IdleTimerMs = 20;

uint32_t deviceColour(const QColor& c) {
  return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

}  // namespace

FigureView::FigureView(RuntimeDocument* document, QWidget* parent,
                       std::unique_ptr<ViewKernel> kernel)
    : QWidget(parent), document_(document), kernel_(std::move(kernel)) {
  if (kernel_ == nullptr)
    kernel_ = std::make_unique<HostViewKernel>(document->host(), document->instanceId());
  // The paint covers the whole client area: nothing is erased before it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  // Moves without a button reach the kernel too (hover, cursor).
  setMouseTracking(true);
  figureFont_.face = u"Arial";
  figureFont_.height = -11;
  ::setFigureFont(&figureFont_);
  timerId_ = startTimer(IdleTimerMs);
}

FigureView::~FigureView() {
  if (timerId_ != 0) killTimer(timerId_);
  ::setFigureFont(nullptr);
}

void FigureView::setFigureFont(const DeviceFont& font) {
  figureFont_ = font;
  ::setFigureFont(&figureFont_);
  // The margins were measured with the old font's tick labels.
  kernel_->invalidateSubplotLayouts();
  invalidateFigure();
}

void FigureView::invalidateFigure() {
  stale_ = true;
  update();
}

void FigureView::eraseFigureBackground(DeviceContext* device) {
  device->fillSolidRect(0, 0, figureWidth_, figureHeight_,
                        deviceColour(palette().color(QPalette::Base)));
}

void FigureView::renderFigure() {
  KernelCall call;
  stale_ = false;
  kernel_->setDrawingDriver(resetScreenDrawingParameters());
  if (width() != figureWidth_ || height() != figureHeight_) {
    figureWidth_ = width(), figureHeight_ = height();
    figure_ = QImage();
    kernel_->setFigureArea(0, figureWidth_, 0, figureHeight_);
    kernel_->redrawInstance();
  }
  if (figure_.isNull() && figureWidth_ > 0 && figureHeight_ > 0)
    figure_ = QImage(figureWidth_, figureHeight_, QImage::Format_RGB32);
  std::unique_ptr<PainterDevice> device = PainterDeviceImage::onImage(&figure_);
  if (device == nullptr) return;
  // Text that names no font of its own is drawn with the figure font.
  if (!device->selectFont(figureFont_)) device->selectPointFont(u"Arial", 90);
  // The drawing context lives only for this call.
  kernel_->setDrawingContext(device.get());
  eraseFigureBackground(device.get());
  kernel_->drawInstanceFigure();
  kernel_->setDrawingContext(nullptr);
  // The figure shows a failed draw handler's text in its subplot; the user
  // reads it on standard error and in the status bar as well.
  if (document_ != nullptr) document_->drawFailureShown(kernel_->getDrawFailure());
}

bool FigureView::reportStatus(int status) {
  bool failed = status != 0 && status != KernelStatusRedraw && status != KernelStatusNothingDone &&
                status != KernelStatusTooSoon && status != KernelStatusMenusChanged &&
                status != KernelStatusCancelled;
  if (failed && document_ != nullptr) document_->reportFailure(kernel_->errorText(status));
  if (status == KernelStatusRedraw && document_ != nullptr) document_->actionSucceeded();
  return failed;
}

void FigureView::repaintNow() {
  renderFigure();
  showImage();
}

void FigureView::showImage() {
  if (!isVisible()) return;
  // A change waits for its render: painting the old image now would use up
  // the pending update (a cursor query right after a key does this).
  if (stale_) {
    update();
    return;
  }
  fresh_ = true;
  repaint();
  fresh_ = false;
}

void FigureView::paintEvent(QPaintEvent*) {
  // A paint from inside a kernel call (a dialog it shows) shows the last
  // image: the kernel is not entered again.
  if ((!fresh_ || stale_ || figure_.size() != size()) && !KernelCall::running()) renderFigure();
  QPainter painter(this);
  if (figure_.isNull() || figure_.size() != size())
    painter.fillRect(rect(), palette().color(QPalette::Base));
  if (!figure_.isNull()) painter.drawImage(0, 0, figure_);
  painter.end();
  if (painted_ != nullptr) {
    PaintedFn fn = painted_;
    painted_ = nullptr;
    fn(paintedData_);
  }
}

void FigureView::onTimer() {
  if (KernelCall::running()) return;
  // A paint that came while a kernel call ran showed the old image.
  if (stale_) update();
  int status;
  {
    KernelCall call;
    status = kernel_->pollIdle();
  }
  if (status == KernelStatusRedraw) repaintNow();
  reportStatus(status);
}

void FigureView::timerEvent(QTimerEvent* event) {
  if (event->timerId() == timerId_) {
    onTimer();
    return;
  }
  QWidget::timerEvent(event);
}

bool FigureView::runCommand(int32_t id) {
  switch (id) {
    case CmdCopy:
      onCopy();
      return true;
    case CmdSelectAll:
      onSelectAll();
      return true;
    case CmdUndo:
      onUndo();
      return true;
    case CmdRedo:
      onRedo();
      return true;
    case CmdPrint:
      runPrintDialog(false);
      return true;
    case CmdPrintPreview:
      runPrintDialog(true);
      return true;
    case CmdPageSetup:
      runPageSetup();
      return true;
    case CmdFigureFont:
      chooseFigureFont();
      return true;
    default:
      return false;
  }
}

bool FigureView::updateCommand(int32_t id, QAction* action) {
  bool enabled = !KernelCall::running();
  switch (id) {
    case CmdUndo:
      enabled = enabled && kernel_->canUndoInstance();
      break;
    case CmdRedo:
      enabled = enabled && kernel_->canRedoInstance();
      break;
    case CmdSelectAll:
      enabled = enabled && kernel_->instanceHasFigures();
      break;
    case CmdCopy:
    case CmdPrint:
    case CmdPrintPreview:
    case CmdPageSetup:
    case CmdFigureFont:
      break;
    default:
      return false;
  }
  action->setEnabled(enabled);
  return true;
}
