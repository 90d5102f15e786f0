// The kernel's mouse entry points: a press, the moves with the button held
// and the release, turned into the application's mouse handlers (manipulate
// mode) or into a built-in view tool. The host captures the mouse when a
// press answers 0 or KernelStatusRedraw and sends the moves and the release
// until then; every other answer means no gesture. The gesture state lives
// in the kernel context, so a handler that moves the block loses nothing.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"
#include "records/subplot_record.h"

struct InstanceRecord;

enum MouseMode : int32_t {
  MouseModeManipulate = 1,
  MouseModeZoom = 2,
  MouseModeZoomX = 3,
  MouseModeDrag = 4,
  MouseModeSelect = 5,
};

// What a press does, from the mode and the subplot under the pointer.
enum MouseTool : int32_t {
  MouseToolManipulate = 1,
  MouseToolZoom = 2,
  MouseToolZoomX = 3,
  MouseToolDrag = 4,
  MouseToolSelect = 5,
  MouseToolOrbit = 8,
  MouseToolPanTilt = 9,
  MouseToolRoll = 10,
  MouseToolDollyLateral = 11,
  MouseToolDollyForward = 12,
};

// Tags of the undo levels the mouse opens.
enum MouseUndoTag : int32_t {
  MouseUndoLayout = 1,
  MouseUndoNumberField = 8,
  MouseUndoManipulation = 9,
  MouseUndoZoom = 10,
  MouseUndoDrag = 11,
  MouseUndoCamera = 12,
  MouseUndoZoomSteps = 13,
  MouseUndoWheel = 15,
};

// Leaving manipulate mode sends mouseout to every instance first. Modes 6
// and 7 are stored as zoom, 8 to 12 as drag; others as given.
void setMouseMode(KernelHandle* handle, int32_t mode);
int32_t getMouseMode(const KernelContext* context);
// The instance declares a figure or is a script instance.
bool instanceHasFigures(KernelContext* context, int32_t instance);
// The tool for a subplot in the current mode: controls-only subplots are
// manipulated in every mode but select, 3-D subplots turn the view tools
// into camera tools.
int32_t getMouseTool(const KernelContext* context, bool shift, const SubplotRecord* subplot);

// Statuses: 0 or KernelStatusRedraw after a press start a gesture;
// KernelStatusNothingDone no gesture (or none going on); KernelStatusTooSoon
// a move that changed nothing; KernelStatusCancelled a cancelled handler;
// KernelErrorNoInstance; or a handler's failure.
int handleMouseDown(KernelHandle* handle, int32_t instance, double x, double y, bool shift);
int handleMouseDrag(KernelHandle* handle, int32_t instance, double x, double y, bool shift);
int handleMouseUp(KernelHandle* handle, int32_t instance, bool shift);

// Moves without a button: the mouseover and mouseout handlers in
// manipulate mode, the tool's status text in the others.
int handleMouseOver(KernelHandle* handle, int32_t instance, double x, double y, bool shift);
// The wheel; the host passes the delta divided by -120 (one notch away from
// the user is -1).
int handleMouseScroll(KernelHandle* handle, int32_t instance, double x, double y, double dx,
                      double dy, bool shift);
// Runs the mousedoubleclick handler in manipulate mode; 0 in other modes.
int handleMouseDoubleClick(KernelHandle* handle, int32_t instance, double x, double y, bool shift);
// A press and release in select mode, so that the subplot under the
// pointer is the selection when the host shows its context menu; the mode
// comes back afterwards.
int handleContextClick(KernelHandle* handle, int32_t instance, double x, double y);
// Zooms the subplot under the pointer about the point; a run of calls
// shares one undo level.
// Nothing in the runtime calls it; its test keeps it working.
int zoomAtPoint(KernelHandle* handle, int32_t instance, double x, double y, double factor);

// Runs the mouseout handler of the instance's hover subplot, redrawing
// after it (redraw set) or reporting that a redraw is due; the hover
// subplot is none afterwards.
int sendMouseOut(KernelHandle* handle, int32_t instance, bool redraw, bool* redrawDue);

// Shared with the other entry points.
//
// The subplot under the pointer, the last one first (later subplots lie on
// top): by the layout rectangles or by the plot rectangles; -1 none.
int32_t findSubplotAtPoint(const InstanceRecord* record, double x, double y, bool byLayout);
// The mouse throttle: false (the move comes too soon) while the mouse clock
// has not passed mouseThreshold; otherwise the clock restarts and the next
// threshold is minMouseInterval. Always true without a clock.
bool passMouseThrottle(KernelContext* context);
// The idle handler runs before a move and a zoom step: 0 to go on, or its
// failure, which ends the gesture and is the event's answer.
int runIdleBeforeMouse(KernelHandle* handle, int32_t instance);
// Runs a mouse handler of `kind` of the subplot (its position from the
// subplot record) as the mouse code runs them. A handler that ends through
// `cancel` answers KernelStatusCancelled.
int runMouseHandler(KernelHandle* handle, int32_t instance, int32_t subplot, int32_t kind);
// Opens an undo level; an instance without variables has none to open.
int openMouseUndoLevel(KernelContext* context, int32_t instance, int32_t tag);
void dropMouseUndoLevel(KernelContext* context, int32_t instance);
