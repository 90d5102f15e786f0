// Instances: one application, script or figure each, with exactly one
// figure. The rest of an instance's state lies in one InstanceRecord at the
// top of the plot region; records are written byte for byte into packed
// applications. Instances are addressed by id; no record pointer survives an
// operation that can run a handler or grow memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/kernel_context.h"
#include "records/plot_style.h"
#include "records/subplot_record.h"

constexpr int InstanceStyleCount = 7;
constexpr int InstanceSubplotCapacity = 25;
constexpr int InstanceMenuFlagBytes = 64;

// What happened to the text of the number field under edit: a key changed
// it (else a commit has nothing to take), and a character was refused for
// want of room (the text is cut, so no commit may take it).
enum EditMark : uint8_t { EditMarkTyped = 1, EditMarkCut = 2 };

struct InstanceRecord {
  int32_t id;
  uint8_t applicationFlag;  // 1 after initInstance of an application
  uint8_t running;          // init handlers ran, terminate not yet
  uint8_t reserved6;
  uint8_t noMakeItems;  // its items hold no make item (set after a parse or a restore; 0 unknown)
  int32_t compilingHandler;  // handler record (from the header) the parser compiles inline code for
  uint8_t inlinePreviousLevel;  // previous-level flag of the inline handler running
  uint8_t figureFlag;           // currentfigure may make it current
  uint8_t sandboxed;
  uint8_t padding15;
  int32_t idleState;       // 0 off, 1 initialising or paused, 2 on
  uint8_t idlePausedFlag;  // a press on a control paused the idle handler
  uint8_t idleAllowed;
  uint8_t padding22[2];
  int32_t idleMode;  // 0 every 0.1 s, 1 interval, 2 fraction
  uint8_t padding28[4];
  double idleNext;
  double idleLastStart;  // -1.0 none
  int32_t uiOptions;
  PlotStyle styles[InstanceStyleCount];
  int32_t subplotCapacity;
  int32_t gridRows;
  int32_t gridColumns;
  uint32_t selection;  // bit i: subplot i selected
  uint8_t freeLayout;
  uint8_t padding265[7];
  double figureLeft, figureRight, figureTop, figureBottom;
  double windowWidth, windowHeight;  // asked from the host before a dump
  uint8_t messageShown;              // an _msg output was shown (statusTextSet)
  uint8_t editMarks;                 // EditMark bits of the number field under edit
  uint8_t pressLevelBelow;           // the gesture's mousedown has an undo level below it
  uint8_t refusalShown;              // a refused number is told in the status bar
  int32_t mouseOverSubplot;          // -1 none
  int32_t editSubplot;               // subplot of the number field under edit, -1 none
  int32_t editRecordOffset;
  int32_t editSelStart;
  int32_t editSelEnd;
  SubplotRecord subplots[InstanceSubplotCapacity];
  double freeLayoutSprings[InstanceSubplotCapacity][6];
  uint8_t redrawPending;
  uint8_t contentsChanged;  // variables changed since the last save
  uint8_t padding23946[2];
  int32_t menuStateValid;  // the menu-flag cache is fresh
  uint8_t menuFlags[3][InstanceMenuFlagBytes];
  int32_t currentLanguage;  // item position of the language block, -2 none
  int32_t windowHandle;     // the host's opaque window id
  uint8_t firstRun;
  uint8_t eventHidden;  // _event gives the empty string while set
  uint8_t padding24154[2];
  int32_t menuTextKey;  // the exchange text the menu-flag cache was filled for
};
static_assert(sizeof(InstanceRecord) == InstanceRecordBytes);
static_assert(offsetof(InstanceRecord, applicationFlag) == 4);
static_assert(offsetof(InstanceRecord, compilingHandler) == 8);
static_assert(offsetof(InstanceRecord, inlinePreviousLevel) == 12);
static_assert(offsetof(InstanceRecord, sandboxed) == 14);
static_assert(offsetof(InstanceRecord, idleState) == 16);
static_assert(offsetof(InstanceRecord, idlePausedFlag) == 20);
static_assert(offsetof(InstanceRecord, idleAllowed) == 21);
static_assert(offsetof(InstanceRecord, idleMode) == 24);
static_assert(offsetof(InstanceRecord, idleNext) == 32);
static_assert(offsetof(InstanceRecord, idleLastStart) == 40);
static_assert(offsetof(InstanceRecord, uiOptions) == 48);
static_assert(offsetof(InstanceRecord, styles) == 52);
static_assert(offsetof(InstanceRecord, subplotCapacity) == 248);
static_assert(offsetof(InstanceRecord, selection) == 260);
static_assert(offsetof(InstanceRecord, freeLayout) == 264);
static_assert(offsetof(InstanceRecord, figureLeft) == 272);
static_assert(offsetof(InstanceRecord, windowWidth) == 304);
static_assert(offsetof(InstanceRecord, messageShown) == 320);
static_assert(offsetof(InstanceRecord, editMarks) == 321);
static_assert(offsetof(InstanceRecord, pressLevelBelow) == 322);
static_assert(offsetof(InstanceRecord, refusalShown) == 323);
static_assert(offsetof(InstanceRecord, mouseOverSubplot) == 324);
static_assert(offsetof(InstanceRecord, editSubplot) == 328);
static_assert(offsetof(InstanceRecord, editRecordOffset) == 332);
static_assert(offsetof(InstanceRecord, editSelEnd) == 340);
static_assert(offsetof(InstanceRecord, subplots) == 344);
static_assert(offsetof(InstanceRecord, freeLayoutSprings) == 22744);
static_assert(offsetof(InstanceRecord, redrawPending) == 23944);
static_assert(offsetof(InstanceRecord, contentsChanged) == 23945);
static_assert(offsetof(InstanceRecord, menuStateValid) == 23948);
static_assert(offsetof(InstanceRecord, menuFlags) == 23952);
static_assert(offsetof(InstanceRecord, currentLanguage) == 24144);
static_assert(offsetof(InstanceRecord, windowHandle) == 24148);
static_assert(offsetof(InstanceRecord, firstRun) == 24152);
static_assert(offsetof(InstanceRecord, eventHidden) == 24153);
static_assert(offsetof(InstanceRecord, menuTextKey) == 24156);

