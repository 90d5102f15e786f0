// End-to-end: a built-in that refuses an option names the option the user
// wrote and what it offers, not itself; in the numerics, the file and the
// figure commands alike.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_option_messages_test {

using e2e::Case;

// Each parameter pairs a short program with the complete error text it must end in. The suites
// Numerics, Files and Figures below feed the one test body, and the two separate tests at the end
// cover what it can't express: a call that must succeed, and errors raised inside an application.
// GoogleTest numbers the cases by position within their suite, so a case inserted in the middle
// shifts the names of those after it; a filter on such a name then selects another case.
class OptionMessages : public ::testing::TestWithParam<Case> {};

// The whole message, as the runner writes it.
TEST_P(OptionMessages, NameTheOptionAndWhatIsOffered) {
  const Case& c = GetParam();
  // The sources contain no try, so the refusal goes uncaught and ends the program. That is what
  // makes both the exit status and the text on the error output checkable here.
  e2e::Outcome o = e2e::runSource(c.source);
  EXPECT_EQ(o.exit, 1);
  // Equality, not a search for a part: a reworded list, an added choice or a second message fails
  // the case. The newline is added here so that the table entries hold the message alone.
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), std::string(c.out) + "\n");
}

// A macro and not a string constant, because the cases join it to the literal before it at compile
// time: "Unknown option 'int': " INT_CLASSES becomes one literal. It must therefore expand to
// string literals only. The map2int, intmax and intmin cases share it, which also holds the three
// built-ins to the same wording.
#define INT_CLASSES                                                                     \
  "the classes are 'int8', 'uint8', 'int16', 'uint16', 'int32', 'uint32', 'int64' and " \
  "'uint64'"

// Several cases use a word that is valid elsewhere, to show that the list belongs to the function
// called: 'double' is a class but not an integer one, and 'zoh' is offered by c2dm but not by
// d2cm. c2dm is called with state-space and with polynomial arguments, since both forms must give
// the same list. 'Normal' differs from the accepted 'normal' only in its capital. The 35
// characters of the long distribution name are quoted whole.
INSTANTIATE_TEST_SUITE_P(
    Numerics, OptionMessages,
    ::testing::Values(
        Case{"interpn([1 2], [1 2], 1.5, 'c')",
             "Unknown option 'c': interpn takes 'linear' ('l', '1'), 'nearest' ('n', '0'), '<' "
             "(previous) or '>' (next)"},
        // The word of a method interp1 takes, which interpn does not.
        Case{"interpn([1 2], [1 2], 1.5, 'pchip')",
             "Unknown option 'pchip': interpn takes 'linear' ('l', '1'), 'nearest' ('n', '0'), "
             "'<' (previous) or '>' (next)"},
        Case{"map2int(1, 0, 1, 'int')", "Unknown option 'int': " INT_CLASSES},
        // Longer than any class name.
        Case{"map2int(1, 0, 1, 'uint128')", "Unknown option 'uint128': " INT_CLASSES},
        Case{"intmax('int')", "Unknown option 'int': " INT_CLASSES},
        Case{"intmin('uint128')", "Unknown option 'uint128': " INT_CLASSES},
        Case{"intmax('double')", "Unknown option 'double': " INT_CLASSES},
        Case{"schur([1 2; 3 4], 'upper')",
             "Unknown option 'upper': schur takes 'real' or 'complex'"},
        Case{"householderapply(eye(2), [1; 0], 1, 'q')",
             "Unknown option 'q': the sides are 'l' (left) and 'r' (right)"},
        Case{"c2dm(-1, 1, 1, 0, 0.1, 'q')",
             "Unknown option 'q': the methods of c2dm are 'zoh', 'tustin', 'foh' and 'matched' "
             "(the first letter counts)"},
        Case{"[n, d] = c2dm(1, [1 1], 0.1, 'bilinear')",
             "Unknown option 'bilinear': the methods of c2dm are 'zoh', 'tustin', 'foh' and "
             "'matched' (the first letter counts)"},
        Case{"d2cm(0.5, 1, 1, 0, 0.1, 'zoh')", "Unknown option 'zoh': d2cm takes 'tustin'"},
        Case{"griddata([0 1 0], [0 0 1], [1 2 3], 0.5, 0.5, 'q')",
             "Unknown option 'q': the methods are 'linear' ('l', '1') and 'nearest' ('n', '0')"},
        Case{"griddatan([0 0; 1 0; 0 1], [1; 2; 3], [0.2 0.2], 'cubic')",
             "Unknown option 'cubic': the methods are 'linear' ('l', '1') and 'nearest' ('n', "
             "'0')"},
        // Names are compared with their case; the numbers are read first.
        Case{"pdf('Normal', 1)",
             "Unknown option 'Normal': the distributions are 'norm' ('normal'), 'unif' "
             "('uniform'), 'chi2' ('chisquare'), 'student' ('t'), 'f', 'exp' ('exponential'), "
             "'beta', 'rayl' ('rayleigh'), 'cauchy', 'chi', 'gamma', 'half-normal', 'laplace', "
             "'logn' ('lognormal') and 'weib' ('weibull')"},
        Case{"icdf('a_distribution_name_longer_than_any', 0.5)",
             "Unknown option 'a_distribution_name_longer_than_any': the distributions are 'norm' "
             "('normal'), 'unif' ('uniform'), 'chi2' ('chisquare'), 'student' ('t'), 'f', 'exp' "
             "('exponential'), 'beta', 'rayl' ('rayleigh'), 'cauchy', 'chi', 'gamma', "
             "'half-normal', 'laplace', 'logn' ('lognormal') and 'weib' ('weibull')"}));

