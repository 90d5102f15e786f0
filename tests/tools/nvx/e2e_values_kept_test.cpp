// End-to-end: values that come back as they went in. Stores into logical
// arrays keep truth values; dumps rebuild every bit of a NaN and method
// references; str2fun refuses text that names no function; fun2str keeps a
// sandbox's mark; bit operations wrap large doubles; characters above
// U+FFFF live as surrogate pairs through sources, UTF-8 built-ins, output
// and files; a caught str2obj error stays quiet.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_values_kept_test {

using e2e::Case;

// A class k with the method plus, for method references.
const std::string classK =
    "\nfunction o = k(v)\n  s.v = v;\n  o = class(s, 'k');\nendfunction\n"
    "function r = k::plus(a, b)\n  r = a + b;\nendfunction\n";

// A method reference dumps as str2fun and calls its method.
const std::string methodReferences =
    "f = str2fun('k::plus'); d = dumpvar(f), g = eval(d); disp(g(1, 2)); disp(f(3, 4))\n"
    "disp(fun2str(f)); h = str2fun(fun2str(f)); disp(h(5, 6))\n"
    "c = {str2fun('@k::plus'), 1}; e = eval(dumpvar(c)); disp(e{1}(2, 2))" +
    classK;

class KeptValues : public ::testing::TestWithParam<Case> {};

TEST_P(KeptValues, DisplayExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    LogicalStores, KeptValues,
    ::testing::Values(
        // A stored number is its truth, never its converted byte (256 -> 0).
        Case{"v = false(1,3); v(1) = 256; v(2) = 0.5; v(3) = 5; disp(double(v)); disp(v == true)",
             "         1         1         1\n T T T\n"},
        // NaN is true as for `logical`; singles, integers and chars by
        // their value; growth keeps the class.
        Case{"v = true(2); v(1, :) = [0 NaN]; v(3, 3) = single(-0.25); v(2, 1) = int8(-1);\n"
             "disp(v); disp(islogical(v))",
             " F T F\n T T F\n F F T\ntrue\n"},
        Case{"x = false; x(4) = 'a'; disp(x); c = {false(1, 2)}; c{1}(2) = 7; disp(c{1})",
             " F F F T\n F T\n"}));

INSTANTIATE_TEST_SUITE_P(
    BitsAndMod, KeptValues,
    ::testing::Values(
        // Doubles of 2^63 and above wrap to their low 32 bits.
        Case{"disp(bitand(2^63 + 2^11, 2^32 - 1)); disp(bitand(-(2^63 + 2^11), 2^32 - 1) == "
             "2^32 - 2^11)\ndisp([bitor(2^64 + 2^40, 0), bitxor(Inf, 1), bitget(2^70 + 2^21, 22)])",
             "      2048\ntrue\n         0         1         1\n"},
        // A zero divisor: unsigned classes as rem (0), signed ones and
        // doubles keep the dividend.
        Case{"disp([mod(5uint8, 0uint8), mod(200uint8, 0uint8), rem(5uint8, 0uint8)])\n"
             "disp(mod(7uint64, 0uint64)); disp(mod(int16(-5), int16(0))); disp(mod(5, 0))",
             "1x3 uint8 array\n   0   0   0\n                    0uint64\n     -5int16\n         "
             "5\n"}));

INSTANTIATE_TEST_SUITE_P(
    Dumps, KeptValues,
    ::testing::Values(
        Case{"x = typecast(9221120237041090561uint64, 'double'); disp(same(x, eval(dumpvar(x))))",
             "true\n"},
        // The NaN of the constant, its negation, and payloads, in a row.
        Case{"x = typecast([9221120237041090561uint64, 18444492273895866367uint64], 'double');\n"
             "y = [-NaN, NaN, 0/0, x, 1, x(1), 2]; d = dumpvar(y)\n"
             "disp(isequal(typecast(eval(d), 'uint64'), typecast(y, 'uint64')))",
             "d =\n[-NaN,NaN,NaN,typecast(9221120237041090561uint64,'double'),"
             "typecast(18444492273895866367uint64,'double'),...\n1,typecast("
             "9221120237041090561uint64,'double'),2]\ntrue\n"},
        // Singles, signalling NaNs among them, as an array and a scalar; a
        // matrix with a signalling NaN is written as the bits of its rows
        // (a leading double would make every element double).
        Case{"s = typecast(uint32([2143289345 4290772992 2139095041 2143289344 4286578689]), "
             "'single');\ndisp(isequal(typecast(eval(dumpvar(s)), 'uint32'), typecast(s, "
             "'uint32')))\nd = dumpvar(s(3)), disp(typecast(eval(d), 'uint32'))",
             "true\nd =\nsingle(typecast(2139095041uint32,'single'))\n 2139095041uint32\n"},
        // Quiet payloads after a leading double survive its widening.
        Case{"q = typecast(uint32([1069547520 2143289345 4290772992 2143289344]), 'single');\n"
             "d = dumpvar(q), disp(isequal(typecast(eval(d), 'uint32'), typecast(q, 'uint32')))",
             "d =\nsingle([1.5,typecast(2143289345uint32,'single'),NaN,-NaN])\ntrue\n"},
        Case{"m = single([1.5 2; 3 4]); m(2, 1) = typecast(4289017975uint32, 'single'); d = "
             "dumpvar(m)\ndisp(isequal(typecast(eval(d), 'uint32'), typecast(m, 'uint32')))",
             "d =\n[typecast(uint32([1069547520,1073741824]),'single')\n"
             "typecast(uint32([4289017975,1082130432]),'single')]\ntrue\n"},
        Case{"z = complex(typecast(9221120237041090561uint64, 'double'), -NaN); d = dumpvar(z)\n"
             "w = eval(d); disp(isequal(typecast([real(w) imag(w)], 'uint64'), typecast([real(z) "
             "imag(z)], 'uint64')))",
             "d =\ncomplex(typecast(9221120237041090561uint64,'double'),-NaN)\ntrue\n"},
        Case{"c = {typecast(9221120237041090561uint64, 'double'), struct('a', -NaN)};\n"
             "e = eval(dumpvar(c)); disp(typecast([c{1} c{2}.a], 'uint64') == typecast([e{1} "
             "e{2}.a], 'uint64'))",
             " T T\n"},
        Case{
            methodReferences.c_str(),
            "d =\nstr2fun('k::plus')\n         3\n         7\nk::plus\n        11\n         4\n"}));

