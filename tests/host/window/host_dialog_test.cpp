// The kernel's dialog requests through the desktop's windows: the input
// dialog with the buffer's text, answers cut at the capacity on a whole
// character, message boxes with OK or OK and Cancel, and Cancel off screen
// when nobody answers.
#include "host/host_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <cstring>
#include <string>

#include "host/platform/input_dialog.h"
#include "host/platform/modal_dialogs.h"
#include "kernel/kernel_context.h"
#include "tests/host/window/widgets_application.h"

namespace host_dialog_test {

// Answers in the user's place and notes what the dialog showed.
struct User {
  // What the dialog call returns: an accepted or rejected code for input dialogs, a standard
  // button for message boxes. Unless a test sets it, the user cancels.
  int result = QDialog::Rejected;
  bool edit = false;
  std::string typed;  // UTF-8, put in the answer field when edit
  QString caption, prompt, shownAnswer;
  QMessageBox::StandardButtons buttons;
  int dialogs = 0;

  static int respond(QDialog* dialog, void* data) {
    auto* user = static_cast<User*>(data);
    user->dialogs++;
    user->caption = dialog->windowTitle();
    // The dialog's real type decides what is noted. The answer field is read before `typed`
    // replaces its text, so shownAnswer is what the dialog opened with.
    if (auto* input = dynamic_cast<InputDialog*>(dialog)) {
      user->prompt = input->promptLabel()->text();
      user->shownAnswer = input->answerField()->toPlainText();
      if (user->edit) input->answerField()->setPlainText(QString::fromStdString(user->typed));
    } else if (auto* box = dynamic_cast<QMessageBox*>(dialog)) {
      user->prompt = box->text();
      user->buttons = box->standardButtons();
    }
    return user->result;
  }
};

struct HostDialog : testing::Test {
  User user;

