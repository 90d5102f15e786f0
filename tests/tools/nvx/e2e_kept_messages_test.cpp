// End-to-end: what a program says is kept whole. Error messages of any
// length survive error, catch and rethrow, also after the memory has grown;
// argument-count errors name the function called and the counts it takes,
// however it is called; characters above U+FFFF made by char and %c are
// surrogate pairs that read and write as the one UTF-8 character.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_kept_messages_test {

using e2e::Outcome;
using e2e::runSource;

// ---- long messages ----

// Caught, rethrown and read by lasterr: every message of n characters comes
// back whole (a one-line program, so no place is added).
std::string keepsMessage(long n) {
  std::string size = std::to_string(n);
  return "m = repmat('ab', 1, " + size + " / 2); ok = true; try, error('my:id', '%s', m); " +
         "catch e, ok = ok && isequal(e.message, m) && strcmp(e.identifier, 'my:id'); end; " +
         "try, rethrow(e); catch e2, ok = ok && isequal(e2.message, m); end; " +
         "try, error(m); catch e3, ok = ok && isequal(e3.message, m); end; " +
         "ok = ok && isequal(lasterr, m); disp(ok);";
}

class LongMessages : public ::testing::TestWithParam<long> {};

TEST_P(LongMessages, SurviveInAFreshRun) {
  Outcome o = runSource(keepsMessage(GetParam()).c_str());
  EXPECT_EQ(o.exit, 0) << o.err.substr(0, 200);
  EXPECT_EQ(o.out, "true\n");
}

INSTANTIATE_TEST_SUITE_P(Sizes, LongMessages,
                         ::testing::Values(1000L, 10000L, 100000L, 1000000L, 10000000L));

// After earlier errors grew the memory, in growing and shrinking order: the
// sizes of the report (300,000 then 800,000; 2e6 then 1e6) among others. One
// line, so that no message gets a place added.
TEST(LongMessagesAfterGrowth, SurviveInAnyOrder) {
  std::string program;
  for (long n : {300000L, 800000L, 2000000L, 1000000L, 1000L, 4000000L, 10000L})
    program += keepsMessage(n) + " ";
  Outcome o = runSource(program.c_str());
  EXPECT_EQ(o.exit, 0) << o.err.substr(0, 200);
  std::string expected;
  for (int k = 0; k < 7; k++) expected += "true\n";
  EXPECT_EQ(o.out, expected);
}

TEST(LongMessagesUncaught, AreWrittenWhole) {
  Outcome o = runSource("error(repmat('\xc3\xa9', 1, 5000))");
  EXPECT_EQ(o.exit, 1);
  std::string expected;
  for (int k = 0; k < 5000; k++) expected += "\xc3\xa9";
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), expected + "\n");
}

// ---- argument counts ----

struct CountCase {
  const char* name;
  int given;
  const char* expects;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name << " with " << c.given; }

class ArgumentCounts : public ::testing::TestWithParam<CountCase> {};

// Called directly, through a function value, by feval and through cellfun
// and arrayfun: the same message, naming the function and both counts, with
// no blank at its end. (A direct call is refused when it is compiled, so no
// try of the same text catches it.)
TEST_P(ArgumentCounts, NameTheFunctionAndBothCounts) {
  const CountCase& c = GetParam();
  std::string args, cells;
  for (int k = 0; k < c.given; k++) {
    args += k > 0 ? ", 1" : "1";
    cells += ", {1}";
  }
  std::string name = c.name;
  std::string expected = "Wrong number of input arguments (" + std::to_string(c.given) +
                         ") for function '" + name + "': expects " + c.expects + "\n";
  const std::string calls[] = {
      name + "(" + args + ")",
      "g = @" + name + "; g(" + args + ")",
      "feval('" + name + "', " + args + ")",
      "cellfun(@" + name + cells + ")",
      "arrayfun(@" + name + ", " + args + ")",
  };
  for (const std::string& call : calls) {
    if (&call != &calls[0]) {
      Outcome o = runSource(("try, " + call + "; catch e, disp(e.message), end").c_str());
      EXPECT_EQ(o.out, expected) << call;
    }
    Outcome uncaught = runSource(call.c_str());
    EXPECT_EQ(uncaught.exit, 1) << call;
    EXPECT_EQ(e2e::withoutGrowthMessages(uncaught.err), expected) << call;
  }
}