// The two modes differ in length on purpose: 'q' is as short as a real mode, while 'read and
// write' exceeds the two characters of 'wt' and 'at'. Both must arrive at the same message.
INSTANTIATE_TEST_SUITE_P(
    Files, OptionMessages,
    ::testing::Values(
        Case{"fopen('x', 'q')",
             "Unknown option 'q': the modes of fopen are 'r', 'w', 'a', 'wt' and 'at'"},
        // Longer than any mode: quoted, not refused as another error.
        Case{"fopen('x', 'read and write')",
             "Unknown option 'read and write': the modes of fopen are 'r', 'w', 'a', 'wt' and "
             "'at'"}));

// Joined to neighbouring literals like INT_CLASSES. The percent signs stand single because the
// text is compared as a string and never used as a printf format.
#define FIELD_FORMATS                                                                          \
  "the formats are '%' with an optional width and precision and a letter g, e, f or k ('%g', " \
  "'%8.3f', '%e', '%k'), upper case for upper-case output"

// Long words are cut after 40 characters and given three dots: the 45 characters of the plotoption
// word end in 'to_b...', the 47 of the scale word in 'be_one_...'. Where one letter of a text is
// wrong the whole text is quoted, as 'fq' for plotpoly although 'f' is accepted. The lists differ
// between related commands: '*' for edges is offered by plotpoly but not by mesh. A value that is
// not text, such as the LineWidth [1 2], leaves nothing to quote, so its message has no quoted
// word.
INSTANTIATE_TEST_SUITE_P(
    Figures, OptionMessages,
    ::testing::Values(
        Case{"textfield('x', 'g', 1)", "Unknown option 'g': " FIELD_FORMATS},
        // The second format lacks its letter: the whole text is quoted.
        Case{"textfield('x', '%g%5.2', [1 2])", "Unknown option '%g%5.2': " FIELD_FORMATS},
        Case{"button('a', 1, 'q')",
             "Unknown option 'q': the kinds of button are 'b' (push), 'c' (check) and 'r' "
             "(radio)"},
        Case{"campos('x')",
             "Unknown option 'x': the words are 'auto' and 'manual' (or give a "
             "vector)"},
        Case{"camup('automatic')",
             "Unknown option 'automatic': the words are 'auto' and 'manual' (or give a vector)"},
        Case{"camproj('ortho')",
             "Unknown option 'ortho': camproj takes 'perspective' ('p') or 'orthographic' ('o')"},
        Case{"plotoption('notrlegend')",
             "Unknown option 'notrlegend': plotoption takes 'frame', 'label', 'legend', "
             "'margin', 'grid', 'xgrid', 'ygrid', 'xygrid', 'fullgrid' or 'fill3d' (all but "
             "'fullgrid' negated by a 'no' prefix), or a legend corner 'trlegend', 'tllegend', "
             "'brlegend' or 'bllegend'"},
        // Too long to be read as a keyword: quoted by its start.
        Case{"plotoption('a_plot_option_that_is_much_too_long_to_be_one')",
             "Unknown option 'a_plot_option_that_is_much_too_long_to_b...': plotoption takes "
             "'frame', 'label', 'legend', 'margin', 'grid', 'xgrid', 'ygrid', 'xygrid', "
             "'fullgrid' or 'fill3d' (all but 'fullgrid' negated by a 'no' prefix), or a legend "
             "corner 'trlegend', 'tllegend', 'brlegend' or 'bllegend'"},
        Case{"scale('a_scale_that_is_much_too_long_to_be_one_of_them')",
             "Unknown option 'a_scale_that_is_much_too_long_to_be_one_...' (scale: equal, pixel, "
             "linlin, linlog, loglin, loglog, lindb, logdb, lock)"},
        Case{"bar([1 2], 'q')",
             "Unknown option 'q': the kinds of bar are 'grouped', 'stacked' and 'interval' (the "
             "first letter counts)"},
        Case{"sensor3('q', [1 2 3], 1)",
             "Unknown option 'q': the sensors are 'p' (a point and a direction) and 's' (a "
             "point)"},
        // The second sensor of two, and an empty kind.
        Case{"sensor3('s', [1 2 3], '', [1 2 3], 1)",
             "Unknown option '': the sensors are 'p' (a point and a direction) and 's' (a "
             "point)"},
        Case{"surf([1 2; 3 4], 'x')",
             "Unknown option 'x': the letters are 'f' (front faces) and 'b' (back faces)"},
        Case{"mesh([1 2; 3 4], 'f*')",
             "Unknown option 'f*': the letters are 'f' (front faces) and 'b' (back faces)"},
        Case{"plotpoly(1:3, 1:3, 1:3, 'fans')",
             "Unknown option 'fans': the faces are a matrix of vertex numbers, 'strip' or 'fan'"},
        // The builders of option structs name the option and themselves.
        Case{"plotset('Colour', 1)", "Unknown option 'Colour' for function 'plotset'"},
        Case{"s = fontset('Bold', true, 'Colour', 1)",
             "Unknown option 'Colour' for function 'fontset'"},
        Case{"responseset('Colour', 1)", "Unknown option 'Colour' for function 'responseset'"},
        Case{"dialogset('Colour', 'red')", "Unknown option 'Colour' for function 'dialogset'"},
        // The style text of a control, and the fields of a style struct.
        Case{"button('a', 1, 'b', 'zz')",
             "Unknown option 'zz' (not a style of colours, line styles and markers)"},
        Case{"slider('a', 1, [0 1], 'k', 'zz')",
             "Unknown option 'zz' (not a style of colours, line styles and markers)"},
        Case{"plot(1:2, struct('Marker', 'q'))",
             "Unknown option 'q': the values of Marker are '.', 'o', 'x', '+', '*', '^', 'v', "
             "'<', '>', '<>', '[' and '[]'"},
        Case{"plot(1:2, struct('LineStyle', '--'))",
             "Unknown option '--': the values of LineStyle are '_', '-', ':' and '!'"},
        Case{"plot(1:2, struct('LineWidth', [1 2]))",
             "Unknown option: the field LineWidth takes one value"},
        Case{"plotpoly(1:3, 1:3, 1:3, 'fan', 'fq')",
             "Unknown option 'fq': the letters are 'f' (front faces), 'b' (back faces) and '*' "
             "(edges)"}));