  static void SetUpTestSuite() { widgetstest::ensureWidgetsApplication(); }
  // Runs before each test. The responder gets the address of `user`, so dialogs are answered by
  // code and do not wait for a person.
  void SetUp() override {
    installDesktopDialogs(nullptr);
    setModalResponder(&User::respond, &user);
  }
  // Undoes both settings, which outlive the fixture; otherwise a later dialog would write to a
  // `user` that no longer exists.
  void TearDown() override {
    setModalResponder(nullptr, nullptr);
    setHostDialogWindows(nullptr);
  }
};

TEST_F(HostDialog, TheInputDialogStartsFromTheBuffer) {
  char buffer[16] = "abc";
  int32_t length = 3;
  user.result = QDialog::Accepted;
  // The lengths of title and prompt are passed beside the text. `length` gives the size of the
  // starting text and takes the size of the answer, within the capacity of 16.
  EXPECT_EQ(runHostDialog("Title", 5, "Value?", 6, buffer, 16, &length, false, false), 1);
  EXPECT_EQ(user.shownAnswer, "abc");
  EXPECT_EQ(user.caption, "Title");
  EXPECT_EQ(user.prompt, "Value?");
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");

  // Cancel leaves buffer and length alone.
  user.result = QDialog::Rejected;
  // The field is changed to "zzz" before the dialog is rejected, so an answer copied back in spite
  // of Cancel would show.
  user.edit = true;
  user.typed = "zzz";
  EXPECT_EQ(runHostDialog("T", 1, "P", 1, buffer, 16, &length, false, false), 0);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST_F(HostDialog, AnswersAreCutAtTheCapacityOnAWholeCharacter) {
  // Capacity counts bytes, not characters. Each "é" takes two, so capacity 3 keeps one and drops
  // the odd byte. The sum sign takes three and does not fit in 2, and the "x" after it is not
  // moved up. With "a" before it, it fills 4 exactly.
  struct Case {
    const char* typed;
    int32_t capacity;
    const char* kept;
  } cases[] = {
      {"0123456789", 4, "0123"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3, "\xC3\xA9"},  // "ééééé"
      {"\xE2\x88\x91x", 2, ""},
      {"a\xE2\x88\x91", 4, "a\xE2\x88\x91"},
      {"", 4, ""},
  };
  user.result = QDialog::Accepted;
  user.edit = true;
  for (const Case& c : cases) {
    char buffer[16];
    // Filled with a marker, so that one byte too many, even a closing zero, shows at
    // buffer[capacity].
    std::memset(buffer, '#', sizeof buffer);
    int32_t length = 0;
    user.typed = c.typed;
    EXPECT_EQ(runHostDialog("", 0, "", 0, buffer, c.capacity, &length, false, false), 1);
    EXPECT_EQ(std::string(buffer, size_t(length)), c.kept) << c.typed;
    EXPECT_EQ(buffer[c.capacity], '#');  // nothing written past the capacity
  }
}

TEST_F(HostDialog, NonAsciiPromptAndAnswerTravelUnchanged) {
  char buffer[32] = "\xC3\xA9t\xC3\xA9";  // "été"
  int32_t length = 5;
  user.result = QDialog::Accepted;
  // Lengths are in bytes: the title is one character of 3 bytes, the prompt six characters in 8.
  // The prompt's literal is split because a hex escape would otherwise take the following "e" as
  // another digit.
  EXPECT_EQ(runHostDialog("\xE2\x88\x91", 3,
                          "Gr\xC3\xB6\xC3\x9F"
                          "e?",
                          8, buffer, 32, &length, false, false),
            1);
  EXPECT_EQ(user.caption, QString::fromUtf8("\xE2\x88\x91"));
  EXPECT_EQ(user.prompt, QString::fromUtf8("Gr\xC3\xB6\xC3\x9F"
                                           "e?"));
  EXPECT_EQ(user.shownAnswer, QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
  // Nothing was typed, so the starting text makes the whole trip from UTF-8 to the field and back:
  // 2 + 1 + 2 = 5 bytes.
  EXPECT_EQ(std::string(buffer, size_t(length)), "\xC3\xA9t\xC3\xA9");
}

TEST_F(HostDialog, MessageBoxesWithAndWithoutCancel) {
  user.result = QMessageBox::Ok;
  // A null buffer asks for a message box instead of an input dialog, and the flag after the null
  // length adds Cancel. OK then gives 1 and Cancel 0.
  EXPECT_EQ(runHostDialog("Ask", 3, "Go on?", 6, nullptr, 0, nullptr, true, false), 1);
  EXPECT_EQ(user.buttons, QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(user.caption, "Ask");
  EXPECT_EQ(user.prompt, "Go on?");
  user.result = QMessageBox::Cancel;
  EXPECT_EQ(runHostDialog("Ask", 3, "Go on?", 6, nullptr, 0, nullptr, true, false), 0);

  // OK alone answers 0 whatever the user does.
  user.result = QMessageBox::Ok;
  EXPECT_EQ(runHostDialog("Note", 4, "Done.", 5, nullptr, 0, nullptr, false, false), 0);
  EXPECT_EQ(user.buttons, QMessageBox::Ok);
  // The title's length decides: below 1 the caption is empty.
  EXPECT_EQ(runHostDialog("Ignored", 0, "x", 1, nullptr, 0, nullptr, false, false), 0);
  EXPECT_EQ(user.caption, "");
  // Two boxes with Cancel and two without; each request opened exactly one.
  EXPECT_EQ(user.dialogs, 4);
}

TEST_F(HostDialog, TheKernelsRequestReachesTheDialog) {
  char buffer[8] = "1";
  int32_t length = 1;
  // The same buffer supplies the starting text, 1 byte long, and takes the answer, up to 8 bytes.
  // `length` therefore goes from 1 to 2 when "42" comes back.
  KernelDialogRequest request{"n?", 2, buffer, 1, buffer, 8, &length, {1, 0}, "T", 1};
  user.result = QDialog::Accepted;
  user.edit = true;
  user.typed = "42";
  EXPECT_TRUE(runHostDialog(&request));
  EXPECT_EQ(user.shownAnswer, "1");
  EXPECT_EQ(std::string(buffer, size_t(length)), "42");
  // Null buffers turn the request into a message box, here with OK and Cancel.
  KernelDialogRequest message{"sure?", 5, nullptr, 0, nullptr, 0, nullptr, {1, 1}, "", 0};
  user.result = QMessageBox::Ok;
  EXPECT_TRUE(runHostDialog(&message));
  EXPECT_EQ(user.buttons, QMessageBox::Ok | QMessageBox::Cancel);
}

TEST_F(HostDialog, OffScreenNobodyAnswersAndEveryRequestIsCancelled) {
  // Takes away the responder that SetUp installed but leaves the desktop's windows in place, so
  // the requests still go through them.
  setModalResponder(nullptr, nullptr);
  char buffer[8] = "abc";
  int32_t length = 3;
  EXPECT_EQ(runHostDialog("T", 1, "P", 1, buffer, 8, &length, false, false), 0);
  EXPECT_EQ(runHostDialog("T", 1, "P", 1, nullptr, 0, nullptr, true, false), 0);
  EXPECT_EQ(length, 3);
  // Without the desktop's windows as well.
  setHostDialogWindows(nullptr);
  EXPECT_EQ(runHostDialog("T", 1, "P", 1, buffer, 8, &length, false, false), 0);
}

}  // namespace host_dialog_test
