// End-to-end: quad of integrands with jumps. The reproducers run in both
// linear-algebra modes: staircases and sawtooths whose pieces hold two
// jumps at mirrored places (where every symmetric pair of rules agrees on
// a wrong value), a jump beside an integrable singularity at an end, and
// logical and integer function values. The seeded table (tests/tools/nvx/
// data/make_quad_jump_integrals.py, exact rational integrals of the doubles
// printed, mpmath at 40 digits where a power enters) holds floor, round and
// mod of k x and sawtooths at random k and spans, pairs of jumps almost
// symmetric in a piece of the bisection, and jumps beside x^-p and sqrt
// singularities at either end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_quad_jumps_test {

using e2e::Case;

// The program text of a Case is run as it is, and its printed number is compared as text. The
// digits in the fprintf format therefore set how closely the integral must agree.
class QuadJumpReproducers : public ::testing::TestWithParam<Case> {};
TEST_P(QuadJumpReproducers, WriteThisTextInBothModes) {
  e2e::expectInBothModes(GetParam().source, GetParam().out);
}

// For x - floor(x) up to 10.5, ten full teeth give 5 and the half tooth 0.125. For the jumps at
// 0.7 and 1.31 on [0, 2], the values at 1 - t and 1 + t add up to 2 unless t lies between 0.3 and
// 0.31. Symmetric rules with no node in that gap therefore agree on 2.00, while the integral is
// 1.3 + 0.69 = 1.99. The next row moves the same pattern into [1, 2], so it appears after one
// bisection.
INSTANTIATE_TEST_SUITE_P(
    Staircases, QuadJumpReproducers,
    ::testing::Values(
        Case{"fprintf('%.7f\\n', quad(@(x) x - floor(x), 0, 10.5))", "5.1250000\n"},
        // 15 - 15/k
        Case{"fprintf('%.7f\\n', quad(@(x) floor(1.9398670417710102*x), 0, 3))", "7.2675113\n"},
        Case{"fprintf('%.6f\\n', quad(@(x) round(x), 0, 10.3))", "53.000000\n"},
        // Two jumps at 1 -+ 0.3 (+ 0.01) on [0, 2] and in its right half.
        Case{"fprintf('%.7f\\n', quad(@(x) (x > 0.7) + (x > 1.31), 0, 2))", "1.9900000\n"},
        Case{"fprintf('%.7f\\n', quad(@(x) (x > 1.2) + (x > 1.81), 0, 2))", "0.9900000\n"},
        Case{"fprintf('%.7f\\n', quad(@(x) 2.2334226815469327*(x > 2.852592676388379) + "
             "2.2334226815469327*(x > 4.052561702528848) - x/3, -1.29, 5.05))",
             "3.1623740\n"}));

// 2/3 0.9^1.5 and 0.05^0.7 / 0.7; x^-0.76 - 1.6 changes sign.
INSTANTIATE_TEST_SUITE_P(
    JumpBesideAnEndSingularity, QuadJumpReproducers,
    ::testing::Values(
        Case{"fprintf('%.9f\\n', quad(@(x) sqrt(x) * (x < 0.9), 0, 1))", "0.569209979\n"},
        Case{"fprintf('%.9f\\n', quad(@(x) x^-0.3 * (x < 0.05), 0, 1))", "0.175461147\n"},
        Case{"fprintf('%.9f\\n', quad(@(x) x^-0.76 - 1.6, 0, 2.5))", "1.191517955\n"}));

// A logical or integer value is taken as a double (the product of two
// logicals is uint8).
INSTANTIATE_TEST_SUITE_P(
    LogicalAndIntegerValues, QuadJumpReproducers,
    ::testing::Values(Case{"fprintf('%.9f\\n', quad(@(x) x > 0.3, 0, 1))", "0.700000000\n"},
                      Case{"fprintf('%.9f\\n', quad(@(x) (x > 0.3) * (x < 0.6), 0, 1))",
                           "0.300000000\n"},
                      Case{"fprintf('%.9f\\n', quad(@(x) int16(x > 0.5) - int8(x > 0.25), 0, 1))",
                           "-0.250000000\n"},
                      Case{"fprintf('%.6f\\n', quad(@(x) single(x), 0, 1))", "0.500000\n"}));

