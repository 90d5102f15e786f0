// End-to-end: formatted and binary reading and writing, files on disk, the
// descriptor built-ins, redirection and the sandbox's hold on descriptors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_streams_test {

using e2e::Case;
using e2e::Outcome;
using e2e::runSource;

class StreamOutput : public ::testing::TestWithParam<Case> {};
TEST_P(StreamOutput, DisplayExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Sscanf, StreamOutput,
    ::testing::Values(
        Case{"[v, n, p] = sscanf('1 2 3', '%d')",
             "v =\n         1\n         2\n         3\nn =\n         3\np =\n         5\n"},
        Case{"a = sscanf('12abc', '%d%s')",
             "a =\n        12\n        97\n        98\n        99\n"},
        Case{"b = sscanf('abc', '%s'), s = size(b)", "b =\nabc\ns =\n         1         3\n"},
        Case{"c = sscanf('a b', '%c')", "c =\na b\n"},
        Case{"[c, n] = sscanf('x1', '%d'), s = size(c)",
             "c =\n []\nn =\n         0\ns =\n         0         0\n"},
        Case{"d = sscanf('0x1F', '%i'), e = sscanf('0x1F', '%x')",
             "d =\n        31\ne =\n         0\n"},
        Case{"f = sscanf('12345', '%2d')", "f =\n        12\n        34\n         5\n"},
        Case{"g = sscanf('1,2,3', '%d,')", "g =\n         1\n         2\n         3\n"},
        Case{"h = sscanf('0.1 -2.5e3 .5', '%f'), t = h(1) == 0.1",
             "h =\n       0.1\n     -2500\n       0.5\nt =\ntrue\n"},
        Case{"[k, n] = sscanf('7 8 9', '%*d %d')", "k =\n         8\nn =\n         1\n"},
        Case{"i = sscanf('017 0b101 -9', '%i')", "i =\n        15\n         5\n        -9\n"}));

// Bad formats and texts end the scan with what was read so far.
INSTANTIATE_TEST_SUITE_P(
    SscanfBadInput, StreamOutput,
    ::testing::Values(
        Case{"[a, n, p] = sscanf('', '%d')", "a =\n []\nn =\n         0\np =\n         0\n"},
        Case{"[a, n, p] = sscanf('abc', '')", "a =\n []\nn =\n         0\np =\n         0\n"},
        Case{"a = sscanf('abc', '%')", "a =\n []\n"},
        Case{"a = sscanf('5%', '%d%')", "a =\n         5\n"},
        Case{"[a, n, p] = sscanf('abc', '  ')", "a =\n []\nn =\n         0\np =\n         0\n"},
        Case{"[a, n, p] = sscanf('1 2', '%q%q')", "a =\n []\nn =\n         0\np =\n         0\n"},
        Case{"a = sscanf('123', '%0d')", "a =\n []\n"},
        Case{"a = sscanf('123', '%99999999999d')", "a =\n       123\n"},
        Case{"a = sscanf(repmat('9', 1, 400), '%d'), b = sscanf(repmat('9', 1, 400), '%f')",
             "a =\n       inf\nb =\n       inf\n"},
        Case{"[a, n] = sscanf(['1' char(0) '2'], '%d')", "a =\n         1\nn =\n         1\n"},
        Case{"[a, n] = sscanf(['4 ' char(300) '5'], '%d')", "a =\n         4\nn =\n         1\n"}));

