// End-to-end: Delaunay triangulations and their hull flags, Voronoi
// diagrams, point location and interpolation of scattered data.
#include <gtest/gtest.h>

#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_near.h"

namespace e2e_geometry_test {

using e2e::Case;
using e2e::Near;

// Runs geometry functions on small point sets whose answers can be worked out by hand. The four
// value suites share one test body, and a separate fixture takes the calls that must fail. A
// source that needs several statements starts with "0;" and leaves its result in v; the others are
// a single expression. Where a triangulation is not unique, the checks use counts, areas or
// angular order instead of vertex lists.
class Geometry : public ::testing::TestWithParam<Near> {};
TEST_P(Geometry, MatchReference) { e2e::expectNear(GetParam()); }

// 30 points of two irrational sequences: general position.
#define SCATTER "x = mod((1:30) * 0.6180339887, 1); y = mod((1:30) .^ 2 * 0.4142135623, 1); "

// With n points, h of them on the hull, a triangulation in general position has 2n - 2 - h
// triangles, which the 30-point case checks. In the circle test row k + 1 of V is the centre for
// triangle k, as row 1 is the point at infinity; the factor 1 - 1e-9 keeps a triangle's own
// corners from counting as inside. The five 3-D points lie on one sphere, so only the column count
// is fixed.
INSTANTIATE_TEST_SUITE_P(
    Triangulations, Geometry,
    ::testing::Values(
        Near{"0; [T, h] = delaunay([0 1 0 1], [0 0 1 1]); v = [size(T) h']", "[2 3 1 1 1 1]", 0,
             false},
        Near{"0; [T, h] = delaunayn([0 0; 2 0; 0 1]); v = [sort(T) h']", "[1 2 3 1 1 1]", 0, false},
        Near{"0; " SCATTER "[T, h] = delaunay(x, y); v = size(T, 1) - (2*30 - 2 - sum(h))", "0", 0,
             false},
        // Every point lies on the hull or inside a triangle, never inside
        // another triangle's circumcircle.
        Near{"0; " SCATTER "T = delaunay(x, y); V = voronoin([x' y']); bad = 0; "
             "for k = 1:size(T, 1), c = V(k + 1, :); r = norm(c - [x(T(k, 1)) y(T(k, 1))]); "
             "bad = bad + sum(sqrt((x - c(1)) .^ 2 + (y - c(2)) .^ 2) < r * (1 - 1e-9)); end; "
             "v = bad",
             "0", 0, false},
        Near{"0; [T, h] = delaunayn([]); v = [isempty(T) isempty(h)]", "[1 1]", 0, false},
        Near{"size(delaunayn([0 0 0; 1 0 0; 0 1 0; 0 0 1; 1 1 1]), 2)", "4", 0, false}));

// Degenerate point sets: the areas (volumes) of the simplices sum to the
// hull's, so they cover it without overlap, and every simplex has a size.
#define AREAS                                                                      \
  "T = delaunay(x, y); i = T(:, 1); j = T(:, 2); k = T(:, 3); "                    \
  "s = abs((x(j) - x(i)) .* (y(k) - y(i)) - (x(k) - x(i)) .* (y(j) - y(i))) / 2; " \
  "v = [sum(s) size(T, 1) min(s) > 0]"
// Expects one point per row in X. Each volume is a sixth of the triple product of the edges from
// the first corner, with abs because either orientation may occur. Unlike AREAS it gives no
// simplex count: a cube splits into five or six tetrahedra.
#define VOLUMES                                                                              \
  "T = delaunayn(X); u = X(T(:, 2), :) - X(T(:, 1), :); p = X(T(:, 3), :) - X(T(:, 1), :); " \
  "q = X(T(:, 4), :) - X(T(:, 1), :); "                                                      \
  "s = abs(u(:, 1) .* (p(:, 2) .* q(:, 3) - p(:, 3) .* q(:, 2)) - "                          \
  "u(:, 2) .* (p(:, 1) .* q(:, 3) - p(:, 3) .* q(:, 1)) + "                                  \
  "u(:, 3) .* (p(:, 1) .* q(:, 2) - p(:, 2) .* q(:, 1))) / 6; v = [sum(s) min(s) > 0]"

// A regular 12-gon has area 12 / 2 * sin(30 degrees) = 3 and 12 - 2 = 10 triangles; the grid has 5
// * 4 cells, so 40 triangles. The repeated corner must add none: the square and its centre give 4.
INSTANTIATE_TEST_SUITE_P(
    Degenerate, Geometry,
    ::testing::Values(
        Near{"0; t = 2 * pi * (0:11) / 12; x = cos(t); y = sin(t); " AREAS, "[3 10 1]", 1e-12,
             false},
        Near{"0; t = 2 * pi * (0:49) / 50; x = cos(t); y = sin(t); " AREAS,
             "[25 * sin(2 * pi / 50) 48 1]", 1e-12, false},
        // A grid: every cell's four corners are cocircular.
        Near{"0; [x, y] = meshgrid(0:5, 0:4); x = x(:)'; y = y(:)'; " AREAS, "[20 40 1]", 1e-12,
             false},
        // A repeated point and a point on two diagonals.
        Near{"0; x = [0 0 1 0 1 0.5]; y = [0 0 0 1 1 0.5]; " AREAS, "[1 4 1]", 1e-12, false},
        Near{"0; X = [0 0 0; 1 0 0; 0 1 0; 1 1 0; 0 0 1; 1 0 1; 0 1 1; 1 1 1]; " VOLUMES, "[1 1]",
             1e-12, false},
        Near{"0; [a, b, c] = ndgrid(0:2, 0:2, 0:1); X = [a(:) b(:) c(:)]; " VOLUMES, "[4 1]", 1e-12,
             false}));

// Index 1 is the vertex at infinity, so the six outer cells of the hexagon start with it and the
// centre's cell does not. The cells examined by angle belong to a point at the origin, so atan2
// needs no shift. In the last case the finite vertices are (0.01, 0.5) and (0.5, -0.1125); mod
// turns the second angle from about -13 into 347 degrees, after the first one's 89.
INSTANTIATE_TEST_SUITE_P(
    Voronoi, Geometry,
    ::testing::Values(
        Near{"0; t = (0:5)' * pi / 3; [V, C] = voronoin([0 0; cos(t) sin(t)]); "
             "ok = isinf(V(1, 1)) && isinf(V(1, 2)); "
             "for k = 2:7, c = C{k}; ok = ok && c(1) == 1; end; c = C{1}; v = [ok c(1) > 1]",
             "[1 1]", 0, false},
        // Angular order: the cell of the centre goes round once.
        Near{"0; t = (0:5) * pi / 3; [V, C] = voronoi([0 cos(t)], [0 sin(t)]); c = C{1}; "
             "a = mod(atan2(V(c, 2), V(c, 1)), 2 * pi)'; v = [double(all(diff(a) > 0)) numel(c)]",
             "[1 6]", 0, false},
        // A hull point's cell: the finite vertices in angular order around the
        // point, the point at infinity among them.
        Near{"0; [V, C] = voronoi([0 1 0 1 0.5], [0 0 1 1 0.4]); c = C{1}; f = c(c ~= 1); "
             "a = mod(atan2(V(f, 2), V(f, 1)), 2 * pi)'; v = [double(all(diff(a) > 0)) "
             "double(any(c == 1))]",
             "[1 1]", 0, false}));

// The point (0.5, 0.5) lies on the edge both triangles share and reports the first; points outside
// give NaN, which compares unequal to itself, hence the 0 in the tsearch result. Linear data must
// come back exactly: 2 * 0.2 - 3 * 0.3 + 1 = 0.5.
INSTANTIATE_TEST_SUITE_P(
    Location, Geometry,
    ::testing::Values(
        Near{"0; X = [0 0; 1 0; 0 1; 1 1]; v = tsearchn(X, [1 2 3; 2 4 3], "
             "[0.25 0.25; 0.5 0.5; 0.75 0.75; 2 2]); v = [v(1:3)' isnan(v(4))]",
             "[1 1 2 1]", 0, false},
        Near{"tsearch([0 1 0 1], [0 0 1 1], [1 2 3; 2 4 3], [0.2 0.9; 0.1 3], [0.2 0.9; 0.1 3]) "
             "== [1 2; 1 NaN]",
             "[1 1; 1 0]", 0, false},
        Near{"0; x = [0 1 0 1 0.5]; y = [0 0 1 1 0.3]; z = 2*x - 3*y + 1; "
             "g = griddata(x, y, z, [0.2 0.7 0.5 2], [0.3 0.6 0.99 0.5]); "
             "v = [g(1:3) isnan(g(4))]",
             "[0.5 0.6 -0.97 1]", 1e-12, false},
        Near{"0; x = [0 1 0 1 0.5]; y = [0 0 1 1 0.3]; z = 2*x - 3*y + 1; "
             "g = griddata(x, y, z, [0.2 0.7; 0.1 0.1], [0.3 0.6; 0.1 0.2]); v = size(g)",
             "[2 2]", 0, false},
        Near{"griddatan([0 0; 1 0; 0 1], [1; 2; 3], [0.9 0.05; 0.1 0.8; 0.2 0.2], 'nx')",
             "[2; 3; 1]", 0, false},
        Near{"griddatan([0 0; 1 0; 0 1], [1; 2; 3], [0.25 0.5], '1')", "2.25", 1e-14, false},
        Near{"0; v = griddatan([0; 1; 3], [0; 10; 30], [0.5; 2; 4]); v = [v(1:2); isnan(v(3))]",
             "[5; 20; 1]", 1e-13, false}));

class GeometryErrors : public ::testing::TestWithParam<Case> {};
TEST_P(GeometryErrors, Fail) { e2e::expectFailsWith(GetParam()); }

// The third index 4 fails because there are only three points, and [1 2] because a simplex in the
// plane needs three corners. The values for griddatan must be a column, one per point row.
INSTANTIATE_TEST_SUITE_P(
    Arguments, GeometryErrors,
    ::testing::Values(
        Case{"griddatan([0 0; 1 0; 0 1], [1; 2; 3], [0.1 0.1], 'x')", "Unknown option"},
        Case{"griddatan([0 0; 1 0; 0 1], [1 2 3], [0.1 0.1])", "Bad size"},
        Case{"griddatan([0 0; 1 0; 0 1], [1; 2; 3], [0.1 0.1 0])", "Incompatible size"},
        Case{"delaunay([0 1 2], [0 1])", "Incompatible size"},
        Case{"tsearchn([0 0; 1 0; 0 1], [1 2 4], [0.1 0.1])", "Index out of range"},
        Case{"tsearchn([0 0; 1 0; 0 1], [1 2], [0.1 0.1])", "Incompatible size"},
        Case{"griddata([0 1 0], [0 0 1], [1 2 3], [0.1 0.2], 0.1)", "Incompatible size"},
        Case{"delaunayn({1})", "Wrong type"}));

}  // namespace e2e_geometry_test
