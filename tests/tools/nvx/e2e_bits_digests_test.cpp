// End-to-end: the bit built-ins, md5 and sha1 of texts, arrays and files,
// and base64 encoding and decoding. Digests were computed independently
// with Python's hashlib and base64.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_bits_digests_test {

using e2e::Case;
using e2e::Outcome;
using e2e::runSource;

// Runs short scripts through the script runner and compares what they display, or the error they
// raise, with fixed text. Two parameterized fixtures carry the tables of cases: one for scripts
// that succeed, one for scripts that must fail, each instantiated per group of built-ins. The
// cases are independent of each other, since each is a complete script with its own variables.
// File descriptors need a real file on disk, so a plain test at the end creates one, runs a single
// script over it and removes it.
class BitsDigestsOutput : public ::testing::TestWithParam<Case> {};
TEST_P(BitsDigestsOutput, DisplayExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

// Kept apart from the output fixture because a TEST_P body runs for each instantiation of its
// fixture: with one shared class, failing scripts would also be checked for displayed text. Here
// the second string of a Case is the error expected.
class BitsDigestsErrors : public ::testing::TestWithParam<Case> {};
TEST_P(BitsDigestsErrors, FailWithMessage) { e2e::expectFailsWith(GetParam()); }

// Doubles act as 32-bit words in bitand and bitor, so -1 has bit 32 set and bitor(-1, 0) is
// 4294967295. A double's shift count wraps at 32, hence bitshift(1, 32) is 1, while the 64-bit
// classes shift everything out. Right shifts of signed values keep the sign: int8(-128) by -7
// gives -1. A third argument limits the width: 255 shifted by 4 is 4080, and its low 8 bits are
// 240. graycode shifts in a zero even for signed classes: int8(-1) is 0xFF xor 0x7F, or 0x80,
// shown as -128.
INSTANTIATE_TEST_SUITE_P(
    Bits, BitsDigestsOutput,
    ::testing::Values(
        Case{"a = bitget(5, 1:3)", "a =\n         1         0         1\n"},
        Case{"a = bitget(5, [1 2; 3 4])", "a =\n         1         0\n         1         0\n"},
        Case{"a = bitget(-1, 32), p = bitget('a', 1)", "a =\n         1\np =\n     1uint16\n"},
        Case{"b = bitset(0, 32)", "b =\n  2.1475e9\n"},
        Case{"c = bitset(int8(0), 8)", "c =\n -128int8\n"},
        Case{"b = bitset([0 0 0], [1 2 3], [1 0 1])", "b =\n         1         0         4\n"},
        Case{"y = bitset(uint64(0), 64), q = bitset(true, 2)",
             "y =\n  9223372036854775808uint64\nq =\n   3uint8\n"},
        Case{"d = bitand(-1, 255), e = bitor(-1, 0) == 4294967295, f = bitxor(12, 10)",
             "d =\n       255\ne =\ntrue\nf =\n         6\n"},
        Case{"t = bitand(2^32 + 5, 4), a = bitand(1 + 2i, 3)",
             "t =\n         4\na =\n         1\n"},
        Case{"n = bitand(uint8(12), uint8(10)), s = bitxor(int8(-1), int8(1))",
             "n =\n   8uint8\ns =\n   -2int8\n"},
        // Mixed with a double, the common class is double.
        Case{"r = bitand(uint8(255), 15), o = bitand('a', 'b')",
             "r =\n        15\no =\n    96uint16\n"},
        Case{"g = bitshift(1, 32), h = bitshift(int8(-128), -7)",
             "g =\n         1\nh =\n   -1int8\n"},
        Case{"i = bitshift(uint8(255), 1), j = bitshift(16, -2), c = bitshift(5, [1 -1])",
             "i =\n 254uint8\nj =\n         4\nc =\n        10         2\n"},
        // 64-bit shifts by the whole width or more.
        Case{"d = bitshift(int64(-8), -70), e = bitshift(uint64(1), 64), f = bitshift(int64(-8), "
             "-2)",
             "d =\n                    -1int64\ne =\n                    0uint64\nf =\n           "
             "         -2int64\n"},
        Case{"g = bitshift(uint64(255), 4, 8)", "g =\n                  240uint64\n"},
        Case{"k = bitcmp(uint8(0)), l = bitcmp(0, 8), h = bitcmp(int8(0), 4)",
             "k =\n 255uint8\nl =\n       255\nh =\n   15int8\n"},
        Case{"m = bitall(int16([7 5; 6 4]), 1)", "m =\n1x2 int16 array\n      6      4\n"},
        Case{"n = bitany([1 2 4; 8 16 32]), k = bitall([3 7; 5 1], 2)",
             "n =\n         9        18        36\nk =\n         3\n         1\n"},
        Case{"x = bitany(true(2, 2))", "x =\n T T\n"},
        Case{"o = graycode(5), p = igraycode(7), q = igraycode(uint32(4294967295))",
             "o =\n         7\np =\n         5\nq =\n 2863311530uint32\n"},
        Case{"l = graycode(int8(-1)), m = igraycode(graycode(0:7)), z = graycode(2^40) == 2^40 + "
             "2^39",
             "l =\n -128int8\nm =\n         0         1         2         3         4         5 "
             "        6         7\nz =\ntrue\n"}));

// Bit positions start at 1 and end at the width of the class, so 9 is refused for uint8 and 33 for
// a double. bitcmp of a double needs an explicit width: bitcmp(0) fails although bitcmp(0, 8)
// works.
INSTANTIATE_TEST_SUITE_P(Bits, BitsDigestsErrors,
                         ::testing::Values(Case{"bitget(uint8(5), 9)", "Index out of range"},
                                           Case{"bitset(1, 33)", "Index out of range"},
                                           Case{"bitset(1, 0)", "Index out of range"},
                                           Case{"bitcmp(uint8(0), 9)", "Index out of range"},
                                           Case{"bitshift(1, 1, 0)", "Index out of range"},
                                           Case{"bitand(single(1), 1)", "Wrong type"},
                                           Case{"bitget(single(5), 1)", "Wrong type"},
                                           Case{"bitcmp(0)", "Wrong type"},
                                           Case{"bitget({1}, 1)", "Wrong type"},
                                           Case{"bitshift(1, {1})", "Wrong type"},
                                           Case{"bitget([1 2], [1 2 3])", "Incompatible size"},
                                           Case{"bitall([1 2], 0)", "Bad dimension"},
                                           Case{"bitany({1})", "Wrong type"}));

// The lengths 55, 56 and 64 sit on the padding boundary of both digests, which append one marker
// byte and an 8-byte length to fill 64-byte blocks. 55 + 1 + 8 is exactly one block, 56 spills
// into a second, and 64 fills a block before any padding. char(321) matches 'A' because 321 - 256
// is 65, and uint16([1 2]) is digested as the bytes 1 0 2 0.
INSTANTIATE_TEST_SUITE_P(
    Digests, BitsDigestsOutput,
    ::testing::Values(
        Case{"a = md5(''), b = md5('abc'), c = sha1('abc')",
             "a =\nd41d8cd98f00b204e9800998ecf8427e\nb =\n900150983cd24fb0d6963f7d28e17f72\n"
             "c =\na9993e364706816aba3e25717850c26c9cd0d89d\n"},
        Case{"for n = [55 56 64], disp(md5(repmat('a', 1, n))), disp(sha1(repmat('a', 1, n))), "
             "end",
             "ef1772b6dff9a122358552954ad0df65\nc1c8bbdc22796e28c0e15163d20899b65621d65a\n"
             "3b0c8ac703f828b04c6c197006d17218\nc2db330f6083854c99d4b5bfb6e8f29f201be699\n"
             "014842d480b571495a4a0363793f7367\n0098ba824b5c16427bd7a1122a5a442a25ec644d\n"},
        // Characters give their low byte; wider integers all their bytes,
        // little-endian.
        Case{"t = isequal(md5(char(321)), md5('A')), d = md5(uint8([1 2 3])), e = md5(uint16([1 "
             "2]))",
             "t =\ntrue\nd =\n5289df737df57326fcdd22597afb1fac\ne =\n"
             "99ffb3d9eeadc24aa4f9b13530176bf8\n"},
        Case{"a = md5(true), x = sha1(int8(-1))",
             "a =\n55a54008ad1ba589aa210d2629c1df41\nx =\n"
             "85e53271e14006f0265921d02d4d736cdc580b0b\n"},
        Case{"s = sandbox('z = md5(''abc''); w = base64encode(''hi''); y = bitxor(6, 3);'); "
             "disp(s.z), disp(s.w), disp(s.y)",
             "900150983cd24fb0d6963f7d28e17f72\naGk=\n         5\n"}));

// A scalar double is read as a file ID, not as data, so -1 reports a bad ID, while a fraction or a
// double vector is a type error. Numbers to be digested must have an integer class.
INSTANTIATE_TEST_SUITE_P(Digests, BitsDigestsErrors,
                         ::testing::Values(Case{"md5({1})", "Wrong type"},
                                           Case{"sha1([1 2])", "Wrong type"},
                                           Case{"md5(-1)", "Bad file ID"},
                                           Case{"sha1(1.5)", "Wrong type"}));

// Encoded text breaks after 60 characters, with no break at the end: 45 bytes give exactly 60
// characters and no newline, 46 give 60, a newline and 4 more, 65 in all. The 1000 bytes give 334
// groups, 1336 characters, hence 22 newlines. Decoding skips white space, stops at the first
// padding, and accepts a last group without padding.
INSTANTIATE_TEST_SUITE_P(
    Base64, BitsDigestsOutput,
    ::testing::Values(
        Case{"f = base64encode('abc'), g = base64encode('ab'), h = base64encode('a')",
             "f =\nYWJj\ng =\nYWI=\nh =\nYQ==\n"},
        Case{"k = base64encode(''); disp(size(k)), disp(ischar(k))",
             "         0         0\ntrue\n"},
        Case{"s = base64encode(char(1:45)); disp(size(s)), disp(any(s == 10))",
             "         1        60\nfalse\n"},
        Case{"s = base64encode(char(1:46)); disp(size(s)), disp(double(s(61))), disp(s(62:end))",
             "         1        65\n        10\nLg==\n"},
        Case{"l = base64decode('YW Jj'), m = base64decode(['YW' char(10) 'Jj']), n = "
             "base64decode('YQ==YWJj')",
             "l =\nabc\nm =\nabc\nn =\na\n"},
        Case{"o = double(base64decode('AID/')), p = base64decode('YWJ'), q = "
             "isequal(base64decode(['YWJj' char([13 10])]), 'abc')",
             "o =\n         0       128       255\np =\nab\nq =\ntrue\n"},
        Case{"x = uint8(mod((0:999) * 7, 256)); t = base64encode(x); "
             "disp(isequal(double(base64decode(t)), double(x))), disp(sum(t == 10))",
             "true\n        22\n"},
        Case{"t = base64encode(uint16([1 65535])), u = double(base64decode(t))",
             "t =\nAQD//w==\nu =\n         1         0       255       255\n"}));

INSTANTIATE_TEST_SUITE_P(Base64, BitsDigestsErrors,
                         ::testing::Values(Case{"base64encode(3)", "Wrong type"},
                                           Case{"base64decode({'YQ=='})", "Wrong type"}));

// Descriptors: the rest of a file is digested, a file at its end gives the
// empty message's digest, and sandboxed code reaches only 0, 1 and 2.
TEST(BitsDigestsFiles, DigestOfDescriptors) {
  // A writable array, since mkstemp replaces the trailing X characters in place.
  char name[] = "/tmp/nvx_digest_XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  // No newline is written, so the digest of the whole file must equal md5('abc').
  ASSERT_EQ(write(fd, "abc", 3), 3);
  close(fd);
  std::string f = name;
  // The script reopens the file for each part, so each starts at offset 0. The second part reads
  // one byte first, leaving "bc" for sha1. In the third, the descriptor is handed to the sandboxed
  // code through a struct, and the error is caught and displayed.
  Outcome o = runSource(("fid = fopen('" + f +
                         "'); a = md5(fid), b = md5(fid), fclose(fid);\n"
                         "fid = fopen('" +
                         f +
                         "'); c = fread(fid, 1); d = sha1(fid), fclose(fid);\n"
                         "fid = fopen('" +
                         f +
                         "'); try, sandbox('md5(fid)', struct('fid', fid)), catch e, "
                         "disp(e.message), end, fclose(fid);")
                            .c_str());
  std::remove(name);
  // The sandbox error is caught inside the script, so its message belongs in the output and
  // nothing may reach the error text.
  EXPECT_EQ(o.err, "");
  // There is no entry for c because its statement ends in a semicolon.
  EXPECT_EQ(o.out,
            "a =\n900150983cd24fb0d6963f7d28e17f72\nb =\nd41d8cd98f00b204e9800998ecf8427e\n"
            "d =\n5b2505039ac5af9e197f5dad04113906a9cf9a2a\nSecurity violation (3) 'md5'\n");
}

}  // namespace e2e_bits_digests_test
