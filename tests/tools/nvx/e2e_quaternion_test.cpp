// End-to-end: the quaternion class. Construction, text, arithmetic, element
// functions, array methods and indexing reached through the engine's
// dispatch; expected numbers from the definitions (Hamilton products and
// rotations computed independently in Python).
#include <gtest/gtest.h>

#include <string>

#include "engine/core/context.h"
#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_near.h"

namespace e2e_quaternion_test {

using e2e::Case;
using e2e::Near;

// The second field of a Case is the complete output, spaces and newlines included. These rows
// therefore fix the display of quaternions along with their values, and a change of number format
// breaks many of them at once.
class QuaternionText : public ::testing::TestWithParam<Case> {};
TEST_P(QuaternionText, WritesExactly) { e2e::expectWritesExactly(GetParam()); }

// A complex scalar puts its imaginary part in x. The vector part may be three separate components
// or one array with the three along an extra dimension: 2 x 2 with 2 x 2 x 3 gives 2 x 2. double()
// goes the other way and adds a dimension of four in the order w, x, y, z, so a column of two
// becomes 2 x 4 and a row of three 1 x 3 x 4. The text leaves out zero parts but writes a
// coefficient of one, as in -1j. With two outputs, size of a 2 x 3 x 4 array gives c = 3, not 12.
INSTANTIATE_TEST_SUITE_P(
    Values, QuaternionText,
    ::testing::Values(
        Case{"q = quaternion()", "q =\n0\n"},
        Case{"q = quaternion(2+3i); disp([q.w q.x q.y q.z])",
             "         2         3         0         0\n"},
        Case{"a = quaternion(1, [2 3 4]), b = quaternion(1, [2; 3; 4])",
             "a =\n1+2i+3j+4k\nb =\n1+2i+3j+4k\n"},
        // Rows of a three-column vector part belong to the rows of s.
        Case{"q = quaternion([1; 2], [1 2 3; 4 5 6]); disp([q.x q.y q.z])",
             "         1         2         3\n         4         5         6\n"},
        Case{"q = quaternion(zeros(2, 2), zeros(2, 2, 3)); disp(size(q))",
             "         2         2\n"},
        Case{"d = double(quaternion(1, 2, 3, 4))",
             "d =\n         1\n         2\n         3\n         4\n"},
        Case{"d = double(quaternion([1; 2], [3; 4], [5; 6], [7; 8]))",
             "d =\n         1         3         5         7\n         2         4         6        "
             " 8\n"},
        Case{"disp(size(double(quaternion(zeros(1, 3))))), d = double(quaternion(zeros(3, 0)))",
             "         1         3         4\nd =\n []\n"},
        Case{"d = double(quaternion([1 2], [3 4], [5 6], [7 8])); disp(d(:, :, 2))",
             "         3         4\n"},
        Case{"disp(quaternion(1, -2, 0, 3)), s = q2str(quaternion(0, 0, -1, 0))",
             "1-2i+3k\ns =\n-1j\n"},
        Case{"disp(quaternion(0, 2, 0, 0)), disp(quaternion(NaN, 0, 0, 0)), disp(quaternion(0, 0, "
             "0, "
             "-Inf))",
             "2i\nnan\n-infk\n"},
        Case{"a = q2str(quaternion(zeros(2, 3))), b = q2str(quaternion(zeros(0, 3)))",
             "a =\n2x3 quaternion array\nb =\nempty quaternion array\n"},
        Case{"q = quaternion(zeros(2, 3, 4)); disp([size(q, 5) size(q, 3) ndims(q) numel(q)])",
             "         1         4         3        24\n"},
        // Every empty double is 0 x 0, and so is the quaternion made of one.
        Case{"q = quaternion(zeros(0, 3)); disp([size(q, 5) size(q, 1)]), disp(isempty(q))",
             "         0         0\ntrue\n"},
        Case{"[r, c] = size(quaternion(zeros(2, 3, 4)))", "r =\n         2\nc =\n         3\n"},
        Case{"disp([isquaternion(1) isquaternion(quaternion)]), disp(class(quaternion(1)))",
             " F T\nquaternion\n"},
        Case{"q = rpy2q([0 pi], 0, 0); disp(size(q))", "         1         2\n"}));

// The product depends on the order. Both orders have the real part 5 - 12 - 21 - 32 = -60, but the
// i parts are 6 + 10 + 24 - 28 = 12 and 6 + 10 - 24 + 28 = 20. qnorm is the square of abs: 1 + 4 +
// 4 + 16 = 25 against 5. The inverse is the conjugate divided by qnorm, so 2j gives -2j / 4 =
// -0.5j. A negative real number has no direction for the vector part of its root or logarithm, and
// i is taken. The zero quaternion maps to the identity matrix. Equality needs the four components
// to agree, and NaN differs from itself.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, QuaternionText,
    ::testing::Values(
        Case{"a = quaternion(1, 2, 3, 4) * quaternion(5, 6, 7, 8), "
             "b = quaternion(5, 6, 7, 8) * quaternion(1, 2, 3, 4)",
             "a =\n-60+12i+30j+24k\nb =\n-60+20i+14j+32k\n"},
        Case{"q = [1 2] .* quaternion([3 4]); disp([q.w; q.x])",
             "         3         8\n         0         0\n"},
        Case{"a = 2 ./ quaternion(0, 1, 0, 0), b = quaternion(2) \\ quaternion([2 4]); disp(b.w)",
             "a =\n-2i\n         1         2\n"},
        Case{"a = quaternion(1, 2, 3, 4) + 1, b = 1 - quaternion(1, 2, 3, 4), c = -quaternion(1, "
             "0, 0, "
             "-1)",
             "a =\n2+2i+3j+4k\nb =\n-2i-3j-4k\nc =\n-1+1k\n"},
        // A double operand takes part through its real part only.
        Case{"a = quaternion(1, 1, 0, 0) * (2 + 5i), b = quaternion(1, 2, 3, 4) / 2",
             "a =\n2+2i\nb =\n0.5+1i+1.5j+2k\n"},
        Case{"a = quaternion(2) ^ 2, b = quaternion([1 4]) .^ 0.5; disp(b.w)",
             "a =\n4\n         1         2\n"},
        Case{"disp(size(quaternion(1, 2, 3, 4) .^ quaternion([1 2])))", "         1         2\n"},
        // A zero base: the logarithm's infinity meets no zero vector part.
        Case{"a = quaternion(0) ^ 2", "a =\n0\n"},
        Case{"disp([quaternion(NaN) == quaternion(NaN), quaternion(1) == 1, quaternion(1) ~= 1])",
             " F T F\n"},
        Case{"disp(quaternion([1 2], [0 1], 0 * [1 2], [0 0]) == quaternion(1))", " T F\n"},
        Case{"q = quaternion(1, 2, 2, 4); disp([abs(q) qnorm(q) real(q)])",
             "         5        25         1\n"},
        Case{"a = conj(quaternion(1, 2, 3, 4)), b = qimag(quaternion(1, 2, 3, 4)), "
             "c = qinv(quaternion(0, 0, 2, 0)), d = sign(quaternion(0, 3, 0, 4))",
             "a =\n1-2i-3j-4k\nb =\n2i+3j+4k\nc =\n-0.5j\nd =\n0.6i+0.8k\n"},
        Case{"a = log(quaternion(-1)), b = sqrt(quaternion(-4)), c = sqrt(quaternion(4)), "
             "d = exp(quaternion(1))",
             "a =\n3.1416i\nb =\n2i\nc =\n2\nd =\n2.7183\n"},
        Case{"r = q2mat(quaternion(0, 0, 0, 0))",
             "r =\n         1         0         0\n         0         1         0\n"
             "         0         0         1\n"},
        // The operand is a copy: the variable keeps its value.
        Case{"q = quaternion(1, 2, 3, 4); r = -q; s = conj(q); q", "q =\n1+2i+3j+4k\n"}));

