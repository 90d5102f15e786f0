// The kernel's application built-ins with fake host callbacks: ovcall into
// another instance, the dialog, figure windows, saved data written and read
// back, and embedded data files read through the stream hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/streams.h"
#include "engine/vm/lookup.h"
#include "kernel/app_parser.h"
#include "kernel/base/kernel_status.h"
#include "kernel/command_prompt.h"
#include "kernel/declarations.h"
#include "kernel/embedded_files.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/menu_commands.h"
#include "kernel/name_table.h"
#include "kernel/saved_data.h"
#include "kernel/subplot_layout.h"
#include "kernel/variable_store.h"
#include "tests/support/kernel_app.h"

namespace application_builtins_test {

int run(KernelTestHost& host, const std::string& line) {
  return runCommandText(&host.handle, line.data(), int32_t(line.size()));
}

TEST(InstanceBuiltins, OvcallStoresTheHandlersOutputsAndReturnsTheRest) {
  KernelApp app;
  int32_t x = app.var("x"), y = app.var("y"), in = app.var("in"), m = app.var("m");
  app.items.handler(ItemKindPublicHandler, nameId(app.k, "pub"), {x, y}, {in}, textWords("go"));
  app.items.handler(ItemKindMake, nameId(app.k, "mk"), {m}, {x});
  app.ready(
      "function [a, b, c] = pub(i, e)\n a = i + e; b = 2 * i; c = 7;\nendfunction\n"
      "function r = mk(x)\n r = x + 1;\nendfunction\n");
  app.set(in, "10");
  app.set(x, "1");
  app.set(m, "2");
  KernelTestHost& host = app.host;
  ASSERT_EQ(
      run(host, "r = ovcall(" + std::to_string(app.id) + ", 'go', 3); disp(sprintf('%g', r))"), 0)
      << host.err;
  EXPECT_EQ(host.out, "7\n");
  EXPECT_EQ(app.value(x), "13");
  EXPECT_EQ(app.value(y), "20");
  // The make output computed from the old x is stale.
  EXPECT_EQ(app.value(m), "unset");
  EXPECT_TRUE(findInstanceRecord(host.kernel(), app.id)->redrawPending);
  struct Case {
    std::string code;
    const char* error;
  } cases[] = {
      {"ovcall(99, 'go')", "Nonexistent instance"},
      {"ovcall(" + std::to_string(app.id) + ", 'gone')", "Undefined element"},
      {"ovinstancetitle(99)", "Bad OV instance ID"},
  };
  for (const Case& c : cases) {
    host.err.clear();
    EXPECT_NE(run(host, c.code), 0) << c.code;
    EXPECT_NE(host.err.find(c.error), std::string::npos) << c.code << "\n" << host.err;
  }
}

// ovcall on an application read from its file: a public handler written as
// a call of a function takes the handler's variables, then ovcall's further
// arguments; its first outputs go to the target's variables and the rest
// are ovcall's. One written as another expression cannot be called.
TEST(InstanceBuiltins, OvcallCallsPublicHandlersOfAParsedApplication) {
  KernelTestHost host;
  const std::string text =
      "variables g, h\ninit g = 2\ninit h = 0\n"
      "publichandler \"SetGain\" g = setgain(g)\n"
      "publichandler \"Both\" [g, h] = both(g) // two outputs\n"
      "publichandler \"Reset\" reset()\n"
      "publichandler \"Double\" g = 2 * g\n"
      "functions\n{@\n"
      "function [g, r] = setgain(g, v)\n g = g * v; r = g + 1;\nendfunction\n"
      "function [g, h, r] = both(g, v)\n g = g + v; h = -v; r = nargout;\nendfunction\n"
      "function reset\n disp('reset');\nendfunction\n@}\n";
  int32_t id = 0;
  uint8_t flag = 0;
  ASSERT_EQ(loadApplicationText(&host.handle,
                                {.name = "gains",
                                 .nameLength = 5,
                                 .text = text.data(),
                                 .textLength = int32_t(text.size())},
                                &id, &flag, nullptr),
            0)
      << host.err;
  ASSERT_EQ(initInstance(&host.handle, id), 0) << host.err;
  const std::string target = std::to_string(id);
  auto value = [&](const char* name) {
    return storedValueText(host, id, nameId(host.kernel(), name));
  };
  ASSERT_EQ(run(host, "r = ovcall(" + target + ", 'SetGain', 3); disp(sprintf('%g', r))"), 0)
      << host.err;
  EXPECT_EQ(host.out, "7\n");
  EXPECT_EQ(value("g"), "6");
  EXPECT_TRUE(findInstanceRecord(host.kernel(), id)->redrawPending);
  host.out.clear();
  // Two outputs and one asked for: the function gives three.
  ASSERT_EQ(run(host, "disp(sprintf('%g', ovcall(" + target + ", 'Both', 4)))"), 0) << host.err;
  EXPECT_EQ(host.out, "3\n");
  EXPECT_EQ(value("g"), "10");
  EXPECT_EQ(value("h"), "-4");
  host.out.clear();
  ASSERT_EQ(run(host, "ovcall(" + target + ", 'Reset')"), 0) << host.err;
  EXPECT_EQ(host.out, "reset\n");
  host.err.clear();
  EXPECT_EQ(run(host, "ovcall(" + target + ", 'Double')"), ErrorIllegal);
  EXPECT_NE(host.err.find("must be a call of a function"), std::string::npos) << host.err;
  EXPECT_EQ(value("g"), "10");
}

// A host with figure windows: it records what it is told and answers the
// window size 640 x 480.
struct FigureHost {
  std::string log;
  int32_t nextWindow = 100;
  bool refuse = false;
  static bool create(KernelContext*, int32_t instance, int32_t* window, void* data) {
    auto* self = static_cast<FigureHost*>(data);
    self->log += "create " + std::to_string(instance) + ";";
    if (self->refuse) return false;
    *window = self->nextWindow++;
    return true;
  }
  static bool notify(KernelContext*, int32_t instance, int code, int, void* pointer, int32_t window,
                     void* data) {
    auto* self = static_cast<FigureHost*>(data);
    auto* size = static_cast<int32_t*>(pointer);
    self->log += char(code) + std::to_string(instance) + "@" + std::to_string(window);
    if (code == 't') self->log += " " + std::string(static_cast<const char*>(pointer));
    if (code == 'S') self->log += " " + std::to_string(size[0]) + "x" + std::to_string(size[1]);
    self->log += ";";
    if (code != 's') return false;
    size[0] = 640;
    size[1] = 480;
    return true;
  }
};

TEST(EnvironmentBuiltins, FigureWindowsThroughTheHost) {
  KernelTestHost host;
  FigureHost figures;
  KernelContext* k = host.kernel();
  ASSERT_EQ(setFigureWindowCallbacks(k, FigureHost::create, FigureHost::notify, &figures), 0);
  ASSERT_EQ(
      run(host, "a = figure; b = figure(); disp(sprintf('%g ', ovinstances(), currentfigure()))"),
      0)
      << host.err;
  EXPECT_EQ(host.out, "0 1 2 2 \n");
  EXPECT_EQ(figures.log, "create 1;create 2;");
  figures.log.clear();
  ASSERT_EQ(run(host, "currentfigure(1); drawnow; figure(0); figuretitle('T'); drawnow(2)"), 0)
      << host.err;
  EXPECT_EQ(figures.log, "u1@100;f0@0;t0@0 T;u2@101;");
  figures.log.clear();
  host.out.clear();
  ASSERT_EQ(run(host, "ovwindowsize([300 200]); disp(sprintf('%g ', ovwindowsize()))"), 0)
      << host.err;
  EXPECT_EQ(figures.log, "S0@0 300x200;s0@0;");
  EXPECT_EQ(host.out, "640 480 \n");
  for (const char* code : {"currentfigure(99)", "figure(99)", "drawnow(99)"}) {
    host.err.clear();
    EXPECT_EQ(run(host, code), KernelErrorInvalidFigureId) << code;
    EXPECT_NE(host.err.find("Invalid figure ID"), std::string::npos) << host.err;
  }
  // figure as a statement gives the void value, as figure(id) does, so the
  // stack is as the next call expects it.
  figures.log.clear();
  host.out.clear();
  ASSERT_EQ(run(host, "figure\nfigure;\nfiguretitle('U');\ndisp(currentfigure)"), 0) << host.err;
  EXPECT_EQ(host.out, "         4\n");
  EXPECT_EQ(figures.log, "create 3;create 4;t4@103 U;");
  figures.refuse = true;
  EXPECT_EQ(run(host, "figure"), KernelErrorCannotCreateFigure);
  EXPECT_EQ(k->instanceCount, 5);
}

// A dialog host that answers with the texts given, one per showing, and
// then cancels.
struct DialogHost {
  std::vector<std::string> answers;
  std::vector<std::string> shown;  // the default text of each showing
  std::string title, prompt;
  std::vector<std::string> prompts;  // the prompt of each showing
  static bool ask(const KernelDialogRequest* r, void* data) {
    auto* self = static_cast<DialogHost*>(data);
    self->title.assign(r->title, size_t(r->titleLength));
    self->prompt.assign(r->prompt, size_t(r->promptLength));
    self->prompts.push_back(self->prompt);
    if (r->answer == nullptr) return true;
    self->shown.emplace_back(r->defaultText, size_t(r->defaultLength));
    if (self->shown.size() > self->answers.size()) return false;
    const std::string& a = self->answers[self->shown.size() - 1];
    std::memcpy(r->answer, a.data(), a.size());
    *r->answerLength = int32_t(a.size());
    return true;
  }
};

TEST(EnvironmentBuiltins, DialogEditsValuesAsSourceText) {
  KernelTestHost host;
  // Without a dialog the answer is a cancel.
  ASSERT_EQ(
      run(host,
          "[a, b, ok] = dialog('p', 1, 2); disp(sprintf('%d', [isempty(a), isempty(b), ok]))"),
      0)
      << host.err;
  EXPECT_EQ(host.out, "110\n");
  EXPECT_EQ(run(host, "[a, b] = dialog('p', 1, 2)"), KernelStatusCancelled);
  DialogHost dialog;
  setDialogCallback(host.kernel(), DialogHost::ask, &dialog);
  // One value where two are expected shows the dialog again with the text.
  dialog.answers = {"5", "3, 4"};
  host.out.clear();
  ASSERT_EQ(
      run(host, "[a, b, ok] = dialog('Values?', 1, 'x'); disp(sprintf('%d %d', a * 10 + b, ok))"),
      0)
      << host.err;
  EXPECT_EQ(host.out, "34 1\n");
  EXPECT_EQ(dialog.shown, (std::vector<std::string>{"1,'x'", "5"}));
  EXPECT_EQ(dialog.prompts, (std::vector<std::string>{
                                "Values?", "Values?\n\n2 values expected, separated by commas"}));
  // Options: title and prompt, and an unchanged text counts as a cancel.
  dialog = DialogHost{{"2"}, {}, "", "", {}};
  host.out.clear();
  ASSERT_EQ(run(host,
                "o = dialogset('Title', 'T', 'Prompt', 'P', 'NoChangeIsCancel', true); "
                "[v, ok] = dialog(o, 2); disp(sprintf('%d', ok))"),
            0)
      << host.err;
  EXPECT_EQ(host.out, "0\n");
  EXPECT_EQ(dialog.title + dialog.prompt, "TP");
  // A message: the answer as a logical.
  host.out.clear();
  ASSERT_EQ(run(host, "disp(sprintf('%d', dialog('Sure?')))"), 0) << host.err;
  EXPECT_EQ(host.out, "1\n");
  EXPECT_EQ(run(host, "[a, b, c, d] = dialog('p', 1, 2)"), ErrorTooManyArgout);
  EXPECT_EQ(run(host, "a = dialog('p', 1, 2)"), ErrorTooFewArgout);
}

// An application whose menu entry asks for its gain through the dialog,
// read from its file and drawn; the dialog answers from `dialog`.
struct AskApp {
  KernelTestHost host;
  DialogHost dialog;
  int32_t id = 0;
  int32_t entry = -1;  // the menu entry's offset
  AskApp() {
    const std::string app =
        "variables k\ninit k = 1\nfigure \"F\"\ndraw plot([k k])\n"
        "menu \"Ask\" k = ask(k)\n"
        "functions\n{@\nfunction k = ask(k)\n k = dialog('Gain', k);\nendfunction\n@}\n";
    EXPECT_EQ(
        loadApplicationText(
            &host.handle,
            {.name = "ask", .nameLength = 3, .text = app.data(), .textLength = int32_t(app.size())},
            &id, nullptr, nullptr),
        0)
        << host.err;
    EXPECT_EQ(initInstance(&host.handle, id), 0) << host.err;
    EXPECT_EQ(redrawInstance(&host.handle, id), 0) << host.err;
    setDialogCallback(host.kernel(), DialogHost::ask, &dialog);
    EXPECT_EQ(
        findNthDeclaration(host.kernel(), id, 'm', &entry, nullptr, nullptr, nullptr, nullptr), 0);
    EngineContext* engine = host.engine();
    rest[0] = engine->frameIndex;
    rest[1] = engine->descTop;
    rest[2] = engine->dataUsed;
  }
  int ask(const std::vector<std::string>& answers) {
    dialog = DialogHost{answers, {}, "", "", {}};
    return runMenuHandler(&host.handle, id, entry);
  }
  std::string k() { return storedValueText(host, id, nameId(host.kernel(), "k")); }
  // The engine as it was once the application was drawn: a finished menu
  // leaves no frame, value or error of its handler.
  void expectEngineAtRest(const std::string& what) {
    EngineContext* engine = host.engine();
    EXPECT_EQ(engine->frameIndex, rest[0]) << what;
    EXPECT_EQ(engine->descTop, rest[1]) << what;
    EXPECT_EQ(engine->dataUsed, rest[2]) << what;
    EXPECT_EQ(engine->running, 0) << what;
    EXPECT_EQ(engine->pendingErrorRecord, -1) << what;
  }
  int32_t rest[3] = {};
};

// Wrong entries first: one that does not compile, one that names nothing,
// one that fails as it runs, one with too many values. Each shows the
// dialog again with the entry's error below the prompt; the answer after
// them is stored, or Cancel keeps the value. The engine is left as it was
// before the menu, so the redraw that follows draws from a sound stack.
TEST(EnvironmentBuiltins, DialogRetriesInsideAMenuHandler) {
  struct Case {
    std::vector<std::string> answers;  // then Cancel
    const char* k;
    const char* error;  // in the prompt of the second showing
  } cases[] = {
      {{"abc", "2"}, "2", ""},
      {{"1+", "3"}, "3", "Incomplete expression"},
      {{"abc"}, "1", ""},
      {{"1+"}, "1", ""},
      {{"[1 2] + [1 2 3]", "4"}, "4", "Incompatible size"},
      {{"1, 2", "7"}, "7", "One value expected"},
      // Entries that are no harmless code say what is accepted.
      {{"1/3", "5"}, "5", "Accepted: numbers, text, true and false"},
      {{"2^3", "5"}, "5", "not division, powers, variables or other functions"},
      {{"sqrt(2)", "6"}, "6", "such as [1 2; 3 4] or 0:0.5:2"},
  };
  for (const Case& c : cases) {
    AskApp app;
    // The same answers twice over: what one run leaves would show in the
    // next.
    for (int round = 0; round < 2; round++) {
      int st = app.ask(c.answers);
      EXPECT_EQ(st, std::string(c.k) == "1" ? 0 : KernelStatusRedraw)
          << c.answers[0] << app.host.err;
      const DialogHost& d = app.dialog;
      ASSERT_GE(d.prompts.size(), 2u) << c.answers[0];
      EXPECT_EQ(d.prompts[0], "Gain");
      EXPECT_EQ(d.prompts[1].rfind("Gain\n\n", 0), 0u) << d.prompts[1];
      EXPECT_NE(d.prompts[1].find(c.error), std::string::npos) << d.prompts[1];
      EXPECT_GT(d.prompts[1].size(), 6u);
      EXPECT_EQ(d.shown[1], c.answers[0]);
      app.expectEngineAtRest(c.answers[0]);
    }
    EXPECT_EQ(app.k(), c.k) << c.answers[0];
    // The figure shows the value the dialog gave.
    std::string list = plotBlockText(app.host.kernel(), app.id);
    std::string point = std::string(" ") + c.k + " " + c.k;
    EXPECT_NE(list.find(point), std::string::npos) << list;
  }
}

// An entry whose value does not fit the kernel's memory is no wrong entry:
// the block grows and the handler runs again, the dialog showing the value
// the variable has.
TEST(EnvironmentBuiltins, DialogEntryThatNeedsMoreMemoryRunsTheHandlerAgain) {
  AskApp app;
  int64_t size = app.host.size();
  EXPECT_EQ(app.ask({"zeros(1, 3e5)", "8"}), KernelStatusRedraw) << app.host.err;
  EXPECT_GT(app.host.size(), size);
  EXPECT_EQ(app.dialog.prompts, (std::vector<std::string>{"Gain", "Gain"}));
  EXPECT_EQ(app.dialog.shown, (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(app.k(), "8");
  app.expectEngineAtRest("after growth");
}

// An application with variables of every kind of value and a free layout.
struct SavedApp : KernelApp {
  SavedApp() {
    items.title("Declared");
    items.textItem(ItemKindFigure, "F");
    items.handler(ItemKindDraw, nameId(k, "drawit"), {}, {});
    for (const char* v : {"nan", "inf", "sum", "tiny", "small", "text", "cell", "unset"})
      ids.push_back(var(v));
    ready("function drawit\n plot(1)\nendfunction\n");
    EXPECT_EQ(initInstance(&host.handle, id), 0);
  }
  std::vector<int32_t> ids;
};

std::string packedBytes(KernelContext* k, int32_t instance, int32_t id) {
  int32_t units = 0;
  void* data = nullptr;
  if (getStoredVariable(getVariableStore(k), instance, 0, id, &units, &data) != 0) return "error";
  if (data == nullptr) return isVariableValid(getVariableStore(k), instance, 0, id) ? "[]" : "-";
  return std::string(static_cast<const char*>(data), size_t(units) * 8);
}

TEST(SavedData, WritingAndReadingBackRestoresEveryValue) {
  SavedApp app;
  const char* values[] = {
      "nan", "-inf", "0.1 + 0.2", "1e-310", "int8([-128 5])", "'a''b'", "{1, 'x'; [], {2}}"};
  for (size_t i = 0; i < 7; i++) app.set(app.ids[i], values[i]);
  KernelTestHost& host = app.host;
  KernelContext* k = host.kernel();
  k->currentInstanceId = app.id;
  ASSERT_EQ(run(host,
                "subplots(['F' 9 'F']); subplotprops([65 0 0 0 0; 2048 0 0 0 0]); "
                "subplotspring([1 1 0 0.5 0.5 0.5; 0 0 1 1 1 0]); ovtitle('Mine')"),
            KernelStatusRedraw)
      << host.err;
  std::vector<std::string> before;
  for (int32_t id : app.ids) before.push_back(packedBytes(k, app.id, id));
  host.out.clear();
  ASSERT_EQ(writeSavedData(&host.handle, app.id, 1, false), 0) << host.err;
  std::string saved = host.out;
  EXPECT_EQ(saved.substr(0, 9), "%OV app\n\n") << saved;
  EXPECT_EQ(saved.find("unset"), std::string::npos) << saved;
  // Back to the defaults, then read.
  k = host.kernel();
  ASSERT_EQ(resetInstanceVariables(getVariableStore(k), app.id), 0);
  ASSERT_EQ(resetInstanceLayout(k, app.id, false), 0);
  ASSERT_EQ(loadSavedData(&host.handle, app.id, saved.data(), int32_t(saved.size())), 0)
      << host.err << "\n"
      << saved;
  k = host.kernel();
  for (size_t i = 0; i < app.ids.size(); i++)
    EXPECT_EQ(packedBytes(k, app.id, app.ids[i]), before[i]) << values[i] << "\n" << saved;
  // The layout as the built-ins give it once drawn: the same text again.
  ASSERT_EQ(redrawInstance(&host.handle, app.id), 0) << host.err;
  host.out.clear();
  ASSERT_EQ(writeSavedData(&host.handle, app.id, 1, false), 0) << host.err;
  EXPECT_EQ(host.out, saved);
  host.out.clear();
  ASSERT_EQ(run(host, "disp(ovtitle())"), 0);
  EXPECT_EQ(host.out, "Mine\n");
}

// Values longer than a literal's one count operand held (a row of 150,000
// numbers, a text of 100,000 characters, a list of 40,000 values) are
// written as literals and read back whole, growing the block as needed.
TEST(SavedData, LongValuesReadBackWhole) {
  SavedApp app;
  app.set(app.ids[0], "(1:150000) * 0.1");
  app.set(app.ids[5], "char(mod(0:99999, 26) + 97)");
  app.set(app.ids[6], "num2list(1:40000)");
  KernelTestHost& host = app.host;
  KernelContext* k = host.kernel();
  std::vector<std::string> before;
  for (int32_t id : app.ids) before.push_back(packedBytes(k, app.id, id));
  host.out.clear();
  ASSERT_EQ(
      host.run([&](KernelContext*) { return writeSavedData(&host.handle, app.id, 1, false); }), 0)
      << host.err;
  std::string saved = host.out;
  k = host.kernel();
  ASSERT_EQ(resetInstanceVariables(getVariableStore(k), app.id), 0);
  ASSERT_EQ(host.run([&](KernelContext*) {
    return loadSavedData(&host.handle, app.id, saved.data(), int32_t(saved.size()));
  }),
            0)
      << host.err;
  k = host.kernel();
  for (size_t i = 0; i < app.ids.size(); i++)
    EXPECT_TRUE(packedBytes(k, app.id, app.ids[i]) == before[i]) << i;
}

TEST(SavedData, TheReaderOfAnApplicationWithoutVariables) {
  KernelApp app;
  app.ready("");
  KernelContext* k = app.host.kernel();
  const char text[] = "x = 1;";
  ASSERT_EQ(buildDataFunction(k, app.id, 0, "_d_", text, 6), 0) << app.host.err;
  int32_t inputs = -1, outputs = -1;
  bool varargin = false, varargout = false;
  ASSERT_EQ(queryFunctionArgCounts(getKernelEngine(k), "_d_", 3, nullptr, 0, false, &inputs,
                                   &outputs, &varargin, &varargout),
            0);
  EXPECT_EQ(inputs, 0);
  EXPECT_EQ(outputs, 11);
  // Not saved data; a name that does not fit.
  char name[4];
  int32_t length = 0;
  EXPECT_EQ(parseSavedDataHeader("%OV\n", 4, name, 4, &length), KernelErrorNotDataFile);
  EXPECT_EQ(parseSavedDataHeader("%OV long", 8, name, 4, &length), KernelErrorExhaustedResources);
}

// Embedded files of an application, read through the kernel's hooks.
struct FilesApp : KernelApp {
  FilesApp() {
    file("t", std::string("a\r\nb\r", 5));
    file("split", "x\r\ny");
    file("b64", "QUJD\nREU=");
    ready("");
  }
  void file(const std::string& name, const std::string& text) {
    std::vector<int32_t> payload = textWords(name);
    std::vector<int32_t> data = textWords(text);
    payload.insert(payload.end(), data.begin(), data.end());
    items.plain(ItemKindEmbeddedFile, payload);
  }
  // efopen(name [, mode]) run in the instance; the descriptor or -status.
  int open(const char* name, const char* mode = nullptr, int32_t instance = -1) {
    KernelContext* kernel = host.kernel();
    EngineContext* engine = getKernelEngine(kernel);
    initBuiltinCallContext(kernel, instance < 0 ? id : instance, 0);
    pushByteString(engine, -1, name);
    if (mode != nullptr) pushByteString(engine, -1, mode);
    int nargin = mode != nullptr ? 2 : 1;
    int st = efopenBuiltin(engine, nargin, 1, &kernel->builtinCall);
    if (st != 0) {
      popValues(engine, nargin);
      return -st;
    }
    double fd = 0;
    popRealScalar(engine, &fd);
    return int(fd);
  }
  std::string read(int fd, int size) {
    char buffer[64];
    int count = 0;
    int st =
        embeddedFileReadHook(host.engine(), fd, buffer, size, &count, &host.kernel()->builtinCall);
    return st != 0 ? "#" + std::to_string(st) : std::string(buffer, size_t(count));
  }
  int control(int fd, int command, int32_t* value) {
    return embeddedFileControlHook(host.engine(), fd, command, value, &host.kernel()->builtinCall);
  }
};

TEST(EmbeddedFiles, TextAndBase64Reading) {
  FilesApp app;
  int fd = app.open("t");
  ASSERT_GT(fd, 0);
  EXPECT_EQ(app.read(fd, 64), "a\nb\n");
  EXPECT_EQ(app.read(fd, 64), "#305");
  // A CR LF pair split between two reads gives two line ends.
  int split = app.open("split", "text");
  EXPECT_EQ(app.read(split, 2), "x\n");
  EXPECT_EQ(app.read(split, 64), "\ny");
  int32_t value = -1;
  EXPECT_EQ(app.control(split, StreamControlSeekEnd, &value), 0);
  value = 0;
  EXPECT_EQ(app.control(split, StreamControlTell, &value), 0);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(app.read(split, 64), "y");
  int b64 = app.open("b64", "base64");
  EXPECT_EQ(app.read(b64, 3), "ABC");
  EXPECT_EQ(app.read(b64, 64), "DE");
  EXPECT_EQ(app.read(b64, 64), "#305");
  value = 1;
  EXPECT_EQ(app.control(b64, StreamControlSeekStart, &value), 0);
  EXPECT_EQ(app.read(b64, 2), "BC");
  value = -2;
  EXPECT_EQ(app.control(b64, StreamControlSeekEnd, &value), 0);
  EXPECT_EQ(app.read(b64, 64), "DE");
  EXPECT_EQ(app.control(b64, 7, &value), ErrorIllegal);
  EXPECT_EQ(app.open("t", "binary"), -ErrorUnknownOption);
  EXPECT_EQ(app.open("none"), -300);
  EXPECT_EQ(embeddedFileWriteHook(app.host.engine(), fd, "x", 1, &app.host.kernel()->builtinCall),
            ErrorIo);
  EXPECT_EQ(app.read(12345, 4), "#301");
}

TEST(EmbeddedFiles, SlotsBelongToTheirInstance) {
  FilesApp app;
  std::vector<int> fds;
  for (int i = 0; i < 32; i++) fds.push_back(app.open("t"));
  EXPECT_EQ(app.open("t"), -ErrorTooManyOpenFiles);
  EXPECT_EQ(embeddedFileCloseHook(app.host.engine(), fds[7], &app.host.kernel()->builtinCall), 0);
  EXPECT_EQ(app.open("t"), fds[7]);
  EXPECT_EQ(embeddedFileCloseHook(app.host.engine(), -1, &app.host.kernel()->builtinCall), 0);
  // A second application with other files at the same places: a descriptor
  // reads its own instance's file whichever instance is current.
  KernelContext* k = app.host.kernel();
  int32_t other = 0;
  ASSERT_EQ(newInstance(k, &other), 0);
  ItemBuilder items(k, other, "other");
  std::vector<int32_t> payload = textWords("t");
  std::vector<int32_t> data = textWords("zzzzz");
  payload.insert(payload.end(), data.begin(), data.end());
  items.plain(ItemKindEmbeddedFile, payload);
  int fd = app.open("t");
  initBuiltinCallContext(k, other, 0);
  EXPECT_EQ(app.read(fd, 2), "a\n");
  // Closing the instance closes its files.
  ASSERT_EQ(closeInstance(&app.host.handle, app.id), 0);
  EXPECT_EQ(app.read(fd, 2), "#301");
}

}  // namespace application_builtins_test
