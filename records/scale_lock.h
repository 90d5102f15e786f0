// Locking a subplot's scale: locked axes keep their limits through the next
// drawings; the layout variables record the visible ranges of locked axes.
#pragma once

#include "records/subplot_record.h"

// A used subplot: every axis mode becomes locked.
void lockSubplotScale(SubplotRecord* subplot);
// Locked modes become set modes; a 3-D view is fitted again (automatic zoom).
void unlockSubplotScale(SubplotRecord* subplot);
// The visible x range when x is locked, the visible y range (the alternate one
// when the data use it) when that axis is locked, zeros otherwise; a pair is
// written only when both of its outputs are given.
void getSubplotLockedRanges(const SubplotRecord* subplot, double* x0, double* x1, double* y0,
                            double* y1);

// Both x and y locked; x locked.
bool isSubplotScaleLocked(const SubplotRecord* subplot);
// Nothing in the runtime calls it; its test keeps it working.
bool isSubplotXLocked(const SubplotRecord* subplot);
// Sets or clears the hold bit of the four axis modes: while it is set, no
// plot command changes a limit and a 3-D view keeps its camera.
void holdSubplotScale(SubplotRecord* subplot, bool hold);
