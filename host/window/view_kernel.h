// What the figure view asks of the kernel, for its document's instance:
// one call per operation. The view reaches the host through this interface
// so that its event handling can be checked against a recording kernel.
#pragma once

#include <cstdint>
#include <string>

#include "host/runtime_host.h"
#include "kernel/builtin_context.h"

// The view installs a driver and then a drawing context, makes its calls, and sets the context
// back to null. Most int results are statuses: 0 is success, and KernelStatusRedraw asks the view
// to repaint.
class ViewKernel {
 public:
  virtual ~ViewKernel() = default;

  virtual void setDrawingDriver(const DrawingInterface* interface) = 0;
  // Pass null before the device behind the context is destroyed, as HandlerContext and printFigure
  // do, so that no later call draws through a dead pointer.
  virtual void setDrawingContext(void* context) = 0;
  // The order is left, right, top, bottom, not corner by corner: a page is passed as 0, width, 0,
  // height.
  virtual void setFigureArea(double left, double right, double top, double bottom) = 0;
  virtual int redrawInstance() = 0;
  virtual void drawInstanceFigure() = 0;
  virtual void invalidateSubplotLayouts() = 0;
  virtual int pollIdle() = 0;

  // The view sends drags and the release after a press, or a later drag, that returned 0 or
  // KernelStatusRedraw. The release carries no point.
  virtual int handleMouseDown(double x, double y, bool shift) = 0;
  virtual int handleMouseDrag(double x, double y, bool shift) = 0;
  virtual int handleMouseUp(bool shift) = 0;
  virtual int handleMouseOver(double x, double y, bool shift) = 0;
  virtual int handleMouseDoubleClick(double x, double y, bool shift) = 0;
  // Scrolling is counted in notches with the sign opposite to Qt's: a wheel delta of 120 arrives
  // as vertical -1.0.
  virtual int handleMouseScroll(double x, double y, double horizontal, double vertical,
                                bool shift) = 0;
  virtual int handleContextClick(double x, double y) = 0;
  // Takes an arrow code or one UTF-16 unit. KernelErrorUndefinedElement says that nobody handled
  // the key, which the view does not treat as a failure.
  virtual int handleKeyDown(uint16_t key) = 0;
  // The result is a cursor kind for figureCursor, not a status.
  virtual int32_t getCursorShape(double x, double y, bool shift) = 0;

  // The bounds come back through the pointers in the order in which drawForCopy takes them.
  virtual void getCopyBounds(double* left, double* right, double* top, double* bottom) = 0;
  virtual int drawForCopy(double left, double right, double top, double bottom) = 0;
  virtual int selectAllSubplots(bool on) = 0;
  virtual int undoInstance() = 0;
  virtual int redoInstance() = 0;
  virtual bool canUndoInstance() = 0;
  virtual bool canRedoInstance() = 0;
  virtual bool instanceHasFigures() = 0;
  virtual bool testUserInterfaceOption(int32_t query) = 0;
  // The text of an error status, and the draw failure the figure shows
  // (null when none).
  virtual std::string errorText(int) { return std::string(); }
  // This, errorText and swapInteractiveHighlight have default bodies, so a recording kernel can
  // leave them out.
  virtual const char* getDrawFailure() { return nullptr; }
  // Sets the highlight of figures that can be manipulated; the setting it
  // replaces.
  virtual bool swapInteractiveHighlight(bool) { return false; }
};

// The view's kernel: the host's forwarders with the instance's id.
class HostViewKernel final : public ViewKernel {
 public:
  // The host is not owned and must outlive this object. The id stays the same for the object's
  // life, so another instance needs another HostViewKernel.
  HostViewKernel(RuntimeHost* host, int32_t id) : host_(host), id_(id) {}

  // Neither the driver nor the context is passed with the instance's id, so do not count on an
  // earlier setting being this view's: install both again before drawing.
  void setDrawingDriver(const DrawingInterface* interface) override {
    host_->setDrawingDriver(interface);
  }
  void setDrawingContext(void* context) override { host_->setDrawingContext(context); }
  void setFigureArea(double left, double right, double top, double bottom) override {
    host_->setFigureArea(id_, left, right, top, bottom);
  }
  int redrawInstance() override { return host_->redrawInstance(id_); }
  void drawInstanceFigure() override { host_->drawInstanceFigure(id_); }
  void invalidateSubplotLayouts() override { host_->invalidateSubplotLayouts(id_); }
  int pollIdle() override { return host_->pollIdle(id_); }

  int handleMouseDown(double x, double y, bool shift) override {
    return host_->handleMouseDown(id_, x, y, shift);
  }
  int handleMouseDrag(double x, double y, bool shift) override {
    return host_->handleMouseDrag(id_, x, y, shift);
  }
  int handleMouseUp(bool shift) override { return host_->handleMouseUp(id_, shift); }
  int handleMouseOver(double x, double y, bool shift) override {
    return host_->handleMouseOver(id_, x, y, shift);
  }
  int handleMouseDoubleClick(double x, double y, bool shift) override {
    return host_->handleMouseDoubleClick(id_, x, y, shift);
  }
  int handleMouseScroll(double x, double y, double horizontal, double vertical,
                        bool shift) override {
    return host_->handleMouseScroll(id_, x, y, horizontal, vertical, shift);
  }
  int handleContextClick(double x, double y) override {
    return host_->handleContextClick(id_, x, y);
  }
  int handleKeyDown(uint16_t key) override { return host_->handleKeyDown(id_, key); }
  int32_t getCursorShape(double x, double y, bool shift) override {
    return host_->getCursorShape(id_, x, y, shift);
  }

  void getCopyBounds(double* left, double* right, double* top, double* bottom) override {
    host_->getCopyBounds(id_, left, right, top, bottom);
  }
  int drawForCopy(double left, double right, double top, double bottom) override {
    return host_->drawForCopy(id_, left, right, top, bottom);
  }
  int selectAllSubplots(bool on) override { return host_->selectAllSubplots(id_, on); }
  int undoInstance() override { return host_->undoInstance(id_); }
  int redoInstance() override { return host_->redoInstance(id_); }
  bool canUndoInstance() override { return host_->canUndoInstance(id_); }
  bool canRedoInstance() override { return host_->canRedoInstance(id_); }
  bool instanceHasFigures() override { return host_->instanceHasFigures(id_); }
  bool testUserInterfaceOption(int32_t query) override {
    return host_->testUserInterfaceOption(id_, query);
  }
  std::string errorText(int status) override { return host_->getKernelErrorMessage(status); }
  const char* getDrawFailure() override { return host_->getDrawFailure(id_); }
  bool swapInteractiveHighlight(bool on) override {
    // The current setting is read straight from the kernel context so that the caller can put it
    // back. printFigure swaps in false, draws, and swaps the old value in again: if it was on, the
    // first call returns true and the second restores it. Without a kernel nothing is set and the
    // result is false.
    KernelContext* k = host_->kernel.kernel;
    if (k == nullptr) return false;
    const bool old = k->interactiveHighlight != 0;
    setInteractiveHighlight(k, on);
    return old;
  }

 private:
  RuntimeHost* host_;
  int32_t id_;
};