// Record i (0-based, creation order) ends 24160 x i bytes below the top of
// the plot region; record 0 is the default instance's.
inline InstanceRecord* instanceRecordAt(KernelContext* k, int32_t i) {
  return reinterpret_cast<InstanceRecord*>(getPlotRegion(k) + k->plotRegionBytes -
                                           int64_t(i + 1) * InstanceRecordBytes);
}

InstanceRecord* findInstanceRecord(KernelContext* context, int32_t id);
// With an id output: a new instance. Null: re-creates the default instance.
int newInstance(KernelContext* context, int32_t* id);
void deleteInstance(KernelContext* context, int32_t id);
// Moves `count` records from below oldTop to the same places below newTop.
void moveInstanceRecords(uint8_t* oldTop, uint8_t* newTop, int32_t count);
int resetInstanceLayout(KernelContext* context, int32_t id, bool resetRectangle);
void resetDefaultInstance(KernelContext* context);
void initInstanceStyles(InstanceRecord* record);
// Frees the instance's display list in the plot memory.
void freeInstancePlotBlock(KernelContext* context, int32_t id);

// Answers the first failing init handler's status, else that of a failing
// terminate handler of the previous run (the instance then runs again).
int initInstance(KernelHandle* handle, int32_t id);
// Whether the instance's init handlers ran and its terminate handlers have
// not yet.
bool isInstanceRunning(KernelContext* context, int32_t id);
int runTerminateHandlers(KernelHandle* handle, int32_t id);
int closeInstance(KernelHandle* handle, int32_t id);
int32_t findInstanceByLibraryName(KernelContext* context, const char* name);

// Title, version and help texts: 't', 'v', 'h'.
int getInstanceTitle(KernelContext* context, int32_t id, const char** text, int32_t* length);
int getInstanceVersionText(KernelContext* context, int32_t id, char format, int fontSize,
                           const char** text, int32_t* length);
int getInstanceHelpText(KernelContext* context, int32_t id, char format, int fontSize,
                        const char** text, int32_t* length);
int getInstanceText(KernelContext* context, int32_t id, char format, int fontSize,
                    const char** text, int32_t* length, char which);
// Nothing in the runtime calls it; its test keeps it working.
int setInstanceTitle(KernelContext* context, int32_t id, const char* text, int32_t length);
// Nothing in the runtime calls it; its test keeps it working.
int setInstanceHelpText(KernelContext* context, int32_t id, const char* text, int32_t length);
// Nothing in the runtime calls it; its test keeps it working.
int storeInstanceText(KernelContext* context, int32_t id, const char* text, int32_t length,
                      char which);
// Stores the value on top (not popped) as the text's variable at every undo
// level, so that undo does not take it back.
int storeInstanceTextValue(KernelContext* context, int32_t id, char which);
int pushInstanceText(KernelContext* context, int32_t id, char which, bool mustExist);
int findHeaderTextItem(KernelContext* context, int32_t id, int32_t kind, const char** text,
                       int32_t* length);