INSTANTIATE_TEST_SUITE_P(
    BinaryStrings, StreamOutput,
    ::testing::Values(
        Case{"a = sread(char([1 2]), Inf, 'int16;b'), b = sread(char([1 2]), Inf, 'int16')",
             "a =\n       258\nb =\n       513\n"},
        Case{"b = bwrite(256)", "b =\n   0uint8\n"},
        Case{"w = double(swrite(1, 'double;b'))",
             "w =\n        63       240         0         0         0         0         0         "
             "0\n"},
        Case{"s = sread(char([255 65]), 2, '*uchar'); z = size(s), d = double(s), c = ischar(s)",
             "z =\n         1         2\nd =\n       255        65\nc =\ntrue\n"},
        Case{"t = double(sread(char(200), 1, '*char'))", "t =\n     65480\n"},
        Case{"[m, k] = sread(uint8(1:7), [2 3])",
             "m =\n         1         3         5\n         2         4         6\nk =\n         "
             "6\n"},
        Case{"[e, k] = sread(uint8(1:6), 0), s = size(e)",
             "e =\n []\nk =\n         0\ns =\n         0         0\n"},
        Case{"v = sread(uint8([255 255 1]), Inf, '*int16')", "v =\n     -1int16\n"},
        Case{"b = bwrite([1 -1 300], 'int16;b')",
             "b =\n1x6 uint8 array\n   0   1 255 255   1  44\n"},
        Case{"x = sread(bwrite([0.5 -2], 'single'), Inf, 'single')",
             "x =\n       0.5\n        -2\n"}));

INSTANTIATE_TEST_SUITE_P(
    Redirection, StreamOutput,
    ::testing::Values(Case{"redirect(2, 1); fprintf(2, 'x\\n')", "x\n"},
                      Case{"redirect", "stdout (fd=1) -> fd=1\nstderr (fd=2) -> fd=2\n"},
                      Case{"redirect(2, 1); try, redirect(1, 2); catch e, disp(e.message), end; "
                           "r = redirect",
                           "stdout <-> stderr redirection loop\nr =\n         1         0\n"
                           "         1         0\n"},
                      Case{"redirect(1, 2, 1); r = redirect(1); redirect(1, 1); r",
                           "r =\n         2         1\n"}));

class StreamErrors : public ::testing::TestWithParam<Case> {};
TEST_P(StreamErrors, ReportThisMessage) { e2e::expectFailsWith(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Codes, StreamErrors,
    ::testing::Values(Case{"sscanf(3, '%d')", "Wrong type"}, Case{"sscanf('1', 3)", "Wrong type"},
                      Case{"sread(char([1 2]), 1, 'int7')", "Unknown option"},
                      Case{"sread(char([1 2]), [1 2 3])", "Bad size"},
                      Case{"sread([1 2])", "Wrong type"}, Case{"fclose('foo')", "Unknown option"},
                      Case{"fread(-1)", "Bad file ID"}, Case{"fgetl(-1)", "Bad file ID"},
                      Case{"redirect(3, 1)", "Bad file ID"}));

// Files in a fresh folder of the system's temporary area.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/nvx_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  // The program with DIR replaced by the folder.
  Outcome run(std::string source) {
    for (size_t at; (at = source.find("DIR")) != std::string::npos;) source.replace(at, 3, dir);
    return runSource(source.c_str());
  }
  std::string contents(const std::string& name) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool exists(const std::string& name) {
    struct stat info;
    return stat((dir + "/" + name).c_str(), &info) == 0;
  }
  std::string dir;
};

TEST_F(Files, WriteReadLinesAndPositions) {
  Outcome o =
      run("fid = fopen('DIR/a.bin', 'w'); n = fwrite(fid, [1 2 258], 'uint16'), fclose(fid);\n"
          "fid = fopen('DIR/a.bin'); x = fread(fid, Inf, 'uint16'), e = feof(fid), fclose(fid);\n"
          "fid = fopen('DIR/t.txt', 'w'); fprintf(fid, 'ab\\ncd\\n'); fclose(fid);\n"
          "fid = fopen('DIR/t.txt', 'r'); a = fgetl(fid), b = double(fgets(fid)), c = "
          "size(fgetl(fid))\n"
          "fseek(fid, 2, 'b'); p = ftell(fid), k = fionread(fid), q = ftell(fid)\n"
          "r = fseek(fid, -5, 'b'), fclose(fid);");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            "n =\n         3\nx =\n         1\n         2\n       258\ne =\ntrue\n"
            "a =\nab\nb =\n        99       100        10\nc =\n         0         0\n"
            "p =\n         2\nk =\n         4\nq =\n         2\nr =\n        -1\n");
  EXPECT_EQ(contents("a.bin"), std::string("\1\0\2\0\2\1", 6));
}

