// End-to-end: the error function and gamma families, the incomplete gamma and
// beta functions, hypot and nthroot. Reference values were computed
// independently (mpmath at 30 digits); tolerances are those the kernels meet.
#include <gtest/gtest.h>

#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_near.h"

namespace e2e_special_functions_test {

using e2e::Case;
using e2e::Near;

// Evaluates special-function expressions and compares each with an expected value, or with an
// expected error message for bad arguments. The cases are data: a Near goes through SpecialValues
// to e2e::expectNear, a Case through SpecialErrors to e2e::expectFailsWith, and the tables below
// feed these two fixtures. The expected side is an expression too, so it may be a literal, a
// closed form such as 1 - 2/exp(1), or another call such as erf(1). One tolerance covers a whole
// vector, and expected values holding Inf or NaN are kept in cases with tolerance 0, apart from
// the rounded ones.
class SpecialValues : public ::testing::TestWithParam<Near> {};
// This one body serves every SpecialValues table. No name generator is passed to the tables, so
// GoogleTest names each case by its table and its position, as in
// ErrorFunction/SpecialValues.MatchReference/0. Inserting a case in the middle therefore renumbers
// those after it, which matters to a test filter.
TEST_P(SpecialValues, MatchReference) { e2e::expectNear(GetParam()); }

// The first case of each group pins the limits: erfinv reaches Inf and -Inf at 1 and -1, and is
// NaN outside that interval, as at 1.5. erf(1 + 2i) must equal erf(1), so the imaginary part does
// not count. The last case compares a matrix call with four scalar calls at tolerance 0, so both
// ways of calling must give the same values and keep the 2 x 2 shape.
INSTANTIATE_TEST_SUITE_P(
    ErrorFunction, SpecialValues,
    ::testing::Values(
        Near{"erf([0 Inf -Inf NaN])", "[0 1 -1 NaN]", 0, false},
        Near{"erf(0.5)", "0.5204998778130465", 1e-9, true},
        Near{"erf(-2.5)", "-0.999593047982555", 1e-9, true},
        Near{"erfc(2)", "0.004677734981047266", 1e-8, true},
        Near{"erfc([-Inf 0.3])", "[2 0.6713732405408726]", 1e-9, true},
        Near{"erfcx(10)", "0.05614099274382259", 1e-10, false},
        Near{"erfcx(-1)", "5.00898008076228", 1e-8, true},
        Near{"erfinv([1 -1 1.5 NaN])", "[Inf -Inf NaN NaN]", 0, false},
        Near{"erfinv(erf(0.3))", "0.3", 1e-15, false},
        Near{"erfinv([-0.9 0.99])", "[-1.163087153676674 1.821386367718449]", 1e-8, true},
        Near{"erfcinv(0.05)", "1.385903824349678", 1e-9, true},
        Near{"erf(1 + 2i)", "erf(1)", 0, false},
        Near{"erf([0.1 0.2; 0.3 0.4])", "[erf(0.1) erf(0.2); erf(0.3) erf(0.4)]", 0, false}));

// The sign of zero matters: gamma(0) is Inf but gamma(-0) is -Inf, and at the poles -1 and -2 the
// expected sign alternates. factorial(171) is about 1.24e309, beyond the largest double (about
// 1.8e308), hence Inf, while a fractional or negative argument gives NaN. gammaln(10) is log(9!) =
// log(362880), about 12.8. gammaln is exactly 0 at 1 and 2, where an error relative to the
// expected value would have no meaning.
INSTANTIATE_TEST_SUITE_P(
    Gamma, SpecialValues,
    ::testing::Values(Near{"gamma(5)", "24", 0, false}, Near{"gamma(0.5)", "sqrt(pi)", 1e-15, true},
                      Near{"gamma(-1.5)", "2.363271801207355", 1e-14, true},
                      Near{"gamma([0 -0 -1 -2 Inf NaN])", "[Inf -Inf Inf -Inf Inf NaN]", 0, false},
                      Near{"gamma([1e-5 30.5])", "[99999.42279422554 4.8226969334909086e31]", 1e-13,
                           true},
                      Near{"factorial([0 10 171 2.5 -1])", "[1 3628800 Inf NaN NaN]", 0, false},
                      Near{"factorial(20)", "2432902008176640000", 1e-14, true},
                      Near{"gammaln(10)", "12.801827480081469", 1e-9, false},
                      Near{"gammaln([-1 0 Inf])", "[NaN Inf Inf]", 0, false},
                      Near{"gammaln([1 2])", "[0 0]", 1e-12, false}));

// Near the negative integers the reflection's sine must come from the exact
// fraction; acosh keeps its digits next to 1 and does not overflow for huge
// arguments. References: mpmath at 50 digits, of the double arguments.
INSTANTIATE_TEST_SUITE_P(
    HardRegimes, SpecialValues,
    ::testing::Values(
        Near{"gamma([-1.9999999999 -3.0000000001 -20.999999999999 -0.99999999999])",
             "[4999999586.7595714 1666666528.5567068 -1.960602537364403e-8 -99999991726.386369]",
             1e-13, true},
        Near{"acosh([1 + 2^-52, 1 + 1e-9, 1.5, 3, 1e8, 1e308])",
             "[2.1073424255447016e-8 4.4721361396399916e-5 0.96242365011920689 "
             "1.7627471740390861 19.113827924512311 709.88935582272602]",
             1e-15, true},
        Near{"acosh([-1 - 2^-52, -1e308])", "-[2.1073424255447016e-8 709.88935582272602] + pi * 1i",
             1e-15, true}));

// The argument order is fixed here: x comes first, then the parameters. gammainc(1, 2) is 1 - (1 +
// 1) * exp(-1), and x = 30 gives 1 - 31 * exp(-30) in the same way. betainc(0.5, 2, 3) is the
// chance of at least 2 heads in 4 fair tosses, 11/16 = 0.6875; an x of 1.5 lies outside [0, 1] and
// gives NaN. The last case passes a column as the third argument and expects a column back.
INSTANTIATE_TEST_SUITE_P(
    IncompleteAndBeta, SpecialValues,
    ::testing::Values(
        Near{"gammainc(1, 2)", "1 - 2/exp(1)", 1e-13, false},
        Near{"gammainc([0 5 30], 2)", "[0 0.9595723180054873 1 - 31 * exp(-30)]", 1e-13, false},
        Near{"gammainc(3, [0.5 10])", "[0.9856941215645704 0.00110248813011548]", 1e-12, true},
        Near{"gammainc([NaN Inf], 2)", "[NaN 1]", 0, false},
        Near{"beta(2, 3)", "1/12", 1e-12, false}, Near{"beta(-1, 2)", "NaN", 0, false},
        Near{"beta(0.5, [2 3])", "[4/3 16/15]", 1e-12, true},
        Near{"betaln(20, 30)", "-33.96882079197738", 1e-9, false},
        Near{"betainc(0.5, 2, 3)", "0.6875", 1e-12, false},
        Near{"betainc([0 1 1.5], 2, 3)", "[0 1 NaN]", 0, false},
        Near{"betainc(0.9, [2 5], 3)", "[0.9963 0.9743085]", 1e-12, false},
        Near{"betainc(0.2, 0.5, [0.5; 3])", "[0.2951672353008666; 0.7334302966199310]", 1e-12,
             false}));

// Complex arguments count by magnitude: 3 + 4i has magnitude 5, and 5 with 12 gives 13. Squaring
// 1e300 directly would overflow, yet the result fits in a double. An infinite side wins over NaN,
// as in C's hypot. nthroot(-27, 3) is the real root -3, not the complex principal root; for -8 the
// even degree 2 and the fractional degree 2.5 have no real root and give NaN.
INSTANTIATE_TEST_SUITE_P(
    HypotAndRoots, SpecialValues,
    ::testing::Values(Near{"hypot([3 3i 0], 4)", "[5 5 4]", 0, false},
                      Near{"hypot(0, 0)", "0", 0, false},
                      Near{"hypot(3 + 4i, 12i)", "13", 1e-15, true},
                      Near{"hypot(1e300, 1e300)", "1.4142135623730951e300", 1e-15, true},
                      Near{"hypot([Inf NaN], NaN)", "[Inf NaN]", 0, false},
                      Near{"nthroot(-27, 3)", "-3", 1e-15, false},
                      Near{"nthroot([8 27], 3)", "[2 3]", 1e-15, false},
                      Near{"nthroot(16, [4 2])", "[2 4]", 1e-15, false},
                      Near{"nthroot([-8 -8], [2 2.5])", "[NaN NaN]", 0, false}));

// Full precision over the whole range, tails included: the reference values
// are mpmath's at 50 digits, rounded to double.
INSTANTIATE_TEST_SUITE_P(
    FullPrecision, SpecialValues,
    ::testing::Values(
        Near{"erf([1e-10 0.1 0.49 0.5 1.51 -2.5 3 5.9])",
             "[1.1283791670955126e-10 0.1124629160182849 0.511668261188523 0.5204998778130465 "
             "0.9672767481287117 -0.999593047982555 0.9999779095030014 0.9999999999999999]",
             1e-14, true},
        Near{"erfc([0.3 0.5 1 1.51 2 5 10 26.5 -1.51])",
             "[0.6713732405408726 0.4795001221869535 0.15729920705028513 0.03272325187128836 "
             "0.004677734981047266 1.537459794428035e-12 2.088487583762545e-45 "
             "2.2109076642637343e-307 1.9672767481287117]",
             1e-14, true},
        Near{"erfcx([0.2 1.51 10 1e5 -1 -5])",
             "[0.8090195199015807 0.31995676958333286 0.05614099274382259 5.6418958351954685e-06 "
             "5.008980080762283 144009798674.66104]",
             1e-14, true},
        Near{"erfinv([1e-12 0.3 0.5 -0.9 0.99 0.9999999])",
             "[8.86226925452758e-13 0.2724627147267543 0.4769362762044699 -1.1630871536766743 "
             "1.8213863677184494 3.7665625816384707]",
             1e-13, true},
        Near{"erfcinv([1e-300 1e-20 0.05 0.3 0.7 1.2 1.999])",
             "[26.209469960516124 6.601580622355143 1.385903824349678 0.7328690779592169 "
             "0.2724627147267544 -0.17914345462129164 -2.3267537655135464]",
             1e-13, true},
        Near{"gamma([1e-5 0.5 1.5 2.7 11.5 12.5 30.5 100.25 170.5 -1.5 -20.3])",
             "[99999.42279422555 1.772453850905516 0.886226925452758 1.5446858458505939 "
             "11899423.083962249 136843365.46556586 4.822696933490909e+31 2.94846628183877e+156 "
             "5.56209241456e+305 2.363271801207355 -6.435466204989327e-19]",
             1e-14, true},
        Near{"gammaln([1e-300 0.1 0.6 0.8 1.1 1.5 1.8 2.1 2.4 5.5 10.5 1000.5 1e20])",
             "[690.7755278982137 2.252712651734206 0.39823385806923495 0.15205967839983756 "
             "-0.049872441259839764 -0.12078223763524522 -0.07108387291437215 0.04543773854448518 "
             "0.21685932244884157 3.9578139676187165 13.940625219403763 5908.674175848678 "
             "4.505170185988091e+21]",
             1e-14, true},
        Near{"beta([0.5 20 15.5 1e-3], [0.5 30 2.5 200])",
             "[3.141592653589793 1.7681885473062026e-15 0.0012514203552523083 994.1449963465711]",
             1e-14, true},
        Near{"betaln([20 1e4 0.5 15 200], [30 1e4 1e6 1e5 200])",
             "[-33.968820791977386 -13866.28325676141 -6.335390211057437 -147.50371074106843 "
             "-278.6418937844185]",
             1e-14, true},
        Near{"gammainc([1 3 3 1e-5 122 500 400 600 121.5 1e4], [2 0.5 10 0.1 122 500 500 500 121.5 "
             "1e4])",
             "[0.26424111765711533 0.9856941215645704 0.0011024881301154798 0.3323984050405033 "
             "0.5120400505317402 0.5059471461707603 8.109381078799159e-07 0.9999877440576693 "
             "0.5120648010409039 0.5013298083399552]",
             1e-13, true},
        Near{"betainc([0.5 0.5 0.5 0.49 0.2 0.2 0.01 1e-5 0.999], [2 100 1e4 1e4 0.5 0.5 2 0.5 "
             "30], [3 100 1e4 1e4 0.5 3 50 8 2])",
             "[0.6875 0.5 0.5 0.0023370593301101496 0.2951672353008666 0.7334302966199311 "
             "0.09249089929369503 0.009935928679560271 0.9995438962809783]",
             1e-13, true},
        Near{"[erfcinv([0 2 -1 2.5]) erfinv(-0)]", "[Inf -Inf NaN NaN 0]", 0, false},
        Near{"[erfc(Inf) erfcx(Inf) erfc(-30) erfcx(-30)]", "[0 0 2 Inf]", 0, false}));

// A separate fixture is needed because TestWithParam is bound to one parameter type, and these
// cases carry a Case instead of a Near.
class SpecialErrors : public ::testing::TestWithParam<Case> {};
// Passing needs the expression to fail with its message; an expression that returns a value is not
// enough.
TEST_P(SpecialErrors, FailWithMessage) { e2e::expectFailsWith(GetParam()); }

// Cells and structs are refused by type, in one-argument and two-argument functions alike. Scalars
// pair with arrays in the tables above, but two arrays must agree in size: a row and a column in
// hypot are an error and are not expanded to 2 x 2. In the betainc case the scalar 2 fits, so the
// clash is between the first two arguments.
INSTANTIATE_TEST_SUITE_P(
    Arguments, SpecialErrors,
    ::testing::Values(Case{"erf({1})", "Wrong type"}, Case{"gamma(struct())", "Wrong type"},
                      Case{"nthroot([1 2], [1 2 3])", "Incompatible size"},
                      Case{"hypot([1 2], [1; 2])", "Incompatible size"},
                      Case{"betainc([0.1 0.2], [1 2 3], 2)", "Incompatible size"},
                      Case{"beta({1}, 2)", "Wrong type"}));

}  // namespace e2e_special_functions_test