INSTANTIATE_TEST_SUITE_P(
    TwentyBuiltins, ArgumentCounts,
    ::testing::Values(CountCase{"atan2", 1, "2"}, CountCase{"hypot", 1, "2"},
                      CountCase{"mod", 1, "2"}, CountCase{"rem", 1, "2"}, CountCase{"sin", 2, "1"},
                      CountCase{"cos", 2, "1"}, CountCase{"exp", 2, "1"}, CountCase{"sqrt", 2, "1"},
                      CountCase{"abs", 2, "1"}, CountCase{"floor", 2, "1"},
                      CountCase{"power", 1, "2"}, CountCase{"bitand", 1, "2"},
                      CountCase{"bitxor", 3, "2"}, CountCase{"max", 4, "1 to 3"},
                      CountCase{"min", 4, "1 to 3"}, CountCase{"strcmp", 1, "2 to 3"},
                      CountCase{"log", 2, "1"}, CountCase{"nchoosek", 1, "2"},
                      CountCase{"kron", 1, "2"}, CountCase{"cross", 1, "2 to 3"}));

// Functions of the program and anonymous functions say how many they take.
TEST(ArgumentCountsOfProgramFunctions, NameTheFunction) {
  const e2e::Case cases[] = {
      {"try, q(1, 2); catch e, disp(e.message), end\n"
       "function y = q(x)\n y = x;\nendfunction",
       "Too many input arguments (2) for function 'q': expects at most 1\n"},
      {"try, [a, b] = q(1); catch e, disp(e.message), end\n"
       "function y = q(x)\n y = x;\nendfunction",
       "Too many output arguments (2) for function 'q': expects at most 1\n"},
      {"try, cellfun(@q, {1}, {2}); catch e, disp(e.message), end\n"
       "function y = q(x)\n y = x;\nendfunction",
       "Too many input arguments (2) for function 'q': expects at most 1\n"},
      {"f = @() 1; try, [a, b] = f(); catch e, disp(e.message), end",
       "Too many output arguments (2) for function '@<anonymous>': expects at most 1\n"},
      {"k = 2; f = @(x) x + k; try, f(1, 2); catch e, disp(e.message), end",
       "Too many input arguments (2) for function '@<anonymous>': expects at most 1\n"},
  };
  for (const e2e::Case& c : cases) {
    Outcome o = runSource(c.source);
    EXPECT_EQ(o.out, c.out) << c.source;
  }
}

// A comma list longer than a call's 16-bit count is refused as too many
// inputs, however the function is called, rather than wrapped to another
// count ("Too few input arguments", "Wrong type", "Illegal error"); one
// within the count is passed whole.
TEST(ArgumentCountsOfLongCommaLists, AreRefusedAsTooMany) {
  Outcome o = runSource("c = num2cell(1:32766); disp(numel(horzcat(c{:})))");
  EXPECT_EQ(o.out, "     32766\n") << o.err;
  const char* calls[] = {
      "horzcat(c{:})", "cat(2, c{:})",        "f(c{:})", "feval('horzcat', c{:})",
      "max(c{:})",     "sprintf('%d', c{:})", "g(c{:})"};
  for (const char* n : {"40000", "65537", "70000"}) {
    for (const char* call : calls) {
      const std::string source =
          std::string("c = num2cell(1:") + n + "); f = @horzcat; try, z = " + call +
          "; disp(0), catch e, disp(strcmp(e.message(1:min(end, 24)), 'Too many "
          "input arguments')), end\nfunction r = g(varargin)\n r = "
          "numel(varargin);\nendfunction";
      o = runSource(source.c_str());
      EXPECT_EQ(o.out, "true\n") << n << " " << call << "\n" << o.err;
    }
  }
}