// A count n reads at most n characters of the line, odd or even (1 once
// asked for memory without end); the rest of the line follows on the next
// read.
TEST_F(Files, LineReadsTakeTheirCount) {
  {
    std::ofstream out(dir + "/n.txt", std::ios::binary);
    out << "abcdefg\nxyz\n";
  }
  Outcome o =
      run("fid = fopen('DIR/n.txt'); a = fgetl(fid, 3), b = fgetl(fid, 2), c = fgets(fid, 1), "
          "d = double(fgets(fid, 5)), e = fgetl(fid, 1), f = fgetl(fid), fclose(fid);");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            "a =\nabc\nb =\nde\nc =\nf\nd =\n       103        10\n"
            "e =\nx\nf =\nyz\n");
}

// A count counts characters, not bytes: random lines of one-, two- and
// three-byte characters read in pieces of random counts come back whole,
// each piece as long as its count unless its line or the file ended (a
// count that fell inside a character once split it into two wrong ones).
TEST_F(Files, LineReadsCountCharactersOfSeveralBytes) {
  const char* pool[] = {"a",           "Z", " ", "\xc3\xa9", "\xc3\xb6", "\xc3\x9f", "\xe2\x82\xac",
                        "\xe6\x97\xa5"};
  std::mt19937 random(11);
  for (int round = 0; round < 4; round++) {
    std::string text;
    for (int line = 0; line < 12; line++) {
      int length = int(random() % 15);
      for (int i = 0; i < length; i++) text += pool[random() % 8];
      if (line < 11 || round % 2 == 0) text += "\n";
    }
    {
      std::ofstream out(dir + "/u.txt", std::ios::binary);
      out << text;
    }
    std::string counts;
    for (int i = 0; i < 400; i++) {
      counts += ' ';
      counts += std::to_string(1 + random() % 6);
    }
    std::string expected = text;
    for (size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 11)
      expected.replace(at, 1, "' char(10) '");
    Outcome o = run("expected = ['" + expected + "']; ks = [" + counts +
                    "];\nfid = fopen('DIR/u.txt'); whole = ''; ok = true;\n"
                    "for k = ks\n  p = fgets(fid, k);\n  if isempty(p), break; end\n"
                    "  whole = [whole p];\n"
                    "  if numel(p) > k || (numel(p) < k && p(end) ~= 10 && ~feof(fid)), ok = "
                    "false; end\nend\nfclose(fid); same = isequal(whole, expected), ok\n");
    EXPECT_EQ(o.err, "") << round;
    EXPECT_EQ(o.out, "same =\ntrue\nok =\ntrue\n") << round;
  }
}

// CR LF ends one line, in binary and in text mode alike, also where the pair
// falls across the reader's 64 KiB block; a lone CR ends its line as LF
// does. Lines of random lengths and ends (an empty line after each CR LF
// once doubled the line count).
TEST_F(Files, CrLfIsOneLineEnd) {
  std::mt19937 random(5);
  std::string text;
  std::vector<std::string> lines;
  const char* ends[] = {"\r\n", "\n", "\r"};
  while (text.size() < 200000) {
    std::string line(random() % 3 == 0 ? random() % 4 : 1000 + random() % 9000, 'a');
    for (char& c : line) c = char('a' + random() % 26);
    lines.push_back(line);
    text += line + ends[random() % 3];
  }
  // A CR LF exactly across the first block boundary.
  text.replace(65535, 2, "\r\n");
  lines.clear();
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find_first_of("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  {
    std::ofstream out(dir + "/crlf.txt", std::ios::binary);
    out << text;
  }
  int64_t total = 0;
  for (const std::string& l : lines) total += int64_t(l.size());
  const std::string expected = "n =\n" +
                               std::string(10 - std::to_string(lines.size()).size(), ' ') +
                               std::to_string(lines.size()) + "\n";
  for (const char* mode : {"r", "rt"}) {
    Outcome o = run(std::string("fid = fopen('DIR/crlf.txt', '") + mode +
                    "'); n = 0; c = 0; g = 0;\n"
                    "while ~feof(fid), l = fgetl(fid); n = n + 1; c = c + numel(l); end\n"
                    "fclose(fid); n\nfid = fopen('DIR/crlf.txt', '" +
                    mode +
                    "'); while ~feof(fid), l = fgets(fid); g = g + (l(end) == 10) + "
                    "any(l == 13); end\nfclose(fid); fprintf('%d %d\\n', c, g);");
    EXPECT_EQ(o.err, "") << mode;
    EXPECT_EQ(o.out, expected + std::to_string(total) + " " + std::to_string(lines.size()) + "\n")
        << mode;
  }
}

