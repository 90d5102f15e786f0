// The figure view: the window's client area showing the document's
// instance. Every paint installs the screen drawing driver, recomputes the
// figure when the size changed since the last paint, and paints it into an
// off-screen image shown at once (no background erase, no flicker). Mouse,
// wheel and keys become one kernel operation each, with the figure's
// pixels; the status says whether to repaint at once (mouse), later (keys,
// undo) or not at all, and whether a gesture started, which captures the
// mouse until the release. The view also copies the figure to the
// clipboard, prints it and keeps the figure font. A 20 ms timer runs the
// application's idle step.
#pragma once

#include <QImage>
#include <QPageLayout>
#include <QPointF>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "host/device_context.h"
#include "host/window/figure_context_menu.h"
#include "host/window/runtime_document.h"
#include "host/window/view_kernel.h"

class QAction;
class QMenu;
class QPrinter;

class FigureView : public QWidget {
 public:
  // Without a kernel of its own the view calls the document's host.
  explicit FigureView(RuntimeDocument* document, QWidget* parent = nullptr,
                      std::unique_ptr<ViewKernel> kernel = nullptr);
  ~FigureView() override;

  // Called once, after the first paint.
  using PaintedFn = void (*)(void* data);
  void setFirstPaintHook(PaintedFn fn, void* data) { painted_ = fn, paintedData_ = data; }
  // How the context menu's entries reach the frame.
  void setMenuHooks(const FigureMenuHooks& hooks) { menuHooks_ = hooks; }
  // Shows a pop-up menu at a screen point; replaced in tests.
  using PopupFn = void (*)(QMenu* menu, QPoint global, void* data);
  void setPopupRunner(PopupFn fn, void* data) { popup_ = fn, popupData_ = data; }

  // The kernel changed the figure: it is rendered again at the next paint,
  // which no synchronous showing of the old image may use up.
  void invalidateFigure();

  // Client size at the last paint.
  int32_t figureWidth() const { return figureWidth_; }
  int32_t figureHeight() const { return figureHeight_; }
  // A press was accepted and its release has not come.
  bool dragging() const { return dragging_; }

  // The timer step: returns at once while a kernel call runs; repaints now
  // when the idle handler changed the figure.
  void onTimer();

  // The view's handlers, with points in client pixels; the events and the
  // test hook reach the kernel through them.
  void onFigureMouseDown(QPointF point, bool shift);
  // `left` is the left button held (the middle one counts as left with
  // Shift).
  void onFigureMouseMove(QPointF point, bool left, bool shift);
  void onFigureMouseUp(bool shift);
  void onFigureDoubleClick(QPointF point, bool shift);
  void onFigureWheel(QPointF point, int delta, bool shift);
  void onFigureContextMenu(QPointF point, QPoint global);
  // A key: the arrows as 0xF700 (up) to 0xF703 (right); false when the key
  // goes to the default processing.
  bool onKey(int key, const QString& text);
  // The cursor for the pointer at `point` (client pixels).
  void setFigureCursor(QPointF point);

  // Commands of the view: Copy, Select All, Undo, Redo, Print, Print
  // Preview, Page Setup and Figure Font. False for any other id.
  bool runCommand(int32_t id);
  // Enables the action of a view command; false for any other id.
  bool updateCommand(int32_t id, QAction* action);
  void onCopy();
  void onSelectAll();
  void onUndo();
  void onRedo();
  // The figure printed on one page of the printer.
  void printFigure(QPrinter* printer);
  // The font figure text falls back on; stored in the preferences.
  const DeviceFont& figureFont() const { return figureFont_; }
  void setFigureFont(const DeviceFont& font);
  // Told the font chosen in the Figure Font dialog.
  using FontChosenFn = void (*)(const DeviceFont& font, void* data);
  void setFontChosenHook(FontChosenFn fn, void* data) { fontChosen_ = fn, fontData_ = data; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void afterLevelChange(int status);
  class HandlerContext;
  // Fills the device with the window colour before the figure is drawn.
  void eraseFigureBackground(DeviceContext* device);
  // The figure drawn into the off-screen image (recomputed first when the
  // size changed).
  void renderFigure();
  // An error status of a kernel operation is reported through the
  // document (standard error and the status bar); true for one.
  bool reportStatus(int status);
  // Renders now and shows the image at once.
  void repaintNow();
  // Shows the image as it is.
  void showImage();
  void releaseCapture();
  void runPrintDialog(bool preview);
  void runPageSetup();
  void chooseFigureFont();

  RuntimeDocument* document_;
  std::unique_ptr<ViewKernel> kernel_;
  QImage figure_;       // the off-screen image; null until the first paint
  bool fresh_ = false;  // the image was rendered for the coming paint
  bool stale_ = false;  // the image predates a change the kernel reported
  bool dragging_ = false;
  int32_t figureWidth_ = 0;
  int32_t figureHeight_ = 0;
  int timerId_ = 0;
  DeviceFont figureFont_;
  std::unique_ptr<QPrinter> printer_;
  PaintedFn painted_ = nullptr;
  void* paintedData_ = nullptr;
  FigureMenuHooks menuHooks_;
  FontChosenFn fontChosen_ = nullptr;
  void* fontData_ = nullptr;
  PopupFn popup_ = nullptr;
  void* popupData_ = nullptr;
};
