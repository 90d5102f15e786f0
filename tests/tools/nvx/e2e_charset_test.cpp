// End-to-end: UTF-8 source and output of the tool, libraries and scripts
// that declare an 8-bit charset, and the Unicode and text built-ins.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_charset_test {

namespace fs = std::filesystem;

using e2e::Case;
using e2e::Outcome;

class CharsetPrograms : public ::testing::TestWithParam<Case> {};

TEST_P(CharsetPrograms, DisplayExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

// A C++ hex escape takes in every hex digit that follows, so the literal is broken after \xAC to
// keep the digit 1 out of it. The three bytes of the euro sign count as one character, which with
// the 1 makes numel 2.
INSTANTIATE_TEST_SUITE_P(Utf8SourceAndOutput, CharsetPrograms,
                         ::testing::Values(Case{"x = '\xC3\xA9'; disp(double(x))", "       233\n"},
                                           Case{"disp(char([233 8364]))", "\xC3\xA9\xE2\x82\xAC\n"},
                                           Case{"s = '\xE2\x82\xAC"
                                                "1'; disp(numel(s))",
                                                "         2\n"}));

// Characters beyond 16 bits decode to a surrogate pair: 240 159 152 128 is U+1F600, which gives
// 0xD83D and 0xDE00, or 55357 and 56832. A stray continuation byte such as 128 is dropped, and
// int8 input counts by its bits, so -61 and -87 stand for 195 and 169.
INSTANTIATE_TEST_SUITE_P(
    Utf8Builtins, CharsetPrograms,
    ::testing::Values(
        Case{"b = utf8encode(char(233))", "b =\n1x2 uint8 array\n 195 169\n"},
        Case{"b = utf8encode(char(8364))", "b =\n1x3 uint8 array\n 226 130 172\n"},
        Case{"b = utf8encode(''); disp([isempty(b) isa(b, 'uint8')])", " T T\n"},
        Case{"c = utf8decode(uint8([195 169])); disp(double(c))", "       233\n"},
        Case{"c = utf8decode(uint8([65 128 66]))", "c =\nAB\n"},
        Case{"c = utf8decode(uint8([240 159 152 128])); disp(double(c))", "     55357     56832\n"},
        Case{"c = utf8decode(int8([65 -61 -87])); disp(double(c))", "        65       233\n"},
        Case{"c = utf8decode(utf8encode(char([97 255 2047 2048 65535]))); disp(double(c))",
             "        97       255      2047      2048     65535\n"}));

// The loop appends a space after each class, hence the one before the newline. The answers follow
// the order of u, so 65535 is expected to give So and 40 to give Ps.
INSTANTIATE_TEST_SUITE_P(UnicodeClass, CharsetPrograms,
                         ::testing::Values(Case{
                             "s = ''; for u = [65 97 53 32 256 257 19968 65535 40 8364]\n"
                             "  s = [s unicodeclass(char(u)) ' '];\nend\ndisp(s)",
                             "Lu Ll Nd Zs Lu Ll Lo So Ps Sc \n"}));

// With several outputs, str2obj deals one expression of the list to each. The function f runs
// twice to show that a repeated str2obj gives the same value. Empty pieces are left out by split,
// and a separator of two characters matches only as a whole, so the single colon stays in 'b:'.
INSTANTIATE_TEST_SUITE_P(
    Str2objAndSplit, CharsetPrograms,
    ::testing::Values(Case{"v = str2obj('[1 2 3]')", "v =\n         1         2         3\n"},
                      Case{"z = str2obj('zeros(2)')",
                           "z =\n         0         0\n         0         0\n"},
                      Case{"[a, b] = str2obj('1, ''x''')", "a =\n         1\nb =\nx\n"},
                      Case{"function r = f()\n  r = str2obj('int8(5) * 2');\nendfunction\n"
                           "for k = 1:2\n  disp(f())\nend",
                           "        10\n        10\n"},
                      Case{"l = split('a,b,,c', ',')", "l =\n {'a','b','c'}\n"},
                      Case{"l = split(',a,', ',')", "l =\n {'a'}\n"},
                      Case{"l = split('abc', 'x')", "l =\n {'abc'}\n"},
                      Case{"l = split('', ',')", "l =\n {}\n"},
                      Case{"l = split('a::b:', '::')", "l =\n {'a','b:'}\n"}));

// A TEST_P runs for every suite instantiated on its fixture, so the cases that must fail need a
// fixture apart from CharsetPrograms.
class CharsetErrors : public ::testing::TestWithParam<Case> {};

TEST_P(CharsetErrors, FailWithThisMessage) { e2e::expectFailsWith(GetParam()); }

// The expression given to str2obj does not see the caller's variables: x is set, yet 'x' is
// refused. The number of values must match the outputs in both directions. For utf8decode the
// class decides, not the values: 65 and 66 fit a byte but are refused as double, uint16 or char.
INSTANTIATE_TEST_SUITE_P(
    Builtins, CharsetErrors,
    ::testing::Values(
        Case{"utf8encode(3)", "Wrong type"}, Case{"utf8decode([65 66])", "Wrong type"},
        Case{"utf8decode(uint16([65 66]))", "Wrong type"}, Case{"utf8decode('AB')", "Wrong type"},
        Case{"unicodeclass('ab')", "Wrong type"}, Case{"unicodeclass(65)", "Wrong type"},
        Case{"x = 1; v = str2obj('x')", "Bad argument"},
        Case{"v = str2obj('disp(1)')", "Bad argument"},
        Case{"v = str2obj('[1 2] = 3')", "Bad variable name"},
        Case{"v = str2obj('1 +')", "Incomplete expression"},
        Case{"[a, b] = str2obj('5')", "Too many output arguments"},
        Case{"a = str2obj('1, 2')", "Too few output arguments"},
        Case{"v = str2obj(5)", "Wrong type"}, Case{"l = split('abc', '')", "Bad argument"},
        Case{"l = split(3, ',')", "Wrong type"}));

// Libraries and a script in a folder of their own, written byte for byte.
class DeclaredCharsets : public ::testing::Test {
 protected:
  DeclaredCharsets() {
    dir_ = fs::path(e2e::tempPath("charsets"));
    fs::create_directories(dir_);
  }
  ~DeclaredCharsets() override {
    std::error_code ignored;
    // The overload with an error code reports a failed removal there instead of throwing
    // filesystem_error, which must not leave a destructor.
    fs::remove_all(dir_, ignored);
  }
  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    // Binary mode keeps newlines and 8-bit bytes as given. The temporary stream is closed at the
    // end of this statement, so the file is complete before the tool reads it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // A script beside the libraries that uses library `lib` and shows its
  // function's text as numbers.
  Outcome useLibrary(const std::string& lib) {
    // The same main.nvx is overwritten on each call. Showing code numbers keeps the check
    // independent of how the output is encoded.
    std::string script = write("main.nvx", "use " + lib + "\ndisp(double(s()))\n");
    return e2e::runTool({script.c_str()});
  }
  fs::path dir_;
};

TEST_F(DeclaredCharsets, LibrariesAreConvertedByTheirDeclaration) {
  // The two bytes tell the readings apart: as ISO-8859-1 they give 233 and 8364, the euro sign
  // being what the tool takes 0x80 for, while as UTF-8 they are an incomplete sequence.
  const std::string body = "function r = s()\n  r = '\xE9\x80';\nendfunction\n";
  // The member out holds either the full standard output or the start of the error text. Rows
  // become lib0, lib1 and so on by position, and two messages name lib5 and lib6, so a row
  // inserted before them means changing those names.
  const struct {
    std::string text, out;
  } cases[] = {
      {"% charset=iso-8859-1\n" + body, "       233      8364\n"},
      {"\xEF\xBB\xBF// charset=macintosh\nfunction r = s()\n  r = '\x8E';\nendfunction\n",
       "       233\n"},
      {"%charset=ISO-LATIN-1\n" + body, "       233      8364\n"},
      {"\n% charset=iso-8859-1\n" + body.substr(0, body.size() - 1) + "\n",
       "       233      8364\n"},
      // UTF-8 bytes and a declaration that asks for nothing.
      {"% charset=UTF-8\nfunction r = s()\n  r = '\xC3\xA9';\nendfunction\n", "       233\n"},
      // Too late, or not at the start of its line: the bytes are taken as
      // UTF-8, where E9 80 is no character: an error naming the line.
      {"% one\n% two\n% charset=iso-8859-1\n" + body, "Unrecognized token 0xe9 (lib5/s;5)"},
      {" % charset=iso-8859-1\n" + body, "Unrecognized token 0xe9 (lib6/s;3)"},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string lib = "lib" + std::to_string(n++);
    write(lib + ".nvx", c.text);
    Outcome o = useLibrary(lib);
    // Searching backwards from position 0 can match only there, so this is a test for the prefix
    // that marks a row as an expected error.
    const bool fails = c.out.rfind("Unrecognized", 0) == 0;
    EXPECT_EQ(o.exit, fails ? 1 : 0) << c.text << o.err;
    // For an error only the beginning of the text is compared, up to the line number; whatever the
    // tool writes after it is left open.
    EXPECT_EQ(fails ? o.err.substr(0, c.out.size()) : o.out, c.out) << c.text;
  }
}

TEST_F(DeclaredCharsets, AnUnknownCharsetStopsTheUse) {
  // The name has to be one the tool knows: macintosh is accepted in the test above, MacRoman is
  // not.
  write("mac.nvx", "% charset=MacRoman\nfunction r = s()\n  r = 'a';\nendfunction\n");
  Outcome o = useLibrary("mac");
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find("Unknown charset"), std::string::npos) << o.err;
  // Empty output shows that the script stopped at its use line and never reached disp.
  EXPECT_EQ(o.out, "");
}

