// The editable number field: the press that starts an edit, the keys that
// change the value text in place, Enter and the next press that commit it
// through the mousedrag handler, and an edited record that a redraw has
// moved or cut short.
#include "render/number_field.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/status.h"
#include "kernel/base/kernel_status.h"
#include "records/display_list.h"
#include "records/plot_memory.h"
#include "render/key_events.h"
#include "tests/render/mouse_fixture.h"

namespace number_field_test {

// One field "v" showing 15 (two more text lines before it while n is 0),
// whose mousedrag handler stores [_x1 _id _nb] in n.
const char functions[] =
    "function paint(n)\n"
    " if isequal(n, 0)\n  text('a'); text('b');\n end\n"
    " textfield('v', '', 15, id=3)\n"
    "endfunction\n"
    "function n = set(x, i, b)\n n = [x i b];\nendfunction\n";

struct FieldFigure : MouseFigure {
  FieldFigure()
      : MouseFigure(functions, [](ItemBuilder& items, KernelContext* k, int32_t n) {
          items.handler(ItemKindMouseDrag, nameId(k, "set"), {n},
                        {nameId(k, "_x1"), nameId(k, "_id"), nameId(k, "_nb")}, {-1});
        }) {}

  double* list(int32_t* cells) {
    double* data = nullptr;
    findPlotBlock(getPlotMemory(host.kernel()), id, &data, cells);
    return data;
  }
  // Position of the field's record; -1 none.
  int32_t fieldAt() {
    int32_t cells = 0;
    double* data = list(&cells);
    for (int32_t at = 0; at + DisplayHeaderCells <= cells;
         at += DisplayHeaderCells + int32_t(data[at + DisplayCellLength]))
      if (data[at] == double(DisplayItemKindTextField)) return at;
    return -1;
  }
  double* field() {
    int32_t cells = 0;
    return list(&cells) + fieldAt() + DisplayCellPayload;
  }
  std::string value() {
    const char* label = reinterpret_cast<const char*>(field() + 8);
    return label + std::strlen(label) + 1;
  }
  // A press on the field starts its edit.
  void press() {
    double* p = field();
    ASSERT_EQ(down((p[0] + p[1]) / 2, (p[2] + p[3]) / 2), KernelStatusRedraw) << host.err;
  }
  int key(uint16_t c) { return handleKeyDown(&host.handle, id, c); }
  void expectCaret(int32_t start, int32_t end) {
    EXPECT_EQ(record()->editSelStart, start);
    EXPECT_EQ(record()->editSelEnd, end);
  }
};

TEST(NumberField, KeysEditTheValueInPlace) {
  FieldFigure f;
  f.press();
  EXPECT_EQ(f.record()->editSubplot, 0);
  EXPECT_EQ(f.record()->editRecordOffset, f.fieldAt());
  f.expectCaret(0, 32000);
  // Typing replaces the whole selection.
  EXPECT_EQ(f.key('2'), KernelStatusRedraw);
  EXPECT_EQ(f.value(), "2");
  f.expectCaret(1, 1);
  // Backspace at 0 without a selection, a tab and keys beyond ASCII change
  // nothing; printable characters are taken (the commit judges the text).
  EXPECT_EQ(f.key(0xF702), KernelStatusRedraw);
  f.expectCaret(0, 0);
  EXPECT_EQ(f.key(8), KernelStatusRedraw);
  EXPECT_EQ(f.key(9), KernelStatusRedraw);
  EXPECT_EQ(f.key(0xE9), KernelStatusRedraw);
  EXPECT_EQ(f.value(), "2");
  f.expectCaret(0, 0);
  EXPECT_EQ(f.key('x'), KernelStatusRedraw);
  EXPECT_EQ(f.value(), "x2");
  EXPECT_EQ(f.key(8), KernelStatusRedraw);
  f.expectCaret(0, 0);
  // Insertion at the caret; e and E are part of a number.
  for (uint16_t c : {'-', '.', 'e', 'E'}) EXPECT_EQ(f.key(c), KernelStatusRedraw);
  EXPECT_EQ(f.value(), "-.eE2");
  EXPECT_EQ(f.key(8), KernelStatusRedraw);
  EXPECT_EQ(f.value(), "-.e2");
  f.expectCaret(3, 3);
  // Fourteen characters at most; the refused key still answers a redraw.
  for (int i = 0; i < 12; i++) f.key('9');
  EXPECT_EQ(f.value(), "-.e99999999992");
  EXPECT_EQ(f.value().size(), 14u);
  // A selection: the arrows put the caret at its start or its end.
  struct Selection {
    int32_t start, end, caretAtEnd;
  } selections[] = {{0, 32000, 14}, {1, 3, 3}};
  for (const Selection& c : selections) {
    f.record()->editSelStart = c.start;
    f.record()->editSelEnd = c.end;
    EXPECT_EQ(f.key(0xF702), KernelStatusRedraw);
    f.expectCaret(c.start, c.start);
    f.record()->editSelEnd = c.end;
    EXPECT_EQ(f.key(0xF703), KernelStatusRedraw);
    f.expectCaret(c.caretAtEnd, c.caretAtEnd);
  }
  // Backspace deletes a selection; the right arrow stops at the end.
  f.record()->editSelStart = 0;
  f.record()->editSelEnd = 13;
  EXPECT_EQ(f.key(8), KernelStatusRedraw);
  EXPECT_EQ(f.value(), "2");
  EXPECT_EQ(f.key(0xF703), KernelStatusRedraw);
  EXPECT_EQ(f.key(0xF703), KernelStatusRedraw);
  f.expectCaret(1, 1);
}

// The status line's messages.
void keepStatusText(KernelContext*, int32_t, const char* text, int32_t length, void* data) {
  *static_cast<std::string*>(data) = std::string(text, size_t(length));
}

TEST(NumberField, EnterCommitsThroughTheMousedragHandler) {
  struct Case {
    const char* typed;
    bool taken;
    const char* stored;
  } cases[] = {
      {"1e-3", true, "1e-3         3         1"},
      {"-", false, "0"},
      {"", false, "0"},
  };
  for (const Case& c : cases) {
    FieldFigure f;
    f.press();
    EXPECT_EQ(f.key(8), KernelStatusRedraw);
    for (const char* p = c.typed; *p; p++) f.key(uint16_t(*p));
    int levels = f.undoLevels();
    // A refused text redraws too: the field shows its value again.
    EXPECT_EQ(f.key(13), KernelStatusRedraw) << c.typed << f.host.err;
    EXPECT_EQ(f.record()->editSubplot, -1);
    EXPECT_EQ(f.record()->editRecordOffset, -1);
    EXPECT_EQ(storedValueText(f.host, f.id, f.n), c.stored) << c.typed;
    if (!c.taken) {
      EXPECT_EQ(f.undoLevels(), levels);
      EXPECT_EQ(f.value(), "15");
      continue;
    }
    EXPECT_EQ(f.host.kernel()->event.validBits, 0x1804u);
    EXPECT_EQ(f.host.kernel()->event.x1, 0.001);
    EXPECT_EQ(f.undoTag(), MouseUndoNumberField);
    EXPECT_EQ(f.undoLevels(), levels + 1);
    // With the edit over, keys go to the default shortcuts again.
    EXPECT_EQ(f.key('x'), KernelErrorUndefinedElement);
  }
}

// The typed text reaches the handler as the nearest double: 0.3 is the
// literal's 0.3, and numbers beyond the range are infinite or zero.
TEST(NumberField, TypedTextIsTheNearestDouble) {
  const struct {
    const char* typed;
    double x1;
  } cases[] = {
      {"0.3", 0.3},
      {"0e400", 0.0},
      {"-1e-999", -0.0},
      {"-2.5e-324", -5e-324},
      {"123456789.0123", 123456789.0123},
      {".1e-307", 1e-308},
      {" 3 ", 3.0},
      {"-0.25", -0.25},
      {"1e-3", 0.001},
      {"123.456", 123.456},
      {"+7.", 7.0},
  };
  for (const auto& c : cases) {
    FieldFigure f;
    f.press();
    for (const char* p = c.typed; *p; p++) f.key(uint16_t(*p));
    ASSERT_EQ(f.value(), c.typed);
    EXPECT_EQ(f.key(13), KernelStatusRedraw) << c.typed << f.host.err;
    EXPECT_EQ(std::bit_cast<uint64_t>(f.host.kernel()->event.x1), std::bit_cast<uint64_t>(c.x1))
        << c.typed;
  }
}

// Text that is not one finite number is refused with a message in the
// status line: no handler runs, no undo level opens, the value stays and
// the field shows it again.
TEST(NumberField, TypingMistakesAreRefusedAndTheValueKept) {
  const char* const refused[] = {"2.5.7", "1-2", ".",  "1e",  "--1", "1e400", "0x10",
                                 "2,5",   "1e+", "e5", "- 1", "1 2", "+",     "1..2"};
  for (const char* typed : refused) {
    FieldFigure f;
    std::string status;
    setStatusTextCallback(f.host.kernel(), &keepStatusText, &status);
    f.press();
    for (const char* p = typed; *p; p++) f.key(uint16_t(*p));
    ASSERT_EQ(f.value(), typed);
    int levels = f.undoLevels();
    EXPECT_EQ(f.key(13), KernelStatusRedraw) << typed << f.host.err;
    EXPECT_EQ(status, std::string("Not a number: \"") + typed + "\" (the field keeps its value)");
    EXPECT_EQ(storedValueText(f.host, f.id, f.n), "0") << typed;
    EXPECT_EQ(f.undoLevels(), levels) << typed;
    EXPECT_EQ(f.value(), "15") << typed;
    EXPECT_EQ(f.record()->editSubplot, -1);
  }
}

// Texts of 1 to 40 characters of every kind a user types: each commit
// gives the number typed or a refusal, never the number of a cut text.
TEST(NumberField, LongTextsAreTakenWholeOrRefused) {
  auto family = [](int kind, int length) -> std::string {
    const std::string digits = "1234567890123456789012345678901234567890";
    std::string zeros(40, '0');
    switch (kind) {
      case 0:
        return digits.substr(0, size_t(length));
      case 1:
        return length == 1 ? "7" : ("0." + digits).substr(0, size_t(length));
      case 2:
        return length < 5 ? "5e-3" : ("2.5" + zeros).substr(0, size_t(length - 4)) + "e-03";
      default:
        return ("-1.23456789" + zeros).substr(0, size_t(length));
    }
  };
  for (int kind = 0; kind < 4; kind++) {
    for (int length = 1; length <= 40; length++) {
      std::string typed = family(kind, length);
      if (int(typed.size()) != length) continue;
      FieldFigure f;
      std::string status;
      setStatusTextCallback(f.host.kernel(), &keepStatusText, &status);
      f.press();
      for (char c : typed) f.key(uint16_t(c));
      int levels = f.undoLevels();
      EXPECT_EQ(f.key(13), KernelStatusRedraw) << typed << f.host.err;
      bool number = typed != "-";
      if (length <= 14 && number) {
        EXPECT_EQ(std::bit_cast<uint64_t>(f.host.kernel()->event.x1),
                  std::bit_cast<uint64_t>(std::strtod(typed.c_str(), nullptr)))
            << typed;
        EXPECT_EQ(f.undoLevels(), levels + 1) << typed;
        continue;
      }
      // Refused: no handler ran, no undo step, the value kept.
      EXPECT_EQ(storedValueText(f.host, f.id, f.n), "0") << typed;
      EXPECT_EQ(f.undoLevels(), levels) << typed;
      EXPECT_EQ(f.value(), "15") << typed;
      std::string shown = number ? typed.substr(0, 14) + "..." : typed;
      EXPECT_EQ(status, "Not a number: \"" + shown + "\" (the field keeps its value)") << typed;
    }
  }
}

// A refused character marks the text as cut until all of it is deleted:
// backspacing to fewer characters does not make the cut text a number.
TEST(NumberField, CutTextStaysRefusedUntilDeleted) {
  for (bool clearAll : {false, true}) {
    FieldFigure f;
    f.press();
    for (char c : std::string("123456789012345")) f.key(uint16_t(c));
    for (int i = 0; i < (clearAll ? 14 : 3); i++) f.key(8);
    f.key('4');
    EXPECT_EQ(f.key(13), KernelStatusRedraw);
    EXPECT_EQ(storedValueText(f.host, f.id, f.n), clearAll ? "4         3         1" : "0");
  }
}

// A commit of a text no key changed (press, arrows, Enter; or the next
// press) changes nothing and takes no undo step: the shown text may be a
// rounding of the value.
TEST(NumberField, CommitWithoutTypingChangesNothing) {
  for (bool byPress : {false, true}) {
    FieldFigure f;
    // The same text typed again is taken.
    f.press();
    f.key('1');
    f.key('5');
    if (byPress) {
      f.down(1, 1);
    } else {
      EXPECT_EQ(f.key(13), KernelStatusRedraw);
    }
    EXPECT_EQ(storedValueText(f.host, f.id, f.n), "15         3         1");
    // Painted, as on the screen: the field's box is measured again.
    drawInstanceFigure(f.host.kernel(), f.id);
    f.press();
    int levels = f.undoLevels();
    f.key(0xF702);
    f.key(0xF703);
    if (byPress) {
      f.down(1, 1);
    } else {
      EXPECT_EQ(f.key(13), KernelStatusRedraw);
    }
    EXPECT_EQ(f.record()->editSubplot, -1);
    EXPECT_EQ(storedValueText(f.host, f.id, f.n), "15         3         1");
    EXPECT_EQ(f.undoLevels(), levels);
  }
}

TEST(NumberField, NextPressCommits) {
  FieldFigure f;
  f.press();
  f.key('7');
  int32_t at = f.fieldAt();
  EXPECT_EQ(f.down(1, 1), KernelStatusNothingDone);  // outside every subplot
  EXPECT_EQ(f.record()->editSubplot, -1);
  // The figure was recomputed from the new n: the text lines are gone.
  EXPECT_LT(f.fieldAt(), at);
  EXPECT_EQ(storedValueText(f.host, f.id, f.n), "7         3         1");
}

// The edited record must lie whole in the list with its texts and the
// value's room; otherwise the key answers ErrorIllegal and ends the edit,
// and nothing outside the list is read or written.
TEST(NumberField, RecordNoLongerAFieldEndsTheEdit) {
  enum Change { Shorter, LengthBeyondList, NoLabelEnd, NoValueRoom, OtherKind };
  for (Change change : {Shorter, LengthBeyondList, NoLabelEnd, NoValueRoom, OtherKind}) {
    FieldFigure f;
    f.press();
    int32_t at = f.fieldAt(), cells = 0;
    double* data = f.list(&cells);
    double* p = data + at + DisplayCellPayload;
    int32_t length = int32_t(data[at + DisplayCellLength]);
    char* text = reinterpret_cast<char*>(p + 8);
    switch (change) {
      case Shorter:
        // The draw handlers ran again (as idle processing runs them)
        // without the two text lines: the field now lies earlier.
        ASSERT_EQ(storeVariableText(f.host, f.id, f.n, "1"), 0);
        ASSERT_EQ(runDrawHandlers(&f.host.handle, f.id), 0);
        ASSERT_LT(f.fieldAt(), at);
        break;
      case LengthBeyondList:
        data[at + DisplayCellLength] = cells - at;
        break;
      case NoLabelEnd:
        std::memset(text, 'x', size_t(length - 8) * 8);
        break;
      case NoValueRoom:
        // A label that leaves fewer than 16 bytes for the value.
        std::memset(text, 'x', size_t(length - 8) * 8 - 10);
        text[size_t(length - 8) * 8 - 10] = 0;
        break;
      case OtherKind:
        data[at] = DisplayItemKindText;
        break;
    }
    data = f.list(&cells);
    std::string before(reinterpret_cast<const char*>(data), size_t(cells) * 8);
    EXPECT_EQ(f.key('5'), ErrorIllegal) << change;
    EXPECT_EQ(f.record()->editSubplot, -1) << change;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.list(&cells)), size_t(cells) * 8), before)
        << change;
    // A commit of such a record runs nothing.
    f.record()->editSubplot = 0;
    EXPECT_EQ(commitNumberField(&f.host.handle, f.id), 0) << change;
  }
}

}  // namespace number_field_test
