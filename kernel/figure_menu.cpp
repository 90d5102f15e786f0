/*
 * Carries out the Figure menu's queries and changes over the selected subplots of one instance.
 * Queries fold each subplot's flag words into common, combined and differing bits. Changes look up
 * the instance, stop early on an empty selection and apply one operation to each selected subplot;
 * scale, lock and view changes then open an undo level and redraw, while option changes save the
 * layout variables instead. Idle processing is a separate switch kept in the instance record.
 */
#include "kernel/figure_menu.h"

#include <utility>

#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/layout_variables.h"
#include "kernel/user_interface_options.h"
#include "kernel/variable_store.h"
#include "records/scale_lock.h"
#include "records/subplot_record.h"
#include "records/subplot_view.h"

namespace {

// Undo-level kinds of the Figure menu's changes.
constexpr int32_t ScaleUndoLevelKind = 3;
constexpr int32_t OptionUndoLevelKind = 4;
// Scale bits a menu may not change when figure options are forbidden.
constexpr int32_t FigureOptionScaleBits = 0x1F8000;
constexpr int32_t FigureOptionsQuery = 8;
constexpr int32_t IdleOff = 0;
// Written when idle processing is switched on; isIdleProcessingOn takes any state other than
// IdleOff as on.
constexpr int32_t IdleOn = 2;

// The selected subplots: the mask's bits within the grid, or the one
// subplot of a 1 x 1 grid whatever the mask says.
uint32_t selectedSubplots(const InstanceRecord* r) {
  // A 2 x 3 grid has 6 subplots, so the mask keeps bits 0 to 5 (0x3F), and selection bits left
  // over from a larger grid are ignored. The count is capped at the size of the subplots array.
  int32_t count = r->gridRows * r->gridColumns;
  if (count == 1) return 1;
  if (count <= 0) return 0;
  if (count >= InstanceSubplotCapacity) count = InstanceSubplotCapacity;
  return r->selection & ((uint32_t(1) << count) - 1);
}

// Calls fn(subplot) for every selected subplot.
template <typename Fn>
void forSelected(InstanceRecord* r, Fn fn) {
  // The mask is taken once, before the first call, and subplots are visited by rising index, so
  // the first one seen is the lowest selected.
  uint32_t mask = selectedSubplots(r);
  for (int32_t i = 0; i < InstanceSubplotCapacity; i++)
    if (mask & (uint32_t(1) << i)) fn(&r->subplots[i]);
}

// Common (AND), combined (OR) and differing bits of one word over the
// selection; all 0 when nothing is selected.
struct Combined {
  int32_t common = 0, any = 0, differing = 0;
  bool first = true;
  // With bits 3 and then 1, common is 1 and differing is 2. Comparing with the first subplot is
  // enough: if two later ones differ in a bit, one of them differs from the first as well. The
  // second word goes only into any, so it may be of another kind than bits.
  void add(int32_t bits, int32_t other) {
    // The first subplot has to seed the words, because an AND with the initial 0 would keep common
    // at 0.
    if (first) {
      common = bits;
      any = other;
      reference_ = bits;
      first = false;
      return;
    }
    common &= bits;
    any |= other;
    differing |= bits ^ reference_;
  }

 private:
  int32_t reference_ = 0;
};

void put(int32_t* out, int32_t value) {
  if (out) *out = value;
}

// The undo level (an instance without variables has none: the change is
// still made) and the recomputed figure.
int finishScaleChange(KernelHandle* h, int32_t id) {
  openUndoLevel(getVariableStore(h->kernel), id, ScaleUndoLevelKind);
  return redrawInstance(h, id);
}

// A subplot whose scale lock the menu offers: a used one showing a plot
// with a draw handler, or any used one of a script instance.
bool lockable(const SubplotRecord* s, bool script) {
  // A negative drawHandler means that the subplot has no draw handler.
  return s->used && (script || s->drawHandler >= 0);
}

// Common path of the four view setters. An empty selection returns 0 before anything is changed,
// so it leaves no undo level and causes no redraw.
template <typename Fn>
int changeSelectedViews(KernelHandle* h, int32_t id, Fn fn) {
  InstanceRecord* r = findInstanceRecord(h->kernel, id);
  if (r == nullptr) return KernelErrorNoInstance;
  if (selectedSubplots(r) == 0) return 0;
  forSelected(r, fn);
  return finishScaleChange(h, id);
}

}  // namespace

