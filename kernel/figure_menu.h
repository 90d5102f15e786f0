// The Figure menu's operations on the selected subplots of an instance:
// scale bits, plot options, the scale lock and the 3-D view flags. Each
// query gives the value common to the selection and whether the selected
// subplots differ; each change applies to every selected subplot (the one
// subplot of a 1 x 1 grid counts as selected) and opens an undo level.
// With an empty selection the queries answer 0 and the changes do nothing.
// The switches of an instance's idle processing complete the set.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// Scale bits: common = AND over the selection, changeable = OR of the bits
// the subplots let the menu change (less 0x1F8000 when the application
// forbids figure options), differing = OR of the XORs with the first
// subplot's bits. Any output may be null; nothing for an unknown instance.
void getSelectedScaleFlags(KernelContext* context, int32_t id, int32_t* common, int32_t* changeable,
                           int32_t* differing);
// Replaces the bits of mask that each subplot lets change by the value's;
// a value with both the log and the dB bit of an axis toggles between them
// per subplot. Then an undo level (kind 3) and the redraw's status.
int setSelectedScaleFlags(KernelHandle* handle, int32_t id, int32_t mask, int32_t value);

// Plot options: common = AND, applicable = OR of the menu bits,
// differing = OR of the XORs with the first subplot's option bits.
void getSelectedOptionFlags(KernelContext* context, int32_t id, int32_t* common,
                            int32_t* applicable, int32_t* differing);
// An undo level (kind 4), the options changed under the mask, the layout
// variables saved; no redraw.
int setSelectedOptionFlags(KernelContext* context, int32_t id, int32_t mask, int32_t value);

// Over the selected subplots that show a plot with a draw handler (any
// used one in a script instance): true when all have x and y locked;
// *mixed when they differ. False when there is none.
bool isSelectedScaleLocked(KernelContext* context, int32_t id, bool* mixed);
bool canLockSelectedScale(KernelContext* context, int32_t id);
// Unlocks every selected subplot when all are locked, else locks them;
// an undo level (kind 3) and the redraw's status.
int toggleSelectedScaleLock(KernelHandle* handle, int32_t id);

// The automatic target, view point and up vector and the perspective
// projection OR-ed over the selection, each with its mixed flag (outputs
// may be null). True when a selected subplot is 3-D.
struct SelectedViewFlags {
  bool target, targetMixed;
  bool viewPoint, viewPointMixed;
  bool upVector, upVectorMixed;
  bool perspective, perspectiveMixed;
};
bool getSelectedViewFlags(KernelContext* context, int32_t id, SelectedViewFlags* flags);
int setSelectedAutoTarget(KernelHandle* handle, int32_t id, bool on);
int setSelectedAutoViewPoint(KernelHandle* handle, int32_t id, bool on);
int setSelectedAutoUpVector(KernelHandle* handle, int32_t id, bool on);
int setSelectedPerspective(KernelHandle* handle, int32_t id, bool on);

// Idle processing of an instance with an idle handler: switching it on
// when it is off runs the handler every 0.1 s; a running one keeps its
// mode and timing.
bool isIdleProcessingOn(KernelContext* context, int32_t id);
void setIdleProcessing(KernelContext* context, int32_t id, bool on);
