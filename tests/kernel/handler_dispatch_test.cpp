/*
 * Builds small applications in a test kernel and checks how their handlers are dispatched: which
 * make handlers run first, what a handler gets as input, when its outputs are stored, and what a
 * failure leaves behind. Most tests declare variables, add handler items that name functions, load
 * the function source with ready(), and then run an item by its index. Results are read back as
 * text: variable values, printed output and error messages. The words printed by disp trace which
 * functions ran, so their order is part of what is expected.
 */
#include "kernel/handler_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/status.h"
#include "kernel/base/kernel_status.h"
#include "kernel/growth_request.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"
#include "records/plot_memory.h"
#include "tests/support/kernel_app.h"
#include "tests/support/kernel_test_host.h"

namespace handler_dispatch_test {

using App = KernelApp;

// A changed input only unsets what depends on it; the recomputation waits until a handler needs
// the result. setgain stores 5 in gain, which clears speed and, through it, limit. Running use
// then asks for limit, so mkspeed gives 2 * 5 = 10 first and mklimit gives 10 + 1 = 11 after it.
TEST(HandlerDispatch, MakeHandlersRecomputeWhatAHandlerNeeds) {
  App app;
  int32_t gain = app.var("gain"), speed = app.var("speed"), limit = app.var("limit"),
          seen = app.var("seen");
  // Outputs come before inputs: this item computes speed from gain. Both lists pair up by position
  // with the function's results and parameters, so the names in the source text need not match the
  // variables.
  app.items.handler(ItemKindMake, nameId(app.k, "mkspeed"), {speed}, {gain});
  app.items.handler(ItemKindMake, nameId(app.k, "mklimit"), {limit}, {speed});
  int32_t setgain = app.items.handler(ItemKindResize, nameId(app.k, "setgain"), {gain}, {});
  int32_t use = app.items.handler(ItemKindIdle, nameId(app.k, "use"), {seen}, {limit});
  app.ready(
      "function s = mkspeed(g)\n disp('speed'); s = 2 * g;\nendfunction\n"
      "function l = mklimit(s)\n disp('limit'); l = s + 1;\nendfunction\n"
      "function g = setgain()\n g = 5;\nendfunction\n"
      "function r = use(l)\n disp('use'); r = l;\nendfunction\n");
  // These values already agree with the make functions (2 * 1 = 2 and 2 + 1 = 3), so speed and
  // limit are unset below because gain changed, not because they were wrong before.
  app.set(gain, "1");
  app.set(speed, "2");
  app.set(limit, "3");
  ASSERT_EQ(app.run(setgain, ItemKindResize), 0) << app.host.err;
  EXPECT_EQ(app.value(gain), "5");
  EXPECT_EQ(app.value(speed), "unset");
  EXPECT_EQ(app.value(limit), "unset");
  // Both make functions print a word when called, so empty output shows that neither ran along
  // with the resize handler.
  EXPECT_EQ(app.host.out, "");
  ASSERT_EQ(app.run(use, ItemKindIdle), 0) << app.host.err;
  EXPECT_EQ(app.host.out, "speed\nlimit\nuse\n");
  EXPECT_EQ(app.value(seen), "11");
  EXPECT_EQ(app.value(limit), "11");
}

// The next make item is always the first in item order whose inputs are
// valid and that computes a needed variable; a second item computing a
// variable that is already valid does not run, and an item whose input
// nothing computes waits for ever without stopping the pass.
TEST(HandlerDispatch, MakeItemsRunInTheOrderOfTheRestartRule) {
  App app;
  int32_t a = app.var("a"), b = app.var("b"), c = app.var("c"), d = app.var("d"), z = app.var("z"),
          seen = app.var("seen");
  // The first items listed cannot run yet: mkc1 waits for a, mkd for b and c, mkc2 for z. So mkb
  // runs first, then mka, then mkc1 with c = 1 + 1 = 2, and last mkd with d = 3 * 2 = 6.
  app.items.handler(ItemKindMake, nameId(app.k, "mkc1"), {c}, {a});
  app.items.handler(ItemKindMake, nameId(app.k, "mkd"), {d}, {b, c});
  app.items.handler(ItemKindMake, nameId(app.k, "mkc2"), {c}, {z});
  app.items.handler(ItemKindMake, nameId(app.k, "mkb"), {b}, {});
  app.items.handler(ItemKindMake, nameId(app.k, "mka"), {a}, {});
  int32_t use = app.items.handler(ItemKindIdle, nameId(app.k, "use"), {seen}, {d});
  app.ready(
      "function c = mkc1(a)\n disp('c1'); c = a + 1;\nendfunction\n"
      "function c = mkc2(z)\n disp('c2'); c = z;\nendfunction\n"
      "function d = mkd(b, c)\n disp('d'); d = b * c;\nendfunction\n"
      "function b = mkb()\n disp('b'); b = 3;\nendfunction\n"
      "function a = mka()\n disp('a'); a = 1;\nendfunction\n"
      "function r = use(d)\n r = d;\nendfunction\n");
  ASSERT_EQ(app.run(use, ItemKindIdle), 0) << app.host.err;
  EXPECT_EQ(app.host.out, "b\na\nc1\nd\n");
  EXPECT_EQ(app.value(seen), "6");
  EXPECT_EQ(app.value(z), "unset");
  // Nothing left to compute: no make item runs again.
  app.host.out.clear();
  ASSERT_EQ(app.run(use, ItemKindIdle), 0) << app.host.err;
  EXPECT_EQ(app.host.out, "");
  // A changed a unsets what depends on it, c and d, and only those run.
  ASSERT_EQ(invalidateDependants(app.k, app.id, a, true), 0);
  // b does not depend on a and keeps its value. a stays valid too, which is why neither "a" nor
  // "b" is printed by the next run.
  EXPECT_EQ(app.value(b), "3");
  EXPECT_EQ(app.value(c), "unset");
  ASSERT_EQ(app.run(use, ItemKindIdle), 0) << app.host.err;
  EXPECT_EQ(app.host.out, "c1\nd\n");
}

// A handler can read an input from the undo level before the current one while it writes to the
// current one. The -1 in the last list marks a as such an input: a is 1 in the level below and 2
// in the open one, so copy gets 1 and b becomes 1.
TEST(HandlerDispatch, PreviousLevelInputsAndCurrentLevelOutputs) {
  App app;
  int32_t a = app.var("a"), b = app.var("b");
  int32_t drag = app.items.handler(ItemKindMouseDrag, nameId(app.k, "copy"), {b}, {a}, {-1});
  app.ready("function r = copy(x)\n r = x;\nendfunction\n");
  app.set(a, "1");
  ASSERT_EQ(openUndoLevel(getVariableStore(app.k), app.id, 1), 0);
  app.set(a, "2");
  ASSERT_EQ(app.run(drag, ItemKindMouseDrag, true, true, "mousedrag"), 0) << app.host.err;
  EXPECT_EQ(app.value(b), "1");
  EXPECT_EQ(app.value(a), "2");
  // The level below still has no b, so the output went into the open level only.
  EXPECT_EQ(app.value(b, 1), "unset");
}

TEST(HandlerDispatch, EventInputsOnlyForMouseHandlers) {
  App app;
  int32_t r = app.var("r");
  int32_t key = app.items.handler(ItemKindKeyDown, nameId(app.k, "kx"), {r}, {SpecialX}, {0, 0});
  app.ready("function r = kx(x)\n r = isempty(x);\nendfunction\n");
  // Both runs see the same event, with x = 4 and its valid bit set, and differ only in the fourth
  // argument of run. With false the input arrives empty and isempty gives true; with true the
  // handler gets the coordinate.
  app.k->event.x = 4;
  app.k->event.validBits = EventHasX;
  ASSERT_EQ(app.run(key, ItemKindKeyDown, false, false, "keydown"), 0) << app.host.err;
  EXPECT_EQ(app.value(r), "true");
  ASSERT_EQ(app.run(key, ItemKindKeyDown, false, true, "keydown"), 0) << app.host.err;
  EXPECT_EQ(app.value(r), "false");
  // The event kind is the handler's only while it runs.
  EXPECT_EQ(app.k->event.eventKind, 0);
}

// An item without a function hands its inputs straight to its outputs, and an input of this size
// is a number, not a variable. The offset of 2^30 is taken off again: 2^30 + 5 gives 5, and -2^30
// - 1 gives -1.
TEST(HandlerDispatch, LiteralInputsStandAsResults) {
  App app;
  int32_t a = app.var("a"), b = app.var("b");
  int32_t h = app.items.handler(ItemKindResize, HandlerNoFunction, {a, b},
                                {(int32_t(1) << 30) + 5, -(int32_t(1) << 30) - 1});
  app.ready("");
  ASSERT_EQ(app.run(h, ItemKindResize), 0) << app.host.err;
  EXPECT_EQ(app.value(a), "5");
  EXPECT_EQ(app.value(b), "-1");
}

TEST(HandlerDispatch, HandlersThatCannotRun) {
  App app;
  int32_t a = app.var("a"), b = app.var("b");
  int32_t notCallable = app.items.handler(ItemKindDraw, HandlerNotCallable, {a}, {});
  int32_t missing = app.items.handler(ItemKindDraw, 123456, {a}, {});
  // fails assigns both results before it raises its error, so the checks can tell whether a failed
  // run stores anything: a must stay 7 and b unset.
  int32_t fails = app.items.handler(ItemKindDraw, nameId(app.k, "fails"), {a, b}, {});
  int32_t ok = app.items.handler(ItemKindDraw, nameId(app.k, "fine"), {a}, {});
  app.ready(
      "function [p, q] = fails()\n p = 1; q = 2; error('boom');\nendfunction\n"
      "function p = fine()\n p = 3;\nendfunction\n");
  app.set(a, "7");
  EXPECT_EQ(app.run(notCallable, ItemKindDraw), 12);
  EXPECT_EQ(app.run(missing, ItemKindDraw), 10010);
  // Emptied so that the text checked below belongs to the next failure alone.
  app.host.err.clear();
  EXPECT_NE(app.run(fails, ItemKindDraw), 0);
  EXPECT_EQ(app.value(a), "7");
  EXPECT_EQ(app.value(b), "unset");
  EXPECT_NE(app.host.err.find("boom"), std::string::npos) << app.host.err;
  // 16 is the length of "in draw handler" with its newline, so this compares the very end of the
  // error text.
  EXPECT_EQ(app.host.err.substr(app.host.err.size() - 16), "in draw handler\n");
  // A second top-level handler while one runs runs nothing.
  app.k->handlerRunning = 1;
  // The flag set by hand stands for a running handler. It alone causes the refusal, since the same
  // call succeeds and stores 3 once the flag is 0 again.
  EXPECT_EQ(app.run(ok, ItemKindDraw), KernelStatusCancelled);
  EXPECT_EQ(app.value(a), "7");
  app.k->handlerRunning = 0;
  EXPECT_EQ(app.run(ok, ItemKindDraw), 0);
  EXPECT_EQ(app.value(a), "3");
  // A finished run must leave the flag at 0, or the next top-level handler would be refused.
  EXPECT_EQ(app.k->handlerRunning, 0);
}

// A failure that stores no message of its own (memory that cannot grow)
// after an earlier failure is told with its own text, function and line,
// never the earlier handler's.
TEST(HandlerDispatch, ALaterFailureReportsItsOwnPlace) {
  App app;
  int32_t a = app.var("a");
  int32_t fails = app.items.handler(ItemKindResize, nameId(app.k, "failing"), {a}, {});
  int32_t big = app.items.handler(ItemKindResize, nameId(app.k, "big"), {a}, {});
  app.ready(
      "function p = failing()\n p = 1;\n error('first failure');\nendfunction\n"
      "function p = big()\n p = 2;\n p = zeros(9000, 9000);\nendfunction\n");
  int first = app.run(fails, ItemKindResize);
  ASSERT_NE(first, 0);
  EXPECT_NE(std::string(getKernelErrorMessage(app.k, first)).find("first failure"),
            std::string::npos);
  int second = app.run(big, ItemKindResize);
  ASSERT_NE(second, 0);
  std::string text = getKernelErrorMessage(app.k, second);
  EXPECT_EQ(text.find("first failure"), std::string::npos) << text;
  EXPECT_NE(text.find("big;7)"), std::string::npos) << text;
  // A status with no current failure at all gets the status's own text.
  std::string generic = getKernelErrorMessage(app.k, 46);
  // rfind limited to position 0 can only match at the start, so this tests for a prefix.
  EXPECT_EQ(generic.rfind("Wrong type", 0), 0u) << generic;
}

TEST(HandlerDispatch, OutputsAreStoredAllOrNone) {
  // The smallest kernel: the second output does not fit until the block
  // grows, and the rerun must not see the first output stored.
  App app(32 * 2048 + KernelHeaderSize + 8, 0);
  ASSERT_EQ(app.host.status(), 0);
  int32_t a = app.var("a"), b = app.var("b"), c = app.var("c");
  // a and b are inputs as well as outputs, so a rerun would read whatever the first attempt had
  // stored. Had a been stored early, it would end as 3 instead of 2.
  int32_t bump = app.items.handler(ItemKindResize, nameId(app.k, "bump"), {a, b}, {a, b});
  int32_t check = app.items.handler(ItemKindResize, nameId(app.k, "check"), {c}, {b});
  app.ready(
      "function [p, q] = bump(a, b)\n [p, q] = deal(a + 1, b + 1);\nendfunction\n"
      "function r = check(b)\n r = all(b == 2) && numel(b) == 800;\nendfunction\n");
  EXPECT_EQ(app.k->variableStoreBytes, 12288);
  app.set(a, "1");
  // 800 doubles take 6400 bytes. The old and the new b together need 12800, more than the 12288
  // bytes the store starts with, so they do not fit side by side before a growth.
  app.set(b, "ones(1, 800)");
  ASSERT_EQ(app.run(bump, ItemKindResize), 0) << app.host.err;
  // Without a growth there would have been no rerun, and the value of a would prove nothing.
  EXPECT_GT(app.host.growths, 0);
  EXPECT_EQ(app.value(a), "2");
  ASSERT_EQ(app.run(check, ItemKindResize), 0) << app.host.err;
  EXPECT_EQ(app.value(c), "true");
}

TEST(HandlerDispatch, InitialisingAnApplication) {
  App app;
  int32_t count = app.var("count");
  app.items.title("Counter");
  int32_t figure = app.items.textItem(ItemKindFigure, "main");
  int32_t draw = app.items.handler(ItemKindDraw, nameId(app.k, "drawit"), {}, {count});
  app.ready("function drawit(n)\nendfunction\n");
  ASSERT_EQ(initInstance(&app.host.handle, app.id), 0) << app.host.err;
  InstanceRecord* r = findInstanceRecord(app.k, app.id);
  EXPECT_EQ(r->running, 1);
  EXPECT_EQ(r->applicationFlag, 1);
  // This application has no idle handler, so the state is 0; the second one below has one and gets
  // 2.
  EXPECT_EQ(r->idleState, 0);
  // plotRef counts items from the application's header, while drawHandler holds the handler's item
  // index as it is.
  EXPECT_EQ(r->subplots[0].plotRef, figure - app.items.header());
  EXPECT_EQ(r->subplots[0].drawHandler, draw);
  EXPECT_STREQ(r->subplots[0].title, "main");

  // Init handlers run in order; terminate handlers run before a second
  // initialisation; a failing init handler leaves the instance stopped.
  App second;
  int32_t n = second.var("n");
  // Items of different kinds are interleaved here. The kind decides when an item runs, and the
  // item order counts within one kind: one sets n to 1, then two raises it to 2.
  second.items.handler(ItemKindInit, nameId(second.k, "one"), {n}, {});
  second.items.handler(ItemKindTerminate, nameId(second.k, "bye"), {}, {});
  second.items.handler(ItemKindInit, nameId(second.k, "two"), {n}, {n});
  // The idle item shares the function one with an init item. Initialising does not run it, or the
  // output would hold a further "one" after "two".
  second.items.handler(ItemKindIdle, nameId(second.k, "one"), {n}, {});
  second.ready(
      "function n = one()\n disp('one'); n = 1;\nendfunction\n"
      "function n = two(n)\n disp('two'); n = n + 1;\nendfunction\n"
      "function bye()\n disp('bye');\nendfunction\n");
  ASSERT_EQ(initInstance(&second.host.handle, second.id), 0) << second.host.err;
  EXPECT_EQ(second.value(n), "2");
  EXPECT_EQ(findInstanceRecord(second.k, second.id)->idleState, 2);
  ASSERT_EQ(initInstance(&second.host.handle, second.id), 0) << second.host.err;
  EXPECT_EQ(second.host.out, "one\ntwo\nbye\none\ntwo\n");
  ASSERT_EQ(closeInstance(&second.host.handle, second.id), 0);
  EXPECT_EQ(second.host.out, "one\ntwo\nbye\none\ntwo\nbye\n");
  EXPECT_EQ(findInstanceRecord(second.host.kernel(), second.id), nullptr);
  EXPECT_FALSE(isInstanceLoaded(second.host.kernel(), second.id));
}

// A terminate handler that fails does not stop a reset: its error is
// answered, the init handlers ran, and the idle handler is on again.
TEST(HandlerDispatch, AFailingTerminateHandlerStillResets) {
  App app;
  int32_t n = app.var("n");
  app.items.handler(ItemKindInit, nameId(app.k, "one"), {n}, {});
  app.items.handler(ItemKindTerminate, nameId(app.k, "bye"), {}, {});
  app.items.handler(ItemKindIdle, nameId(app.k, "one"), {n}, {});
  app.ready(
      "function n = one()\n disp('one'); n = 1;\nendfunction\n"
      "function bye()\n error('cannot say bye');\nendfunction\n");
  // The first initialisation succeeds although bye would fail, because terminate handlers run only
  // when an initialised application is reset or closed.
  ASSERT_EQ(initInstance(&app.host.handle, app.id), 0) << app.host.err;
  // The second round shows that a reset that answered an error can be repeated: bye is reached and
  // fails again, and one still runs. With the first initialisation that makes three "one" lines.
  for (int reset = 0; reset < 2; reset++) {
    int status = initInstance(&app.host.handle, app.id);
    EXPECT_GT(status, 0);
    EXPECT_NE(std::string(getKernelErrorMessage(app.host.kernel(), status)).find("cannot say bye"),
              std::string::npos);
    InstanceRecord* r = findInstanceRecord(app.host.kernel(), app.id);
    EXPECT_EQ(r->running, 1);
    EXPECT_EQ(r->idleState, 2);
    EXPECT_TRUE(isInstanceRunning(app.host.kernel(), app.id));
  }
  EXPECT_EQ(app.host.out, "one\none\none\n");
}

TEST(HandlerDispatch, LibrarySourcesComeFromTheItems) {
  App app;
  app.items.functionSource("function y = twice(x)\n y = 2 * x;\nendfunction\n");
  char buffer[256];
  int32_t count = -1, line = -1;
  // The outputs start with values that differ from the expected ones, so the 1 in line and the 0
  // in sandboxed must have been written by the hook.
  uint8_t sandboxed = 9;
  BuiltinCallContext* call = &app.k->builtinCall;
  // Status 300 refuses a request: first for a library name that belongs to no application here,
  // then for "_OV_app" with a file type other than the "nvx" accepted last.
  EXPECT_EQ(applicationLibraryReadHook(app.host.engine(), "_OV_nobody", "nvx", nullptr, buffer,
                                       sizeof buffer, &count, &line, &sandboxed, call),
            300);
  EXPECT_EQ(applicationLibraryReadHook(app.host.engine(), "_OV_app", "m", nullptr, buffer,
                                       sizeof buffer, &count, &line, &sandboxed, call),
            300);
  ASSERT_EQ(applicationLibraryReadHook(app.host.engine(), "_OV_app", "nvx", nullptr, buffer,
                                       sizeof buffer, &count, &line, &sandboxed, call),
            0);
  EXPECT_EQ(std::string(buffer, size_t(count)),
            "function y = twice(x)\n y = 2 * x;\nendfunction\n");
  EXPECT_EQ(line, 1);
  EXPECT_EQ(sandboxed, 0);
}

// At a block that cannot grow, the overflow is raised for the handler's
// try; its catch block, still short of room while what filled the block
// lives, may take a little of the headroom kept beside the block, once per
// run: a catch block that fills memory again gets its overflow raised.
TEST(HandlerDispatch, ACatchBlockAtTheLimitGetsHeadroomOnce) {
  struct Case {
    const char* catchBlock;
    int status;
    const char* result;
  };
  // The first catch block needs little room, and its result ends in 1 because c still holds more
  // than 1000 cells. The second fills memory again inside a try of its own, yet 'refused' must not
  // be stored: the run ends with the error and a stays unset.
  const Case cases[] = {
      {" r = sprintf('caught after %d', numel(c) > 1000);\n", 0, "caught after 1"},
      {" d = {};\n try\n  while true, d{end+1} = 1; end\n catch\n  r = 'refused';\n end\n",
       ErrorOutOfMemory, "unset"},
  };
  for (const Case& c : cases) {
    App app;
    int32_t a = app.var("a");
    int32_t h = app.items.handler(ItemKindResize, nameId(app.k, "fill"), {a}, {});
    app.ready(std::string("function r = fill()\n disp('once'); c = {};\n try\n"
                          "  while true, c{end+1} = 1; end\n catch\n") +
              c.catchBlock + " end\nendfunction\n");
    // Taken before the handler runs, so that the last two checks measure the growth of the run
    // itself: more than nothing, but at most CatchRoomBytes.
    const int64_t start = app.host.size();
    app.host.growIntoHeadroomOnly(start + (int64_t(16) << 20));
    EXPECT_EQ(app.run(h, ItemKindResize), c.status) << app.host.err;
    // A single "once" shows that the handler was not started over when memory ran out, unlike bump
    // above, which is rerun after the block has grown.
    EXPECT_EQ(app.host.out, "once\n");
    EXPECT_EQ(app.value(a), c.result) << c.catchBlock;
    EXPECT_GT(app.host.adapter.size, start);
    EXPECT_LE(app.host.adapter.size, start + CatchRoomBytes) << c.catchBlock;
  }
}

}  // namespace handler_dispatch_test