// The pair at every offset of the reader's 64 KiB block: lines of 1 and of
// 3 characters repeat every 3 and 5 bytes, both prime to the block size, so
// that over a few blocks their CR falls once on each offset of it (the last
// byte of a block included).
TEST_F(Files, CrLfAtEveryOffsetOfTheBlock) {
  for (const std::string line : {"a", "abc"}) {
    const int count = 65536 + 7;
    std::string text;
    for (int k = 0; k < count; k++) text += line + "\r\n";
    {
      std::ofstream out(dir + "/every.txt", std::ios::binary);
      out << text;
    }
    for (const char* mode : {"r", "rt"}) {
      Outcome o = run(std::string("fid = fopen('DIR/every.txt', '") + mode +
                      "'); n = 0; bad = 0;\n"
                      "while ~feof(fid), l = fgetl(fid); n = n + 1; bad = bad + ~strcmp(l, '" +
                      line +
                      "'); end\n"
                      "fclose(fid); fid = fopen('DIR/every.txt', '" +
                      mode +
                      "'); g = 0; first = fgets(fid); m = 1;\n"
                      "while ~feof(fid), l = fgets(fid); m = m + 1; g = g + ~isequal(l, first); "
                      "end\nfclose(fid); fprintf('%d %d %d %d\\n', n, bad, m, g);");
      EXPECT_EQ(o.err, "") << line << " " << mode;
      EXPECT_EQ(o.out, std::to_string(count) + " 0 " + std::to_string(count) + " 0\n")
          << line << " " << mode;
    }
  }
}

// Reads larger than the block grow it and read the same bytes again; a
// count beyond the file gives what is there.
TEST_F(Files, LargeReadsAfterGrowth) {
  Outcome o =
      run("fid = fopen('DIR/big', 'w'); fwrite(fid, mod(0:2^20 - 1, 251)); fclose(fid);\n"
          "fid = fopen('DIR/big'); x = fread(fid); fclose(fid); n = numel(x), s = sum(x)\n"
          "fid = fopen('DIR/big'); [y, c] = fread(fid, 1e9, '*uint8'); fclose(fid); c\n"
          "fid = fopen('DIR/big'); fseek(fid, 10); z = fread(fid, 3)', fclose(fid);");
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  EXPECT_EQ(
      o.out,
      "n =\n   1048576\ns =\n 131064401\nc =\n   1048576\nz =\n        10        11        12\n");
}

TEST_F(Files, OpenFailuresAndDescriptorErrors) {
  Outcome o =
      run("m = fopen('DIR/missing'), d = fopen('DIR'), w = fopen('DIR/new/x', 'w'),"
          "a = fopen('DIR/none', 'a')");
  EXPECT_EQ(o.out, "m =\n        -1\nd =\n        -1\nw =\n        -1\na =\n        -1\n");
  EXPECT_FALSE(exists("none"));
  struct Failure {
    const char* source;
    const char* message;
  } failures[] = {
      {"fid = fopen('DIR/t', 'w'); fseek(fid, 0, 'x')", "Unknown option"},
      {"fid = fopen('DIR/t', 'q')", "Unknown option"},
      {"for i = 1:33, f = fopen('DIR/t', 'w'); end", "Too many open files"},
      {"fid = fopen('DIR/t', 'w'); fclose(fid); fwrite(fid, 1)", "Bad file ID"},
      {"fid = fopen('DIR/t', 'w'); fclose(fid); fgetl(fid)", "Bad file ID"},
      {"fid = fopen('DIR/t', 'w'); fclose(fid); x = fread(fid)", "Bad file ID"},
      {"fid = fopen('DIR/t', 'w'); fclose(fid); fclose(fid)", "Bad file ID"},
      {"fid = fopen('DIR/t', 'w'); x = fread(fid)", "End of file"},
  };
  for (const Failure& f : failures) {
    Outcome r = run(f.source);
    EXPECT_EQ(r.exit, 1) << f.source;
    EXPECT_NE(r.err.find(f.message), std::string::npos) << f.source << ": " << r.err;
  }
}

