// The nvxmarkup command: arguments, standard input to standard output.
#include "tools/nvxmarkup/markup_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "markup/markup_catalogue.h"
#include "markup/markup_converter.h"
#include "tests/support/temp_path.h"

namespace markup_command_test {

// Runs the nvxmarkup command on given arguments and input and compares its exit status, output and
// error text with fixed expectations. Most tests call the command's function in this process
// through runCommand, which lends it temporary files as its three streams and reads two of them
// back with readStream. One test also converts the same bytes directly, to compare the library's
// result with the command's. The last test starts the built program through the shell, where
// redirection, real files and failing output come into play.
struct CommandResult {
  int status;
  std::string out, err;
};

// Reads from the start whatever was written to the stream. The rewind is needed because writing
// leaves the position at the end, and C demands a repositioning between writing and reading the
// same stream. Appending by count keeps zero bytes.
std::string readStream(std::FILE* f) {
  std::rewind(f);
  std::string s;
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) s.append(chunk, n);
  return s;
}

// Takes the arguments by value so that the program name can be put in front. They are bare
// pointers, so the strings behind them must live until the call returns. The input is written by
// its size, so it may hold zero bytes.
CommandResult runCommand(std::vector<const char*> args, const std::string& input) {
  args.insert(args.begin(), "nvxmarkup");
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  // Without this the command would start at the end of the input and read nothing.
  std::rewind(in);
  CommandResult r;
  r.status = runMarkupCommand(int(args.size()), args.data(), in, out, err);
  r.out = readStream(out);
  r.err = readStream(err);
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  return r;
}

TEST(NvxMarkup, ConvertsStandardInputByteForByte) {
  // The text around a whole document is taken from the catalogue, so the expectations below spell
  // out only the body. They add it where format 5 or 6 is used without -o 1; the cases whose
  // options have the lowest bit set expect the bare body.
  const std::string htmlBegin = getMarkupFormat(MarkupFormatHtml)->documentBegin;
  const std::string htmlEnd = getMarkupFormat(MarkupFormatHtml)->documentEnd;
  const std::string rtfBegin = getMarkupFormat(MarkupFormatRtf)->documentBegin;
  const std::string rtfEnd = getMarkupFormat(MarkupFormatRtf)->documentEnd;
  // The numbers in the RTF cases are UTF-16 units read as signed 16-bit values. The euro sign is
  // 0x20AC, 8364, and stays positive. U+1F600 splits into 0xD83D and 0xDE00, that is 55357 and
  // 56832; less 65536 they give -10179 and -8704.
  const struct {
    std::vector<const char*> args;
    std::string input, expected;
  } cases[] = {
      {{}, "Hello\nworld", "Hello world\n\n"},
      {{"-f", "0"}, "* a\n** b\n* d", " - a\n    - b\n - d\n\n"},
      {{}, "|=h|x\n|1|2", "h\tx\t\n1\t2\t\n\n"},
      {{"--eol", "crlf"}, "a\n\nb", "a\r\n\r\nb\r\n\r\n"},
      {{"--eol", "cr"}, "= T", "   T\r\r"},
      {{"-f", "1"}, "= T\n\n= U", "   T\n\n   U\n"},
      {{"-f", "5"}, "**a //b** d//", htmlBegin + "<p><b>a <i>b</i></b><i> d</i></p>\n" + htmlEnd},
      {{"-f", "5", "-o", "1"}, "[[a\"b|t]]", "<p><a href=\"a&quot;b\">t</a></p>\n"},
      {{"-f", "5", "-o", "0x200001", "-s", "10"},
       "=T",
       "<h1 id=\"h1\" style=\"font-size:30pt\">T</h1>\n"},
      {{"-f", "6", "-o", "1"},
       "{x} \xE2\x82\xAC",
       "{\\pard\\sb80\\li60\\qj\\fi160\\f0\\fs20 \\{x\\} \\u8364?\\par}\n"},
      // U+1F600 as its surrogate pair, each half a signed 16-bit \uN.
      {{"-f", "6", "-o", "1"},
       "x \xF0\x9F\x98\x80 y\n",
       "{\\pard\\sb80\\li60\\qj\\fi160\\f0\\fs20 x \\u-10179?\\u-8704? y\\par}\n"},
      {{"-f", "6"},
       "[[x|y]]",
       rtfBegin +
           "{\\pard\\sb80\\li60\\qj\\fi160\\f0\\fs20 {\\field{\\*\\fldinst{HYPERLINK "
           "\"x\"}}{\\fldrslt \ny}}\\par}\n" +
           rtfEnd},  // the line is broken after a space, which stays
      // The structure dump is XML: text and attribute values escaped.
      {{"-f", "2"},
       "[[x\" onmouseover=\"alert(1)|l]]\n",
       "<doc>\n<p><a href=\"x&quot; onmouseover=&quot;alert(1)\">l</a></p>\n</doc>\n"},
      {{"-f", "2"},
       "a < b && \"c\" ]]> d",
       "<doc>\n<p>a &lt; b &amp;&amp; &quot;c&quot; ]]&gt; d</p>\n</doc>\n"},
      {{"-f", "2", "-o", "1"},
       "{{a'<b>.png|x > y}}\n{{{\n<&>\n}}}",
       "<p><img src=\"a'&lt;b&gt;.png\" alt=\"x &gt; y\" "
       "/></p>\n<pre><preline>&lt;&amp;&gt;</preline>\n</pre>\n"},
      {{"-f", "3"}, "= T\n* x", ""},
      {{}, "", ""},
  };
  for (const auto& c : cases) {
    const CommandResult r = runCommand(c.args, c.input);
    EXPECT_EQ(r.status, 0) << c.input;
    EXPECT_EQ(r.out, c.expected) << c.input;
    EXPECT_EQ(r.err, "") << c.input;
  }
}