// Arguments refused before any value is asked for, and values that are
// not one real number.
class QuadArgumentErrors : public ::testing::TestWithParam<Case> {};
// Wraps the failing call in a program that catches the error and prints its message, followed by
// the number of times f was called. Both facts can then be read from the ordinary output.
TEST_P(QuadArgumentErrors, FailWithThisMessage) {
  // f counts its calls in the global n, which has to be declared both at the top level and inside
  // f to be the same variable. The last fprintf stands after the try block, so the count is
  // printed whether or not quad fails. Rows that pass an anonymous function leave n at 0, which
  // says nothing about them.
  std::string source = std::string(
                           "global n\nn = 0;\nfunction y = f(x)\n  global n\n  n = n + 1;\n"
                           "  y = x;\nendfunction\ntry\n  ") +
                       GetParam().source +
                       ";\ncatch e\n  disp(e.message);\nend\nfprintf('%d\\n', n);\n";
  e2e::Outcome o = e2e::runSource(source.c_str());
  // A search, not a comparison, since the expected text may be just a part of the message and the
  // count follows it.
  EXPECT_NE(o.out.find(GetParam().out), std::string::npos) << o.out << o.err;
  // The arguments are refused before the function is called.
  if (std::string(GetParam().source).find("@f") != std::string::npos) {
    // The newline in front of the 0 matters: a count of 10 or 20 also ends in "0\n" but not in
    // "\n0\n".
    EXPECT_EQ(o.out.substr(o.out.size() - 3), "\n0\n") << o.out;
  }
}

// A NaN limit and an infinite limit are told apart: the first is a bad argument, the second a
// failure to converge. A tolerance of -Inf is refused as negative, while +Inf is accepted, as the
// next test shows. The last three rows have valid limits, so quad gets as far as asking for a
// value and fails on what comes back: two numbers, a complex number or a cell.
INSTANTIATE_TEST_SUITE_P(
    Messages, QuadArgumentErrors,
    ::testing::Values(Case{"quad(@f, 0, 1, NaN)", "Bad argument 'quad': tol is NaN"},
                      Case{"quad(@f, 0, 1, -1e-6)", "Bad argument 'quad': tol = -1e-06 is below 0"},
                      Case{"quad(@f, 0, 1, -Inf)", "Bad argument 'quad': tol = -Inf is below 0"},
                      Case{"quad(@f, NaN, 1)", "Bad argument 'quad': the limit a is NaN"},
                      Case{"quad(@f, 0, NaN)", "Bad argument 'quad': the limit b is NaN"},
                      Case{"quad(@f, -Inf, Inf)",
                           "Algorithm does not converge 'quad': the limits a and b "
                           "must be finite (an infinite range is not taken)"},
                      Case{"quad(@f, 0, Inf)", "must be finite"},
                      Case{"quad(@f, -Inf, 0)", "must be finite"},
                      Case{"quad(@(x) [x > 0, x > 1], 0, 1)", "Non-scalar argument"},
                      Case{"quad(@(x) 1i, 0, 1)", "Wrong type"},
                      Case{"quad(@(x) {x}, 0, 1)", "Wrong type"}));

// An infinite tolerance is met by the first rule.
TEST(QuadTolerance, InfiniteToleranceTakesTheFirstRule) {
  // The 21 is the number of calls to f, so the first rule takes 21 points and nothing is
  // subdivided after it. exp is smooth enough for that rule to match e - 1 = 1.718281828459 to the
  // twelve decimals printed, though no accuracy was asked for.
  e2e::Outcome o = e2e::runSource(
      "global n\nn = 0;\nfunction y = f(x)\n  global n\n  n = n + 1;\n  y = exp(x);\nendfunction\n"
      "q = quad(@f, 0, 1, Inf); fprintf('%.12f %d\\n', q, n)");
  EXPECT_EQ(o.out, "1.718281828459 21\n") << o.err;
}

// One row of the table: an integrand, its limits and the exact integral between them.
struct Integral {
  // Source text of an anonymous function, pasted unchanged into the program, so it must be one
  // complete expression without a closing semicolon.
  const char* function;
  double a, b;
  // The literals carry more digits than a double holds; the compiler rounds them to a double, well
  // inside the tolerance of the comparison.
  double reference;
};