void getSelectedScaleFlags(KernelContext* k, int32_t id, int32_t* common, int32_t* changeable,
                           int32_t* differing) {
  InstanceRecord* r = findInstanceRecord(k, id);
  // Outputs keep their old contents here, whereas an empty selection sets them to 0; a caller that
  // may pass an unknown id has to initialize them.
  if (r == nullptr) return;
  Combined c;
  forSelected(r, [&](SubplotRecord* s) {
    int32_t bits = 0;
    getSubplotScaleFlags(s, &bits);
    c.add(bits, getSubplotSecondaryScaleOptions(s));
  });
  // Only the changeable bits are reduced; common and differing still report the forbidden bits as
  // they are.
  if (!testUserInterfaceOption(k, id, FigureOptionsQuery)) c.any &= ~FigureOptionScaleBits;
  put(common, c.common);
  put(changeable, c.any);
  put(differing, c.differing);
}

int setSelectedScaleFlags(KernelHandle* h, int32_t id, int32_t mask, int32_t value) {
  InstanceRecord* r = findInstanceRecord(h->kernel, id);
  if (r == nullptr) return KernelErrorNoInstance;
  if (selectedSubplots(r) == 0) return 0;
  forSelected(r, [&](SubplotRecord* s) {
    // Each subplot works on its own copy of value, since the choice between log and dB depends on
    // its current bits and must not carry over to the next. With one log and one linear subplot
    // and both bits asked for, the first loses the log bit and gets dB, the second loses the dB
    // bit and gets log.
    int32_t bits = 0, v = value;
    getSubplotScaleFlags(s, &bits);
    // Asked for both the log and the dB form of an axis: the subplot that
    // has the log form gets dB, the others log.
    for (auto [log, db] : {std::pair{ScaleLogX, ScaleDbX}, std::pair{ScaleLogY, ScaleDbY}})
      if ((v & log) && (v & db)) v &= ~((bits & log) ? log : db);
    // The mask is cut to what this subplot lets change, so a bit that only another selected
    // subplot offers stays untouched here.
    setSubplotScaleFlags(s, v, mask & getSubplotSecondaryScaleOptions(s));
  });
  return finishScaleChange(h, id);
}

void getSelectedOptionFlags(KernelContext* k, int32_t id, int32_t* common, int32_t* applicable,
                            int32_t* differing) {
  InstanceRecord* r = findInstanceRecord(k, id);
  if (r == nullptr) return;
  Combined c;
  forSelected(r,
              [&](SubplotRecord* s) { c.add(getSubplotOptionFlags(s), getSubplotMenuFlags(s)); });
  put(common, c.common);
  put(applicable, c.any);
  put(differing, c.differing);
}

int setSelectedOptionFlags(KernelContext* k, int32_t id, int32_t mask, int32_t value) {
  InstanceRecord* r = findInstanceRecord(k, id);
  if (r == nullptr) return KernelErrorNoInstance;
  if (selectedSubplots(r) == 0) return 0;
  openUndoLevel(getVariableStore(k), id, OptionUndoLevelKind);
  forSelected(r, [&](SubplotRecord* s) { changeSubplotOptionFlags(s, value, mask); });
  // Saved last, so that the variables receive the changed flags; its status is the result of the
  // call.
  return saveSubplotStateVariables(k, id);
}

bool isSelectedScaleLocked(KernelContext* k, int32_t id, bool* mixed) {
  // Cleared before the lookup, so the output is defined even for an unknown instance.
  if (mixed) *mixed = false;
  InstanceRecord* r = findInstanceRecord(k, id);
  if (r == nullptr) return false;
  bool script = isScriptInstance(k, id);
  int32_t locked = 0, counted = 0;
  forSelected(r, [&](SubplotRecord* s) {
    // Subplots without a lock to offer are left out of both counts and so can't make the selection
    // look mixed.
    if (!lockable(s, script)) return;
    counted++;
    if (isSubplotScaleLocked(s)) locked++;
  });
  // One locked out of three gives mixed and a false result; three of three gives true and not
  // mixed. With none counted both are false.
  if (mixed) *mixed = locked > 0 && locked < counted;
  return counted > 0 && locked == counted;
}