// Text mode: every line end is written as one LF; CR LF and CR read as LF,
// also one byte at a time.
TEST_F(Files, TextModeLineEnds) {
  {
    std::ofstream out(dir + "/crlf.txt", std::ios::binary);
    out << "one\r\ntwo\rthree\n";
  }
  Outcome o =
      run("fid = fopen('DIR/crlf.txt', 'rt'); a = fgetl(fid), b = fgetl(fid), c = fgetl(fid), "
          "fclose(fid);\n"
          "fid = fopen('DIR/crlf.txt', 'rt'); d = double(fread(fid, Inf, '*char')), fclose(fid);\n"
          "fid = fopen('DIR/w.txt', 'wt'); fprintf(fid, ['a' 13 10 'b' 10 13 'c' 13 13]); "
          "fclose(fid);\n"
          // A line end split between two writes is still one.
          "fid = fopen('DIR/s.txt', 'wt'); fprintf(fid, char([97 13])); fprintf(fid, char([10 98 "
          "10])); "
          "fprintf(fid, char(13)); fprintf(fid, char(13)); fclose(fid);");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            "a =\none\nb =\ntwo\nc =\nthree\nd =\n"
            "       111       110       101        10       116       119       111"
            "        10       116       104       114       101       101        10\n");
  EXPECT_EQ(contents("w.txt"), "a\nb\nc\n\n");
  EXPECT_EQ(contents("s.txt"), "a\nb\n\n");
}

// One line of 60,001 numbers (480 KB) read by fscanf until the end: the
// line is read whole, whatever room the first call had, so no number is
// cut in two at the end of a buffer.
TEST_F(Files, ScanOfALongLineReadsEveryValue) {
  {
    std::ofstream out(dir + "/long.txt", std::ios::binary);
    for (int i = 0; i < 60001; i++) out << (i ? " " : "") << "1234567";
    out << "\n";
  }
  Outcome o =
      run("f = fopen('DIR/long.txt'); v = [];\n"
          "while ~feof(f), x = fscanf(f, '%d'); v = [v; x]; end\n"
          "fclose(f); n = numel(v), same = all(v == 1234567)");
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  EXPECT_EQ(o.out, "n =\n     60001\nsame =\ntrue\n");
}

// The lines of a text after the folding of text mode: CR LF and a lone CR
// end a line as LF does; no empty line follows the last line end.
std::vector<std::string> foldedLines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c != '\r' && c != '\n') {
      lines.back() += c;
      continue;
    }
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
    lines.emplace_back();
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// Text mode ends where the data ends: a feof/fread loop stops after the
// last character without "End of file", and a feof/fgetl loop gives exactly
// the file's lines (a final CR LF once left a dropped LF that counted as
// data, and one more empty line).
TEST_F(Files, TextModeEndsWhereTheDataEnds) {
  const char* texts[] = {"one\r\ntwo\r\n", "one\r\ntwo", "a\r\r\nb\r\n",
                         "\r\n",           "x\ry\r",     "\r\n\r\nz\n"};
  for (const char* text : texts) {
    {
      std::ofstream out(dir + "/t.txt", std::ios::binary);
      out << text;
    }
    Outcome o =
        run("f = fopen('DIR/t.txt', 'rt'); while ~feof(f), c = fread(f, 1, 'char'); fprintf('%d ', "
            "c); end, fclose(f); fprintf('\\n');\n"
            "f = fopen('DIR/t.txt', 'rt'); while ~feof(f), fprintf('%s', ['[' fgetl(f) ']']); end, "
            "fclose(f);");
    std::string codes, lines;
    for (const std::string& line : foldedLines(text)) {
      for (char c : line) codes += std::to_string(int(c)) + " ";
      codes += "10 ";
      lines += "[" + line + "]";
    }
    // A text whose last line has no line end gives no LF for it.
    if (text[std::strlen(text) - 1] != '\n' && text[std::strlen(text) - 1] != '\r')
      codes.resize(codes.size() - 3);
    EXPECT_EQ(o.err, "") << text;
    EXPECT_EQ(o.out, codes + "\n" + lines) << text;
  }
}