INSTANTIATE_TEST_SUITE_P(
    FunctionTexts, KeptValues,
    ::testing::Values(
        // Only a name (or class::method, with an optional '@') is a reference.
        Case{"try, str2fun('@(x) x + 1'), catch e, disp(e.message), end\n"
             "try, str2fun('k:plus'), catch e, disp(e.message), end\n"
             "try, str2fun('sin '), catch e, disp(e.message), end\n"
             "f = str2fun('@sin'); disp(f(0))",
             "Bad function reference '('\nBad function reference ':' (2)\n"
             "Bad function reference ' ' (3)\n         0\n"},
        // fun2str keeps a sandbox's mark as dumpvar does, so that neither
        // str2fun, inline nor eval of the text gives back full rights. A one-line
        // inline function's error is placed on its caller's line.
        Case{"s = sandbox('f = @getenv; h = inline(''getenv(x)''); g = str2fun(''k::plus'');');\n"
             "disp(fun2str(s.f)); disp(fun2str(s.g)); disp(fun2str(s.h))\n"
             "g = str2fun(fun2str(s.f)); try, g('HOME'), catch e, disp(e.message), end\n"
             "q = inline(fun2str(s.h)); r = q(1); try, r('HOME'), catch e, disp(e.message), end\n"
             "u = eval(fun2str(s.h)); try, u('HOME'), catch e, disp(e.message), end\n"
             "m = str2fun(fun2str(s.g)); disp(dumpvar(m))",
             "sandboxed(@getenv)\nsandboxed(str2fun('k::plus'))\n"
             "sandboxed(inline('function y=f(x);y=getenv(x);'))\n"
             "Security violation (3) 'getenv'\nSecurity violation (4) 'getenv'\n"
             "Security violation (5) 'getenv'\nsandboxed(str2fun('k::plus'))\n"},
        // A caught str2obj error is not printed.
        Case{"try, str2obj('[1 2] * [3 4]'); catch, end; disp('done')", "done\n"}));

INSTANTIATE_TEST_SUITE_P(
    AboveUffff, KeptValues,
    ::testing::Values(
        Case{"s = 'a\xF0\x9F\x98\x80"
             "b'; disp(size(s)); disp(double(s)); disp(s)",
             "         1         4\n        97     55357     56832        98\na\xF0\x9F\x98\x80"
             "b\n"},
        // One 4-byte character, never CESU-8; lone surrogates keep their
        // three bytes and read back.
        Case{"disp(double(utf8decode(uint8([240 159 152 128]))))\n"
             "disp(utf8encode(char([55357 56832])))\n"
             "x = char([55357 97 56832]); b = utf8encode(x), disp(same(utf8decode(b), x))",
             "     55357     56832\n1x4 uint8 array\n 240 159 152 128\nb =\n1x7 uint8 array\n 237 "
             "160 189  97 237 "
             "184 128\ntrue\n"},
        Case{"s = ['x' char([55357 56832])]; d = dumpvar(s), disp(same(eval(d), s))",
             "d =\n'x\xF0\x9F\x98\x80'\ntrue\n"}));

TEST(KeptValuesErrors, UndefinedMethodAndUncaughtStr2objOnce) {
  e2e::Outcome o = e2e::runSource(("h = str2fun('k::minus'); h(1, 2)" + classK).c_str());
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, "Undefined function or variable 'k::minus'\n");
  o = e2e::runSource("str2obj('[1 2] * [3 4]'); disp('never')");
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "Incompatible size '*'\n");  // once, by the run that did not catch it
}

