// End-to-end: the control responses' reproducers in both modes (with and
// without the LAPACK section): step and impulse of transfer functions of
// order 7 and more, tf2ss models of flexible structures and of fast loops
// through step, lsim and c2dm, c2dm at long sampling periods against
// 50-digit references at points of the unit circle (zero-order and
// first-order hold, p T up to 50), and dmargin of notch loops whose zeros
// lie on the unit circle.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/nvx/e2e_engine_check.h"
#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_near.h"

namespace e2e {
namespace e2e_control_responses_test {

class ResponseReproducers : public ::testing::TestWithParam<Near> {};

TEST_P(ResponseReproducers, MatchReferenceInBothModes) {
  const std::string program = nearProgram(GetParam());
  for (bool lapack : {true, false}) {
    const Outcome o = lapack ? runSource(program.c_str()) : runEngineOnly(program);
    EXPECT_EQ(withoutGrowthMessages(o.err), "") << (lapack ? "LAPACK" : "engine");
    EXPECT_EQ(o.out, "ok\n") << (lapack ? "LAPACK" : "engine");
  }
}

#define FLEX8                                                                              \
  "n = [6167.7615141659326 10461.527179650278 -24151545.614623405 -797833128.00460184 "    \
  "-1392795320167.1497 -6622985028143.9082 -5101007733353974]; d = [1 20.498158611801905 " \
  "66541.170228866511 922861.52942316991 1303359144.6150708 10496073490.582895 "           \
  "7132553778876.9561 27286916571767.195 11671036131377820]; "

// References: the step peaks from the residues at 50 digits (mpmath); the
// poles of the sampled model e^(p T) of the same poles.
INSTANTIATE_TEST_SUITE_P(
    Reproducers, ResponseReproducers,
    ::testing::Values(
        // Order 7, every pole with Re <= -0.0118: it ended at 8.4e13; as its
        // tf2ss model (peak 6.93) over the same instants.
        Near{"0; n = [0.1476 8.184 56.25 74.5 24.62 0.5522]; d = [1 6.718 829.1 70.17 285.5 "
             "14.95 24.34 0.5522]; [y, t] = step(n, d, Range=[0 50]); [A, B, C, D] = tf2ss(n, "
             "d); v = max(abs(y - step(A, B, C, D, Range=[0 50])))",
             "0", 1e-9, false},
        // Poles -1/4 .. -5: it peaked at 3.6e159; the truth rises to 1.
        Near{"0; p = poly(-(1:20) / 4); [y, t] = step(p(end), p); v = [max(y) y(end)]", "[1 1]",
             1e-6, false},
        // An order-8 flexible structure through tf2ss (80.1 before).
        Near{"0; " FLEX8 "[A, B, C, D] = tf2ss(n, d); v = max(abs(step(A, B, C, D)))",
             "max(abs(step(n, d)))", 1e-6, true},
        Near{"0; " FLEX8 "[A, B, C, D] = tf2ss(n, d); t = (0:49) * 0.2; "
             "v = max(abs(lsim(A, B, C, D, ones(1, 50), t) - lsim(n, d, ones(1, 50), t)))",
             "0", 1e-6, false},
        // c2dm of it keeps every pole inside the unit circle, at e^(p T).
        Near{"0; " FLEX8 "[A, B, C, D] = tf2ss(n, d); Ad = c2dm(A, B, C, D, 0.01); "
             "v = sort(abs(eig(Ad)))",
             "sort(abs(exp(0.01 * roots(d))))", 1e-9, true},
        // A loop at 1e6 rad/s through tf2ss (5.3e6 before), as its transfer
        // function.
        Near{"0; den = poly([-1 -2 -0.5+2i -0.5-2i] * 1e6); [A, B, C, D] = tf2ss(den(end), "
             "den); v = max(abs(step(A, B, C, D))) - max(abs(step(den(end), den)))",
             "0", 1e-9, false},
        // c2dm's numerator over the denominator of the mapped poles e^(pT)
        // (references: data/make_c2dm_slow_reference.py's held models at z = 0.5).
        Near{"0; g = []; for T = [6 8 10], [n, d] = c2dm(1, conv([1 -4.8], [1 0.5]), T); "
             "g(end + 1) = polyval(n, 0.5) / polyval(d, 0.5); end; [n, d] = c2dm(1, conv([1 "
             "-4.8], [1 0.5]), 4, 'foh'); v = [g polyval(n, 0.5) / polyval(d, 0.5)]",
             "[-0.83575557332913 -0.808373893465 -0.79917986454015 -0.63933381862536]", 1e-12,
             true},
        // No gain destabilises a notch loop: its zeros e^(+-i th) lie on the
        // unit circle and the closed-loop roots tend to them from inside.
        Near{"0; v = []; for th = [0.5 1 2 3], gm = dmargin([1 -2*cos(th) 1], [1 -1.5 0.56]); "
             "v(end + 1) = gm(2); end",
             "[Inf Inf Inf Inf]", 0, false},
        Near{"0; gm = dmargin([1 -2*cos(0.5) 1], [1 -1.5 0.56]); v = gm(1)",
             "-0.06 / (2 - 2 * cos(0.5))", 1e-12, true},
        // A loop that a gain does destabilise keeps its finite margin.
        Near{"0; gm = dmargin(1, [1 -0.5]); v = gm", "[-0.5 1.5]", 1e-12, false}));

#undef FLEX8

// c2dm at long sampling periods: G(e^(i th)) of the discrete model against
// data/make_c2dm_slow_reference.py (the exponential of the companion form at
// 80 digits), for unstable, stable, integrating and biproper plants.
struct SlowCase {
  const char* num;
  const char* den;
  int period;
  bool firstOrder;
  const char* re;
  const char* im;
};

const SlowCase slowCases[] = {
    {"1", "1 -4.3 -2.4", 1, false,
     "-0.28709677231101568869 0.023046473684718840882 0.053610893340534416443",
     "0.20985117532546268326 0.11520135506855242186 0.0081123153941805857201"},
    {"1", "1 -4.3 -2.4", 1, true,
     "-0.31434319990305768547 -0.06326040093241089485 -0.031056597040283249514",
     "0.16279753807544407145 0.082864912662502028941 0.0053005336627602891175"},
    {"1", "1 -4.3 -2.4", 4, false,
     "-0.39148007160421359724 -0.018213033441676133581 0.24615246836130249735",
     "0.12691921737528393906 0.32574185415704760094 0.035797755187207366223"},
    {"1", "1 -4.3 -2.4", 4, true,
     "-0.40568624698312512711 -0.24249978727367688927 -0.12603439372459774743",
     "0.05426626582818721677 0.13878657180396433923 0.015187612830291047"},
    {"1", "1 -4.3 -2.4", 6, false,
     "-0.39716676467721383128 -0.046854733475967284255 0.29930727772511510628",
     "0.11678483981933506032 0.3593128998414908591 0.045957255925236218251"},
    {"1", "1 -4.3 -2.4", 6, true,
     "-0.41042935389250983034 -0.29826498593258836457 -0.18717469090439847125",
     "0.036586809160365451403 0.11244647309551483658 0.014363782886936074428"},
    {"1", "1 -4.3 -2.4", 8, false,
     "-0.39888759926081278333 -0.058771487033566486512 0.32102811267862123388",
     "0.11340514505797850676 0.37035437421392774922 0.050431666855608857737"},
    {"1", "1 -4.3 -2.4", 8, true,
     "-0.41225758873816581606 -0.32788040122279539845 -0.23358375297396943597",
     "0.027529504959786290003 0.089871688147466448863 0.012232537108810847624"},
    {"1", "1 -4.3 -2.4", 10, false,
     "-0.39947844820786051097 -0.063317909525144338818 0.32934723011543620209",
     "0.11220509891127761553 0.37421668181391787999 0.052195309404462561062"},
    {"1", "1 -4.3 -2.4", 10, true,
     "-0.41321560977859554568 -0.34571209207541198247 -0.26683956240684714916",
     "0.022047805873591877899 0.073522177000117108515 0.01025315799088264678"},
    {"1 2", "1 1.4 4.4 4", 2, false,
     "0.48673177604983231456 0.28721494010729588276 -0.70751568829937186301",
     "-0.1173412272956460635 -0.53703981080930883704 -0.050504533667350382918"},
    {"1 2", "1 1.4 4.4 4", 2, true,
     "0.49198080267215130673 0.32855827178044701734 0.49028503255731697295",
     "-0.044038714502986847309 -0.13817597300648069394 0.038909276351414151677"},
    {"1 2", "1 1.4 4.4 4", 10, false,
     "0.47338916675888106012 -0.0030766307050628798312 -0.42663526821655279161",
     "-0.15702514370504543605 -0.46849950282627287724 -0.056021041711140416603"},
    {"1 2", "1 1.4 4.4 4", 10, true,
     "0.49876877561780507464 0.47171290736234737548 0.43732968525365746684",
     "-0.0089079896222886326322 -0.031841305312066644376 -0.0045192686782275800626"},
    {"1 2", "1 1.4 4.4 4", 25, false,
     "0.47751220504907968589 0.03409824820952843439 -0.49266138069308027499",
     "-0.14808289854640714236 -0.49771976339807094437 -0.070056883082962881334"},
    {"1 2", "1 1.4 4.4 4", 25, true,
     "0.49946084650717431291 0.48884448825235909477 0.47626537969223444044",
     "-0.0035452473017745820084 -0.011900997901487074313 -0.0016728896212932205365"},
    {"1 2 -3", "1 7 10 0", 1, false,
     "0.53602607614992642295 0.14620459507144604591 -0.19542756895392093897",
     "0.86082978235368298958 -0.21345792930489721436 -0.035209597370477030809"},
    {"1 2 -3", "1 7 10 0", 1, true,
     "0.40133831076680483199 0.26611275680554725572 0.15731949662799487133",
     "0.94668561892113109107 0.036195123836172509002 -0.0040123121030401649465"},
    {"1 2 -3", "1 7 10 0", 4, false,
     "0.99167705215587964612 0.62891331547373563484 0.19426657608975235642",
     "3.8487690422645355297 0.23515459681985575083 -0.01527504754427856978"},
    {"1 2 -3", "1 7 10 0", 4, true,
     "0.40824606232818252705 0.37352506343952301783 0.33193408660253806776",
     "3.9583560121554781379 0.60492344635901384635 0.037015830316683216919"},
    {"1 2 -3", "1 7 10 0", 10, false,
     "1.8916879604745105246 1.529002252137176479 1.0941030773987136318",
     "9.8037239735151003382 1.2011662787576838199 0.04851306336613018191"},
    {"1 2 -3", "1 7 10 0", 10, true,
     "0.40929878287707334681 0.39541057406279576732 0.37875711790488882272",
     "9.9202475911410222443 1.5944785515821462685 0.10415668234190948646"},
    {"1 0 1", "1 3 2", 5, false,
     "0.52057597548054369801 0.95052897159978609007 1.5208862550646902082",
     "0.14414403888048600694 0.51029184872256967402 0.076117153163072053072"},
    {"1 0 1", "1 3 2", 5, true,
     "0.49307009687111341588 0.36029120412164553196 0.21200687305983858513",
     "-0.044256258892704877457 -0.14464423830006584221 -0.019680609578920333083"},
    {"1 0 1", "1 3 2", 25, false,
     "0.52233175543358610049 0.96463139913668583595 1.4949962483543902312",
     "0.14776010332319467769 0.49874749332581379073 0.070560004041614358058"},
    {"1 0 1", "1 3 2", 25, true,
     "0.49866009467367336775 0.47212211604988502291 0.44030022510636428871",
     "-0.0088656061998108582045 -0.029924849596061917568 -0.0042336002411719974427"},
};

TEST(SlowSampling, HoldNumeratorsMatchTheReferenceOnTheUnitCircle) {
  for (const SlowCase& c : slowCases) {
    const std::string program =
        std::string("[n, d] = c2dm([") + c.num + "], [" + c.den + "], " + std::to_string(c.period) +
        (c.firstOrder ? ", 'foh'" : "") +
        "); z = exp(1i * [0.3 1.5 3]); v = polyval(n, z) ./ polyval(d, z); w = complex([" + c.re +
        "], [" + c.im +
        "]); if max(abs(v - w) ./ abs(w)) < 1e-12, disp('ok'), else, "
        "disp(max(abs(v - w) ./ abs(w))), end";
    for (bool lapack : {true, false}) {
      const Outcome o = lapack ? runSource(program.c_str()) : runEngineOnly(program);
      EXPECT_EQ(o.out, "ok\n") << c.den << " T=" << c.period << (c.firstOrder ? " foh" : " zoh")
                               << (lapack ? " LAPACK" : " engine");
    }
  }
}

}  // namespace e2e_control_responses_test
}  // namespace e2e