// Lines of random lengths and characters of one to three bytes, with CR LF
// ends, one CR the last byte of a 64 KiB block: each line and the position
// after it come out exact, in text and in binary mode (where CR and LF are
// each a line end), and a line read again after a seek back is the same.
TEST_F(Files, LineReadsAndPositionsAcrossBuffers) {
  const char* pool[] = {"a", "b", "7", " ", ",", "\xc3\xa9", "\xe2\x82\xac", "\xe6\x97\xa5"};
  std::mt19937 random(5);
  std::string text;
  std::vector<std::string> lines;
  std::vector<size_t> ends;  // byte offset after each line's CR LF
  while (text.size() < 150000) {
    std::string line;
    int length = int(random() % 90);
    for (int i = 0; i < length; i++) line += pool[random() % 8];
    // Pad the line that crosses the first block so that its CR is byte 65535.
    if (text.size() < 65535 && text.size() + line.size() + 1 > 65535)
      line = std::string(65535 - text.size(), 'p');
    text += line + "\r\n";
    lines.push_back(line);
    ends.push_back(text.size());
  }
  ASSERT_EQ(text[65535], '\r');
  {
    std::ofstream out(dir + "/l.txt", std::ios::binary);
    out << text;
  }
  Outcome o =
      run("f = fopen('DIR/l.txt', 'rt');\n"
          "while ~feof(f), l = fgetl(f); fprintf('%s\\n', [sprintf('%d ', ftell(f)) l]); end\n"
          "fclose(f);");
  std::string expected;
  for (size_t i = 0; i < lines.size(); i++)
    expected += std::to_string(ends[i]) + " " + lines[i] + "\n";
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, expected);
  // Binary mode: CR LF is one line end there too (also across the block).
  o =
      run("f = fopen('DIR/l.txt'); k = 0; n = 0;\n"
          "while ~feof(f), l = fgetl(f); k = k + 1; n = n + numel(l); end, fclose(f); k, n");
  size_t characters = 0;
  for (const std::string& line : lines)
    for (unsigned char c : line) characters += (c & 0xC0) != 0x80;
  EXPECT_EQ(o.out, "k =\n" + std::string(10 - std::to_string(lines.size()).size(), ' ') +
                       std::to_string(lines.size()) + "\nn =\n" +
                       std::string(10 - std::to_string(characters).size(), ' ') +
                       std::to_string(characters) + "\n");
  // Seeks back to told positions, binary reads between line reads.
  o =
      run("f = fopen('DIR/l.txt', 'rt'); ok = true;\n"
          "for k = 1:400\n"
          "  p = ftell(f); a = fgetl(f); q = ftell(f);\n"
          "  b = fread(f, 3, '*char')'; fseek(f, p); c = fgetl(f);\n"
          "  ok = ok && isequal(a, c) && ftell(f) == q;\n"
          "  fseek(f, q + 3); fseek(f, -3, 'c');\n"
          "end\n"
          "r = fgetl(f); fseek(f, -2, 'e'); e = double(fread(f)'), fclose(f); ok");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "e =\n        10\nok =\ntrue\n");
}