// A source byte that is not UTF-8 (no charset declared) is an error naming
// its line; declared, it converts.
TEST(KeptValuesErrors, Latin1SourceByteNamesItsLine) {
  const std::string path = e2e::tempPath("latin1_source.nvx");
  {
    std::ofstream f(path, std::ios::binary);
    f << "x = 1;\ny = 'caf\xE9';\ndisp(double(y))\n";
  }
  e2e::Outcome o = e2e::runTool({path.c_str()});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "Unrecognized token 0xe9 (2)\n");
  {
    std::ofstream f(path, std::ios::binary);
    f << "% charset=iso-8859-1\ny = 'caf\xE9';\ndisp(double(y))\n";
  }
  o = e2e::runTool({path.c_str()});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "        99        97       102       233\n");
  std::remove(path.c_str());
}

// Written and read back through a file: the pair is one 4-byte character
// on disk, and a line read whose count ends inside a pair leaves the whole
// pair for the next read.
TEST(KeptValuesFiles, PairsThroughFiles) {
  const std::string path = e2e::tempPath("pairs.txt");
  const std::string source = "p = '" + path +
                             "';\ne = char([55357 56832]); s = ['ab' e 'c'];\n"
                             "fd = fopen(p, 'w'); fprintf(fd, '%s\\n', s); fclose(fd);\n"
                             "fd = fopen(p, 'r'); t = fgetl(fd); fclose(fd); disp(same(s, t))\n"
                             "fd = fopen(p, 'r'); a = fgets(fd, 3); b = fgets(fd, 3); fclose(fd);\n"
                             "disp(double(a)); disp(double(b))";
  e2e::Outcome o = e2e::runSource(source.c_str());
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "true\n        97        98\n     55357     56832        99\n");
  std::ifstream f(path, std::ios::binary);
  std::stringstream bytes;
  bytes << f.rdbuf();
  EXPECT_EQ(bytes.str(),
            "ab\xF0\x9F\x98\x80"
            "c\n");
  std::remove(path.c_str());
}

// Output is written in pieces (the display and the dump flush their
// buffers); a pair at every offset around those sizes still goes out as
// one character.
TEST(KeptValuesFiles, PairsAcrossOutputPieces) {
  e2e::Outcome o = e2e::runSource(
      "e = char([55357 56832]);\n"
      "for n = [1:3, 250:260, 1015:1030, 2040:2050, 4090:4100]\n"
      "  s = [repmat('a', 1, n) e 'b']; disp(s); dumpvar(s);\nend");
  EXPECT_EQ(o.err, "");
  size_t pairs = 0;
  for (size_t at = 0; (at = o.out.find("\xF0\x9F\x98\x80", at)) != std::string::npos; at += 4)
    pairs++;
  EXPECT_EQ(pairs, 2u * 52u);
  for (size_t i = 0; i + 1 < o.out.size(); i++)
    ASSERT_FALSE(uint8_t(o.out[i]) == 0xED && uint8_t(o.out[i + 1]) >= 0xA0) << "CESU-8 at " << i;
}

// Property: random doubles and singles, a third of them NaNs with random
// payloads and signs (quiet and signalling), come back bit for bit through
// dumpvar and eval, as whole rows and element by element.
TEST(KeptValuesDumps, RandomBitPatternsComeBackExactly) {
  std::mt19937_64 random(20240611);
  auto pattern = [&](bool single) {
    uint64_t bits = random();
    if (random() % 3 == 0) {
      // A NaN: all exponent bits, a payload that is not zero.
      bits = single ? (bits & 0x807FFFFFu) | 0x7F800000u
                    : (bits & 0x800FFFFFFFFFFFFFu) | 0x7FF0000000000000u;
      if ((bits & (single ? 0x7FFFFFu : 0xFFFFFFFFFFFFFu)) == 0) bits |= 1;
    }
    return single ? bits & 0xFFFFFFFFu : bits;
  };
  constexpr int Count = 1000;
  std::string source;
  for (bool single : {false, true}) {
    const char* cls = single ? "uint32" : "uint64";
    source += "b = " + std::string(cls) + "([]);\n";
    for (int row = 0; row < Count / 50; row++) {
      source += "b = [b";
      for (int i = 0; i < 50; i++) source += ", " + std::to_string(pattern(single)) + cls;
      source += "];\n";
    }
    source += "c = '" + std::string(cls) + "'; x = typecast(b, '" + (single ? "single" : "double") +
              "');\ndisp(isequal(typecast(eval(dumpvar(x)), c), b))\nbad = 0;\n"
              "for i = 1:numel(x)\n"
              "  bad = bad + ~isequal(typecast(eval(dumpvar(x(i))), c), b(i));\nend\ndisp(bad)\n";
  }
  e2e::Outcome o = e2e::runSource(source.c_str());
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "true\n         0\ntrue\n         0\n");
}

}  // namespace e2e_values_kept_test
