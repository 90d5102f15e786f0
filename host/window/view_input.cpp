// The figure view's mouse, wheel, key and cursor handling.
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <memory>

#include "host/platform/figure_cursors.h"
#include "host/window/figure_view.h"
#include "host/window/kernel_call.h"
#include "host/window/view_handler_context.h"
#include "kernel/base/kernel_status.h"
#include "render/key_events.h"

namespace {

// A status of 0 or a redraw request means the kernel took the press or drag. With any other status
// no gesture is under way, so later drags and the release are not passed on.
bool startsGesture(int status) { return status == 0 || status == KernelStatusRedraw; }

bool shiftOf(Qt::KeyboardModifiers modifiers) { return modifiers & Qt::ShiftModifier; }

}  // namespace

void FigureView::releaseCapture() {
  // Another widget may hold the grab, or none; then nothing is released, so callers need not know
  // whether the grab was taken.
  if (mouseGrabber() == this) releaseMouse();
}

void FigureView::onFigureMouseDown(QPointF point, bool shift) {
  // An event can arrive while a kernel call is still running, for instance from a nested event
  // loop. It is dropped here, and the test has to come before the HandlerContext, which holds a
  // KernelCall itself.
  if (KernelCall::running()) return;
  int status;
  {
    // The braces end the context, and with it the kernel call, before the repaint and the report
    // below.
    HandlerContext context(this);
    status = kernel_->handleMouseDown(point.x(), point.y(), shift);
  }
  dragging_ = startsGesture(status);
  if (status != 0) repaintNow();
  reportStatus(status);
  // With the mouse grabbed, moves and the release still reach this view when the pointer leaves it
  // during the drag.
  if (dragging_) grabMouse();
}

void FigureView::onFigureMouseMove(QPointF point, bool left, bool shift) {
  if (KernelCall::running()) return;
  // A held button alone is not enough: if the kernel refused the press, the move is handled as
  // plain hovering below.
  if (left && dragging_) {
    int status;
    {
      HandlerContext context(this);
      status = kernel_->handleMouseDrag(point.x(), point.y(), shift);
    }
    // A move that came too soon changed nothing.
    if (status == KernelStatusTooSoon) return;
    // A drag that fails ends the gesture at once. Further moves with the button down then count as
    // hovering, and onFigureMouseUp returns without calling the kernel.
    dragging_ = startsGesture(status);
    if (!dragging_) releaseCapture();
    if (status != 0) repaintNow();
    reportStatus(status);
    return;
  }
  int status;
  {
    HandlerContext context(this);
    status = kernel_->handleMouseOver(point.x(), point.y(), shift);
  }
  if (status == KernelStatusRedraw) repaintNow();
  reportStatus(status);
  // A release that never came: the gesture ends here.
  if (dragging_) releaseCapture();
  dragging_ = false;
}

void FigureView::onFigureMouseUp(bool shift) {
  // A release without a gesture is ignored. One that comes during a kernel call leaves dragging_
  // set; the next move without a button clears it in onFigureMouseMove.
  if (!dragging_ || KernelCall::running()) return;
  int status;
  {
    HandlerContext context(this);
    status = kernel_->handleMouseUp(shift);
  }
  dragging_ = false;
  if (status != 0) repaintNow();
  reportStatus(status);
  releaseCapture();
  // The gesture may have changed the application's data.
  if (document_ != nullptr) document_->setModified(true);
}

void FigureView::onFigureDoubleClick(QPointF point, bool shift) {
  if (KernelCall::running()) return;
  int status;
  {
    HandlerContext context(this);
    status = kernel_->handleMouseDoubleClick(point.x(), point.y(), shift);
  }
  // Qt sends the double click in place of the second press, and a release follows it. With
  // dragging_ false that release does nothing.
  dragging_ = false;
  if (status != 0) repaintNow();
  reportStatus(status);
  if (document_ != nullptr) document_->setModified(true);
}

// The division is in floating point, so a delta of 60 gives -0.5 and finer wheels than one notch
// are not rounded to zero. Horizontal scrolling is passed as 0.0.
void FigureView::onFigureWheel(QPointF point, int delta, bool shift) {
  if (KernelCall::running()) return;
  int status;
  {
    HandlerContext context(this);
    // One notch away from the user zooms out: -1.0.
    status = kernel_->handleMouseScroll(point.x(), point.y(), 0.0, delta / -120.0, shift);
  }
  // Unlike a press, which repaints on any status but 0, scrolling repaints just when the kernel
  // asks for it.
  if (status == KernelStatusRedraw) repaintNow();
  reportStatus(status);
}

void FigureView::onFigureContextMenu(QPointF point, QPoint global) {
  if (KernelCall::running()) return;
  bool plots;
  {
    HandlerContext context(this);
    // The subplot under the pointer becomes the selection.
    reportStatus(kernel_->handleContextClick(point.x(), point.y()));
    plots = kernel_->testUserInterfaceOption(4);
  }
  // The menu is built and run after the context has ended. Its event loop delivers further events,
  // which the handlers would drop if the kernel call were still running.
  QMenu menu(this);
  buildFigureContextMenu(&menu, menuHooks_, plots);
  // Whatever the handler drew shows before the menu opens.
  repaintNow();
  if (popup_ != nullptr) {
    popup_(&menu, global, popupData_);
  } else {
    menu.exec(global);
  }
}