// The rows come in three groups: staircases and sawtooths, then pairs of jumps, then jumps beside
// a singular end. As an example of the first, floor(1.6*x) from -0.52 to 0.77087 is -1 up to 0, 0
// up to 0.625 and 1 after that, so -0.52 + 0.14587 = -0.37413. In the last group the number in the
// root or power is the same double as one of the limits. This puts the singular point exactly at
// the end and keeps the base from turning negative inside the range; a changed limit must be
// changed in both places.
const Integral jumps[] = {
    {"@(x) floor(6.317998880104265*x)", 2.9, 4.070839847677499, 25.196189718806457861},
    {"@(x) round(7.4*x)", 2.9745106240235994, 3.8865106240235994, 23.147952746543573404},
    {"@(x) mod(1.4*x, 0.951703761919027)", 2.01, 3.9779999999999998, 0.90901624506642453875},
    {"@(x) 0.1213314896449793*(x - floor(x))", 0.3942035000753883, 12.57220350007539,
     0.73842468635279092019},
    {"@(x) floor(2.015*x)", -0.79, 4.851, 20.242771712158810018},
    {"@(x) round(2.615093589652608*x)", -0.4942990317875458, 3.730889012643906,
     17.886014237646697969},
    {"@(x) mod(7.677*x, 2.6651169147245772)", 0.59, 0.9788790694271858, 0.54707261106025625502},
    {"@(x) -0.3*(x - floor(x))", 0.45, 9.67, -1.3869599999999999329},
    {"@(x) floor(4.04282238507315*x)", -0.25, 0.7281098433184556, 0.46151578686026741941},
    {"@(x) round(0.3633601252354994*x)", -0.7118042871196018, 20.2101957128804,
     74.045149283856157145},
    {"@(x) mod(0.4*x, 1.7)", 0.01, 30.572678006949896, 25.422839820623808858},
    {"@(x) 2.6*(x - floor(x))", 0.66, 4.623, 5.138287700000000479},
    {"@(x) floor(1.6*x)", -0.52, 0.7708675569641179, -0.37413244303588207712},
    {"@(x) round(3.7020702391309297*x)", -1.611337209099739, 1.4656627909002609,
     -0.85405407349852884962},
    {"@(x) mod(0.9411891404841117*x, 2.3)", 0.8643422438340362, 2.5643422438340364,
     2.4655466917195043525},
    {"@(x) -0.741055516533871*(x - floor(x))", -2.8489093675047372, 9.059090632495263,
     -4.4391683238521345339},
    {"@(x) floor(4.336*x)", 2.85, 4.460882696629451, 24.726512933376540184},
    {"@(x) round(2.524*x)", 0.4557419618863201, 3.4757856063085746, 14.978467956063592953},
    {"@(x) mod(0.657*x, 0.9660564647262777)", 1.514734580861222, 3.119734580861222,
     0.72011834977762049618},
    {"@(x) 2.541202480318396*(x - floor(x))", -0.9161544655651856, 0.7530521083042903,
     1.9822108724666788694},
    {"@(x) floor(0.6*x)", -1.1422814734990687, 1.9397185265009311, -0.86922961366480432242},
    {"@(x) round(6.3*x)", -2.521043144748913, -2.072043144748913, -6.4953675294848320136},
    {"@(x) mod(3.376*x, 0.9466355966391942)", 0.9288702589043245, 1.7037639186687703,
     0.38595415694053957233},
    {"@(x) -2.839460275705546*(x - floor(x))", -0.3957269692855752, 11.915273030714424,
     -17.707696054745004447},
    {"@(x) 0.2762574808614167*(x > 4.940990806861378) + 0.2760757149035049*(x > 6.302043737102882)",
     3.7840299803948945, 7.459004070347084, 1.0150286520615861475},
    {"@(x) 3.5710116447684865*(x > -1.1926455378268628)*(x < -0.7577877382102883) + x^2/4",
     -1.3402162456225346, 0.11978375437746536, 1.7536312441597615611},
    {"@(x) 3.3611256315585245*(x > -3.1122182105871565) + 3.3611256315585245*(x > "
     "-2.8602538429214444) - x/3",
     -3.33, -0.5800000000000001, 17.96740650354017842},
    {"@(x) 4.597937873000188*(x > 2.762679110204333) + 4.600611019952406*(x > 3.6581033020603826)",
     -1.82, 7.123026776915786, 35.989372797932142269},
    {"@(x) 1.5*(x > 0.6054291194942364)*(x < 2.91474617816572) + x^2/4", -1.0548977843792695,
     4.57510221562073, 11.542136248950845305},
    {"@(x) 3.0*(x > 4.211479821023617) + 3.0*(x > 4.939478443456027) - x/3", 3.45,
     7.9519173665916005, 11.70354777192715656},
    {"@(x) 3.0*(x > 4.1972502472245505) + 3.0029934110651775*(x > 4.459183274687778)",
     1.4167342824570515, 9.152326708676807, 28.958708193809622106},
    {"@(x) 0.5986167279784009*(x > 0.019535788168707702)*(x < 0.5026778991873696) + x^2/4", -0.86,
     3.559863177010287, 4.1016227896803536783},
    {"@(x) 3.6018454058975675*(x > 3.5280828126527704) + 3.6018454058975675*(x > "
     "9.369599096597465) - x/3",
     2.9057335914693, 9.943676743562358, 10.103479882188363281},
    {"@(x) 4.1*(x > -2.802025491450172) + 4.097725490770142*(x > 1.6539749505047399)",
     -2.9265353943717427, 6.358762845459707, 56.838161467154270081},
    {"@(x) 4.5742270401247955*(x > 2.850030919915006)*(x < 3.1381792459870237) + x^2/4",
     2.6090974010613692, 3.3790515358892326, 3.053125250119624683},
    {"@(x) 1.4*(x > -1.1110303265543664) + 1.4*(x > -0.9005693469727795) - x/3", -3.07,
     0.5996891273247473, 6.0062479245420434392},
    {"@(x) 3.5019408756034394*(x > -1.0496273167609178) + 3.5047067520803137*(x > "
     "-0.8152106078473684)",
     -1.61, -0.26, 4.7110785432074101354},
    {"@(x) 3.7*(x > -1.733338331302279)*(x < 0.24832083822846468) + x^2/4", -2.84,
     5.550000000000001, 23.48715384393042378},
    {"@(x) 1.8*(x > -1.390072592822381) + 1.8*(x > -1.1552646822187214) - x/3", -2.2130529088727,
     -0.7085081949811265, 2.7635808123276796597},
    {"@(x) 4.8*(x > 12.762049782595298) + 4.801987534679574*(x > 13.117483158998809)",
     3.326821211217129, 13.580629640146338, 6.1532069454461328194},
    {"@(x) 0.3757561549955213*(x > -0.9443346497935424)*(x < 1.3116835128343507) + x^2/4",
     -1.6770454560759376, 2.0429545439240626, 1.9513180099716073245},
    {"@(x) 2.2334226815469327*(x > 2.852592676388379) + 2.2334226815469327*(x > 4.052561702528848) "
     "- x/3",
     -1.29, 5.05, 3.1623740075004944854},
    {"@(x) 0.7*(x > 8.907112972402247) + 0.6997995350803404*(x > 10.441167212569374)", 3.85,
     10.506301816099143, 1.1650133558556011762},
    {"@(x) 3.0*(x > 9.208311071270117)*(x < 12.563310595605602) + x^2/4", 3.427372518741289,
     13.371955648547704, 205.96230870371852989},
    {"@(x) 1.8457213056948654*(x > 0.449891794167529) + 1.8457213056948654*(x > 2.589608279593314) "
     "- x/3",
     -0.5095294948376461, 3.5489666956567083, 5.4348127918201823741},
    {"@(x) 0.2727228997307131*(x > 3.1026162195032008) + 0.2729897024813001*(x > "
     "5.114977386940312)",
     1.9951857566761015, 10.449841859676795, 3.4601197467543779322},
    {"@(x) 1.5*(x > -2.062692887019404)*(x < 4.500064030234193) + x^2/4", -2.501315917518866,
     4.938684082481134, 21.186398436661160095},
    {"@(x) 1.1*(x > -0.791255665679761) + 1.1*(x > -0.6235796126492783) - x/3", -1.25, 0.49,
     2.8547188061619434525},
    {"@(x) sqrt(x - -1.88)*(x < 0.12825104575742405) + -0.4", -1.88, 0.6110000000000002,
     0.90089885063005831592},
    {"@(x) sqrt(3.3160354228655207 - x)*(x > 2.989729008123603) + 0.8", 0.3930354228655206,
     3.3160354228655207, 2.462664523322931509},
    {"@(x) (x - -2.69)^-0.53*(x < -1.8236491095735514) + 1.0", -2.69, -1.31, 3.36892423805744395},
    {"@(x) (3.379 - x)^-0.46*(x > 2.65948) + 0.2", 1.88, 3.379, 1.8500773078286983231},
    {"@(x) sqrt(x - -1.58)*(x < -0.69156868400286) + 0.2", -1.58, 1.7149999999999999,
     1.2172703059344804993},
    {"@(x) sqrt(2.1170495767784296 - x)*(x > 2.0118395767784296) + -1.9", 1.6160495767784298,
     2.1170495767784296, -0.92914932576568307667},
    {"@(x) (x - 2.459948878473539)^-0.65*(x < 4.340108878473539) + 1.5", 2.459948878473539,
     6.376948878473539, 9.4391918084117396772},
    {"@(x) (0.005078304480968576 - x)^-0.73*(x > -0.6213216955190315) + -0.2", -2.1549216955190316,
     0.005078304480968576, 2.8322710101361094809},
    {"@(x) sqrt(x - -2.15)*(x < -1.58425) + 0.4", -2.15, -0.32499999999999996,
     1.0136910174502260245},
    {"@(x) sqrt(2.1731957221342038 - x)*(x > 1.1571857221342037) + -1.9", -1.5898042778657964,
     2.1731957221342038, -6.4669594232767791264},
    {"@(x) (x - 0.0253017480685136)^-0.76*(x < 2.1309313085080697) + -1.6", 0.0253017480685136,
     3.0833017480685134, 0.089162231816611729508},
    {"@(x) (2.7966536593434967 - x)^-0.24*(x > 1.095812223557132) + -1.8", -0.0143463406565032,
     2.7966536593434967, -3.0896879984013757827},
};

