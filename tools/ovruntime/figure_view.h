// The figure view: the window's client area showing the document's
// instance. Every paint installs the screen drawing driver, recomputes the
// figure when the size changed since the last paint, and paints it into an
// off-screen image shown at once (no background erase, no flicker). A
// 20 ms timer runs the application's idle step.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>

#include "host/device_context.h"
#include "tools/ovruntime/runtime_document.h"

class FigureView : public QWidget {
 public:
  explicit FigureView(RuntimeDocument* document, QWidget* parent = nullptr);
  ~FigureView() override;

  // Called once, after the first paint.
  using PaintedFn = void (*)(void* data);
  void setFirstPaintHook(PaintedFn fn, void* data) { painted_ = fn, paintedData_ = data; }

  // Client size at the last paint.
  int32_t figureWidth() const { return figureWidth_; }
  int32_t figureHeight() const { return figureHeight_; }

  // The timer step: returns at once while a kernel call runs; repaints now
  // when the idle handler changed the figure.
  void onTimer();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  // Fills the device with the window colour before the figure is drawn.
  void eraseFigureBackground(DeviceContext* device);
  void onDraw();

  RuntimeDocument* document_;
  QImage lastFigure_;  // shown again while a kernel call runs
  int32_t figureWidth_ = 0;
  int32_t figureHeight_ = 0;
  int timerId_ = 0;
  PaintedFn painted_ = nullptr;
  void* paintedData_ = nullptr;
};
