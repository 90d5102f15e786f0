// End-to-end: programs run by the script runner with the descriptor stack
// cut to every room from none upwards before each instruction in turn; the
// runner grows the block and runs the instruction again, and the program
// writes what it writes when it never runs short; some programs have the
// data stack or the variable heap cut instead. A caught error's message
// shown by disp, calls with comma lists, anonymous functions and cellfun by
// a function's name, the ODE driver's start and apply once went wrong when
// run again.
#include <string>
#include <tuple>

#include "engine/natives/sets.h"
#include "tests/support/room_cut.h"
#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_room_cut.h"

namespace e2e_retry_rooms_test {

using testsupport::CutRun;
using testsupport::RoomCut;

using e2e::runCut;

const char* const Programs[] = {
    "try\n  error('my:id', 'boom %d', 3);\ncatch e\n  disp(e.message)\n  disp(e.identifier)\nend\n"
    "disp(lasterr())\n",
    "c = {1, 2, 3};\nh = @add3;\ndisp(h(c{:}))\ndisp(feval(h, c{:}))\nfprintf('%d\\n', c{:});\n"
    "s(2).f = @add3;\ndisp(s(2).f(c{:}))\n"
    "function r = add3(a, b, c)\n  r = 100 * a + 10 * b + c;\n",
    "h = @(v) numel(v);\ndisp(h([5 6 7]))\nc = {[], 1, 'ab', {}};\n"
    "disp(cellfun('isempty', c))\ndisp(cellfun(@numel, c))\n",
    // Calls of user functions and their returns: recursion, no output, two
    // outputs, frames holding a matrix and a string, four scalar arguments
    // from the script's text and from a function.
    "disp(fib(3))\nnone(1);\n[p, q] = two(3);\ndisp(p)\ndisp(q)\ndisp(add4(1, 2, 3, 4) + via4(5))\n"
    "function r = fib(n)\n  if n < 2, r = n; else, r = fib(n-1) + fib(n-2); end\n"
    "function r = add4(a, b, c, d)\n  r = a + b + c + d;\n"
    "function r = via4(x)\n  r = add4(x, 1, 2, 3) * 2;\n"
    "function none(x)\n  y = x;\n"
    "function [a, b] = two(x)\n  m = [x x];\n  a = sum(m);\n  b = ['v' 'w'];\n",
};

class RetryRooms : public ::testing::TestWithParam<const char*> {};

TEST_P(RetryRooms, EveryInstructionRunsAgainAsItWasAtEveryDescriptorRoom) {
  const char* text = GetParam();
  testsupport::expectSameAtEveryRoom([text](RoomCut cut) { return runCut(text, cut); }, text,
                                     testsupport::CutArea::Descriptors, 512);
}

INSTANTIATE_TEST_SUITE_P(Programs, RetryRooms, ::testing::ValuesIn(Programs));

// The same calls with the data stack cut: the outputs of a return need
// room for their cells.
TEST(RetryRoomsCalls, ReturnsRunAgainAtEveryDataRoom) {
  const std::string text = Programs[3];
  testsupport::expectSameAtEveryRoom([&text](RoomCut cut) { return runCut(text, cut); }, text,
                                     testsupport::CutArea::Data, 64);
}

// And with the variable heap cut: the entry's argument blocks and the first
// stores into a callee's outputs need heap room.
TEST(RetryRoomsCalls, CallsRunAgainAtEveryHeapRoom) {
  const std::string text = Programs[3];
  testsupport::expectSameAtEveryRoom([&text](RoomCut cut) { return runCut(text, cut); }, text,
                                     testsupport::CutArea::Heap, 64);
}

// The ODE driver's start gathers the named options into one struct in place:
// data cut at every room before each instruction up to just past the call
// once made it gather, then run short, and run again over the gathered
// arguments ("Wrong type 'ode23'").
TEST(RetryRoomsOde, DriverStartRunsAgainOverItsOwnArgumentsAtEveryDataRoom) {
  const std::string text =
      "[t, y, te] = ode23(@(t,y) -y, [0 0.5], ones(3, 1), EventTime=[0.3 0.1]);\n"
      "fprintf('%.17g %.17g %.17g %d\\n', sum(t), sum(y(:)), sum(te), size(t, 1))\n";
  testsupport::expectSameAtEveryRoom([&text](RoomCut cut) { return runCut(text, cut); }, text,
                                     testsupport::CutArea::Data, 4096, 16);
}

// setdiff, intersect and union of numbers with one output sort their
// arguments in place: data cut before each instruction of the calls must
// leave the arguments as they were for the run after growth (the zero kept
// is a's first, -0, with +0 after it). Past the length from which the radix
// sort needs its workspace; the rooms go in steps across the result and the
// workspace, where every room between two steps fails at the same check.
TEST(RetryRoomsSets, OneOutputSetsOfNumbersRunAgainAtEveryDataRoom) {
  const std::string setup =
      "x = mod((1:260) * 37, 101) - 50; x(x == 7) = NaN; x(5) = -0;\n"
      "s = x(3:4:end); s = s(s ~= 0);\n";
  const std::string calls = setup + "d = setdiff(x, s); c = intersect(x, s); u = union(x, s);\n";
  const std::string text = calls + "disp(md5(dumpvar({d, c, u, x, s})))\n";
  // The turns of the calls: from the end of the setup to the end of calls.
  const int64_t first = runCut(setup, RoomCut{}).turns - 1, last = runCut(calls, RoomCut{}).turns;
  testsupport::expectSameAtEveryRoom([&text](RoomCut cut) { return runCut(text, cut); }, text,
                                     testsupport::CutArea::Data, 8192, last, first, 257);
}

// The index forms of setdiff, intersect and union of numbers and ismember
// walking both sets also rewrite their arguments in place, and drop them
// before pushing their outputs: a data cut before each instruction of the
// calls must leave them as they were (x holds one NaN and both zeros).
TEST(RetryRoomsSets, IndexOutputsAndWalkedMembershipRunAgainAtEveryDataRoom) {
  const std::string setup =
      "x = mod((1:260) * 37, 101) - 50; x(find(x == 7, 1)) = NaN; x(5) = -0; x(9) = 0;\n"
      "s = x(3:4:end); s = s(s ~= 0 & ~isnan(s));\n";
  const std::string calls = setup +
                            "[d, i] = setdiff(x, s); [c, ia, ib] = intersect(x, s);\n"
                            "[u, ua, ub] = union(x, s); m = ismember(x, s);\n";
  const std::string text = calls + "disp(md5(dumpvar({d, i, c, ia, ib, u, ua, ub, m, x, s})))\n";
  setMemberWalkForTests(1);
  const int64_t first = runCut(setup, RoomCut{}).turns - 1, last = runCut(calls, RoomCut{}).turns;
  testsupport::expectSameAtEveryRoom([&text](RoomCut cut) { return runCut(text, cut); }, text,
                                     testsupport::CutArea::Data, 8192, last, first, 257);
  setMemberWalkForTests(0);
}

// ismember of cells of strings takes its hash table past the top after
// pushing t: a data cut before each instruction of the call must leave the
// cells as they were.
TEST(RetryRoomsSets, MembershipOfStringsRunsAgainAtEveryDataRoom) {
  const std::string setup =
      "c = cell(1, 90); for k = 1:90, c{k} = sprintf('é%d', mod(k * 7, 41)); end\n"
      "s = [c(1:5:end), {'', 'x'}];\n";
  const std::string calls = setup + "m = ismember(c, s); n = ismember(s, c);\n";
  const std::string text = calls + "disp(md5(dumpvar({m, n, c, s})))\n";
  const int64_t first = runCut(setup, RoomCut{}).turns - 1, last = runCut(calls, RoomCut{}).turns;
  testsupport::expectSameAtEveryRoom([&text](RoomCut cut) { return runCut(text, cut); }, text,
                                     testsupport::CutArea::Data, 8192, last, first, 257);
}

// The ODE driver's frame takes a heap block for each of its inputs: a heap
// cut before the call once let the start gather the options and then fail
// to enter the frame, and run again over the gathered arguments ("Wrong
// type 'ode23'").
TEST(RetryRoomsOde, DriverStartRunsAgainOverItsOwnArgumentsAtEveryHeapRoom) {
  const std::string text =
      "[t, y, te] = ode23(@(t,y) -y, [0 0.5], ones(3, 1), EventTime=[0.3 0.1]);\n"
      "fprintf('%.17g %.17g %.17g %d\\n', sum(t), sum(y(:)), sum(te), size(t, 1))\n";
  testsupport::expectSameAtEveryRoom([&text](RoomCut cut) { return runCut(text, cut); }, text,
                                     testsupport::CutArea::Heap, 4096, 16);
}

// Inside the driver, where it calls the derivative through apply with a
// result count (turns 270 to 290 hold such calls): apply ran short and put
// the count back with a push, which asks for a spare cell, and the run
// again found the elements spread ("Wrong type 'apply'" at turn 279).
TEST(RetryRoomsOde, DriverCallsTheDerivativeAgainAtEveryDataRoom) {
  const std::string text =
      "[t, y, te] = ode23(@(t,y) -y, [0 0.5], ones(3, 1), EventTime=[0.3 0.1]);\n"
      "fprintf('%.17g %.17g %.17g %d\\n', sum(t), sum(y(:)), sum(te), size(t, 1))\n";
  testsupport::expectSameAtEveryRoom([&text](RoomCut cut) { return runCut(text, cut); }, text,
                                     testsupport::CutArea::Data, 4096, 290, 270);
}

// apply on a list or cell array, with a result count given (of another
// class too) or asked of the function, by value and through feval, in
// every area.
const char* const ApplyPrograms[] = {
    "f = @(a, b) a + 10 * b;\nr = apply(f, {1, 2});\ndisp(r{1})\n"
    "r = apply(@max, {[3 1 2]}, 2);\ndisp(r{2})\n",
    "r = feval('apply', @plus, {4, 5}, 1);\ndisp(r{1})\n"
    "c = cell(1, 2); c{1} = 7; c{2} = 8;\nr = apply('minus', c, int8(1));\ndisp(r{1})\n",
};

class ApplyRetryRooms
    : public ::testing::TestWithParam<std::tuple<const char*, testsupport::CutArea>> {};

TEST_P(ApplyRetryRooms, EveryInstructionRunsAgainAsItWas) {
  const char* text = std::get<0>(GetParam());
  const testsupport::CutArea area = std::get<1>(GetParam());
  testsupport::expectSameAtEveryRoom([text](RoomCut cut) { return runCut(text, cut); }, text, area,
                                     area == testsupport::CutArea::Descriptors ? 512 : 4096);
}

INSTANTIATE_TEST_SUITE_P(Programs, ApplyRetryRooms,
                         ::testing::Combine(::testing::ValuesIn(ApplyPrograms),
                                            ::testing::Values(testsupport::CutArea::Descriptors,
                                                              testsupport::CutArea::Data,
                                                              testsupport::CutArea::Heap)));

// The transforms of a variable make their result where its reference lies,
// and those of a temporary widen it to complex where it lies: data cut at
// every room before each instruction, the run ends as one never short, x
// as it was and every result with its bits.
TEST(RetryRoomsFourier, BorrowedAndWidenedArgumentsRunAgainAtEveryDataRoom) {
  // Cut before each instruction of the first two lines (turns 0 to 41).
  const std::string text =
      "x = [1 2.5 3 4.25; 5 6.5 -7 8.125]; v = [1 2 3.5 4]; y = fft2(x); z = fft2(x + 1);\n"
      "w = fft(v); u = ifft2(x * 1i); x = fft2(x); q = fft(v + 0, [], 2);\n"
      "s = [y(:); z(:); w(:); u(:); x(:); q(:); v(:)]; k = (1:numel(s))';\n"
      "fprintf('%.17g %.17g\\n', real(s)' * k, imag(s)' * k);\n";
  testsupport::expectSameAtEveryRoom([&text](RoomCut cut) { return runCut(text, cut); }, text,
                                     testsupport::CutArea::Data, 256, 41);
}

// y = fft(x) and the like make the result in y's block: y's own when it
// has the size (x = fft(x) of a complex x in place), else a new one that
// replaces y's once complete; other lengths and resized x with one work
// array on the stack. Each area cut at every room before every
// instruction: the run ends as one never short, so nothing was lost or
// half written before the run again.
class RetryRoomsFourierInto : public ::testing::TestWithParam<testsupport::CutArea> {};

TEST_P(RetryRoomsFourierInto, ResultsMadeInTheVariableRunAgainAtEveryRoom) {
  const std::string text =
      "x = [1 2.5 3 4.25; 5 6.5 -7 8.125]; y = 1:3; y = fft2(x); z = x * 1i; z = fft(z);\n"
      "w = fft(x, 3, 2); w = ifft(x, [], 2); v = fft(x + 1); x = fft(x, 3); z = ifft2(z);\n"
      "s = [y(:); z(:); w(:); v(:); x(:)]; k = (1:numel(s))';\n"
      "fprintf('%.17g %.17g\\n', real(s)' * k, imag(s)' * k);\n";
  testsupport::expectSameAtEveryRoom([&text](RoomCut cut) { return runCut(text, cut); }, text,
                                     GetParam(), 512, 60, 0, 3);
}

// A variable of more than 1024 elements passed borrowed with trailing
// arguments, along a length of 513 = 27 x 19, into y and into x itself.
TEST_P(RetryRoomsFourierInto, BorrowedWithTrailingArgumentsRunAgainAtEveryRoom) {
  const std::string text =
      "x = reshape(1:1026, 2, 513) .^ 0.5; y = fft(x, [], 2); x = ifft(x, 513, 2);\n"
      "s = [y(:); x(:)]; k = (1:numel(s))';\n"
      "fprintf('%.17g %.17g\\n', real(s)' * k, imag(s)' * k);\n";
  testsupport::expectSameAtEveryRoom([&text](RoomCut cut) { return runCut(text, cut); }, text,
                                     GetParam(), 16384, 30, 0, 251);
}

// A prime length of one chirp-z convolution (131, whose convolution wraps),
// read where x lies with no work copy: into a new y, into x itself, into a
// variable of the result's size, along the rows of a 2 x 131 array, and as
// a temporary.
TEST_P(RetryRoomsFourierInto, PrimeLengthsReadWhereTheyLieRunAgainAtEveryRoom) {
  const std::string text =
      "x = (1:131) .^ 0.5; z = x * 1i + 1; y = fft(x); w = ifft(z); z = fft(z); x = fft(x);\n"
      "v = fft([x; z], [], 2); u = ifft(z(:)); t = sum(fft(w));\n"
      "s = [y(:); z(:); w(:); x(:); v(:); u(:); t]; k = (1:numel(s))';\n"
      "fprintf('%.17g %.17g\\n', real(s)' * k, imag(s)' * k);\n";
  testsupport::expectSameAtEveryRoom([&text](RoomCut cut) { return runCut(text, cut); }, text,
                                     GetParam(), 16384, 60, 0, 67);
}

INSTANTIATE_TEST_SUITE_P(Areas, RetryRoomsFourierInto,
                         ::testing::Values(testsupport::CutArea::Descriptors,
                                           testsupport::CutArea::Data, testsupport::CutArea::Heap));

}  // namespace e2e_retry_rooms_test