// A style struct given to plotset keeps fields that are no options, as
// before the builders named themselves.
TEST(OptionMessagesKeep, PlotsetTakesAStructWithOtherFields) {
  // Tag is not an option of plotset, yet it comes in through the struct and not as a named
  // argument, so it must pass; 'Colour' given by name is refused in the Figures suite. Reading
  // s.Tag back shows that the field is kept, not merely tolerated.
  e2e::Outcome o = e2e::runSource("s = plotset(struct('Tag', 1), 'Marker', 'o'); disp(s.Tag)");
  EXPECT_EQ(o.exit, 0) << o.err;
  // disp right-aligns the number in ten columns, hence nine spaces before the 1.
  EXPECT_EQ(o.out, "         1\n");
}

// efopen runs in an application only: its mode quoted when it is text, and
// not quoted as an empty text when it is a number.
TEST(OptionMessagesInApplications, EfopenNamesTheMode) {
  const std::string path = e2e::tempPath("efopen_modes.ov");
  // Only the init statement varies between the runs. The first mode is text and is quoted; the
  // second is the number 5, for which the message must go straight from "Unknown option" to the
  // colon, without an empty pair of quotes.
  const Case runs[] = {
      {"fd = efopen('data.txt', 'binary')",
       "Unknown option 'binary': the modes of efopen are 'text' and 'base64' ((inline);3)"},
      {"fd = efopen('data.txt', 5)",
       "Unknown option: the modes of efopen are 'text' and 'base64' ((inline);3)"},
  };
  for (const Case& r : runs) {
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the tool reads it. Opening it again in the second run truncates it, which
    // lets both runs use one path. The init statement is the third line written, in keeping with
    // the 3 in the expected texts.
    std::ofstream(path, std::ios::binary) << "title \"t\"\nvariables fd\ninit " << r.source << "\n";
    e2e::Outcome o = e2e::runTool({"--app", path.c_str()});
    EXPECT_EQ(o.exit, 1) << r.source;
    // An error in an application is followed by a line naming the handler that raised it, so the
    // expected text is longer here than for a plain program.
    EXPECT_EQ(e2e::withoutGrowthMessages(o.err), std::string(r.out) + "\nin init handler\n");
  }
  // Reached even when a check above fails, because EXPECT records the failure and carries on; an
  // ASSERT in the loop would return early and leave the file behind.
  std::remove(path.c_str());
}

}  // namespace e2e_option_messages_test