// The four components have to change size together: q(5) = 1 on three elements fills element 4
// with zero, and w, x, y and z end up with five elements. In a concatenation, doubles become
// quaternions with a zero vector part. The operator ' conjugates as well as transposes, so 1+1i
// becomes 1-1i, while .' leaves it. The component v has three shapes: 3 x 1 for a scalar, n x 3
// for a column, and an extra dimension of three for a row. In q(1, end) the end counts columns.
INSTANTIATE_TEST_SUITE_P(
    Arrays, QuaternionText,
    ::testing::Values(
        Case{"q = quaternion([1 2 3], [4 5 6], [7 8 9], [10 11 12]); a = q(2), x = q.x, "
             "b = q(end)",
             "a =\n2+5i+8j+11k\nx =\n         4         5         6\nb =\n3+6i+9j+12k\n"},
        Case{"q = quaternion([1 2 3; 4 5 6]); e = q(1, end); disp(e.w)", "         3\n"},
        Case{"q = quaternion([1 2 3], [4 5 6], [7 8 9], [10 11 12]); q(5) = 1; disp(size(q)), "
             "disp(q.w), disp(q.x)",
             "         1         5\n         1         2         3         0         1\n"
             "         4         5         6         0         0\n"},
        Case{"q = quaternion([1 2 3]); q(2) = quaternion(1, 2, 3, 4); b = q(2), a = q(1)",
             "b =\n1+2i+3j+4k\na =\n1\n"},
        Case{"q = quaternion([1 2 3]); q.x = 5; q.y = [0 7 0]; disp([q.x; q.y])",
             "         5         5         5\n         0         7         0\n"},
        Case{"q = quaternion([1 2 3]); q(end + 1) = quaternion(0, 1, 0, 0); e = q(4)", "e =\n1i\n"},
        // Assignments through a component or an element: the component is
        // read, changed and assigned back.
        Case{"q = quaternion([1 2 3], [4 5 6], [7 8 9], [10 11 12]); q.x(2) = 0; q(3).y = 1; "
             "n = 'z'; q(1).(n) = 0; q.(n)(end) = -1; disp([q.w; q.x; q.y; q.z])",
             "         1         2         3\n         4         0         6\n"
             "         7         8         1\n         0        11        -1\n"},
        Case{"s.q = quaternion([1 2]); s.q.x(2) = 5; c = {s.q}; c{1}(2).w = 7; disp([s.q.x; "
             "c{1}.w])",
             "         0         5\n         1         7\n"},
        // Reads through an element and a component give what the steps
        // one by one give.
        Case{"q = [quaternion(1, 2, 3, 4), quaternion(5, 6, 7, 8)]; r = q(2); a = r.x, b = q(2).x, "
             "c = q(2).x(1) + 1, n = 'w'; d = q(1).(n), k = {q}; e = k{1}(2).z",
             "a =\n         6\nb =\n         6\nc =\n         7\nd =\n         1\ne =\n         "
             "8\n"},
        Case{"v = quaternion(1, 2, 3, 4).v, w = quaternion([1; 2], [3; 4], [5; 6], [7; 8]).v",
             "v =\n         2\n         3\n         4\nw =\n         3         5         7\n"
             "         4         6         8\n"},
        Case{"disp(size(quaternion([1 2 3]).v)), v = quaternion(zeros(2, 0)).v",
             "         1         3         3\nv =\n []\n"},
        Case{"s = sum(quaternion([1 2 3], [4 5 6], [7 8 9], [10 11 12]))", "s =\n6+15i+24j+33k\n"},
        Case{"s = sum(quaternion([1; 3], [2; 0], [0; 4], [0; 0]), 1), m = mean(quaternion([1 3]))",
             "s =\n4+2i+4j\nm =\n2\n"},
        Case{"c = cumsum(quaternion([1 2 3])); d = diff(quaternion([1 4 9])); disp([c.w; d.w 0])",
             "         1         3         6\n         3         5         0\n"},
        Case{"r = [quaternion([1 2 3]), 1]; disp(size(r)), e = r(4)",
             "         1         4\ne =\n1\n"},
        Case{"r = [quaternion(1), 2, quaternion(0, 3, 0, 0); 4 5 6]; disp(size(r)), e = r(1, 3)",
             "         2         3\ne =\n3i\n"},
        Case{"r = [quaternion(1, 2, 3, 4); 5]; disp(size(r)), e = r(2)",
             "         2         1\ne =\n5\n"},
        Case{"c = cat(3, quaternion(1), quaternion(2), quaternion(3)); disp(size(c)), e = c(1, 1, "
             "3)",
             "         1         1         3\ne =\n3\n"},
        Case{"t = [quaternion(1, 1, 0, 0), quaternion(2, 0, 1, 0)]'; disp(size(t)), a = t(1), "
             "b = t(2)",
             "         2         1\na =\n1-1i\nb =\n2-1j\n"},
        Case{"t = [quaternion(1, 1, 0, 0), quaternion(2, 0, 1, 0)].'; a = t(1)", "a =\n1+1i\n"},
        Case{"m = [1 2 3; 4 5 6]; q = quaternion(m, -m, 2 * m, m + 1); "
             "r = reshape(reshape(q, 3, 1, 2), 2, 3); disp(all(r == q))",
             " T T T\n"},
        Case{"q = quaternion([1 2; 3 4]); a = fliplr(q); b = flipud(q); c = rot90(q); "
             "disp([a.w; b.w; c.w])",
             "         2         1\n         4         3\n         3         4\n"
             "         1         2\n         2         4\n         1         3\n"},
        Case{"q = quaternion(reshape(1:6, 1, 2, 3)); p = permute(q, [3 2 1]); disp(size(p)), "
             "disp(size(ipermute(p, [3 2 1]))), disp(size(squeeze(q)))",
             "         3         2\n         1         2         3\n         2         3\n"},
        Case{"r = repmat(quaternion(1, 2, 0, 0), 2, 3); disp(size(r)), e = r(2, 3)",
             "         2         3\ne =\n1+2i\n"},
        Case{"f = flipdim(quaternion([1 2 3]), 2); disp(f.w)",
             "         3         2         1\n"}));