// The file before or after the options converts the same; --help lists
// every option on standard output.
TEST(NvxMarkup, OptionsInAnyOrderAndHelp) {
  const std::string path = testing::TempDir() + "any_order_markup.txt";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("= T\n\na //b//", f);
  std::fclose(f);
  // Standard input is empty in both runs, so the converted text can only have come from the file.
  const CommandResult before = runCommand({"-f", "5", "--eol", "crlf", path.c_str()}, "");
  const CommandResult after = runCommand({path.c_str(), "--eol", "crlf", "-f", "5"}, "");
  EXPECT_EQ(before.status, 0) << before.err;
  EXPECT_NE(before.out.find("<i>b</i>"), std::string::npos) << before.out;
  EXPECT_EQ(after.out, before.out);
  const CommandResult help = runCommand({"--help"}, "");
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"-f", "-o", "-s", "--eol", "FILE"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option << "\n" << help.out;
}

TEST(NvxMarkup, BadArgumentsGiveUsage) {
  // These cover a missing value, a number out of range, a value that is no number, digits followed
  // by a letter, an unknown line end, an unknown option and a second file.
  const std::vector<std::vector<const char*>> bad = {
      {"-f"}, {"-f", "10"},      {"-f", "x"}, {"-o", "1z"},
      {"-s"}, {"--eol", "lfcr"}, {"-q"},      {"a", "b"},
  };
  for (const auto& args : bad) {
    const CommandResult r = runCommand(args, "x");
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("usage: nvxmarkup"), std::string::npos);
  }
  // A bad value is named with the option's valid values.
  const struct {
    std::vector<const char*> args;
    const char* message;
  } named[] = {
      {{"-f", "10"}, "nvxmarkup: -f FORMAT must be a number from 0 to 9, not '10'\n"},
      {{"-o", "1z"}, "nvxmarkup: -o OPTIONS must be a 32-bit number (0x... for hex), not '1z'\n"},
      {{"-s", "big"}, "nvxmarkup: -s SIZE must be a 32-bit whole number, not 'big'\n"},
      {{"--eol", "lfcr"}, "nvxmarkup: --eol must be lf, crlf or cr, not 'lfcr'\n"},
      // groff would read a man page whose lines end in CR alone as one line.
      {{"-f", "8", "--eol", "cr"},
       "nvxmarkup: --eol cr cannot be used with -f 8: a man page's lines must end in a line "
       "feed (lf or crlf)\n"},
      {{"--eol", "cr", "-f", "8"}, "nvxmarkup: --eol cr cannot be used with -f 8"},
  };
  for (const auto& c : named) {
    const CommandResult r = runCommand(c.args, "x");
    EXPECT_EQ(r.status, 2) << c.args[0];
    // Only the start of the error text is compared, since the usage follows the message. This also
    // lets the last case give a shortened message.
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
  }
  EXPECT_NE(runCommand({"-q"}, "x").err.find("-q"), std::string::npos);
  const CommandResult missing = runCommand({"/nonexistent/markup.txt"}, "");
  // Status 1 stands for a failure while working on a valid command line, as opposed to 2 for wrong
  // arguments.
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "nvxmarkup: cannot open /nonexistent/markup.txt: No such file or directory\n");
  const std::string folder = ::testing::TempDir();
  // On Linux a folder can be opened for reading and fails only at the first read, hence "cannot
  // read" here and "cannot open" above.
  const CommandResult directory = runCommand({folder.c_str()}, "");
  EXPECT_EQ(directory.status, 1);
  EXPECT_EQ(directory.err, "nvxmarkup: cannot read " + folder + ": Is a directory\n");
}