// Every row within the default tolerance of its exact integral (a row that
// fails, or says it does not converge, is printed), then "done".
TEST(QuadTables, StaircasesSawtoothsAndMirroredJumps) {
  // The whole table becomes one program, with the functions in fs, the limits in the rows of ab
  // and the references in r, all under the same index. Starting ab as 0 x 2 lets the first row be
  // appended like the later ones.
  std::string program = "fs = {}; ab = zeros(0, 2); r = [];\n";
  for (const Integral& j : jumps) {
    // Three numbers of at most 24 characters and about 35 characters of fixed text fit easily. The
    // function text is longer and of no fixed length, so it is joined on as a string and does not
    // pass through this buffer.
    char row[200];
    // 17 significant digits give back the same double when the program reads them. This matters
    // here because a limit shifted by rounding would no longer meet the singular point written in
    // the function. The leading semicolon ends the assignment to fs.
    std::snprintf(row, sizeof row, "; ab(end+1, :) = [%.17g %.17g]; r(end+1) = %.17g;\n", j.a, j.b,
                  j.reference);
    program += std::string("fs{end+1} = ") + j.function + row;
  }
  // The bound is relative: 2^-26 is about 1.5e-8, so a reference of -6.495 allows an error of
  // about 9.7e-8. A failed call sets q to NaN, and the negated comparison reports it, since NaN <=
  // bound is false. The printed index counts from 1, in the order of the table.
  program +=
      "for i = 1:numel(fs)\n"
      "  try, q = quad(fs{i}, ab(i, 1), ab(i, 2)); catch e, q = NaN; end\n"
      "  err = abs(q - r(i));\n"
      "  if ~(err <= 2^-26 * abs(r(i))), fprintf('%d: %.17g (%g)\\n', i, q, err); end\n"
      "end\ndisp('done')";
  e2e::Outcome o = e2e::runSource(program.c_str());
  EXPECT_EQ(o.out, "done\n") << o.err;
}

}  // namespace e2e_quad_jumps_test
