// Fortran entry points of the LAPACK and BLAS routines the built-ins call,
// declared here rather than through LAPACKE (which allocates): names with a
// trailing underscore, every argument by address, INTEGER as int32 (LP64
// libraries only), the hidden lengths of CHARACTER arguments as size_t after
// the others, COMPLEX*16 as two doubles (real part first).
#pragma once

#include <cstddef>
#include <cstdint>

using LapackInt = int32_t;

extern "C" {

// ---- BLAS ----
void dgemm_(const char* transa, const char* transb, const LapackInt* m, const LapackInt* n,
            const LapackInt* k, const double* alpha, const double* a, const LapackInt* lda,
            const double* b, const LapackInt* ldb, const double* beta, double* c,
            const LapackInt* ldc, size_t transaLength, size_t transbLength);
// lapackLogm calls this twice, and neither call lets c overlap a or b, which the routine requires.
// Z F goes into T's array once T is used up, then X into F's array. alpha and beta point to two
// doubles each, and a beta of {0, 0} means that c need not be set beforehand.
void zgemm_(const char* transa, const char* transb, const LapackInt* m, const LapackInt* n,
            const LapackInt* k, const double* alpha, const double* a, const LapackInt* lda,
            const double* b, const LapackInt* ldb, const double* beta, double* c,
            const LapackInt* ldc, size_t transaLength, size_t transbLength);

// ---- LU factors, solving, inverse, condition ----
void dgetrf_(const LapackInt* m, const LapackInt* n, double* a, const LapackInt* lda,
             LapackInt* ipiv, LapackInt* info);
// Leading dimensions count complex elements, not doubles, so a spans 2 * lda * n doubles. The
// pivots are row numbers from 1, as in the real routine.
void zgetrf_(const LapackInt* m, const LapackInt* n, double* a, const LapackInt* lda,
             LapackInt* ipiv, LapackInt* info);
// Needs the factors and ipiv just as dgetrf_ left them. It does not test for a zero pivot, so the
// info of the factorization has to be checked first. b holds the right-hand sides and is
// overwritten by the solution.
void dgetrs_(const char* trans, const LapackInt* n, const LapackInt* nrhs, const double* a,
             const LapackInt* lda, const LapackInt* ipiv, double* b, const LapackInt* ldb,
             LapackInt* info, size_t transLength);
// Here trans "T" and "C" differ: only "C" conjugates the factors. With real data the two mean the
// same.
void zgetrs_(const char* trans, const LapackInt* n, const LapackInt* nrhs, const double* a,
             const LapackInt* lda, const LapackInt* ipiv, double* b, const LapackInt* ldb,
             LapackInt* info, size_t transLength);
// Overwrites a with its LU factors and b with the solution. A positive info means an exactly zero
// pivot, and then b has not been solved.
void dgesv_(const LapackInt* n, const LapackInt* nrhs, double* a, const LapackInt* lda,
            LapackInt* ipiv, double* b, const LapackInt* ldb, LapackInt* info);
void zgesv_(const LapackInt* n, const LapackInt* nrhs, double* a, const LapackInt* lda,
            LapackInt* ipiv, double* b, const LapackInt* ldb, LapackInt* info);
// The norm comes back as the function's value. work is referenced only for the infinity norm,
// where it needs m doubles. For a condition estimate, call it before dgetrf_ overwrites the
// matrix.
double dlange_(const char* norm, const LapackInt* m, const LapackInt* n, const double* a,
               const LapackInt* lda, double* work, size_t normLength);
// The result and work are plain doubles although the matrix is complex, because the moduli are
// what is summed.
double zlange_(const char* norm, const LapackInt* m, const LapackInt* n, const double* a,
               const LapackInt* lda, double* work, size_t normLength);
// a holds the LU factors, but anorm is the norm of the matrix before factoring, taken in the same
// norm as the first argument names. work needs 4n doubles and iwork n integers.
void dgecon_(const char* norm, const LapackInt* n, const double* a, const LapackInt* lda,
             const double* anorm, double* rcond, double* work, LapackInt* iwork, LapackInt* info,
             size_t normLength);
// Differs from the real routine in its scratch arrays: work holds 2n complex elements, thus 4n
// doubles, and rwork with 2n doubles stands where iwork was.
void zgecon_(const char* norm, const LapackInt* n, const double* a, const LapackInt* lda,
             const double* anorm, double* rcond, double* work, double* rwork, LapackInt* info,
             size_t normLength);

// ---- least squares by the singular value decomposition ----
void dgelss_(const LapackInt* m, const LapackInt* n, const LapackInt* nrhs, double* a,
             const LapackInt* lda, double* b, const LapackInt* ldb, double* s, const double* rcond,
             LapackInt* rank, double* work, const LapackInt* lwork, LapackInt* info);
// b carries m rows in and n rows out, so ldb must be at least max(m, n): a 2 x 5 system needs 5.
// The singular values s and the threshold rcond stay real.
void zgelss_(const LapackInt* m, const LapackInt* n, const LapackInt* nrhs, double* a,
             const LapackInt* lda, double* b, const LapackInt* ldb, double* s, const double* rcond,
             LapackInt* rank, double* work, const LapackInt* lwork, double* rwork, LapackInt* info);

// ---- eigenvalues and balancing ----
void dgeev_(const char* jobvl, const char* jobvr, const LapackInt* n, double* a,
            const LapackInt* lda, double* wr, double* wi, double* vl, const LapackInt* ldvl,
            double* vr, const LapackInt* ldvr, double* work, const LapackInt* lwork,
            LapackInt* info, size_t jobvlLength, size_t jobvrLength);
// The eigenvalues come in the one complex array w, 2n doubles, where dgeev_ splits them into wr
// and wi. Eigenvectors are full complex columns, not pairs of real ones.
void zgeev_(const char* jobvl, const char* jobvr, const LapackInt* n, double* a,
            const LapackInt* lda, double* w, double* vl, const LapackInt* ldvl, double* vr,
            const LapackInt* ldvr, double* work, const LapackInt* lwork, double* rwork,
            LapackInt* info, size_t jobvlLength, size_t jobvrLength);
// ilo and ihi count from 1. scale mixes two things: scaling factors for positions ilo to ihi, and
// row numbers of the interchanges outside that range.
void dgebal_(const char* job, const LapackInt* n, double* a, const LapackInt* lda, LapackInt* ilo,
             LapackInt* ihi, double* scale, LapackInt* info, size_t jobLength);
void zgebal_(const char* job, const LapackInt* n, double* a, const LapackInt* lda, LapackInt* ilo,
             LapackInt* ihi, double* scale, LapackInt* info, size_t jobLength);

// The deprecated generalized eigenvalue and pivoted QR routines, which the
// build checks for (a library without them fails to configure).
void dgegv_(const char* jobvl, const char* jobvr, const LapackInt* n, double* a,
            const LapackInt* lda, double* b, const LapackInt* ldb, double* alphar, double* alphai,
            double* beta, double* vl, const LapackInt* ldvl, double* vr, const LapackInt* ldvr,
            double* work, const LapackInt* lwork, LapackInt* info, size_t jobvlLength,
            size_t jobvrLength);
// alpha and beta are both complex arrays here, while dgegv_ splits alpha into two real arrays and
// keeps beta real. An eigenvalue is alpha / beta, and beta may be zero, so the division is left to
// the caller.
void zgegv_(const char* jobvl, const char* jobvr, const LapackInt* n, double* a,
            const LapackInt* lda, double* b, const LapackInt* ldb, double* alpha, double* beta,
            double* vl, const LapackInt* ldvl, double* vr, const LapackInt* ldvr, double* work,
            const LapackInt* lwork, double* rwork, LapackInt* info, size_t jobvlLength,
            size_t jobvrLength);
// jpvt is read as well as written: a nonzero entry pins its column to the front, which is why
// factor() clears the array first. No lwork is passed, so the routine simply relies on 3n doubles
// being there; minimumWork in the qr code counts them.
void dgeqpf_(const LapackInt* m, const LapackInt* n, double* a, const LapackInt* lda,
             LapackInt* jpvt, double* tau, double* work, LapackInt* info);
// Needs n complex elements in work and 2n doubles in rwork, again without a length to check them.
// jpvt must be cleared first here too.
void zgeqpf_(const LapackInt* m, const LapackInt* n, double* a, const LapackInt* lda,
             LapackInt* jpvt, double* tau, double* work, double* rwork, LapackInt* info);
// ---- singular value decomposition ----
void dgesvd_(const char* jobu, const char* jobvt, const LapackInt* m, const LapackInt* n, double* a,
             const LapackInt* lda, double* s, double* u, const LapackInt* ldu, double* vt,
             const LapackInt* ldvt, double* work, const LapackInt* lwork, LapackInt* info,
             size_t jobuLength, size_t jobvtLength);
// vt receives the conjugate transpose of V, not V itself, so the right singular vectors are its
// conjugated rows. s is real and in descending order.
void zgesvd_(const char* jobu, const char* jobvt, const LapackInt* m, const LapackInt* n, double* a,
             const LapackInt* lda, double* s, double* u, const LapackInt* ldu, double* vt,
             const LapackInt* ldvt, double* work, const LapackInt* lwork, double* rwork,
             LapackInt* info, size_t jobuLength, size_t jobvtLength);

// ---- Schur forms (no selection: SORT "N", SELECT and BWORK not referenced) ----
using LapackSelect2 = LapackInt (*)(const double*, const double*);
using LapackSelect3 = LapackInt (*)(const double*, const double*, const double*);
// The real form is only quasi-triangular: a complex conjugate pair of eigenvalues stays as a 2 x 2
// block on the diagonal, with its parts in wr and wi.
void dgees_(const char* jobvs, const char* sort, LapackSelect2 select, const LapackInt* n,
            double* a, const LapackInt* lda, LapackInt* sdim, double* wr, double* wi, double* vs,
            const LapackInt* ldvs, double* work, const LapackInt* lwork, LapackInt* bwork,
            LapackInt* info, size_t jobvsLength, size_t sortLength);
// The complex form is truly triangular, which lets lapackLogm apply log or sqrt to the diagonal
// entries one by one. a is overwritten by T and vs receives Z.
void zgees_(const char* jobvs, const char* sort, LapackSelect2 select, const LapackInt* n,
            double* a, const LapackInt* lda, LapackInt* sdim, double* w, double* vs,
            const LapackInt* ldvs, double* work, const LapackInt* lwork, double* rwork,
            LapackInt* bwork, LapackInt* info, size_t jobvsLength, size_t sortLength);
// Three CHARACTER arguments mean three hidden lengths at the end, in the same order; decompose in
// the qz code passes 1, 1, 1.
void dgges_(const char* jobvsl, const char* jobvsr, const char* sort, LapackSelect3 selctg,
            const LapackInt* n, double* a, const LapackInt* lda, double* b, const LapackInt* ldb,
            LapackInt* sdim, double* alphar, double* alphai, double* beta, double* vsl,
            const LapackInt* ldvsl, double* vsr, const LapackInt* ldvsr, double* work,
            const LapackInt* lwork, LapackInt* bwork, LapackInt* info, size_t jobvslLength,
            size_t jobvsrLength, size_t sortLength);
// The selection function takes two pointers, to a complex alpha and a complex beta, where dgges_
// needs three for its split alpha. rwork takes 8n doubles.
void zgges_(const char* jobvsl, const char* jobvsr, const char* sort, LapackSelect2 selctg,
            const LapackInt* n, double* a, const LapackInt* lda, double* b, const LapackInt* ldb,
            LapackInt* sdim, double* alpha, double* beta, double* vsl, const LapackInt* ldvsl,
            double* vsr, const LapackInt* ldvsr, double* work, const LapackInt* lwork,
            double* rwork, LapackInt* bwork, LapackInt* info, size_t jobvslLength,
            size_t jobvsrLength, size_t sortLength);

// ---- QR, Hessenberg and Cholesky factors ----
void dgeqrf_(const LapackInt* m, const LapackInt* n, double* a, const LapackInt* lda, double* tau,
             double* work, const LapackInt* lwork, LapackInt* info);
// R lands on and above the diagonal, the reflector vectors below it, with their factors in tau.
// zung2r_ needs both parts unchanged.
void zgeqrf_(const LapackInt* m, const LapackInt* n, double* a, const LapackInt* lda, double* tau,
             double* work, const LapackInt* lwork, LapackInt* info);
// Requires m >= n >= k, where n is the number of columns of Q wanted. For a 5 x 3 matrix, qr asks
// for 5 columns at full size or 3 in economy, with k = 3 both times. Q replaces the factors, so R
// must be copied out first.
void dorgqr_(const LapackInt* m, const LapackInt* n, const LapackInt* k, double* a,
             const LapackInt* lda, const double* tau, double* work, const LapackInt* lwork,
             LapackInt* info);
// The unblocked routine takes no lwork and uses one complex element of work for each column of Q.
void zung2r_(const LapackInt* m, const LapackInt* n, const LapackInt* k, double* a,
             const LapackInt* lda, const double* tau, double* work, LapackInt* info);
// ilo and ihi are those returned by dgebal_, or 1 and n for a matrix that was not balanced. tau
// has n - 1 elements.
void dgehrd_(const LapackInt* n, const LapackInt* ilo, const LapackInt* ihi, double* a,
             const LapackInt* lda, double* tau, double* work, const LapackInt* lwork,
             LapackInt* info);
void zgehrd_(const LapackInt* n, const LapackInt* ilo, const LapackInt* ihi, double* a,
             const LapackInt* lda, double* tau, double* work, const LapackInt* lwork,
             LapackInt* info);
// Must get the same ilo and ihi as the dgehrd_ call whose reflectors it expands. It overwrites
// them with Q, so copy the Hessenberg matrix out beforehand.
void dorghr_(const LapackInt* n, const LapackInt* ilo, const LapackInt* ihi, double* a,
             const LapackInt* lda, const double* tau, double* work, const LapackInt* lwork,
             LapackInt* info);
void zunghr_(const LapackInt* n, const LapackInt* ilo, const LapackInt* ihi, double* a,
             const LapackInt* lda, const double* tau, double* work, const LapackInt* lwork,
             LapackInt* info);
// Only the triangle named by uplo is read and written; the other keeps its old contents. A
// positive info is the order of the first leading minor that is not positive definite.
void dpotrf_(const char* uplo, const LapackInt* n, double* a, const LapackInt* lda, LapackInt* info,
             size_t uploLength);
void zpotrf_(const char* uplo, const LapackInt* n, double* a, const LapackInt* lda, LapackInt* info,
             size_t uploLength);
}