// A system file says it is empty (size 0) and has content: feof loops of
// fgetl, fgets and fread read it to its end in either mode, as an empty
// file on disk ends at once. Its end was once taken from the size, so a
// feof loop read nothing (and a loop waiting for the end read for ever).
TEST_F(Files, FilesOfSizeZeroWithContentAreReadToTheirEnd) {
  const char* path = "/proc/filesystems";
  struct stat info;
  if (stat(path, &info) != 0 || info.st_size != 0) GTEST_SKIP() << "no such system file here";
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(text.back(), '\n');
  const std::string bytes = "n =\n" + std::string(10 - std::to_string(text.size()).size(), ' ') +
                            std::to_string(text.size()) + "\n";
  for (const char* mode : {"r", "rt"}) {
    SCOPED_TRACE(mode);
    const std::string open = std::string("f = fopen('") + path + "', '" + mode + "'); ";
    Outcome o = run(open + "while ~feof(f), l = fgetl(f); fprintf('%s\\n', l); end, fclose(f);");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, text);
    o = run(open + "while ~feof(f), l = fgets(f); fprintf('%s', l); end, fclose(f);");
    EXPECT_EQ(o.out, text);
    o = run(open + "n = 0; while ~feof(f), c = fread(f, 1); n = n + numel(c); end, fclose(f); n");
    EXPECT_EQ(o.out, bytes);
    o = run(open + "n = numel(fread(f)), e = feof(f), fclose(f);");
    EXPECT_EQ(o.out, bytes + "e =\ntrue\n");
  }
  std::ofstream(dir + "/empty.txt").close();
  Outcome o = run("f = fopen('DIR/empty.txt'); e = feof(f), l = fgetl(f), fclose(f);");
  EXPECT_EQ(o.out, "e =\ntrue\nl =\n ''\n");
}

// A write after buffered reads lands where the reads stopped.
TEST_F(Files, WritesFollowTheReadPosition) {
  Outcome o =
      run("f = fopen('DIR/w.txt', 'w'); fprintf(f, 'abc\\ndef\\nghi\\n');\n"
          "fseek(f, 0); a = fgetl(f), p = ftell(f), fwrite(f, 'X'); b = fgetl(f), fclose(f);");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "a =\nabc\np =\n         4\nb =\nef\n");
  EXPECT_EQ(contents("w.txt"), "abc\nXef\nghi\n");
}

// Sandboxed code touches no descriptor beyond 0, 1 and 2, by any route.
TEST_F(Files, SandboxKeepsFilesAndDescriptors) {
  Outcome o = run("try, sandbox('f = fopen(''DIR/t'', ''w'')'), catch e, disp(e.message), end");
  EXPECT_NE(o.out.find("Security violation"), std::string::npos) << o.out << o.err;
  EXPECT_FALSE(exists("t"));
  o = run(
      "fid = fopen('DIR/s', 'w'); fwrite(fid, 66); v.fid = fid;\n"
      "codes = {'fwrite(fid, 65)', 'feval(''fread'', fid)', 'h = @fclose; h(fid)', "
      "'eval(''fprintf(fid, ''''x'''')'')', 'fseek(fid, 0)', 'redirect(1, 2)', "
      "'dumpvar(fid, 1)', 'x = fionread(fid)'};\n"
      "for i = 1:numel(codes), try, sandbox(codes{i}, v); disp('ran'), catch e, disp(e.message), "
      "end, end\n"
      "sandbox('fprintf(1, ''ok\\n'')'); n = fwrite(fid, 67), fclose(fid);");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.find("ran"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("ok\nn =\n         1\n"), std::string::npos) << o.out;
  EXPECT_EQ(contents("s"), "BC");
}

// Every built-in that sandboxed code may call, given the caller's open
// descriptor in each place one is taken (first or second argument, fd=),
// leaves the file's contents and position alone and the descriptor open:
// a descriptor built-in added later without the check fails here.
TEST_F(Files, NoSandboxedBuiltinTouchesTheCallersFile) {
  Outcome o =
      run("fid = fopen('DIR/s', 'w+'); fwrite(fid, 66);\n"
          "try, sandbox('disp(''INJECTED'', fd=fid)', struct('fid', fid)), catch e, "
          "disp(e.message), end\n"
          "b = info('builtins'); wait = {'pause', 'input', 'keyboard'};\n"
          "for k = 1:numel(b)\n"
          "  n = b(k).name; s = ~b(k).trusted;\n"
          "  for q = 1:numel(wait), s = s || strcmp(n, wait{q}); end\n"
          "  if s, continue, end\n"
          "  forms = {[n '(fid)'], [n '(fid, 65)'], [n '(fid, ''x'')'], [n '(1, fid)'], "
          "[n '(''x'', fd=fid)'], [n '(65, fd=fid)']};\n"
          "  for j = 1:numel(forms), try, sandbox(forms{j}, struct('fid', fid)); catch, end, end\n"
          "end\n"
          "n = fwrite(fid, 67); fclose(fid); disp(n)");
  EXPECT_EQ(o.out.substr(0, 18), "Security violation") << o.out;
  EXPECT_NE(o.out.find("         1\n"), std::string::npos) << o.out << o.err;
  EXPECT_EQ(contents("s"), "BC");
}