// True means the view has consumed the key; on false keyPressEvent hands it to QWidget.
bool FigureView::onKey(int key, const QString& text) {
  uint16_t code = 0;
  switch (key) {
    case Qt::Key_Up:
      code = KeyArrowUp;
      break;
    case Qt::Key_Down:
      code = KeyArrowDown;
      break;
    case Qt::Key_Left:
      code = KeyArrowLeft;
      break;
    case Qt::Key_Right:
      code = KeyArrowRight;
      break;
    default:
      break;
  }
  // During a kernel call an arrow is still swallowed, while other keys go to the default
  // processing.
  if (KernelCall::running()) return code != 0;
  if (code != 0) {
    int status;
    {
      // A plain KernelCall installs no device, unlike HandlerContext, so a change becomes visible
      // through invalidateFigure.
      KernelCall call;
      status = kernel_->handleKeyDown(code);
    }
    if (status == KernelStatusRedraw) invalidateFigure();
    // An arrow nobody took (no handler, no shortcut) is no failure; it
    // stays the view's all the same.
    if (status != KernelErrorUndefinedElement) reportStatus(status);
    return true;
  }
  // The character path: the text's first UTF-16 unit.
  if (text.isEmpty()) return false;
  int status;
  {
    KernelCall call;
    status = kernel_->handleKeyDown(text.at(0).unicode());
  }
  if (status == KernelStatusRedraw) invalidateFigure();
  // A key without a handler goes to the default processing; a handler's
  // failure is reported.
  if (status == KernelErrorUndefinedElement) return false;
  // A status that was reported also gives false, so the key goes on to the default processing
  // after the message.
  return !reportStatus(status) && (status == 0 || status == KernelStatusRedraw);
}

// The range is half open: x equal to width() is already outside. Written as a negated test, it
// also turns away a NaN coordinate.
void FigureView::setFigureCursor(QPointF point) {
  if (KernelCall::running()) return;
  // Outside the client area the cursor stays as it is.
  if (!(point.x() >= 0 && point.x() < width() && point.y() >= 0 && point.y() < height())) return;
  // The keyboard is asked directly because key presses and releases come here too, and a Shift
  // that has just gone down or up must already count.
  bool shift = shiftOf(QGuiApplication::queryKeyboardModifiers());
  int32_t kind;
  {
    HandlerContext context(this);
    kind = kernel_->getCursorShape(point.x(), point.y(), shift);
  }
  // A kind without a cursor leaves the previous one in place.
  if (const QCursor* cursor = figureCursor(kind)) setCursor(*cursor);
}

void FigureView::mousePressEvent(QMouseEvent* event) {
  // The middle button is the left one with Shift.
  if (event->button() == Qt::LeftButton) {
    onFigureMouseDown(event->position(), shiftOf(event->modifiers()));
  } else if (event->button() == Qt::MiddleButton) {
    onFigureMouseDown(event->position(), true);
  } else {
    QWidget::mousePressEvent(event);
  }
}

void FigureView::mouseMoveEvent(QMouseEvent* event) {
  // A middle drag has to be shifted throughout, as its press was, whether or not Shift is held.
  bool middle = event->buttons() & Qt::MiddleButton;
  bool left = middle || (event->buttons() & Qt::LeftButton);
  onFigureMouseMove(event->position(), left, middle || shiftOf(event->modifiers()));
  setFigureCursor(event->position());
}

void FigureView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    onFigureMouseUp(shiftOf(event->modifiers()));
  } else if (event->button() == Qt::MiddleButton) {
    onFigureMouseUp(true);
  } else {
    QWidget::mouseReleaseEvent(event);
  }
}

void FigureView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    onFigureDoubleClick(event->position(), shiftOf(event->modifiers()));
  } else {
    QWidget::mouseDoubleClickEvent(event);
  }
}

void FigureView::wheelEvent(QWheelEvent* event) {
  onFigureWheel(event->position(), event->angleDelta().y(), shiftOf(event->modifiers()));
}

void FigureView::contextMenuEvent(QContextMenuEvent* event) {
  onFigureContextMenu(event->pos(), event->globalPos());
}

void FigureView::keyPressEvent(QKeyEvent* event) {
  if (!onKey(event->key(), event->text())) QWidget::keyPressEvent(event);
  // A key event carries no pointer position, so the current one is mapped into the view. If it
  // lies outside, the cursor is left alone.
  setFigureCursor(mapFromGlobal(QCursor::pos()));
}

void FigureView::keyReleaseEvent(QKeyEvent* event) {
  QWidget::keyReleaseEvent(event);
  setFigureCursor(mapFromGlobal(QCursor::pos()));
}
