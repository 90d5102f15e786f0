// Expression optimisations: literal folding, constant conditions and
// side-effect-free code.
#include "engine/compiler/optimize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/engine/compiler/expr_fixture.h"
#include "tests/support/assembler.h"

namespace optimize_test {

class OptimizeTest : public ExprFixture {
 protected:
  OptimizeTest() {
    host.ctx()->optimizationLevel = 4;
    setVariables({"x"});
  }

  // Folds hand-written code placed at the start of the aligned buffer.
  Code fold(const Code& input) {
    std::copy(input.begin(), input.end(), code);
    int32_t length = int32_t(input.size());
    foldLiterals(code, 0, &length);
    return Code(code, code + length);
  }

  // True when every double literal's operand lies on an 8-byte boundary.
  bool literalsAligned(int32_t length) {
    for (int32_t p = 0; p < length;) {
      uint16_t op = code[p];
      if (op >= OpcodePushReal && op <= OpcodePushSingleImaginary &&
          reinterpret_cast<uintptr_t>(code + p + 1) % 8 != 0)
        return false;
      int32_t n = getInstructionLengthWithin(code, p, length);
      if (n == 0) return false;
      p += n;
    }
    return true;
  }
};

// A double literal at the start of the buffer: three no-ops align its operand.
Code realLiteral(double x, std::initializer_list<int32_t> after) {
  Code c{OpcodeNop, OpcodeNop, OpcodeNop, OpcodePushReal, 0, 0, 0, 0};
  writeCodeDouble(c.data() + 4, x);
  for (int32_t u : after) c.push_back(uint16_t(u));
  return c;
}

TEST_F(OptimizeTest, FoldsLiteralsAtLevelFour) {
  EXPECT_EQ(trimmed(compile("-(-3)").code), units({OpcodePushSmallReal, 3}));
  EXPECT_EQ(trimmed(compile("int8(200)").code), units({OpcodePushInt8, -56}));
  EXPECT_EQ(trimmed(compile("uint8(300)").code), units({OpcodePushUint8, 44}));
  EXPECT_EQ(trimmed(compile("sqrt(-1)").code), units({OpcodeI}));
  EXPECT_EQ(trimmed(compile("3*i").code), units({OpcodePushSmallImaginary, 3}));

  ExprResult big = compile("exp(1000.0)");
  Code folded = trimmed(big.code);
  ASSERT_EQ(folded.size(), 5u);
  EXPECT_EQ(folded[0], OpcodePushReal);
  EXPECT_EQ(readCodeDouble(folded.data() + 1), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(literalsAligned(int32_t(big.code.size())));

  Code sine = trimmed(compile("sin(0.5)").code);
  ASSERT_EQ(sine.size(), 5u);
  EXPECT_DOUBLE_EQ(readCodeDouble(sine.data() + 1), std::sin(0.5));

  // One-word literals fold only by sign, abs, double and the conversions.
  EXPECT_EQ(compile("sin(1)").code, units({OpcodePushOne, OpcodeSin}));
  EXPECT_EQ(compile("exp(1000)").code, units({OpcodePushSmallReal, 1000, OpcodeExp}));
  // log and sqrt of a double literal may be complex; single is never folded.
  EXPECT_EQ(trimmed(compile("log(0.5)").code).back(), OpcodeLog);
  EXPECT_EQ(trimmed(compile("single(3)").code).back(), OpcodeSingle);

  host.ctx()->optimizationLevel = 3;
  EXPECT_EQ(compile("-(-3)").code, units({OpcodePushSmallReal, 3, OpcodeUminus, OpcodeUminus}));
}

TEST_F(OptimizeTest, FoldingRules) {
  struct Case {
    Code in;
    Code out;
  };
  const Case cases[] = {
      // Two signs merge only after a numeric literal: an operand of unknown
      // class may be an object whose uminus and uplus are its own.
      {units({OpcodeUplus, OpcodeUplus}), units({OpcodeUplus, OpcodeUplus})},
      {units({OpcodeUminus, OpcodeUplus}), units({OpcodeUminus, OpcodeUplus})},
      {units({OpcodeUminus, OpcodeUminus}), units({OpcodeUminus, OpcodeUminus})},
      {units({OpcodePushSmallReal, -32768, OpcodeUminus, OpcodeUminus}),
       units({OpcodePushSmallReal, -32768})},
      {units({OpcodePushOne, OpcodeUminus}), units({OpcodePushSmallReal, -1})},
      {units({OpcodePushZero, OpcodeInt64}), units({OpcodePushInt64, 0})},
      {units({OpcodePushOne, OpcodeUint16}), units({OpcodePushUint16, 1})},
      {units({OpcodePushSmallReal, 5, OpcodeInt16}), units({OpcodePushInt16, 5})},
      {units({OpcodePushSmallReal, -1, OpcodeUint8}), units({OpcodePushUint8, 255})},
      {units({OpcodePushSmallReal, -7, OpcodeDouble}), units({OpcodePushSmallReal, -7})},
      {units({OpcodePushSmallReal, -7, OpcodeAbs}), units({OpcodePushSmallReal, 7})},
      {units({OpcodePushSmallReal, -7, OpcodeSign}), units({OpcodePushSmallReal, -1})},
      {units({OpcodePushSmallImaginary, 4, OpcodeUminus}), units({OpcodePushSmallImaginary, -4})},
      {units({OpcodeI, OpcodePushSmallReal, 4, OpcodeMtimes}),
       units({OpcodePushSmallImaginary, 4})},
      {realLiteral(2.5, {OpcodeImag}), units({OpcodePushZero})},
      {realLiteral(2.5, {OpcodeSign}), units({OpcodePushOne})},
      {realLiteral(-2.5, {OpcodeSign}), units({OpcodePushSmallReal, -1})},
      {realLiteral(0.0, {OpcodeSign}), units({OpcodePushZero})},
      // -32768 has no 16-bit negation: the call stays.
      {units({OpcodePushSmallReal, -32768, OpcodeUminus}),
       units({OpcodePushSmallReal, -32768, OpcodeUminus})},
      {units({OpcodePushSmallReal, -32768, OpcodeAbs}),
       units({OpcodePushSmallReal, -32768, OpcodeAbs})},
  };
  for (const Case& c : cases) EXPECT_EQ(fold(c.in), c.out) << c.in[0] << " " << c.in.back();

  // sign(NaN) is NaN: not folded.
  Code nan = realLiteral(std::nan(""), {OpcodeSign});
  EXPECT_EQ(fold(nan), nan);
  // real, conj and minus keep a double literal.
  Code negated = fold(realLiteral(2.5, {OpcodeUminus}));
  ASSERT_EQ(negated.size(), 8u);
  EXPECT_EQ(readCodeDouble(negated.data() + 4), -2.5);
  EXPECT_EQ(fold(realLiteral(2.5, {OpcodeConj, OpcodeReal})), realLiteral(2.5, {}));
}

TEST_F(OptimizeTest, CodeAfterAJumpDoesNotMove) {
  // Before the jump the code shrinks; after it, folds leave no-ops.
  host.ctx()->optimizationLevel = 3;
  Code plain = compile("-(-3)+(x&&-(-2))").code;
  host.ctx()->optimizationLevel = 4;
  ExprResult r = compile("-(-3)+(x&&-(-2))");
  ASSERT_EQ(r.status, 0);
  int32_t jump = -1;
  for (int32_t p = 0; p < int32_t(r.code.size()); p += getInstructionLength(code + p))
    if (code[p] == OpcodeAndThen) jump = p;
  ASSERT_GE(jump, 0);
  // The first pass shrinks -(-3) to -3; the second, already in no-shrink
  // mode, leaves a no-op after 3. One no-op before the jump keeps the block
  // after it on its 4-unit grid.
  EXPECT_EQ(Code(r.code.begin(), r.code.begin() + jump),
            units({OpcodePushSmallReal, 3, OpcodeNop, OpcodeLoadVariable, 0, OpcodeNop}));
  // The block after the jump moved as a whole by a multiple of 4 units, and
  // the jump still lands at the addition.
  EXPECT_EQ(r.code.size() % 4, plain.size() % 4);
  EXPECT_EQ(r.code.back(), OpcodePlus);
  EXPECT_EQ(jump + 2 + int16_t(r.code[size_t(jump + 1)]), int32_t(r.code.size()) - 1);

  // A double literal after the jump stays aligned.
  ExprResult real = compile("-(-3)+(x&&2.5)");
  ASSERT_EQ(real.status, 0);
  EXPECT_TRUE(literalsAligned(int32_t(real.code.size())));
}

TEST_F(OptimizeTest, NoFoldAcrossAJumpTarget) {
  // The negation is also reached from the "||" jump: folding it into the
  // literal would leave x unnegated.
  host.ctx()->optimizationLevel = 3;
  Code plain = compile("-(x||3)").code;
  ASSERT_FALSE(plain.empty());
  host.ctx()->optimizationLevel = 4;
  EXPECT_EQ(compile("-(x||3)").code, plain);
  EXPECT_EQ(plain.back(), OpcodeUminus);
}

// Code of the shapes the folder rewrites, n operations long, as the
// compiler emits it (64-bit literals aligned: the buffer is).
Code foldShape(int32_t shape, int32_t n) {
  std::mt19937 random(uint32_t(n + 17 * shape));
  Code c;
  auto real = [&c](double x) {
    while ((c.size() + 1) % 4 != 0) c.push_back(OpcodeNop);
    c.push_back(OpcodePushReal);
    c.resize(c.size() + 4);
    writeCodeDouble(c.data() + c.size() - 4, x);
  };
  auto push = [&c](std::initializer_list<int32_t> list) {
    for (int32_t u : list) c.push_back(uint16_t(u));
  };
  switch (shape) {
    case 0:  // 2-------3, and -(-(-(3))): a run of minus signs
    case 1:  // 2+++++++3
    case 2:  // mixed signs
    case 3:  // signs with ~ and ' among them
      push({OpcodePushSmallReal, 2, OpcodePushSmallReal, 3});
      for (int32_t k = 0; k < n; k++) {
        int32_t r = int32_t(random() % 4);
        int32_t op = shape == 0   ? OpcodeUminus
                     : shape == 1 ? OpcodeUplus
                     : r < 2      ? OpcodeUminus
                                  : OpcodeUplus;
        if (shape == 3 && r == 3) op = k % 2 ? OpcodeNot : OpcodeCtranspose;
        push({op});
      }
      push({OpcodeMinus});
      break;
    case 4:  // 0-------0: no literal rule, only merges
      push({OpcodePushZero});
      for (int32_t k = 0; k < n; k++) push({OpcodeUminus});
      break;
    case 5:  // abs(sign(abs(...(-5)))) and int8 at the end
      push({OpcodePushSmallReal, -5});
      for (int32_t k = 0; k < n; k++)
        push({k % 3 == 2 ? OpcodeSign : k % 3 ? OpcodeUminus : OpcodeAbs});
      push({OpcodeInt8});
      break;
    case 6:  // sin(cos(...(0.5))) of a double literal, signs among them
      real(0.5);
      for (int32_t k = 0; k < n; k++)
        push({k % 3 == 2 ? OpcodeUminus : k % 3 ? OpcodeCos : OpcodeSin});
      break;
    case 7:  // 1+1+1+...: a long operator chain
      push({OpcodePushOne});
      for (int32_t k = 0; k < n; k++)
        push({OpcodePushSmallReal, k % 100, OpcodeUminus, OpcodePlus});
      break;
    case 8:  // -(-...(i*(-...5))): a run on each side of i*
      push({OpcodeI, OpcodePushSmallReal, 5});
      for (int32_t k = 0; k < n / 2; k++) push({OpcodeUminus});
      push({OpcodeMtimes});
      for (int32_t k = 0; k < n / 2; k++) push({OpcodeUminus});
      break;
    case 9:  // x&&-(-...3)||...: runs between jumps, which stop shrinking
      for (int32_t k = 0; k < n / 8; k++) {
        push({OpcodeLoadVariable, 0, OpcodeAndThen, 10, OpcodePushSmallReal, 3});
        for (int32_t j = 0; j < 8; j++) push({OpcodeUminus});
        push({OpcodeOrElse, 1, OpcodePushOne});
      }
      break;
    default:  // (x||(x||(...-3))): nested jumps, each landing past a run
      for (int32_t k = 0; k < n / 4; k++) push({OpcodeLoadVariable, 0, OpcodeOrElse, 0});
      push({OpcodePushSmallReal, 3, OpcodeUminus});
      for (int32_t k = n / 4 - 1; k >= 0; k--) {
        c[size_t(4 * k + 3)] = uint16_t(c.size() - size_t(4 * k + 3) + 1);
        push({OpcodeUminus, OpcodeUminus});
      }
      break;
  }
  return c;
}

TEST_F(OptimizeTest, FoldingWorkGrowsLinearly) {
  static std::vector<uint16_t> buffer;
  buffer.assign(size_t(1) << 20, 0);
  uint16_t* aligned = buffer.data() + (8 - reinterpret_cast<uintptr_t>(buffer.data()) % 8) % 8 / 2;
  std::vector<int32_t> scratch(size_t(1) << 16);
  auto work = [&](const Code& input) {
    std::copy(input.begin(), input.end(), aligned);
    int32_t length = int32_t(input.size());
    FoldWork w;
    foldLiterals(aligned, 0, &length, scratch.data(), int32_t(scratch.size()), &w);
    return w;
  };
  for (int32_t shape = 0; shape <= 10; shape++) {
    FoldWork small = work(foldShape(shape, 2500));
    FoldWork large = work(foldShape(shape, 20000));
    EXPECT_LE(large.passes, 6) << shape;
    EXPECT_LE(large.passes, small.passes + 1) << shape;
    EXPECT_LE(large.steps, 9 * small.steps + 100) << shape;
  }
  // A chain of 19,999 signs costs what a sum of 19,999 terms does.
  Code sum{OpcodePushOne};
  for (int32_t k = 1; k < 19999; k++) sum.insert(sum.end(), {OpcodePushOne, OpcodePlus});
  FoldWork terms = work(sum);
  FoldWork signs = work(foldShape(0, 19999));
  EXPECT_LE(signs.steps, 3 * terms.steps);
  EXPECT_LE(signs.passes, 3);
}

TEST_F(OptimizeTest, LongChainsFoldAsShortOnes) {
  // 2-(-(...3)) folds the run into the literal, whatever its length, and
  // 0 with a run of signs keeps one sign.
  for (int32_t n : {1, 2, 3, 4, 5, 8, 19998, 19999}) {
    Code folded = fold(foldShape(0, n));
    EXPECT_EQ(folded,
              units({OpcodePushSmallReal, 2, OpcodePushSmallReal, n % 2 ? -3 : 3, OpcodeMinus}))
        << n;
    EXPECT_EQ(fold(foldShape(4, n)), units({OpcodePushZero, n % 2 ? OpcodeUminus : OpcodeUplus}))
        << n;
  }
}

TEST_F(OptimizeTest, ConstantConditions) {
  const uint16_t one[] = {OpcodePushOne};
  const uint16_t zero[] = {OpcodePushZero};
  const uint16_t yes[] = {OpcodeTrue, 0};
  const uint16_t no[] = {OpcodeFalse, 0};
  const uint16_t sized[] = {OpcodeTrue, 1};
  EXPECT_TRUE(isConstantCondition(one, 1, true));
  EXPECT_TRUE(isConstantCondition(yes, 2, true));
  EXPECT_TRUE(isConstantCondition(zero, 1, false));
  EXPECT_TRUE(isConstantCondition(no, 2, false));
  EXPECT_FALSE(isConstantCondition(one, 1, false));
  EXPECT_FALSE(isConstantCondition(zero, 1, true));
  EXPECT_FALSE(isConstantCondition(sized, 2, true));
  EXPECT_FALSE(isConstantCondition(yes, 1, true));
  const uint16_t three[] = {OpcodePushSmallReal, 3};
  EXPECT_FALSE(isConstantCondition(three, 2, true));
}

TEST_F(OptimizeTest, SideEffectFreeCode) {
  ExprResult sum = compile("x+1");
  EXPECT_TRUE(isSideEffectFree(code, int32_t(sum.code.size())));
  ExprResult shown = compile("disp(x)", 0);
  ASSERT_EQ(shown.status, 0);
  EXPECT_FALSE(isSideEffectFree(code, int32_t(shown.code.size())));
  // A built-in record's call counts as having effects.
  const uint16_t builtin[] = {OpcodeBuiltinBase, 0, 1};
  EXPECT_FALSE(isSideEffectFree(builtin, 3));
  // A cut-off instruction is not trusted.
  const uint16_t cut[] = {OpcodePushSmallReal};
  EXPECT_FALSE(isSideEffectFree(cut, 1));
}

}  // namespace optimize_test
