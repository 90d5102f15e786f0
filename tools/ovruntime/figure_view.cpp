/*
 * Draws the instance's figure into an off-screen image, copies that to the widget, and polls the
 * application's idle step from a timer. Painting and polling both test KernelCall::running()
 * before they open a KernelCall, so neither enters the kernel while it is busy; a paint arriving
 * then shows the last finished picture. A poll that reports a redraw leads back through repaint()
 * and paintEvent() to onDraw().
 */
#include "tools/ovruntime/figure_view.h"

#include <QPainter>
#include <QTimerEvent>

#include "host/drawing_driver.h"
#include "host/platform/painter_device_image.h"
#include "kernel/kernel_status.h"
#include "tools/ovruntime/kernel_call.h"

namespace {

constexpr int IdleTimerMs = 20;

uint32_t deviceColour(const QColor& c) {
  // Red goes in the low byte and blue in the third: red 229, green 200, blue 16 gives 0x10C8E5.
  return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

}  // namespace

FigureView::FigureView(RuntimeDocument* document, QWidget* parent)
    : QWidget(parent), document_(document) {
  // The paint covers the whole client area: nothing is erased before it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  timerId_ = startTimer(IdleTimerMs);
}

FigureView::~FigureView() {
  if (timerId_ != 0) killTimer(timerId_);
}

void FigureView::eraseFigureBackground(DeviceContext* device) {
  device->fillSolidRect(0, 0, figureWidth_, figureHeight_,
                        deviceColour(palette().color(QPalette::Base)));
}

void FigureView::onDraw() {
  if (KernelCall::running()) {
    // A paint from inside a kernel call (a dialog it shows): the kernel is
    // not entered again.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.drawImage(0, 0, lastFigure_);
    return;
  }
  RuntimeHost* host = document_->host();
  int32_t id = document_->instanceId();
  KernelCall call;
  resetScreenDrawingInterface(host);
  // The stored size starts at 0 by 0, so the first paint with a real size also sets the area and
  // recomputes the figure.
  if (width() != figureWidth_ || height() != figureHeight_) {
    figureWidth_ = width(), figureHeight_ = height();
    host->setFigureArea(id, 0, figureWidth_, 0, figureHeight_);
    host->redrawInstance(id);
  }
  if (figureWidth_ < 1 || figureHeight_ < 1) return;
  std::unique_ptr<PainterDevice> device =
      PainterDevice::createImage(figureWidth_, figureHeight_, getBackgroundColour());
  QPainter painter(this);
  if (device == nullptr) {
    painter.fillRect(rect(), palette().color(QPalette::Base));
    return;
  }
  // The drawing context lives only for this call.
  host->setDrawingContext(device.get());
  eraseFigureBackground(device.get());
  host->drawInstanceFigure(id);
  host->setDrawingContext(nullptr);
  if (const QImage* image = PainterDeviceImage::of(*device)) {
    lastFigure_ = *image;
    painter.drawImage(0, 0, lastFigure_);
  }
}

void FigureView::paintEvent(QPaintEvent*) {
  onDraw();
  if (painted_ != nullptr) {
    PaintedFn fn = painted_;
    // Cleared before the call, so a paint caused by the hook itself cannot run it a second time.
    painted_ = nullptr;
    fn(paintedData_);
  }
}

void FigureView::onTimer() {
  if (KernelCall::running()) return;
  int status;
  {
    // The block closes this call before repaint(), which paints at once: with the call still open,
    // onDraw() would only show the old picture.
    KernelCall call;
    status = document_->host()->pollIdle(document_->instanceId());
  }
  if (status == KernelStatusRedraw) repaint();
}

void FigureView::timerEvent(QTimerEvent* event) {
  if (event->timerId() == timerId_) {
    onTimer();
    return;
  }
  QWidget::timerEvent(event);
}
