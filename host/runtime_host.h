// The runtime host: the one object through which the desktop program reaches
// the application kernel. It owns the kernel's memory block, creates the
// kernel in it and answers the kernel's callbacks (grow the block, ask a
// dialog question, show the busy state). Every other part of the host calls
// the kernel through its operations; each does nothing and answers a fixed
// value when there is no kernel, and otherwise forwards to the kernel
// function of the same name.
#pragma once

#include <cstdint>
#include <string>

#include "host/text_conversions.h"
#include "kernel/figure_menu.h"
#include "kernel/kernel_context.h"

// Where the busy state shows: the main frame's status bar.
class HostStatusBar {
 public:
  virtual ~HostStatusBar() = default;
  virtual void setPaneText(int pane, const std::u16string& text) = 0;
  virtual void updateNow() = 0;
};

// How the host obtains its block: a reserved block (block_memory.h) unless
// replaced; a replacement hands out malloc'ed memory, which the grow
// callback reallocates.
using HostBlockAllocator = void* (*)(int64_t size);
void setHostBlockAllocator(HostBlockAllocator allocate);

// The kernel's host adapter view (dialog and busy operations, block, size,
// maximum size) comes first; the host's own fields follow in order.
class RuntimeHost : public KernelHostInterface {
 public:
  RuntimeHost(int64_t initialSize, int64_t maximumSize);
  ~RuntimeHost();
  RuntimeHost(const RuntimeHost&) = delete;
  RuntimeHost& operator=(const RuntimeHost&) = delete;

  void* createArgument = nullptr;  // handed to createKernel; always null
  int32_t createMode = LineEndCrLf;
  int32_t createStatus = 0;  // the answer of most operations without kernel
  KernelHandle kernel{nullptr};
  uint8_t possibleErrorWarnings = 0;
  uint8_t askBeforeClosing = 0;
  Utf8Text extraText;                  // credit lines of the packed application
  HostStatusBar* statusBar = nullptr;  // set once the main frame has its bars

  // The dialog and busy operations of the host object.
  static bool hostDialogHook(KernelHostInterface* host, const KernelDialogRequest* request);
  static void showBusyStatus(KernelHostInterface* host, int show, double seconds);
  void showBusyStatus(bool busy);

  // Instances and their texts (UTF-8, not terminated).
  int closeInstance(int32_t id);
  int initInstance(int32_t id);
  bool isInstanceLoaded(int32_t id);
  bool isInstanceRunning(int32_t id);
  int getInstanceTitle(int32_t id, const char** text, int32_t* length);
  int getInstanceVersionText(int32_t id, char format, int options, const char** text,
                             int32_t* length);
  int getInstanceHelpText(int32_t id, char format, int options, const char** text, int32_t* length);
  void setInstanceSandboxed(int32_t id, bool on);
  bool isInstanceSandboxed(int32_t id);
  bool hasIdleHandler(int32_t id);
  // Nothing in the runtime calls it; its test keeps it working.
  int32_t getSingleSelectedSubplot(int32_t id);
  // Nothing in the runtime calls it; its test keeps it working.
  int32_t getSubplotPlotIndex(int32_t id, int32_t row, int32_t column);

  // Recomputing a figure and the text of a status (empty without kernel).
  int redrawInstance(int32_t id);
  bool isRedrawPending(int32_t id);
  // The view's figure area in pixels, its painting, and the timers' work:
  // suspended engine tasks resumed, the idle handler polled.
  void setFigureArea(int32_t id, double left, double right, double top, double bottom);
  void drawInstanceFigure(int32_t id);
  int resumeEngineTasks();
  int pollIdle(int32_t id);
  const char* getKernelErrorMessage(int status);
  // The error text of the draw handler that failed in the instance's last
  // recomputation; null when every one drew.
  const char* getDrawFailure(int32_t id);

  // Settings made at start-up and by the frame and the view.
  void getDisplayFormat(char* letter, int* digits, char* imaginaryUnit, bool* loose);
  void setDisplayFormat(char letter, int digits, char imaginaryUnit, bool loose);
  void setCodeOptimization(int level, bool discardAssert);
  void setTimerCallback(EngineClockFn clock, void* states, int32_t stateSize);
  void setAbortPollCallback(KernelAbortPollFn callback, void* data);
  void setSourceCharset(char letter);
  void setStatusTextCallback(StatusTextFn callback, void* data);
  void setDrawingDriver(const DrawingInterface* interface);
  void setDrawingContext(void* context);