TEST(NvxMarkup, ArbitraryBytesConvertInEveryFormat) {
  std::string bytes;
  // A fixed start value and unsigned arithmetic that wraps at 32 bits give the same bytes in each
  // run, so a failure can be repeated.
  uint32_t seed = 12345;
  for (int k = 0; k < 20000; k++) {
    seed = seed * 1103515245u + 12345u;
    // Many markup characters, some line ends, any byte now and then.
    const char alphabet[] = "*#=/_^,;:|{}[]<>~-\\ \t\r\nab";
    // The top four bits are zero about once in 16 steps, and then bits 16 to 23 become the byte.
    // Otherwise the upper half picks from the alphabet; the 1 taken from its size keeps out the
    // terminating zero.
    bytes += (seed >> 28) == 0 ? char(seed >> 16) : alphabet[(seed >> 16) % (sizeof alphabet - 1)];
  }
  // The command starts from a work buffer too small for most formats and
  // doubles it: its output must be what one conversion in ample room gives,
  // with nothing on the error stream.
  std::vector<char> work(64 * bytes.size() + 4096);
  for (int format = 0; format < MarkupFormatCount; format++) {
    const std::string number = std::to_string(format);
    const CommandResult r = runCommand({"-f", number.c_str(), "-o", "0x100000"}, bytes);
    EXPECT_EQ(r.status, 0) << format << r.err;
    // At most the warning of a construct left open to the end.
    EXPECT_TRUE(r.err == "" || (r.err.rfind("nvxmarkup: warning: line ", 0) == 0 &&
                                r.err.find('\n') == r.err.size() - 1))
        << format << r.err;
    char* output = nullptr;
    int32_t length = 0;
    // The options and the line feed must agree with what the command uses for the arguments given
    // above, or the two outputs would differ for no fault of the buffer. A failure stops the test
    // here because output may not be set.
    ASSERT_EQ(convertMarkupText(bytes.data(), int32_t(bytes.size()), work.data(),
                                int32_t(work.size()), 0x100000, "\n", getMarkupFormat(format), 0,
                                &output, &length, nullptr, nullptr),
              0)
        << format;
    EXPECT_EQ(r.out, std::string(output, size_t(length))) << format;
  }
}

// The rule is kept (an unclosed "<<" or "{{{" takes the rest of the text),
// but said once, with the line where the construct begins.
TEST(NvxMarkup, AConstructLeftOpenToTheEndIsSaidOnce) {
  const struct {
    const char* input;
    const char* out;
    const char* err;
  } cases[] = {
      {"Shift with x << 3.\n\nNext paragraph\n", "Shift with x \n\n",
       "nvxmarkup: warning: line 1: '<<' is not closed: the rest of the text is its body\n"},
      {"a\n\nb <<<x\n\n<< y\n", nullptr,
       "nvxmarkup: warning: line 3: '<<' is not closed: the rest of the text is its body\n"},
      {"a\n\n{{{\ncode\n\nmore << x\n", nullptr,
       "nvxmarkup: warning: line 3: '{{{' is not closed: the rest of the text is its body\n"},
      {"x <<p y>> z\n{{{\nc\n}}}\n", nullptr, ""},
  };
  for (const auto& c : cases) {
    const CommandResult r = runCommand({}, c.input);
    EXPECT_EQ(r.status, 0) << c.input;
    if (c.out != nullptr) {
      EXPECT_EQ(r.out, c.out) << c.input;
    }
    EXPECT_EQ(r.err, c.err) << c.input;
  }
}

TEST(NvxMarkup, TheProgramReadsAFileOrStandardInput) {
  const std::string path = testsupport::tempPath("nvxmarkup_input.txt");
  const std::string outPath = testsupport::tempPath("nvxmarkup_output.txt");
  std::ofstream(path, std::ios::binary) << "* a\n** b";
  // The first form names the file as an argument; the second has the shell feed it to standard
  // input.
  for (const std::string& redirect : {" " + path, " < " + path}) {
    const std::string command =
        std::string(NVXMARKUP_PATH) + " -f 5 -o 1" + redirect + " > " + outPath;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream result(outPath, std::ios::binary);
    const std::string out((std::istreambuf_iterator<char>(result)),
                          std::istreambuf_iterator<char>());
    EXPECT_EQ(out, "\n<ul>\n  <li>a\n<ul>\n    <li>b</li>\n</ul>\n</li>\n</ul>\n");
  }
  const std::string bad = std::string(NVXMARKUP_PATH) + " -x 2>/dev/null";
  const int status = std::system(bad.c_str());
  // On POSIX systems std::system returns a wait status, not the exit code: an exit with 2 usually
  // arrives as 512, so it has to be unpacked.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
  // Output that cannot be written: the conversion and the help alike.
  for (const char* args : {" -f 5 ", " --help "}) {
    // Opening /dev/full succeeds but writing to it fails for lack of space. Short output may sit
    // in a buffer until it is flushed, so the command has to notice a failure that late and still
    // end with status 1. The message goes to outPath, replacing the earlier contents.
    const std::string full = std::string(NVXMARKUP_PATH) + args + path + " >/dev/full 2>" + outPath;
    const int raw = std::system(full.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << args;
    std::ifstream result(outPath, std::ios::binary);
    EXPECT_EQ(
        std::string((std::istreambuf_iterator<char>(result)), std::istreambuf_iterator<char>()),
        "nvxmarkup: cannot write the output: No space left on device\n");
  }
  std::remove(path.c_str());
  std::remove(outPath.c_str());
}

}  // namespace markup_command_test