TEST_F(DeclaredCharsets, ScriptsAreConvertedBeforeTheyRun) {
  std::string script = write("latin.nvx", "% charset=iso-8859-1\ndisp(double('\xE9\x80'))\n");
  Outcome o = e2e::runTool({script.c_str()});
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "       233      8364\n");
  script = write("unknown.nvx", "// charset=ebcdic\ndisp(1)\n");
  o = e2e::runTool({script.c_str()});
  EXPECT_EQ(o.exit, 1);
  // For a script the message carries the path as it was passed to the tool, and no line number.
  EXPECT_EQ(o.err, "nvx: " + script + ": Unknown charset\n");
}

// A byte-order mark in front of a script is no token, with or without a
// declaration after it, and whether the script defines functions or not.
TEST_F(DeclaredCharsets, ScriptsMayStartWithAByteOrderMark) {
  // The mark is joined to each text at run time, so its last hex escape cannot run into the
  // characters that follow.
  const std::string mark = "\xEF\xBB\xBF";
  const struct {
    std::string text, out;
  } cases[] = {
      {"disp(double('\xC3\xA9'))\n", "       233\n"},
      {"% charset=iso-8859-1\ndisp(double('\xE9'))\n", "       233\n"},
      {"f(2)\nfunction f(x)\n  disp(x)\nendfunction\n", "         2\n"},
  };
  for (const auto& c : cases) {
    std::string script = write("bom.nvx", mark + c.text);
    Outcome o = e2e::runTool({script.c_str()});
    EXPECT_EQ(o.err, "") << c.text;
    EXPECT_EQ(o.out, c.out) << c.text;
  }
}

}  // namespace e2e_charset_test

namespace e2e_charset_test {

// From a small first block: the runs grow it and come back with the values.
TEST(CharsetBuiltinsGrowing, FinishFromASmallBlock) {
  // The first block is 64 KiB, while zeros(200, 300) alone needs 480000 bytes. The 5000 copies of
  // 'ab,' end in a separator, whose empty last piece is dropped, leaving 5000 elements; 20000 euro
  // signs of three bytes each make 60000.
  Outcome o = e2e::runTool({"-e",
                            "v = str2obj('zeros(200, 300)'); disp(size(v))\n"
                            "l = split(repmat('ab,', 1, 5000), ','); disp(numel(l))\n"
                            "b = utf8encode(repmat(char(8364), 1, 20000)); disp(numel(b))"},
                           nullptr, 64 << 10);
  // Growing the block is expected to be reported, so those messages are taken out first and any
  // other error text fails the test.
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  EXPECT_EQ(o.out, "       200       300\n      5000\n     60000\n");
}

}  // namespace e2e_charset_test
