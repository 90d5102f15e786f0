// A view handler's kernel call: the screen interface and a device over the
// off-screen image installed for the call only (a handler never draws
// through the context of an earlier one), no timer entering the kernel
// meanwhile, and whatever the call drew (inverting frames) shown at the end.
#pragma once

#include <memory>

#include "host/drawing_driver.h"
#include "host/platform/painter_device_image.h"
#include "host/window/figure_view.h"
#include "host/window/kernel_call.h"

class FigureView::HandlerContext {
 public:
  explicit HandlerContext(FigureView* view) : view_(view) {
    view->kernel_->setDrawingDriver(&screenDrawingInterface);
    device_ = PainterDeviceImage::onImage(&view->figure_);
    view->kernel_->setDrawingContext(device_.get());
  }
  ~HandlerContext() {
    view_->kernel_->setDrawingContext(nullptr);
    if (device_ == nullptr) return;
    device_.reset();
    view_->showImage();
  }
  HandlerContext(const HandlerContext&) = delete;
  HandlerContext& operator=(const HandlerContext&) = delete;

 private:
  KernelCall call_;
  FigureView* view_;
  std::unique_ptr<PainterDevice> device_;
};
