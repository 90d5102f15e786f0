// The editable number field: a press on a text-field record makes it the
// instance's edited field (hit testing); keys then edit its value text in
// place, and Enter or the next press commits it by running the subplot's
// mousedrag handler with the number as _x1.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// Keys of the field under edit: Backspace (8), Enter (13 or 10), the left
// and right arrows (0xF702, 0xF703), digits, '-', '.', 'e' and 'E'; other
// keys change nothing. 0 when no field is under edit (the key goes
// elsewhere); KernelStatusRedraw after an edit; ErrorIllegal, with the edit
// ended, when the edited record is no longer a whole number field inside
// the display list; the commit's status on Enter; 10042 for a nonexistent
// instance.
int editTextFieldByKey(KernelHandle* handle, int32_t instance, uint16_t key);

// Runs the edited field's subplot's mousedrag handler with _x1 (the
// number), _id and _nb (the record's id and index) in an undo level of its
// own. 0 when there is nothing to commit (no field, no mousedrag handler,
// or a text no key changed); KernelStatusNothingDone when the text is not
// one finite number or a character was refused for want of room (refused
// with a message in the status line, the figure redrawn to show the
// field's value again, no handler run); KernelStatusRedraw after the handler ran; the handler's
// failure. The caller ends the edit.
int commitNumberField(KernelHandle* handle, int32_t instance);