// ---- characters above U+FFFF ----

// The UTF-8 bytes of a code point.
void appendUtf8(std::vector<int>* bytes, uint32_t c) {
  if (c < 0x80) {
    bytes->push_back(int(c));
  } else if (c < 0x800) {
    bytes->push_back(int(0xC0 | (c >> 6)));
    bytes->push_back(int(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    bytes->push_back(int(0xE0 | (c >> 12)));
    bytes->push_back(int(0x80 | ((c >> 6) & 0x3F)));
    bytes->push_back(int(0x80 | (c & 0x3F)));
  } else {
    bytes->push_back(int(0xF0 | (c >> 18)));
    bytes->push_back(int(0x80 | ((c >> 12) & 0x3F)));
    bytes->push_back(int(0x80 | ((c >> 6) & 0x3F)));
    bytes->push_back(int(0x80 | (c & 0x3F)));
  }
}

std::string row(const std::vector<int>& values) {
  std::string s = "[";
  for (size_t i = 0; i < values.size(); i++) {
    if (i > 0) s += ' ';
    s += std::to_string(values[i]);
  }
  return s + "]";
}

// 1,000 random code points (seeded, surrogates left out, every plane likely):
// char and %c give the UTF-16 units, utf8encode the UTF-8 bytes of each
// character, and utf8decode brings the text back.
TEST(CharactersAboveFFFF, RoundTripThroughUtf8) {
  std::mt19937 random(122);
  std::uniform_int_distribution<uint32_t> any(0, 0x10FFFF);
  std::vector<int> points, units, bytes;
  while (points.size() < 1000) {
    uint32_t c = points.size() % 4 == 0 ? any(random) % 0x10000 : any(random);
    if ((c >= 0xD800 && c <= 0xDFFF) || c == 0) continue;
    points.push_back(int(c));
    if (c >= 0x10000) {
      units.push_back(int(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(int(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(int(c));
    }
    appendUtf8(&bytes, c);
  }
  std::string program = "p = " + row(points) + ";\nu = " + row(units) + ";\nb = " + row(bytes) +
                        ";\ns = char(p); t = sprintf('%c', p);\n"
                        "disp(isequal(double(s), u)), disp(isequal(double(t), u))\n"
                        "disp(isequal(double(utf8encode(s)), b))\n"
                        "disp(isequal(utf8decode(uint8(b)), s))\n";
  Outcome o = runSource(program.c_str());
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "true\ntrue\ntrue\ntrue\n");
}

TEST(CharactersAboveFFFF, IssueCasesAndLimits) {
  const e2e::Case writes[] = {
      {"disp(double(char(128512)))", "     55357     56832\n"},
      {"disp(double(sprintf('%c', 128512)))", "     55357     56832\n"},
      {"disp(double(sprintf('%3c|%-3c|', 65, 128512)))",
       "        32        32        65       124     55357     56832        32        32       "
       "124\n"},
      {"disp(double(char([65 1114111 66])))", "        65     56319     57343        66\n"},
      {"disp(double(char(65535)))", "     65535\n"},
      // Other numeric classes alike.
      {"disp(double([char(int32(128512)), char(single(128512)), char(uint64(128512))]))",
       "     55357     56832     55357     56832     55357     56832\n"},
      {"disp(double(char(uint32([65 128512]))))", "        65     55357     56832\n"},
      {"disp(double(sprintf('%c', int32(128512))))", "     55357     56832\n"},
      {"disp(double(utf8encode(char(128512))))", "       240       159       152       128\n"},
  };
  for (const e2e::Case& c : writes) e2e::expectWritesExactly(c);
  const e2e::Case fails[] = {
      {"char(1114112)", "Character code above U+10FFFF"},
      {"sprintf('%c', 1114112)", "Character code above U+10FFFF"},
      {"x = char([128512; 65])", "Bad size"},
  };
  for (const e2e::Case& c : fails) e2e::expectFailsWith(c);
}

}  // namespace e2e_kept_messages_test