bool canLockSelectedScale(KernelContext* k, int32_t id) {
  InstanceRecord* r = findInstanceRecord(k, id);
  if (r == nullptr) return false;
  bool script = isScriptInstance(k, id), any = false;
  forSelected(r, [&](SubplotRecord* s) { any = any || lockable(s, script); });
  return any;
}

int toggleSelectedScaleLock(KernelHandle* h, int32_t id) {
  KernelContext* k = h->kernel;
  InstanceRecord* r = findInstanceRecord(k, id);
  if (r == nullptr) return KernelErrorNoInstance;
  if (selectedSubplots(r) == 0) return 0;
  // Decided once for the whole selection, before the loop changes any lock. A mixed selection
  // counts as not locked, so the first toggle locks all and the next one unlocks all.
  bool unlock = isSelectedScaleLocked(k, id, nullptr);
  // Applies to every selected subplot, including those that isSelectedScaleLocked doesn't count.
  forSelected(r, [&](SubplotRecord* s) { unlock ? unlockSubplotScale(s) : lockSubplotScale(s); });
  return finishScaleChange(h, id);
}

bool getSelectedViewFlags(KernelContext* k, int32_t id, SelectedViewFlags* flags) {
  InstanceRecord* r = findInstanceRecord(k, id);
  if (r == nullptr) {
    // An unknown instance clears the whole structure, unlike the flag queries above, which leave
    // their outputs alone.
    if (flags) *flags = SelectedViewFlags{};
    return false;
  }
  Combined c;
  bool any3d = false;
  forSelected(r, [&](SubplotRecord* s) {
    uint8_t f[4] = {};
    getSubplotViewFlags(s, &f[0], &f[1], &f[2], &f[3]);
    // Packs the four flags into bits 0 to 3, so that Combined can treat them as one word: the
    // first and the last flag set give 1 + 8 = 9. This relies on each flag being 0 or 1.
    int32_t bits = f[0] | f[1] << 1 | f[2] << 2 | f[3] << 3;
    // The same word serves for both arguments, as the menu shows a flag as on when any selected
    // subplot has it.
    c.add(bits, bits);
    any3d = any3d || isSubplot3d(s);
  });
  if (flags) {
    *flags = {bool(c.any & 1), bool(c.differing & 1), bool(c.any & 2), bool(c.differing & 2),
              bool(c.any & 4), bool(c.differing & 4), bool(c.any & 8), bool(c.differing & 8)};
  }
  return any3d;
}

int setSelectedAutoTarget(KernelHandle* h, int32_t id, bool on) {
  return changeSelectedViews(h, id, [&](SubplotRecord* s) { setAutoCameraTarget(s, on); });
}

int setSelectedAutoViewPoint(KernelHandle* h, int32_t id, bool on) {
  return changeSelectedViews(h, id, [&](SubplotRecord* s) { setAutoCameraPosition(s, on); });
}

int setSelectedAutoUpVector(KernelHandle* h, int32_t id, bool on) {
  return changeSelectedViews(h, id, [&](SubplotRecord* s) { setAutoCameraUp(s, on); });
}

int setSelectedPerspective(KernelHandle* h, int32_t id, bool on) {
  // The projection flag has the opposite sense: switching perspective on passes false.
  return changeSelectedViews(h, id, [&](SubplotRecord* s) { setSubplotProjection(s, !on); });
}

bool isIdleProcessingOn(KernelContext* k, int32_t id) {
  const InstanceRecord* r = findInstanceRecord(k, id);
  // The stored state alone isn't enough: without an idle handler the answer is false even after
  // setIdleProcessing has switched it on.
  return r != nullptr && hasIdleHandler(k, id) && r->idleState != IdleOff;
}

void setIdleProcessing(KernelContext* k, int32_t id, bool on) {
  InstanceRecord* r = findInstanceRecord(k, id);
  if (r == nullptr) return;
  if (!on) {
    r->idleState = IdleOff;
  } else if (r->idleState == IdleOff) {
    // Reached only from IdleOff. A state that is already on keeps its value and its idleMode, so
    // switching on twice doesn't restart anything.
    r->idleState = IdleOn;
    r->idleMode = 0;
  }
}
