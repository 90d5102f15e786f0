// End-to-end: classes written in Nuvex (constructors calling class, methods
// named class::method) with their operators, indexing, end, display and
// precedence, and the class and type tests of every value.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_solver_support.h"

namespace e2e_classes_test {

using e2e::Case;

// A point (fields x, y) with methods, and a circle that embeds a point.
const std::string pointClass =
    "function p = point(x, y)\n  s.x = x;\n  s.y = y;\n  p = class(s, 'point');\nendfunction\n"
    "function c = circle(r)\n  s.r = r;\n  c = class(s, 'circle', point(0, 0));\nendfunction\n"
    "function r = point::mag(p)\n  r = sqrt(p.x ^ 2 + p.y ^ 2);\nendfunction\n"
    "function r = point::plus(a, b)\n  r = point(a.x + b.x, a.y + b.y);\nendfunction\n"
    "function r = point::getx(p)\n  r = p.x;\nendfunction\n";

// pa declares itself superior to qb when its method setup runs.
const std::string precedenceClasses =
    "function o = pa(v)\n  s.v = v;\n  o = class(s, 'pa');\nendfunction\n"
    "function o = qb(v)\n  s.v = v;\n  o = class(s, 'qb');\nendfunction\n"
    "function pa::setup(o)\n  superiorto('qb');\nendfunction\n"
    "function r = pa::plus(x, y)\n  r = 'pa::plus';\nendfunction\n"
    "function r = qb::plus(x, y)\n  r = 'qb::plus';\nendfunction\n";

struct Program {
  std::string source, out;
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.source; }

class ClassPrograms : public ::testing::TestWithParam<Program> {};

TEST_P(ClassPrograms, DisplayExactlyThisText) {
  const Program& p = GetParam();
  e2e::expectWritesExactly(Case{p.source.c_str(), p.out.c_str()});
}

INSTANTIATE_TEST_SUITE_P(
    Objects, ClassPrograms,
    ::testing::Values(
        Program{"p = point(3, 4);\n"
                "disp(class(p)), disp([isobject(p), isa(p, 'point'), isa(p, 'struct')])\n"
                "disp(mag(point(3, 4)))\n"
                "c = circle(2);\n"
                "disp(class(c)), disp([isa(c, 'point'), isa(c, 'circle'), isobject(c)])\n"
                "disp(getx(p + point(1, 1)))\n"
                "disp([isobject(struct('a', 1)), isa(p, 'nosuchclass')])\n" +
                    pointClass,
                "point\n T T F\n         5\ncircle\n T T T\n         4\n F F\n"},
        // The methods of a class in table order; a class without any.
        Program{"m = methods('point'); disp(numel(m)), disp(m{1}), methods('point')\n"
                "methods('noclass')\nx = methods('noclass'); disp(numel(x))\n" +
                    pointClass,
                "         3\nmag\nmag\nplus\ngetx\nNo method for class noclass\n         0\n"},
        // Indexing, end and display of an object go through its methods or
        // the built-in display.
        Program{"p = point(3, 4);\np(2, :)\np(end)\np{1}\np\n" + pointClass +
                    "function r = point::subsref(p, s)\n"
                    "  r = sprintf('%s %d', s.type, numel(s.subs));\nendfunction\n"
                    "function r = point::end(p, k, n)\n  r = 10 * k + n;\nendfunction\n",
                "ans =\n() 2\nans =\n() 1\nans =\n{} 1\np =\n point object\nx: 3\ny: 4\n"},
        Program{"p = point(3, 4);\np.x = 7;\ndisp(getx(p))\n" + pointClass +
                    "function p = point::subsasgn(p, s, v)\n"
                    "  p.y = v;\n  p.x = -v;\nendfunction\n",
                "        -7\n"},
        // An assignment through a field of an object reads the field with
        // subsref, assigns into it and writes it back with subsasgn (end
        // reads the field once more); inside a method the fields are
        // reached directly.
        Program{
            "p = point(3, 4);\np.x(2) = 5;\np.y(end + 1) = 6;\nc = {p};\nc{1}.x(3) = 7;\n"
            "disp(getx(p)), disp(c{1}.x), q = grow(p);\n" +
                pointClass +
                "function r = point::subsref(p, s)\n  disp(['get ' s.subs])\n"
                "  r = p.(s.subs);\nendfunction\n"
                "function p = point::subsasgn(p, s, v)\n  disp(['set ' s.subs])\n"
                "  p.(s.subs) = v;\nendfunction\n"
                "function p = point::grow(p)\n  p.x(4) = 1;\n  disp(p.x)\nendfunction\n",
            "get x\nset x\nget y\nget y\nset y\nget x\nset x\n         3         5\n"
            "get x\n         3         5         7\n         3         5         0         1\n"},
        // A read through an element and a field runs subsref level by
        // level: the class's for an object, the core indexing for the
        // struct that p(2) gives.
        Program{"p = point(3, 4);\na = p(1).x\nb = p(2).y(1)\nn = 'y';\nc = p(1).(n)\n"
                "d = {p};\ne = d{1}(1).x\n" +
                    pointClass +
                    "function r = point::subsref(p, s)\n  disp(['get ' s.type])\n"
                    "  if strcmp(s.type, '.')\n    r = p.(s.subs);\n  elseif s.subs{1} == 1\n"
                    "    r = p;\n  else\n    r = struct('x', 1, 'y', 20);\n  end\nendfunction\n",
                "get ()\nget .\na =\n         3\nget ()\nb =\n        20\nget ()\nget .\n"
                "c =\n         4\nget ()\nget .\ne =\n         3\n"},
        // Precedence: qb + pa calls pa's method only once pa has declared
        // itself superior; declaring it again adds nothing (the function
        // table cannot grow while code runs).
        Program{"a = pa(1); b = qb(2);\ndisp(a + b), disp(b + a)\nsetup(a);\n"
                "disp(a + b), disp(b + a)\nfor k = 1:5000\n  setup(a);\nend\ndisp(b + a)\n" +
                    precedenceClasses,
                "pa::plus\nqb::plus\npa::plus\npa::plus\npa::plus\n"}));

// Reading the field back needs the class's subsref.
TEST(ClassAssignmentChains, NeedSubsref) {
  std::string source = "p = point(3, 4);\np.x(2) = 5\n" + pointClass +
                       "function p = point::subsasgn(p, s, v)\nendfunction\n";
  e2e::expectFailsWith(Case{source.c_str(), "Undefined function (2) 'point::subsref'"});
}

// A read through an element and a field needs it as well.
TEST(ClassReadChains, NeedSubsref) {
  std::string source = "p = point(3, 4);\na = p(1).x\n" + pointClass;
  e2e::expectFailsWith(Case{source.c_str(), "Undefined function (2) 'point::subsref'"});
}

// The chain's values and fragments run from the smallest block too, which
// grows while the steps build them.
TEST(ClassAssignmentChains, SameFromTheSmallestBlock) {
  e2e::expectSameFromSmallestBlock(
      "p = point(zeros(1, 400), 1);\nfor k = 1:50\n  p.x(k) = k;\nend\ndisp(sum(getx(p)))\n"
      "q = quaternion(zeros(1, 300));\nfor k = 1:30\n  q(10 * k).y = k;\n  q.z(end) = k;\nend\n"
      "disp([sum(q.y), q.z(end)])\n"
      "t = 0;\nfor k = 1:30\n  t = t + q(10 * k).y;\nend\ndisp(t)\n" +
      pointClass +
      "function r = point::subsref(p, s)\n  r = p.(s.subs);\nendfunction\n"
      "function p = point::subsasgn(p, s, v)\n  p.(s.subs) = v;\nendfunction\n");
}

class ClassCases : public ::testing::TestWithParam<Case> {};

TEST_P(ClassCases, DisplayExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    NamesAndTests, ClassCases,
    ::testing::Values(
        Case{"disp(class(3)), disp(class(int8(1))), disp(class('a')), disp(class(true))",
             "double\nint8\nchar\nlogical\n"},
        Case{"disp(class(single(1))), disp(class({1, 2})), disp(class(cell(1, 2)))",
             "single\nlist\ncell\n"},
        Case{"disp(class(struct('a', 1))), disp(class(@sin)), disp(class(uint16(1:3)))",
             "struct\nfunref\nuint16\n"},
        Case{"disp(class(ones(2, 2, 2) * 1i)), disp(class(single(ones(2, 2, 2))))",
             "double\nsingle\n"},
        Case{"disp([isa(int8(1), 'integer'), isa('a', 'integer'), isa(true, 'integer'), "
             "isa(3, 'integer')])",
             " T T T F\n"},
        Case{"disp([isa('a', 'numeric'), isa(3, 'numeric'), isa(int8(1), 'numeric'), "
             "isa(true, 'numeric')])",
             " F T T F\n"},
        Case{"disp([isa(single(1), 'float'), isa(3, 'float'), isa(int8(1), 'float'), "
             "isa(ones(2, 2, 2), 'float')])",
             " T T F T\n"},
        Case{"disp([isa({1}, 'cell'), isa({1, 2}, 'cell'), isa(3, ''), isa(int8(1), 'int8'), "
             "isa(3, 'Double')])",
             " T T F T F\n"},
        // An empty class name leaves the struct as it was.
        Case{"s.a = 1; disp(class(class(s, '')))", "struct\n"}));

class ClassErrors : public ::testing::TestWithParam<Case> {};

TEST_P(ClassErrors, FailWithThisMessage) { e2e::expectFailsWith(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Refused, ClassErrors,
    ::testing::Values(Case{"class(3, 'x')", "Wrong type"},
                      Case{"s.a = 1; class(s, 'abcdefghijabcdefghijabcdefghijabc')",
                           "Name too long"},
                      Case{"s.a = 1; class(s, 3)", "Wrong type"},
                      Case{"s.a = 1; class(s, 'circle', s)", "Non-object argument"},
                      Case{"isa(1, 3)", "Wrong type"},
                      Case{"inferiorto('a')", "Invalid outside a method"},
                      Case{"superiorto()", "Invalid outside a method"},
                      // The parent's status is 39; with an object among the arguments the
                      // error path then looks for the class's own "class" method.
                      Case{"s.a = 1; o = class(s, 'pp'); class(s, 'circle', o, o)", "pp::class"}));

}  // namespace e2e_classes_test