  // The document's figure, layout and mouse-mode commands on the selected
  // subplots. Without a kernel the queries answer no selection: mouse mode
  // 1, flags 0, nothing mixed, nothing editable.
  void setMouseMode(int32_t mode);
  int32_t getMouseMode();
  bool instanceHasFigures(int32_t id);
  void toggleSelectedScaleLock(int32_t id);
  bool isSelectedScaleLocked(int32_t id, bool* mixed);
  bool canLockSelectedScale(int32_t id);
  void setSelectedScaleFlags(int32_t id, int32_t mask, int32_t value);
  void getSelectedScaleFlags(int32_t id, int32_t* common, int32_t* changeable, int32_t* mixed);
  bool getSelectedViewFlags(int32_t id, SelectedViewFlags* flags);
  void setSelectedAutoTarget(int32_t id, bool on);
  void setSelectedAutoViewPoint(int32_t id, bool on);
  void setSelectedAutoUpVector(int32_t id, bool on);
  void setSelectedPerspective(int32_t id, bool on);
  void setSelectedOptionFlags(int32_t id, int32_t mask, int32_t value);
  void getSelectedOptionFlags(int32_t id, int32_t* common, int32_t* applicable, int32_t* mixed);
  bool isIdleProcessingOn(int32_t id);
  void setIdleProcessing(int32_t id, bool on);
  void setSubplotGridWithUndo(int32_t id, int32_t rows, int32_t columns);
  void setFreeLayout(int32_t id, bool fixedSize);
  bool getFreeLayoutState(int32_t id, uint8_t* allFixed, uint8_t* allRelative);
  bool isLayoutEditable(int32_t id);
  void getSubplotGrid(int32_t id, int32_t* rows, int32_t* columns);
  int chooseSubplotPlot(int32_t id, int32_t plot);
  int32_t getPlotMenuItemState(int32_t id, int32_t plot);

  // The application's menus, languages, imports and exports (labels are
  // UTF-8, not terminated, valid until the next kernel operation).
  int findNthDeclaration(int32_t id, char kindLetter, int32_t* position, const char** label,
                         int32_t* labelLength, int32_t* submenu, int32_t* menuTitle);
  int findNthFigureDeclaration(int32_t id, int32_t* position, const char** label,
                               int32_t* labelLength, int32_t* submenu);
  int getNthLanguage(int32_t id, int32_t* position, const char** first, int32_t* firstLength,
                     const char** second, int32_t* secondLength);
  int setInstanceLanguage(int32_t id, int32_t position);
  int runMenuHandler(int32_t id, int32_t position);
  int runImportHandler(int32_t id, int32_t position, const char* text, int32_t length);
  int runExportHandler(int32_t id, int32_t position, int32_t linkEntry, const char** text,
                       int32_t* length);
  int32_t updateMenuFlags(int32_t id, int32_t position, int32_t textKey, const char* text,
                          int32_t length);
  bool testUserInterfaceOption(int32_t id, int32_t query);

  // The figure view's operations: the mouse, wheel and keys on the figure,
  // its cursor, the clipboard copy, printing, selection and undo.
  int handleMouseDown(int32_t id, double x, double y, bool shift);
  int handleMouseDrag(int32_t id, double x, double y, bool shift);
  int handleMouseUp(int32_t id, bool shift);
  int handleMouseOver(int32_t id, double x, double y, bool shift);
  int handleMouseDoubleClick(int32_t id, double x, double y, bool shift);
  int handleMouseScroll(int32_t id, double x, double y, double horizontal, double vertical,
                        bool shift);
  int handleContextClick(int32_t id, double x, double y);
  int handleKeyDown(int32_t id, uint16_t key);
  int32_t getCursorShape(int32_t id, double x, double y, bool shift);
  void getCopyBounds(int32_t id, double* left, double* right, double* top, double* bottom);
  int drawForCopy(int32_t id, double left, double right, double top, double bottom);
  void invalidateSubplotLayouts(int32_t id);
  int selectAllSubplots(int32_t id, bool on);
  int undoInstance(int32_t id);
  int redoInstance(int32_t id);
  bool canUndoInstance(int32_t id);
  bool canRedoInstance(int32_t id);

 private:
  KernelContext* context() const { return kernel.kernel; }
};