// The dump is source text that gives back an equal value.
INSTANTIATE_TEST_SUITE_P(
    Dump, QuaternionText,
    ::testing::Values(
        Case{"t = dumpvar(quaternion(1, 2, 3, 4))", "t =\nquaternion(1,2,3,4)\n"},
        Case{"t = dumpvar(quaternion([1 2], [3 4], [5 6], [7 8]))",
             "t =\nreshape(quaternion([1,2],[3,4],[5,6],[7,8]),[1,2])\n"},
        Case{"m = [0.1 -2; 1e300 pi]; q = quaternion(m, m / 3, -m, 1 ./ m); r = eval(dumpvar(q)); "
             "disp(isquaternion(r)), disp(all(double(r)(:) == double(q)(:)))",
             "true\ntrue\n"},
        Case{"q = quaternion(zeros(0, 3)); t = dumpvar(q), r = eval(t); disp(size(r))",
             "t =\nreshape(quaternion([],[],[],[]),[0,0])\n         0         0\n"},
        Case{"s.q = quaternion(1, 0, 0, 2); t = dumpvar(s)",
             "t =\nstruct('q',quaternion(1,0,0,2))\n"}));

// The second field is the error text that the source has to fail with.
class QuaternionErrors : public ::testing::TestWithParam<Case> {};
TEST_P(QuaternionErrors, FailWithMessage) { e2e::expectFailsWith(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Failures, QuaternionErrors,
    ::testing::Values(Case{"quaternion([1 2], [1 2 3 4 5 6])", "Incompatible size"},
                      Case{"quaternion(1, 2, [3 4])", "Incompatible size"},
                      Case{"quaternion(zeros(2, 2), zeros(2, 2, 4))", "Bad size"},
                      Case{"quaternion([1; 2], [1 2 3 4 5 6])", "Incompatible size"},
                      Case{"quaternion({1})", "Wrong type"},
                      Case{"rpy2q([1 2], [1 2 3], 0)", "Incompatible size"},
                      Case{"size(quaternion(1), 0)", "Bad dimension"},
                      Case{"quaternion(ones(2)) * quaternion(ones(2))", "Incompatible size"},
                      Case{"quaternion([1 2]) \\ quaternion(1)", "Incompatible size"},
                      Case{"quaternion(1) / quaternion([1 2])", "Incompatible size"},
                      Case{"quaternion(1, 2, 3, 4) ^ quaternion([1 2])", "Incompatible size"},
                      Case{"quaternion([1 2]) + quaternion([1 2 3])", "Incompatible size"},
                      Case{"quaternion(1) + {1}", "Wrong type"},
                      Case{"q2mat(quaternion([1 2]))", "Bad size"},
                      Case{"qslerp(quaternion([1 2]), quaternion([1 2 3]), 0.5)",
                           "Incompatible size"},
                      Case{"qnorm(3)", "Wrong type"},
                      Case{"q = quaternion([1 2 3]); q.x = [1 2]", "Incompatible size"},
                      Case{"q = quaternion([1 2 3]); q.a", "Undefined structure field"},
                      Case{"q = quaternion([1 2 3]); q.v = 1", "Undefined structure field"},
                      // A component keeps the size of q; v cannot be assigned.
                      Case{"q = quaternion(1, 2, 3, 4); q.x(2) = 5", "Incompatible size"},
                      Case{"q = quaternion([1 2 3]); q.v(1) = 0", "Undefined structure field"},
                      Case{"q = quaternion([1 2 3]); q(4).x", "Index out of range 'subsref'"},
                      Case{"q = quaternion([1 2 3]); q(2).a", "Undefined structure field"},
                      Case{"q = quaternion([1 2 3]); q{1}", "Wrong variable type"},
                      Case{"q = quaternion([1 2 3]); q(4)", "Index out of range"},
                      Case{"q = quaternion([1 2 3]); r = [q, 'a']", "Wrong type"},
                      Case{"r = reshape(quaternion([1 2 3]), 2, 2)", "Bad size"}));

// Numeric rows for results that rounding can touch. The quaternion is turned into a plain row [w x
// y z] by double(...)', and rows that need several statements start with 0; and leave their result
// in v.
class QuaternionNumbers : public ::testing::TestWithParam<Near> {};
TEST_P(QuaternionNumbers, MatchReference) { e2e::expectNear(GetParam()); }

// The exponential is e^w (cos|v| + v/|v| sin|v|). For 1+2i+3j+4k, |v| = sqrt(29) = 5.385, so the
// real part is 2.718 * 0.6232 = 1.6939. Several rows compare a function with its inverse, or a
// power with a product, and need no outside numbers. In the last row the division is undone by
// multiplying on the right: p / q is p times the inverse of q, and since products do not commute,
// multiplying on the left would not give p back.
INSTANTIATE_TEST_SUITE_P(
    Functions, QuaternionNumbers,
    ::testing::Values(
        Near{"double(exp(quaternion(0, pi, 0, 0)))'", "[-1 0 0 0]", 1e-15, false},
        Near{"double(log(quaternion(-1)))'", "[0 pi 0 0]", 0, false},
        Near{"double(quaternion(-1) ^ 0.5)'", "[0 1 0 0]", 1e-15, false},
        Near{"double(exp(quaternion(1, 2, 3, 4)))'",
             "[1.6939227236832994 -0.7895596245415588 -1.184339436812338 -1.5791192490831176]",
             1e-14, true},
        Near{"double(sin(quaternion(1, 2, 3, 4)))'",
             "[91.78371578403465 21.886486853029176 32.82973027954377 43.77297370605835]", 1e-14,
             true},
        Near{"double(cos(quaternion(1, 2, 3, 4)))'",
             "[58.93364616794394 -34.086183690465596 -51.12927553569839 -68.17236738093119]", 1e-14,
             true},
        // Roots and logarithms invert squares and exponentials.
        Near{"0; q = quaternion(-3, 1, -2, 0.5); r = sqrt(q); v = double(r * r)'", "[-3 1 -2 0.5]",
             1e-14, false},
        Near{"0; q = quaternion(0.3, -1, 2, 0.25); v = double(exp(log(q)))'", "[0.3 -1 2 0.25]",
             1e-14, false},
        Near{"0; q = quaternion(1, 2, 3, 4); v = double(q ^ 2 - q * q)'", "[0 0 0 0]", 1e-12,
             false},
        Near{"double(qinv(quaternion(1, 2, 3, 4)) * quaternion(1, 2, 3, 4))'", "[1 0 0 0]", 1e-15,
             false},
        Near{"double(quaternion(1, 2, 3, 4) / quaternion(5, 6, 7, 8) * quaternion(5, 6, 7, 8))'",
             "[1 2 3 4]", 1e-14, false}));

// rpy2q composes roll first, then pitch, then yaw, about fixed axes: the real part is
// cos(0.05)cos(0.1)cos(0.15) + sin(0.05)sin(0.1)sin(0.15) = 0.98335. At a pitch of pi/2 roll and
// yaw turn about the same axis, so the roll is expected to be 0 and the yaw is not compared. q2mat
// normalises its input, as the row with sign(q) shows. For qslerp, a third of the way from 1 to j
// is an angle of pi/6. With equal ends the sine of the angle between them is 0, and dividing by it
// would give NaN. From 1 to -1 the path goes through i.
INSTANTIATE_TEST_SUITE_P(
    Rotations, QuaternionNumbers,
    ::testing::Values(
        Near{"double(rpy2q(0.1, 0.2, 0.3))'",
             "[0.9833474432563559 0.03427079855048211 0.10602051106179562 0.14357217502739192]",
             1e-15, false},
        Near{"0; [r, p, y] = q2rpy(rpy2q(0.1, 0.2, 0.3)); v = [r p y]", "[0.1 0.2 0.3]", 1e-14,
             false},
        Near{"0; [r, p, y] = q2rpy(rpy2q([0.5 -1], [0.2 1.2], [3 -0.4])); v = [r; p; y]",
             "[0.5 -1; 0.2 1.2; 3 -0.4]", 1e-14, false},
        Near{"q2mat(rpy2q(0, 0, pi/2))", "[0 -1 0; 1 0 0; 0 0 1]", 1e-15, false},
        // The matrix of a quaternion rotates as q * v * conj(q) does.
        Near{"0; q = quaternion(1, 2, 3, 4); u = sign(q) * quaternion(0, 1, -2, 0.5) * "
             "conj(sign(q)); "
             "v = (q2mat(q) * [1; -2; 0.5])'",
             "[u.x u.y u.z]", 1e-14, false},
        Near{"0; [r, p, y] = q2rpy(quaternion(cos(pi/4), 0, sin(pi/4), 0)); v = [r p]", "[0 pi/2]",
             0, false},
        Near{"0; [r, p, y] = q2rpy(quaternion(0, 0, 0, 0)); v = [r p y]", "[0 0 0]", 0, false},
        Near{"double(qslerp(quaternion(1, 0, 0, 0), quaternion(0, 0, 0, 1), 0.5))'",
             "[cos(pi/4) 0 0 sin(pi/4)]", 1e-15, false},
        Near{"0; q = rpy2q(0.3, -0.2, 0.1); v = double(qslerp(q, q, [0 0.3 1]))",
             "double(repmat(q, 1, 3))", 1e-15, false},
        // Not normalised inputs, and a path of a half turn.
        Near{"double(qslerp(quaternion(2, 0, 0, 0), quaternion(0, 0, 3, 0), [0 1/3 1]))",
             "cat(3, [1 cos(pi/6) 0], [0 0 0], [0 sin(pi/6) 1], [0 0 0])", 1e-15, false},
        Near{"double(qslerp(quaternion(1), quaternion(-1), 0.5))'", "[0 1 0 0]", 1e-15, false}));

// Every method from the smallest block, growing it at every size on the
// way: the text must be the same as from a block that never grows.
std::string everyMethod(int n) {
  // Builds one program that calls the class's operators and functions on arrays of n elements and
  // appends the numbers to the row v. It prints the length of v and the sum of v(i) * i. The
  // weights make two exchanged values show up, which a plain sum would miss, and 17 digits show a
  // difference in the last bit. k starts at 1, so no element of q is zero, and the differences at
  // n = 1 are empty. A new method belongs here, with its result added to v; otherwise the growth
  // test does not cover it.
  const std::string c = std::to_string(n);
  return "k = 1:" + c +
         ";\nq = quaternion(k, k + 1, -k, k / 2); p = rpy2q(k / 10, 0.2, -k / 7);\n"
         "d = double(q); v = d(:)';\n"
         "r = q .* p; v = [v r.w r.x r.y r.z];\n"
         "r = (q - p) ./ (2 * p) + p .\\ q; v = [v r.w r.z];\n"
         "r = -q * 2 + 1 - q / 3 + (+q); v = [v r.w r.y];\n"
         "r = q .^ 0.5 + p .^ q; v = [v r.w r.x];\n"
         "r = exp(q) + log(p) + sqrt(q) + sin(p) + cos(q) + qinv(q) + sign(p) + qimag(q) + "
         "conj(p); v = [v r.w r.y];\n"
         "v = [v abs(q) qnorm(p) real(q) (q == p) (q ~= q)];\n"
         "[a, b, e] = q2rpy(p); v = [v a b e];\n"
         "r = qslerp(p, q, k / 100); v = [v r.w r.z];\n"
         "r = [q, p; p, q]; r = [r; q, p]; r = cat(3, r, r); s = [q, 1]; v = [v r.w(:)' s.w];\n"
         "r = reshape(q', 1, []); r = fliplr(flipud(rot90(r, 2))); v = [v r.x];\n"
         "r = permute(repmat(q, 2, 1), [2 1]); r = ipermute(r, [2 1]); v = [v r.y(:)'];\n"
         "r = squeeze(cat(3, q, q)); r = flipdim(r, 1); v = [v r.z(:)'];\n"
         "v = [v sum(q).w mean(p).x cumsum(q).y diff(q).z sum(q, 2).w];\n"
         "r = q(end:-1:1); r(end + 2) = p(1); r.x = 7; r(2) = 1; r.y = 2 * r.w; v = [v r.w r.x "
         "r.y];\n"
         "v = [v size(q) numel(q) length(q) ndims(q) isempty(q) q.v(:)'];\n"
         "r = q2mat(p(1)); v = [v r(:)'];\n"
         "t = dumpvar(q); r = eval(t); v = [v r.w r.x numel(q2str(q))];\n"
         "fprintf('%d %.17g\\n', numel(v), sum(v .* (1:numel(v))));\n";
}

// The sizes change where in the program the block becomes full, so a reference left stale by
// growth can show up at one n and not at another. The assertions stop at the first size that fails
// and name it.
TEST(QuaternionGrowth, EveryMethodFromTheSmallestBlock) {
  for (int n : {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144}) {
    // The string has to outlive both runs, since they are given a pointer to its characters.
    const std::string source = everyMethod(n);
    // 64 MiB, the run that serves as the reference. The cast makes the shift a 64-bit one.
    e2e::Outcome large = e2e::runTool({"-e", source.c_str()}, nullptr, int64_t(64) << 20);
    e2e::Outcome small = e2e::runTool({"-e", source.c_str()}, nullptr, EngineMinimumAreaBytes);
    // Compared without removing growth messages: an empty error stream shows that the large block
    // did not grow, and without that the run would be no reference.
    ASSERT_EQ(large.err, "") << "n = " << n;
    // Growth is expected here and its messages are removed; other text, such as an error in the
    // program, still fails.
    ASSERT_EQ(e2e::withoutGrowthMessages(small.err), "") << "n = " << n;
    // Two runs that print nothing would compare equal, so the reference must have written
    // something.
    ASSERT_FALSE(large.out.empty());
    ASSERT_EQ(small.out, large.out) << "n = " << n;
  }
}

// The class works the same when another table stands in front of the
// engine's (its type id follows the table's position).
TEST(QuaternionTables, WithoutTheLapackTable) {
  // The scalar quaternion is multiplied by each element of [1 2], so q(2) is 2+4i+6j+8k. The two
  // expressions reach the class through construction, the operator, indexing, display and dumpvar,
  // and would go wrong if a type id were fixed in the code and not looked up from the table's
  // position.
  e2e::Outcome o = e2e::runTool(
      {"--no-lapack", "-e", "q = quaternion(1, 2, 3, 4) * quaternion([1 2]); q(2), dumpvar(q(1))"});
  EXPECT_EQ(o.exit, 0) << o.err;
  // dumpvar called without an output writes its bare text, with no "ans =" and no newline at the
  // end, unlike the display of q(2) before it.
  EXPECT_EQ(o.out, "ans =\n2+4i+6j+8k\nquaternion(1,2,3,4)");
}

}  // namespace e2e_quaternion_test
