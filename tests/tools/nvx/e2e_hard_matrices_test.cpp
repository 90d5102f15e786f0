// Decompositions on hard matrices, through the LAPACK records and through
// the engine's own kernels (--no-lapack): tiny and huge scales, grading,
// Jordan blocks, close eigenvalues, nearly dependent columns, Hilbert and
// companion matrices, checked by residuals and known values.
#include "tests/tools/nvx/e2e_engine_check.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e {
namespace e2e_hard_matrices_test {

// The table: M{k} are square, N{k} any shape; L{k} have no eigenvalues on
// the closed negative real axis and a well-conditioned logarithm. Scaled
// to 1e-300 .. 1e300, graded, Jordan blocks of 3 and 5 (plain, rotated and
// scaled), close eigenvalues, nearly rank deficient, Hilbert, companion.
const char* const Table =
    "B = [4 1 2; 1 3 0; 2 0 5]; C = [1 2 3; 4 5 6; 7 8 10]; s = [1e-300 1e-160 1e160 1e300];\n"
    "M = {}; L = {};\n"
    "for k = 1:4, M{end+1} = s(k) * B; M{end+1} = s(k) * C; L{end+1} = s(k) * B; end\n"
    "D = diag([1 1e-5 1e-10]); M{end+1} = D * B * D;\n"
    "G = diag(10 .^ (0:-3:-12)); M{end+1} = G * magic(5) * G; L{end+1} = G * (magic(5) + 70 * "
    "eye(5)) * G;\n"
    "J = [2 1 0; 0 2 1; 0 0 2]; R = [1 1 1; 0 1+1e-6 1; 0 0 1+2e-6];\n"
    "[Q5, U5] = qr(magic(5) + eye(5)); J5 = Q5 * (2 * eye(5) + diag(ones(1, 4), 1)) * Q5';\n"
    "[I, Jm] = meshgrid(1:5); H = 1 ./ (I + Jm - 1);\n"
    "M{end+1} = J; M{end+1} = R; M{end+1} = H; L{end+1} = J; L{end+1} = R; L{end+1} = H;\n"
    "M{end+1} = J5; M{end+1} = 1e160 * J5; M{end+1} = 1e-160 * J;\n"
    "L{end+1} = J5; L{end+1} = 1e160 * J5; L{end+1} = 1e-160 * J;\n"
    "M{end+1} = ones(4) + 1e-13 * magic(4); M{end+1} = [1 1 1; 1 1 1+1e-10; 1 1+1e-10 1];\n"
    "p = poly([1e5 2e5 3e5 1 2 3]); K = diag(ones(1, 5), -1); K(1, :) = -p(2:end);\n"
    "M{end+1} = K; p = poly(1:10); K = diag(ones(1, 9), -1); K(1, :) = -p(2:end); M{end+1} = K;\n"
    "d = 1e-7; N = M; N{end+1} = [1 1+d 0.5; 1 1 0.5; 1 1-d 0.5+d; 1 1 0.5];\n"
    "N{end+1} = 1e-170 * N{end}; N{end+1} = 1e160 * N{end - 1};\n"
    "N{end+1} = 1e-170 * magic(4); N{end+1} = 1e160 * magic(4);\n"
    "N{end+1} = -2.56447260049993 + 1.4081598024348154i; N{end+1} = [N{end}; 0.877 - 1.178i];\n"
    "worst = 0;\n";

struct Residual {
  const char* name;
  const char* loop;  // sets worst to the largest relative residual
  double bound;
};

inline void PrintTo(const Residual& c, std::ostream* os) { *os << c.name; }

class HardMatrices : public testing::TestWithParam<Residual> {};

std::string residualProgram(const Residual& c) {
  char bound[32];
  snprintf(bound, sizeof bound, "%.3g", c.bound);
  return std::string(Table) + c.loop + "\nif worst < " + bound +
         ", disp('ok'), else, format long, disp(worst), end";
}

TEST_P(HardMatrices, ResidualsHoldInBothModes) {
  const std::string program = residualProgram(GetParam());
  Outcome lapack = runSource(program.c_str());
  EXPECT_EQ(withoutGrowthMessages(lapack.err), "");
  EXPECT_EQ(lapack.out, "ok\n") << "LAPACK records";
  Outcome engine = runEngineOnly(program);
  EXPECT_EQ(withoutGrowthMessages(engine.err), "");
  EXPECT_EQ(engine.out, "ok\n") << "engine";
}

INSTANTIATE_TEST_SUITE_P(
    Decompositions, HardMatrices,
    testing::Values(
        Residual{"pivoted_qr",
                 "for k = 1:numel(N), A = N{k}; [Q, R, E] = qr(A);\n"
                 "  worst = max(worst, norm(A * E - Q * R) / norm(A)); end",
                 1e-14},
        Residual{"eig_vectors",
                 "for k = 1:numel(M), A = M{k}; [V, E] = eig(A);\n"
                 "  worst = max(worst, norm(A * V - V * E) / (norm(A) * norm(V))); end",
                 1e-12},
        Residual{"eig_values",
                 "e = eig(1e-160 * magic(3)) / 1e-160;\n"
                 "worst = norm(sort(e) - sort([15; sqrt(24); -sqrt(24)])) / 15;\n"
                 "for t = [1e-170 1e160], e = eig(t * C) / t;\n"
                 "  worst = max(worst, abs(sum(e) - 16) / 16 + abs(prod(e) + 3) / 3); end",
                 1e-12},
        Residual{"schur",
                 "for k = 1:numel(M), A = M{k}; [U, T] = schur(A);\n"
                 "  worst = max(worst, norm(U * T * U' - A) / norm(A)); end",
                 1e-12},
        Residual{"svd",
                 "for k = 1:numel(N), A = N{k}; [U, S, V] = svd(A); m = size(A);\n"
                 "  worst = max([worst, norm(U * S * V' - A) / norm(A)]);\n"
                 "  worst = max([worst, norm(U' * U - eye(m(1))), norm(V' * V - eye(m(2)))]);\n"
                 "  d = S((0:min(m) - 1) * (m(2) + 1) + 1);\n"
                 "  worst = max(worst, norm(svd(A) - d(:)) / norm(A)); end",
                 1e-12},
        Residual{"sqrtm",
                 "for k = 1:numel(M), A = M{k}; X = sqrtm(A);\n"
                 "  worst = max(worst, norm(X * X - A) / norm(A)); end",
                 1e-12},
        Residual{"logm_round_trip",
                 "for k = 1:numel(L), A = L{k};\n"
                 "  worst = max(worst, norm(expm(logm(A)) - A) / norm(A)); end",
                 1e-12},
        Residual{"logm_jordan", "X = logm(J); worst = abs(X(1, 3) + 0.125) + abs(X(1, 2) - 0.5);",
                 1e-14},
        Residual{"lyap",
                 "for t = [1e-300 1e-160 1 1e160 1e300], A = -t * [4 1 2; 0 3 1; 1 0 5];\n"
                 "  Q = t * eye(3); X = lyap(A, Q);\n"
                 "  worst = max(worst, norm(A * X + X * A' + Q) / (norm(A) * norm(X))); end",
                 1e-12},
        Residual{"dlyap",
                 "for t = [1e-300 1e-160 1 1e160 1e300], A = [0.5 0.1 0; 0 0.3 0.2; 0.1 0 0.4];\n"
                 "  Q = t * eye(3); X = dlyap(A, Q);\n"
                 "  worst = max(worst, norm(A * X * A' - X + Q) / norm(X)); end",
                 1e-12},
        Residual{"roots",
                 "v = [1e5 2e5 3e5 1 2 3]; r = sort(roots(poly(v)));\n"
                 "worst = max(abs(r - sort(v)') ./ sort(v)');\n"
                 "r = roots([1 1e8 1e15 1e21]); worst = max(worst, min(abs(r)) < 1);",
                 1e-10},
        Residual{"expm_and_norm",
                 "E = expm([0 1e10; -1e10 0]); c = cos(1e10); z = sin(1e10);\n"
                 "worst = norm(E - [c z; -z c]) * 1e-9;\n"
                 "worst = max(worst, ~isnan(norm([1 NaN; 2 3])) + (norm([1 Inf; 2 3]) ~= Inf));\n"
                 "worst = max(worst, det([1e-310 0; 0 1e-310]) ~= 0);\n"
                 "worst = max(worst, abs(det([1e-310 0; 0 1]) - 1e-310) / 1e-310);",
                 1e-14},
        // Pivots huge and tiny in turn: the product must not overflow or
        // underflow midway. det(B) = 43, det(C) = -3.
        Residual{"det_scaled_pivots",
                 "worst = abs(det(diag([1e200 1e200 1e-200 1e-200])) - 1);\n"
                 "worst = max(worst, abs(det(diag([1e-200 1e-200 1e200 1e200])) - 1));\n"
                 "worst = max(worst, abs(det(diag([1e200i 1e200 1e-200 1e-200i])) + 1));\n"
                 "Z = C + 1i * B; z = det(Z);\n"
                 "for t = [1e150 1e200 1e300], T = diag([t 1/t 1]);\n"
                 "  worst = max([worst, abs(det(T * B) - 43) / 43, abs(det(T * C) + 3) / 3]);\n"
                 "  worst = max(worst, abs(det(T * Z) - z) / abs(z)); end\n"
                 "worst = max(worst, det(diag([1e300 1e300])) ~= Inf);",
                 1e-12},
        // Both determinant kernels against det(D1 A D2) = prod(d1) det(A)
        // prod(d2) over random A and row and column scales of 1e-300 ..
        // 1e300 (each element in range): a pivot row divided by its pivot
        // held ratios of columns far apart.
        Residual{
            "det_row_and_column_scaled",
            "rand('seed', 11);\nfor trial = 1:600, n = randi(5); A = randn(n);\n"
            "  if mod(trial, 2), A = A + 1i * randn(n); end\n"
            "  e = round(600 * rand(1, n) - 300); f = round(600 * rand(1, n) - 300);\n"
            "  if mod(trial, 3) == 0, f = 0 * f; end\n"
            "  if abs(sum(e) + sum(f)) > 250 || max(max(abs(repmat(e, n, 1) + repmat(f', 1, "
            "n)))) > 300\n"
            "    continue, end\n"
            "  x = det(diag(10 .^ f) * A * diag(10 .^ e)); y = det(A) * 10 ^ (sum(e) + sum(f));\n"
            "  worst = max(worst, abs(x - y) / abs(y) / cond(A)); end\n"
            "worst = max(worst, abs(det(C * diag([1e200 1 1e-200])) + 3) / 3);",
            1e-13},
        // A defective eigenvalue on the negative real axis, which rounding
        // splits across the branch cut: the square root and the logarithm
        // keep both halves on one sheet.
        Residual{"sqrtm_logm_defective_on_branch_cut",
                 "[Q, U] = qr(magic(4) + eye(4));\n"
                 "T = {[-1 1 0 0; 0 -1 0 0; 0 0 2 1; 0 0 0 2], [-1 1 0 0; 0 -1 1 0; 0 0 -1 0; 0 0 "
                 "0 2]};\n"
                 "for k = 1:2, A = Q * T{k} * Q'; X = sqrtm(A);\n"
                 "  worst = max([worst, norm(X * X - A) / norm(A), norm(expm(logm(A)) - A) / "
                 "norm(A)]); end",
                 1e-13},
        // Eigenvalues and vectors of a defective matrix come from one Schur
        // form: a Jordan block of 3 and of 5 in a rotated basis.
        Residual{
            "eig_defective",
            "[Q, R] = qr([1 2 3; 4 5 6; 7 8 10]); A = Q * [2 1 0; 0 2 1; 0 0 2] * Q';\n"
            "[V, E] = eig(A); worst = norm(A * V - V * E) / norm(A);\n"
            "[Q, R] = qr(magic(5) + eye(5)); A = Q * (2 * eye(5) + diag(ones(1, 4), 1)) * Q';\n"
            "[V, E] = eig(A); worst = max(worst, norm(A * V - V * E) / norm(A));",
            1e-12},
        // Nearly rank deficient: the singular vectors stay orthonormal, and
        // null() with them.
        Residual{"svd_nearly_rank_deficient",
                 "A = ones(6, 3) + 1e-15 * sin(reshape(1:18, 6, 3));\n"
                 "X = {A, A', [A; A], 1e-160 * A};\nfor k = 1:4, Y = X{k}; [U, S, V] = svd(Y);\n"
                 "  worst = max([worst, norm(V' * V - eye(size(Y, 2))), norm(U' * U - eye(size(Y, "
                 "1)))]);\n"
                 "  worst = max(worst, norm(Y - U * S * V') / norm(Y)); end\n"
                 "N = null(A); worst = max(worst, norm(N' * N - eye(size(N, 2))));",
                 1e-12},
        // The complex Schur form of scaled matrices.
        Residual{"schur_complex_scaled",
                 "for t = [1e-160 1 1e160], A = t * [1 2 0; -3 1 1; 0.5 -1 2];\n"
                 "  [U, T] = schur(A, 'c'); [V, E] = eig(A);\n"
                 "  worst = max([worst, norm(U * T * U' - A) / norm(A), norm(U' * U - eye(3))]);\n"
                 "  worst = max(worst, norm(A * V - V * E) / (norm(A) * norm(V))); end",
                 1e-12}));

// Non-finite input to a least-squares solve answers NaN (the LAPACK driver
// takes it for rank 0 and would answer zeros), in the engine as well.
TEST(HardMatrices, NonFiniteLeastSquaresIsNotZero) {
  const Case c{
      "a = [all(isnan(pinv([Inf 1]))), all(isnan(pinv([NaN 1]))), all(isnan(pinv([1; Inf])))];\n"
      "b = [all(isnan(pinv([1 Inf; 2 3; 4 5])(:))), all(isnan(pinv([1 1i; Inf 2])(:)))];\n"
      "c = [isequal(size(pinv([Inf 1])), [2 1]), all(isnan([1; Inf; 2] \\ [1; 2; 3]))];\n"
      "disp([a, b, c])",
      " T T T T T T T\n"};
  Outcome pinv = runSource(c.source);
  EXPECT_EQ(pinv.err, "");
  EXPECT_EQ(pinv.out, c.out);
  expectEngineWrites(c);
}

TEST(HardMatrices, RootsDropLeadingZerosAndKeepTrailingOnes) {
  const Case c{"disp(roots([0 0 1 -3 2 0 0])')", "         2         1         0         0\n"};
  Outcome lapack = runSource(c.source);
  EXPECT_EQ(lapack.out, c.out);
  expectEngineWrites(c);
  Outcome empty = runSource("disp(size(roots([0 0 0])))");
  EXPECT_EQ(empty.out, "         0         0\n");
}

TEST(HardMatrices, RefusedLapackCallsGoOnToTheEngine) {
  Outcome schur = runSource(
      "A = magic(4); [U, T] = schur(A, 'c'); disp(norm(U * T * U' - A) < 1e-12 * norm(A))");
  EXPECT_EQ(schur.err, "");
  EXPECT_EQ(schur.out, "true\n");
  Outcome orth = runSource("disp(size(orth([1 2; 2 4], tol=1e-8)))");
  EXPECT_EQ(orth.err, "");
  EXPECT_EQ(orth.out, "         2         1\n");
  expectFailsWith({"orth([1 2; 2 4], 1)", "Too many input arguments"});
}

TEST(HardMatrices, PolynomialRoundTripsThroughStateSpace) {
  expectHolds(
      {"[a, b, c, d] = tf2ss([1 2 3], poly([-1 -10 -100 -1000 -1e4]));\n"
       "[n, dd] = ss2tf(a, b, c, d); k = numel(n);",
       "max(abs(n(k-2:k) - [1 2 3])) < 2e-5 && all(abs(n(1:k-3)) < 1e-6)"});
  // An ill-conditioned polynomial: the balanced companion matrix's
  // eigenvalues come within about 7e-3 relative.
  expectHolds({"r = sort(roots(poly(1:20)));", "max(abs(r - (1:20)') ./ (1:20)') < 1e-2"});
}

}  // namespace e2e_hard_matrices_test
}  // namespace e2e
