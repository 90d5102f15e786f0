// End-to-end: MathML markup of numbers, matrices and polynomials.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/context.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_mathml_test {

using e2e::Case;

// Runs short programs that turn numbers, matrices and polynomials into MathML and compares the
// printed markup with literal expected text. A case pairs a program with its outcome: the
// parameterised suites below feed such pairs either to this class, for output, or to the error
// class, for messages. Spaces and newlines are part of the expected text, so a change of
// indentation in the markup breaks these cases even when the MathML means the same. A final test
// leaves the pairs behind and starts the tool with a small memory block, to check the length of a
// large table.
class MathmlOutput : public ::testing::TestWithParam<Case> {};
TEST_P(MathmlOutput, DisplayExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

// The second string of a case is here a piece of error text, not output, so the programs call the
// functions without disp.
class MathmlErrors : public ::testing::TestWithParam<Case> {};
TEST_P(MathmlErrors, FailWithMessage) { e2e::expectFailsWith(GetParam()); }

// A trailing false drops the math element that the last case shows around its number. A mantissa
// of 1 is left out, so 1e-5 is just a power of ten, while 2.5e10 keeps its mantissa and a dot;
// 2.5e6 is still written in full. The place of the minus differs by case: -2.5e10 has it in the
// same row as the mantissa, but -2i wraps the minus and the 2 in a row of their own before the
// product. A unit imaginary part shows no 1, as in 2-1i.
INSTANTIATE_TEST_SUITE_P(
    Numbers, MathmlOutput,
    ::testing::Values(
        Case{"disp(mathml(5, false))", "<mn>5</mn>\n"},
        Case{"disp(mathml(-2.5, false))", "<mrow><mo>-</mo><mn>2.5</mn></mrow>\n"},
        Case{"disp(mathml(1e-5, false))",
             "<msup><mn>10</mn><mrow><mo>-</mo><mn>5</mn></mrow></msup>\n"},
        Case{"disp(mathml(-1e-5, false))",
             "<mrow><mo>-</mo><msup><mn>10</mn><mrow><mo>-</mo><mn>5</mn></mrow></msup></mrow>\n"},
        Case{"disp(mathml(2.5e10, false))",
             "<mrow><mn>2.5</mn><mo>&CenterDot;</mo><msup><mn>10</mn><mn>10</mn></msup></mrow>\n"},
        Case{"disp(mathml(-2.5e10, false))",
             "<mrow><mo>-</mo><mn>2.5</mn><mo>&CenterDot;</mo><msup><mn>10</mn><mn>10</mn></msup>"
             "</mrow>\n"},
        Case{"disp(mathml(2.5e6, false))", "<mn>2500000</mn>\n"},
        Case{"disp(mathml(3+4i, false))",
             "<mrow><mn>3</mn><mo>+</mo><mn>4</mn><mo>&it;</mo><mi>&ImaginaryI;</mi></mrow>\n"},
        Case{"disp(mathml(2-1i, false))",
             "<mrow><mn>2</mn><mo>-</mo><mi>&ImaginaryI;</mi></mrow>\n"},
        Case{"disp(mathml(1i, false)), disp(mathml(-1i, false))",
             "<mi>&ImaginaryI;</mi>\n<mrow><mo>-</mo><mi>&ImaginaryI;</mi></mrow>\n"},
        Case{"disp(mathml(-2i, false))",
             "<mrow><mrow><mo>-</mo><mn>2</mn></mrow><mo>&it;</mo><mi>&ImaginaryI;</mi></mrow>\n"},
        Case{"disp(mathml(-Inf, false)), disp(mathml(NaN, false))",
             "<mrow><mo>-</mo><mn>&#x221E;</mn></mrow>\n<mn>nan</mn>\n"},
        // The exponent style with an exponent of 0 writes the plain mantissa.
        Case{"disp(mathml(2.5, false, format='E', nprec=1))", "<mn>2.5</mn>\n"},
        Case{"disp(mathml(5))", "<math>\n<mn>5</mn>\n</math>\n"}));

// A number after the matrix is a size limit, beyond which only the dimensions are written. Without
// one, 101 rows are already too many; with 200 the same matrix comes out whole, giving 101 row
// tags and 101 x 2 = 202 cell tags. Columns count too: [1 2i] has one row but two columns, so a
// limit of 1 reduces it to "1x2 matrix". The case of the letter matters: with nprec=2, 'f' writes
// 2 as 2.00 and 'F' writes it as 2.
INSTANTIATE_TEST_SUITE_P(
    Matrices, MathmlOutput,
    ::testing::Values(
        Case{"disp(mathml([]))", "<math>\n<mrow>\n <mo>[</mo>\n <mo>]</mo>\n </mrow>\n</math>\n"},
        Case{"disp(mathml(ones(101, 2)))",
             "<math>\n<mrow>\n <mo>[</mo>\n <mtext>101x2 matrix</mtext>\n <mo>]</mo>\n</mrow>\n"
             "</math>\n"},
        Case{"disp(mathml([1 2; 3 4], false))",
             "<mfenced open=\"[\" close=\"]\">\n <mtable>\n  <mtr>\n   <mtd><mn>1</mn></mtd>\n"
             "   <mtd><mn>2</mn></mtd>\n  </mtr>\n  <mtr>\n   <mtd><mn>3</mn></mtd>\n"
             "   <mtd><mn>4</mn></mtd>\n  </mtr>\n </mtable>\n</mfenced>\n"},
        Case{"disp(mathml([1 2i], 1, false))",
             "<mrow>\n <mo>[</mo>\n <mtext>1x2 matrix</mtext>\n <mo>]</mo>\n</mrow>\n"},
        Case{"disp(mathml([1.5 2], false, format='f', nprec=2))",
             "<mfenced open=\"[\" close=\"]\">\n <mtable>\n  <mtr>\n   <mtd><mn>1.50</mn></mtd>\n"
             "   <mtd><mn>2.00</mn></mtd>\n  </mtr>\n </mtable>\n</mfenced>\n"},
        // Whole numbers under the 'f' letter lose their fraction digits.
        Case{"disp(mathml([1 2], false, nprec=2, format='F'))",
             "<mfenced open=\"[\" close=\"]\">\n <mtable>\n  <mtr>\n   <mtd><mn>1</mn></mtd>\n"
             "   <mtd><mn>2</mn></mtd>\n  </mtr>\n </mtable>\n</mfenced>\n"},
        Case{"disp(mathml([1; -1i], false))",
             "<mfenced open=\"[\" close=\"]\">\n <mtable>\n  <mtr>\n   <mtd><mn>1</mn></mtd>\n"
             "  </mtr>\n  <mtr>\n   <mtd><mrow><mo>-</mo><mi>&ImaginaryI;</mi></mrow></mtd>\n"
             "  </mtr>\n </mtable>\n</mfenced>\n"},
        Case{"t = mathml(ones(101, 2), 200); disp([numel(strfind(t, '<mtr>')), "
             "numel(strfind(t, '<mtd>'))])",
             "       101       202\n"}));

// Coefficients run from the highest power down. [1 -1 0 2] gives x^3 - x^2 + 2: the zero term
// vanishes, coefficients of 1 are not written, and a negative one turns the joining operator into
// a minus. If all are zero, a single 0 remains. A leading -3 has no operator before it, so its
// minus goes into a row with the 3. A complex leading coefficient with two nonzero parts needs
// parentheses; a purely imaginary one does not. 0.25 at one digit expects 0.3, so the tie rounds
// up, not to the even 0.2. A name already given as an mi element is kept as it is.
INSTANTIATE_TEST_SUITE_P(
    Polynomials, MathmlOutput,
    ::testing::Values(
        Case{"disp(mathmlpoly([1 -1 0 2], false))",
             "<mrow><msup><mi>x</mi><mn>3</mn></msup><mo>-</mo><msup><mi>x</mi><mn>2</mn></msup>"
             "<mo>+</mo><mn>2</mn></mrow>\n"},
        Case{"disp(mathmlpoly([0 0]))", "<math>\n<mn>0</mn>\n</math>\n"},
        Case{"disp(mathmlpoly([1 2], '<mi>t</mi>', false))",
             "<mrow><mi>t</mi><mo>+</mo><mn>2</mn></mrow>\n"},
        Case{"disp(mathmlpoly([-1 0], false)), disp(mathmlpoly([-3 1 -1], 's', false))",
             "<mrow><mo>-</mo><mi>x</mi></mrow>\n<mrow><mrow><mo>-</mo><mn>3</mn></mrow>"
             "<mo>&it;</mo><msup><mi>s</mi><mn>2</mn></msup><mo>+</mo><mi>s</mi><mo>-</mo>"
             "<mn>1</mn></mrow>\n"},
        // A complex constant after other terms takes one operator per part.
        Case{"disp(mathmlpoly([1, -2+3i], false))",
             "<mrow><mi>x</mi><mo>-</mo><mn>2</mn><mo>+</mo><mn>3</mn><mo>&it;</mo>"
             "<mi>&ImaginaryI;</mi></mrow>\n"},
        Case{"disp(mathmlpoly([1+2i 0 0], false))",
             "<mrow><mrow><mo>(</mo><mrow><mn>1</mn><mo>+</mo><mn>2</mn><mo>&it;</mo>"
             "<mi>&ImaginaryI;</mi></mrow><mo>)</mo></mrow><mo>&it;</mo><msup><mi>x</mi><mn>2</mn>"
             "</msup></mrow>\n"},
        Case{"disp(mathmlpoly([2 -2i 0], false))",
             "<mrow><mn>2</mn><mo>&it;</mo><msup><mi>x</mi><mn>2</mn></msup><mo>-</mo><mn>2</mn>"
             "<mo>&it;</mo><mi>&ImaginaryI;</mi><mo>&it;</mo><mi>x</mi></mrow>\n"},
        Case{"disp(mathmlpoly([0.25 1], 'z', false, format='f', nprec=1))",
             "<mrow><mn>0.3</mn><mo>&it;</mo><mi>z</mi><mo>+</mo><mn>1.0</mn></mrow>\n"},
        Case{"disp(mathmlpoly([1 0], '\xCE\xB1', false))", "<mrow><mi>\xCE\xB1</mi></mrow>\n"},
        // A name is text: what XML reads as markup is escaped.
        Case{"disp(mathmlpoly([1 0], 'a<b&c\"d>', false))",
             "<mrow><mi>a&lt;b&amp;c&quot;d&gt;</mi></mrow>\n"}));

// Two letters and an empty format fail with different messages, so the two checks must stay
// distinct. true(2) is a 2x2 logical array, which makes it a non-scalar limit. In the last case 3
// stands where a logical false is accepted elsewhere, and is counted as one argument too many.
INSTANTIATE_TEST_SUITE_P(
    Errors, MathmlErrors,
    ::testing::Values(
        Case{"mathml({1})", "Wrong type"}, Case{"mathml(ones(2, 2, 2))", "Wrong type"},
        Case{"mathml(1, format='fg')", "Object too large"},
        Case{"mathml(1, format='')", "Wrong type"},
        Case{"mathml(1, nprec=1.5)", "Non-integer argument"},
        Case{"mathml(1, fd=1)", "Unknown named argument"},
        Case{"mathml(1, 2, 3, false)", "Too many input arguments"},
        Case{"mathml(1, true(2), false)", "Non-scalar argument"},
        // Only plain doubles, whatever the options.
        Case{"mathml(int8(7))", "Wrong type"}, Case{"mathml(int8(7), nprec=2)", "Wrong type"},
        Case{"mathml(uint16([1 2]), 200)", "Wrong type"}, Case{"mathml('abc')", "Wrong type"},
        Case{"mathml(true)", "Wrong type"}, Case{"mathml(true, false)", "Wrong type"},
        Case{"mathmlpoly({1})", "Wrong type"},
        Case{"mathmlpoly([1 2], 'x', 3)", "Too many input arguments"}));

// A table larger than the first block: the writer's overflow grows the block
// and the text comes out whole (29 + 10 + 100 x (8 + 100 x 25 + 9) + 11 + 10
// characters).
TEST(MathmlLargeOutput, GrowsTheBlockInsteadOfCuttingTheText) {
  // 100 rows and columns still fit the default size limit, as 101 rows do not, so the table is
  // written in full. A cell line takes 25 characters: 3 spaces, 5 + 10 + 6 for the tags and
  // number, and a newline. The total is 100 x 2517 + 60 = 251760; the closing tag counts 10
  // because the returned string has no final newline.
  e2e::Outcome o = e2e::runTool({"-e",
                                 "t = mathml(ones(100), false); "
                                 "sprintf('%d %d', numel(t), numel(strfind(t, '<mn>1</mn>')))"},
                                nullptr, EngineMinimumAreaBytes);
  EXPECT_EQ(o.exit, 0) << o.err;
  // The second number counts the 100 x 100 cells separately, so text of the right length but with
  // damaged cells would fail too. The sprintf has no semicolon, hence the "ans =" line.
  EXPECT_EQ(o.out, "ans =\n251760 10000\n");
}

}  // namespace e2e_mathml_test