// Standard input as fd 0: the text comes through a pipe that a thread
// writes and closes, as from a program before nvx in a shell pipeline.
Outcome runWithInput(std::vector<const char*> args, const std::string& input) {
  int ends[2];
  if (pipe(ends) != 0) return Outcome{};
  std::thread writer([&input, ends] {
    size_t at = 0;
    while (at < input.size()) {
      ssize_t n = write(ends[1], input.data() + at, input.size() - at);
      if (n <= 0) break;
      at += size_t(n);
    }
    close(ends[1]);
  });
  FILE* in = fdopen(ends[0], "r");
  Outcome o = e2e::runTool(std::move(args), in);
  writer.join();
  std::fclose(in);
  return o;
}

TEST(StandardInput, ReadThroughDescriptorZero) {
  std::string numbers;
  for (int i = 0; i < 60001; i++) numbers += i ? " 1234567" : "1234567";
  struct InputCase {
    const char* source;
    std::string input;
    const char* out;
  } cases[] = {
      // fscanf reads one line; fgetl the next.
      {"disp(fscanf(0, '%g')); disp(fgetl(0))", "1 2\n3 4\n", "         1\n         2\n3 4\n"},
      {"x = fread(0)', e = feof(0)", "ab\r\nc",
       "x =\n        97        98        13        10        99\ne =\ntrue\n"},
      {"a = fgetl(0), d = md5(0)", "first\nhello",
       "a =\nfirst\nd =\n5d41402abc4b2a76b9719d911017c592\n"},
      // A position told can be gone back to; the end cannot be reached.
      {"a = fgetl(0); p = ftell(0), b = fgetl(0); fseek(0, p); c = fgetl(0), r = fseek(0, 0, 'e')",
       "one\ntwo\n", "p =\n         4\nc =\ntwo\nr =\n        -1\n"},
      {"a = fgetl(0), e = feof(0)", "", "a =\n ''\ne =\ntrue\n"},
      // Lines far longer than the first buffer, read again after growth.
      {"l = fgetl(0); n = numel(l), s = all(l == 'q'), v = fscanf(0, '%d'); m = numel(v), t = "
       "all(v == 1234567), z = fgetl(0)",
       std::string(300000, 'q') + "\n" + numbers + "\nend\n",
       "n =\n    300000\ns =\ntrue\nm =\n     60001\nt =\ntrue\nz =\nend\n"},
  };
  for (const InputCase& c : cases) {
    Outcome o = runWithInput({"-e", c.source}, c.input);
    EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "") << c.source;
    EXPECT_EQ(o.out, c.out) << c.source;
  }
}

// fflush and clc act on descriptors 1 and 2 (once "Bad file ID"): a flush
// passes on what the writer holds, at its place in the output.
TEST(StandardInput, FlushAndClearOutputAndError) {
  e2e::Captured c;
  RunnerOptions options = e2e::optionsFor(&c);
  options.flush = [](int fd, void* data) {
    static_cast<e2e::Captured*>(data)->out += "<flush " + std::to_string(fd) + ">";
    return true;
  };
  const char* args[] = {"nvx", "-e", "fprintf('a'); fflush(1); clc; clc(2); fflush(2); disp(1)"};
  EXPECT_EQ(runNvxCommand(3, args, options, nullptr), 0);
  EXPECT_EQ(c.err, "");
  EXPECT_EQ(c.out, "a<flush 1><flush 2>         1\n");
  Outcome o = runSource("fflush(3)");
  EXPECT_NE(o.err.find("Bad file ID"), std::string::npos) << o.err;
}

}  // namespace e2e_streams_test
