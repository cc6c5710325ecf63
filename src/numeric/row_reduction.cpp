// Householder reductions of blocks of rows into a small triangle, and the Gram-matrix shortcut,
// in packed kernels unrolled for the column counts of fits (see row_reduction.h).
#include "numeric/row_reduction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "numeric/parallel.h"
#include "numeric/vecmath.h"

namespace vx::numeric::detail {

namespace {

// Rows are handled four packs at a time.
constexpr Eigen::Index kRowStep = 4 * Pack::size;

// Σ a[i]·b[i] for i < rows, in four independent vector sums so that the additions overlap.
VX_ALWAYS_INLINE double _dot(const double* a, const double* b, Eigen::Index rows) {
    Pack s0(0.0), s1(0.0), s2(0.0), s3(0.0);
    Eigen::Index i = 0;
    for (; i + kRowStep <= rows; i += kRowStep) {
        s0 += Pack::load(a + i) * Pack::load(b + i);
        s1 += Pack::load(a + i + 4) * Pack::load(b + i + 4);
        s2 += Pack::load(a + i + 8) * Pack::load(b + i + 8);
        s3 += Pack::load(a + i + 12) * Pack::load(b + i + 12);
    }
    const Pack s = (s0 + s1) + (s2 + s3);
    double sum = (s[0] + s[1]) + (s[2] + s[3]);
    for (; i < rows; ++i) sum += a[i] * b[i];
    return sum;
}

// b[i] −= w·a[i] for i < rows.
VX_ALWAYS_INLINE void _axpy(double w, const double* a, double* b, Eigen::Index rows) {
    const Pack wp(w);
    Eigen::Index i = 0;
    for (; i + Pack::size <= rows; i += Pack::size)
        (Pack::load(b + i) - wp * Pack::load(a + i)).store(b + i);
    for (; i < rows; ++i) b[i] -= w * a[i];
}

// Sums of squares outside this range are formed again from a rescaled column: below it the
// largest squares are close to the subnormal range and lose their digits (a column of a peak's
// derivative far from the peak, say), above it they overflow.
constexpr double kTinySquares = 0x1p-960;
constexpr double kHugeSquares = 0x1p960;

// One reflector, for column k: with the sum of squares below the diagonal (of the rows
// cols[k][0 .. rows)) and the inner products of column k with the later ones (dots[j], j > k)
// known, updates t's row k and returns in w[j] the multiple of column k to take off column j.
// False when there is nothing to eliminate.
VX_ALWAYS_INLINE bool _reflector(double* t, int n1, int k, double tail_sq, double* dots, double* w,
                                 double* const* cols, Eigen::Index rows);

// The reflection of column k given its entry head on the diagonal and the sum of squares
// below: updates t's row k and sets w as _reflector describes; returns the new diagonal entry.
VX_ALWAYS_INLINE double _reflect(double* t, int n1, int k, double head, double tail_sq,
                                 const double* dots, double* w) {
    const double norm = std::sqrt(head * head + tail_sq);
    const double alpha = head > 0.0 ? -norm : norm;
    // v = [head − alpha; c], and vᵀv = 2·norm·(norm + |head|).
    const double v0 = head - alpha;
    const double scale = 1.0 / (norm * (norm + std::abs(head)));
    for (int j = k + 1; j < n1; ++j) {
        double& tkj = t[k + j * n1];
        w[j] = (v0 * tkj + dots[j]) * scale;
        tkj -= w[j] * v0;
    }
    return alpha;
}

// The reflector of a column whose sum of squares is out of range: the column (its entry in t
// and its rows, which are not needed afterwards) is scaled by a power of two that brings its
// largest entry near 1, exactly, and its inner products are formed again. The reflection is the
// same; the multipliers w belong to the scaled rows, which the caller then takes off.
bool _reflector_rescaled(double* t, int n1, int k, double* dots, double* w, double* const* cols,
                         Eigen::Index rows) {
    double* c = cols[k];
    double& head = t[k + k * n1];
    double big = std::abs(head);
    for (Eigen::Index i = 0; i < rows && !std::isnan(big); ++i) {
        // A NaN entry stays in `big` (std::max, or a later finite entry, would drop it and could
        // leave 0, whose exponent below does not exist).
        const double a = std::abs(c[i]);
        if (!(a <= big)) big = a;
    }
    if (std::isnan(big) || std::isinf(big)) {
        // Non-finite values spread to the factor.
        for (int j = k + 1; j < n1; ++j) w[j] = big;
        head = big;
        return true;
    }
    bool any = false;
    for (Eigen::Index i = 0; i < rows && !any; ++i) any = c[i] != 0.0;
    if (!any) return false;
    const int e = -std::ilogb(big);
    for (Eigen::Index i = 0; i < rows; ++i) c[i] = std::ldexp(c[i], e);
    double tail_sq = 0.0;
    for (Eigen::Index i = 0; i < rows; ++i) tail_sq += c[i] * c[i];
    for (int j = k + 1; j < n1; ++j) {
        double sum = 0.0;
        for (Eigen::Index i = 0; i < rows; ++i) sum += c[i] * cols[j][i];
        dots[j] = sum;
    }
    head = std::ldexp(_reflect(t, n1, k, std::ldexp(head, e), tail_sq, dots, w), -e);
    return true;
}

VX_ALWAYS_INLINE bool _reflector(double* t, int n1, int k, double tail_sq, double* dots, double* w,
                                 double* const* cols, Eigen::Index rows) {
    if (!(tail_sq >= kTinySquares && tail_sq <= kHugeSquares))
        return _reflector_rescaled(t, n1, k, dots, w, cols, rows);
    double& head = t[k + k * n1];
    head = _reflect(t, n1, k, head, tail_sq, dots, w);
    return true;
}

// For a column count N1 known at compile time: sums and multipliers live in registers, and the
// pass that applies the reflector of column K also forms the inner products that the reflector
// of column K + 1 needs, from the updated values while they are at hand (N1 passes over the
// rows in all, the same sums in the same order as a pass of their own would give).

// dots[j] = c_K · c_j for j >= K.
template <int N1, int K>
VX_ALWAYS_INLINE void _column_dots(double* const* cols, Eigen::Index rows, double* dots) {
    const Eigen::Index whole = rows / Pack::size * Pack::size;
    const double* c = cols[K];
    Pack acc[N1];
    for (int j = K; j < N1; ++j) acc[j] = Pack(0.0);
    for (Eigen::Index i = 0; i < whole; i += Pack::size) {
        const Pack ci = Pack::load(c + i);
#pragma GCC unroll 12
        for (int j = K; j < N1; ++j) acc[j] += ci * Pack::load(cols[j] + i);
    }
    for (int j = K; j < N1; ++j) {
        dots[j] = (acc[j][0] + acc[j][1]) + (acc[j][2] + acc[j][3]);
        for (Eigen::Index i = whole; i < rows; ++i) dots[j] += c[i] * cols[j][i];
    }
}

// The reflector of column K, from dots[j] = c_K · c_j (j >= K); leaves in dots the inner
// products c_{K+1} · c_j (j >= K + 1) of the updated columns.
template <int N1, int K>
VX_ALWAYS_INLINE void _eliminate_column(double* t, double* const* cols, Eigen::Index rows,
                                        double* dots) {
    double w[N1];
    const bool reflect = _reflector(t, N1, K, dots[K], dots, w, cols, rows);
    if constexpr (K + 1 < N1) {
        if (!reflect) return _column_dots<N1, K + 1>(cols, rows, dots);
        const Eigen::Index whole = rows / Pack::size * Pack::size;
        const double* c = cols[K];
        double* next = cols[K + 1];
        Pack wp[N1], acc[N1];
        for (int j = K + 1; j < N1; ++j) {
            wp[j] = Pack(w[j]);
            acc[j] = Pack(0.0);
        }
        for (Eigen::Index i = 0; i < whole; i += Pack::size) {
            const Pack ci = Pack::load(c + i);
            const Pack ni = Pack::load(next + i) - wp[K + 1] * ci;
            ni.store(next + i);
            acc[K + 1] += ni * ni;
#pragma GCC unroll 12
            for (int j = K + 2; j < N1; ++j) {
                const Pack cj = Pack::load(cols[j] + i) - wp[j] * ci;
                cj.store(cols[j] + i);
                acc[j] += ni * cj;
            }
        }
        for (int j = K + 1; j < N1; ++j)
            for (Eigen::Index i = whole; i < rows; ++i) cols[j][i] -= w[j] * c[i];
        for (int j = K + 1; j < N1; ++j) {
            dots[j] = (acc[j][0] + acc[j][1]) + (acc[j][2] + acc[j][3]);
            for (Eigen::Index i = whole; i < rows; ++i) dots[j] += next[i] * cols[j][i];
        }
    }
}

template <int N1, int... K>
VX_ALWAYS_INLINE void _eliminate_columns(double* t, double* const* cols, Eigen::Index rows,
                                         std::integer_sequence<int, K...>) {
    double dots[N1];
    _column_dots<N1, 0>(cols, rows, dots);
    (_eliminate_column<N1, K>(t, cols, rows, dots), ...);
}

// Eliminates `rows` rows of the columns cols[0 .. n1) (overwritten) into the upper-triangular
// t (n1 x n1, column-major): the Householder QR of [t; rows] with the reflectors discarded.
template <int N1>
VX_ALWAYS_INLINE void _eliminate_rows_impl(double* t, int n1, double* const* cols,
                                           Eigen::Index rows) {
    if constexpr (N1 > 0) {
        _eliminate_columns<N1>(t, cols, rows, std::make_integer_sequence<int, N1>{});
    } else {
        std::vector<double> dots_(static_cast<size_t>(n1)), w_(static_cast<size_t>(n1));
        double* dots = dots_.data();
        double* w = w_.data();
        for (int k = 0; k < n1; ++k) {
            const double* c = cols[k];
            for (int j = k; j < n1; ++j) dots[j] = _dot(c, cols[j], rows);
            if (!_reflector(t, n1, k, dots[k], dots, w, cols, rows)) continue;
            for (int j = k + 1; j < n1; ++j) _axpy(w[j], c, cols[j], rows);
        }
    }
}

// Calls f(std::integral_constant<int, N1>) with N1 = n1 for 2 to 12 columns (up to eleven
// parameters and the residuals), N1 = 0 (the general code) otherwise: the row reductions are
// unrolled for the column counts of fits.
template <class F>
VX_ALWAYS_INLINE void _with_column_count(int n1, F f) {
    using std::integral_constant;
    switch (n1) {
        case 2:
            return f(integral_constant<int, 2>{});
        case 3:
            return f(integral_constant<int, 3>{});
        case 4:
            return f(integral_constant<int, 4>{});
        case 5:
            return f(integral_constant<int, 5>{});
        case 6:
            return f(integral_constant<int, 6>{});
        case 7:
            return f(integral_constant<int, 7>{});
        case 8:
            return f(integral_constant<int, 8>{});
        case 9:
            return f(integral_constant<int, 9>{});
        case 10:
            return f(integral_constant<int, 10>{});
        case 11:
            return f(integral_constant<int, 11>{});
        case 12:
            return f(integral_constant<int, 12>{});
        default:
            return f(integral_constant<int, 0>{});
    }
}

VX_CLONES void _eliminate_rows(double* t, int n1, double* const* cols, Eigen::Index rows) {
    _with_column_count(
        n1, [&](auto N1)
                __attribute__((always_inline)) { _eliminate_rows_impl<N1()>(t, n1, cols, rows); });
}

// g (n1 x n1, column-major, upper triangle) += the inner products of the columns
// cols[0 .. n1) over `rows` rows. Up to four columns all products stay in registers through one
// pass over the rows. Wider, the rows are taken in chunks that stay in the first-level cache,
// and each chunk in tiles of kTileA x kTileB products, whose running sums (one pack each) live
// in registers while the tile's columns stream past and in a small array between chunks: every
// row is read from memory once, and every product is summed lane by lane over the rows in their
// order, so the result does not depend on the chunk or tile sizes.
template <int N1>
VX_ALWAYS_INLINE void _gram_all(double* g, double* const* cols, Eigen::Index rows) {
    const Eigen::Index whole = rows / Pack::size * Pack::size;
    Pack acc[N1 * (N1 + 1) / 2];
    for (Pack& a : acc) a = Pack(0.0);
    for (Eigen::Index i = 0; i < whole; i += Pack::size) {
        Pack c[N1];
#pragma GCC unroll 8
        for (int j = 0; j < N1; ++j) c[j] = Pack::load(cols[j] + i);
        int a = 0;
#pragma GCC unroll 8
        for (int j = 0; j < N1; ++j)
#pragma GCC unroll 8
            for (int k = j; k < N1; ++k) acc[a++] += c[j] * c[k];
    }
    int a = 0;
    for (int j = 0; j < N1; ++j)
        for (int k = j; k < N1; ++k, ++a) {
            double sum = (acc[a][0] + acc[a][1]) + (acc[a][2] + acc[a][3]);
            for (Eigen::Index i = whole; i < rows; ++i) sum += cols[j][i] * cols[k][i];
            g[j + k * N1] += sum;
        }
}

// Two columns against up to four: eight running sums, within the 16 vector registers of AVX2
// with room for the loads.
constexpr int kTileA = 2, kTileB = 4;
// The widest system tiled with sums on the stack; wider ones take the plain inner products.
constexpr int kMaxTiled = 24;
// Rows per chunk: about 12 KiB of columns.
constexpr Eigen::Index kGramChunkBytes = 12 * 1024;

// The running sums of columns a0, a0 + 1 against b0 .. b0 + TB over the packs of rows
// [from, to); the sum of columns j and k is the pack at sums + Pack::size·(j·n1 + k). An odd
// last column takes the place of the missing second one (its sums are not read).
template <int TB>
VX_ALWAYS_INLINE void _gram_tile(double* sums, int n1, double* const* cols, int a0, int b0,
                                 Eigen::Index from, Eigen::Index to) {
    const double* a[kTileA];
    const double* b[TB];
    Pack s[kTileA][TB];
    for (int i = 0; i < kTileA; ++i) a[i] = cols[std::min(a0 + i, n1 - 1)];
    for (int j = 0; j < TB; ++j) b[j] = cols[b0 + j];
    double* at = sums + Pack::size * (a0 * n1 + b0);
    for (int i = 0; i < kTileA; ++i)
        for (int j = 0; j < TB; ++j) s[i][j] = Pack::load(at + Pack::size * (i * n1 + j));
    for (Eigen::Index r = from; r < to; r += Pack::size) {
        Pack bj[TB];
#pragma GCC unroll 4
        for (int j = 0; j < TB; ++j) bj[j] = Pack::load(b[j] + r);
#pragma GCC unroll 2
        for (int i = 0; i < kTileA; ++i) {
            const Pack ai = Pack::load(a[i] + r);
#pragma GCC unroll 4
            for (int j = 0; j < TB; ++j) s[i][j] += ai * bj[j];
        }
    }
    for (int i = 0; i < kTileA; ++i)
        for (int j = 0; j < TB; ++j) s[i][j].store(at + Pack::size * (i * n1 + j));
}

VX_ALWAYS_INLINE void _gram_tiled(double* g, int n1, double* const* cols, Eigen::Index rows) {
    // Room for a row of sums past the last column (the partner of an odd last one).
    double sums[Pack::size * (kMaxTiled + 1) * kMaxTiled];
    const Eigen::Index whole = rows / Pack::size * Pack::size;
    const Eigen::Index chunk =
        std::max<Eigen::Index>(kGramChunkBytes / (8 * n1) / Pack::size, 1) * Pack::size;
    for (int j = 0; j < n1 + 1; ++j)
        for (int k = 0; k < n1; ++k) Pack(0.0).store(sums + Pack::size * (j * n1 + k));
    for (Eigen::Index from = 0; from < whole; from += chunk) {
        const Eigen::Index to = std::min(whole, from + chunk);
        for (int a0 = 0; a0 < n1; a0 += kTileA) {
            int b0 = a0;
            for (; b0 + kTileB <= n1; b0 += kTileB)
                _gram_tile<kTileB>(sums, n1, cols, a0, b0, from, to);
            switch (n1 - b0) {
                case 3:
                    _gram_tile<3>(sums, n1, cols, a0, b0, from, to);
                    break;
                case 2:
                    _gram_tile<2>(sums, n1, cols, a0, b0, from, to);
                    break;
                case 1:
                    _gram_tile<1>(sums, n1, cols, a0, b0, from, to);
                    break;
                default:
                    break;
            }
        }
    }
    for (int j = 0; j < n1; ++j)
        for (int k = j; k < n1; ++k) {
            const Pack a = Pack::load(sums + Pack::size * (j * n1 + k));
            double sum = (a[0] + a[1]) + (a[2] + a[3]);
            for (Eigen::Index i = whole; i < rows; ++i) sum += cols[j][i] * cols[k][i];
            g[j + k * n1] += sum;
        }
}

VX_CLONES void _accumulate_gram(double* g, int n1, double* const* cols, Eigen::Index rows) {
    switch (n1) {
        case 2:
            return _gram_all<2>(g, cols, rows);
        case 3:
            return _gram_all<3>(g, cols, rows);
        case 4:
            return _gram_all<4>(g, cols, rows);
        default:
            if (n1 <= kMaxTiled) return _gram_tiled(g, n1, cols, rows);
            for (int j = 0; j < n1; ++j)
                for (int k = j; k < n1; ++k) g[j + k * n1] += _dot(cols[j], cols[k], rows);
    }
}

}  // namespace

namespace {

// Reduces rows [0, m) in runs of `run` rows, each by reduce(t, start, end) into an n1-square
// matrix of its own (zero on entry), side by side on the pool when there are at least
// `parallel_from` runs; then folds them in order into the first by combine(first, next) and
// returns it. The runs are fixed by the row count alone, so the result does not depend on how many
// threads took part.
template <class Reduce, class Combine>
Eigen::MatrixXd _reduce_in_runs(Eigen::Index m, int n1, Eigen::Index run,
                                Eigen::Index parallel_from, Reduce reduce, Combine combine) {
    const Eigen::Index runs = (m + run - 1) / run;
    std::vector<Eigen::MatrixXd> t(static_cast<size_t>(runs));
    auto reduce_run = [&](size_t c) {
        t[c] = Eigen::MatrixXd::Zero(n1, n1);
        const Eigen::Index start = static_cast<Eigen::Index>(c) * run;
        reduce(t[c], start, std::min(m, start + run));
    };
    if (runs >= parallel_from)
        parallel_for(static_cast<size_t>(runs), reduce_run);
    else
        for (size_t c = 0; c < t.size(); ++c) reduce_run(c);
    for (size_t c = 1; c < t.size(); ++c) combine(t[0], t[c]);
    return std::move(t[0]);
}

// Combines the triangles of two runs of a Householder reduction: b's rows are eliminated into a.
void _stack_triangles(Eigen::MatrixXd& a, Eigen::MatrixXd& b) {
    const int n1 = static_cast<int>(a.cols());
    std::vector<double*> cols(static_cast<size_t>(n1));
    for (int j = 0; j < n1; ++j) cols[static_cast<size_t>(j)] = b.col(j).data();
    _eliminate_rows(a.data(), n1, cols.data(), n1);
}

}  // namespace

void _compress_tall(Eigen::MatrixXd& a, Eigen::VectorXd& b, Eigen::MatrixXd& r,
                    Eigen::VectorXd& qtb) {
    // Householder QR of the augmented [a | b], taken in blocks of rows: the triangular factor
    // so far (n + 1 square) is stacked on the next block and the block is eliminated into it,
    // one reflector per column. Each block stays in the first-level cache while it is worked
    // on; the reflectors are not kept, since only R and (Qᵀ b)[0:n] are wanted, and those are
    // the first n columns and the last column of the augmented factor. Runs of blocks are
    // reduced side by side (below a few runs, waking other threads costs more than it saves).
    const Eigen::Index m = a.rows();
    const int n = static_cast<int>(a.cols());
    const int n1 = n + 1;
    // Blocks of 8 row steps, fewer for wide matrices so that a block stays within 16 KiB.
    const Eigen::Index kBlock = std::clamp<Eigen::Index>(2048 / n1 / kRowStep, 1, 8) * kRowStep;
    const Eigen::MatrixXd t = _reduce_in_runs(
        m, n1, 64 * kBlock, 4,
        [&](Eigen::MatrixXd& tc, Eigen::Index begin, Eigen::Index end) {
            std::vector<double*> cols(static_cast<size_t>(n1));
            for (Eigen::Index start = begin; start < end; start += kBlock) {
                for (int j = 0; j < n; ++j) cols[static_cast<size_t>(j)] = a.col(j).data() + start;
                cols[static_cast<size_t>(n)] = b.data() + start;
                _eliminate_rows(tc.data(), n1, cols.data(), std::min(kBlock, end - start));
            }
        },
        _stack_triangles);
    r = t.topLeftCorner(n, n);
    qtb = t.col(n).head(n);
}

namespace {

// Runs of this many rows are evaluated and reduced together; from kParallelRuns of them on,
// side by side on the pool. Each run is evaluated and reduced where it runs, so only its small
// square leaves the thread; still, below several runs waking other threads (and waiting for
// them on a busy machine) costs more than it saves.
constexpr Eigen::Index kFactorRun = 128 * kRowStep;
constexpr Eigen::Index kParallelRuns = 8;

// Every row of the problem's [J | r] at p, evaluated block by block into a buffer of the run's
// own and handed to reduce(square, cols, rows) with the run's n1-square matrix; the runs'
// squares are then folded in order by combine (see _reduce_in_runs).
template <class Reduce, class Combine>
Eigen::MatrixXd _reduce_rows(const Problem& problem, const double* p, Reduce reduce,
                             Combine combine) {
    constexpr Eigen::Index kBlock = 32 * kRowStep;
    // The block's columns lie one cache line further apart than a power of two: at a stride of
    // 4 KiB every column's row i would fall in the same set of the first-level cache, and a
    // dozen columns written or read row by row would evict one another.
    constexpr Eigen::Index kLead = kBlock + 8;
    const int n1 = problem.n_params + 1;
    return _reduce_in_runs(
        problem.n_residuals, n1, kFactorRun, kParallelRuns,
        [&](Eigen::MatrixXd& square, Eigen::Index begin, Eigen::Index end) {
            Eigen::MatrixXd block(kLead, n1);  // the Jacobian's rows, then the residuals
            std::vector<double*> cols(static_cast<size_t>(n1));
            for (int j = 0; j < n1; ++j) cols[static_cast<size_t>(j)] = block.col(j).data();
            for (Eigen::Index start = begin; start < end; start += kBlock) {
                const Eigen::Index rows = std::min(kBlock, end - start);
                problem.jacobian_rows(p, start, rows, cols.back(), block.data(), kLead);
                reduce(square.data(), cols.data(), rows);
            }
        },
        combine);
}

// The smallest pivot (squared, of the unit-diagonal scaling) with which the triangle is taken
// from the Gram matrix: above it the columns are far from dependent and the Cholesky factor
// is as good as the Householder one for the solver's purposes (a relative error of about
// machine precision over the pivot in the steps). A problem reduced by reflections returns to
// the Gram matrix once its pivots are ten times clear of it.
constexpr double kMinGramPivot = 1e-6;
constexpr double kGramReturnPivot = 1e-5;

// min_j R(j,j)² / ||R(:,j)||²: the smallest squared pivot of R with unit column norms.
double _smallest_pivot(const Eigen::MatrixXd& R) {
    double smallest = 1.0;
    for (Eigen::Index j = 0; j < R.cols(); ++j) {
        const double norm2 = R.col(j).head(j + 1).squaredNorm();
        const double pivot = norm2 > 0.0 ? R(j, j) * R(j, j) / norm2 : 0.0;
        if (!(pivot >= smallest)) smallest = pivot;  // NaN stays
    }
    return smallest;
}

// R and Qᵀr from the Gram matrix g of [J | r] (upper triangle): R = chol(JᵀJ) and
// Qᵀr = R⁻ᵀ Jᵀr, unless the columns are too close to dependent or non-finite.
bool _triangle_from_gram(const Eigen::MatrixXd& g, Eigen::MatrixXd& R, Eigen::VectorXd& qtr) {
    const int n = static_cast<int>(g.cols()) - 1;
    Eigen::VectorXd d(n);
    for (int j = 0; j < n; ++j) {
        // Squares near the subnormal range (or beyond the largest double) are for the
        // reflections, which rescale such columns.
        if (!(g(j, j) >= kTinySquares && g(j, j) <= kHugeSquares)) return false;
        d[j] = std::sqrt(g(j, j));
    }
    // Cholesky of the scaled matrix, whose diagonal is 1: the pivots measure how independent
    // each column is of the ones before it.
    R.setZero(n, n);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i <= j; ++i) {
            double sum = g(i, j) / (d[i] * d[j]);
            for (int k = 0; k < i; ++k) sum -= R(k, i) * R(k, j);
            if (i < j) {
                R(i, j) = sum / R(i, i);
            } else {
                if (!(sum >= kMinGramPivot)) return false;  // also NaN
                R(j, j) = std::sqrt(sum);
            }
        }
    }
    for (int j = 0; j < n; ++j) R.col(j) *= d[j];
    // Rᵀ qtr = Jᵀr, forward.
    qtr.resize(n);
    for (int i = 0; i < n; ++i) {
        double sum = g(i, n);
        for (int k = 0; k < i; ++k) sum -= R(k, i) * qtr[k];
        qtr[i] = sum / R(i, i);
    }
    return qtr.allFinite();
}

}  // namespace

double _factor_rows(const Problem& problem, const double* p, Eigen::MatrixXd& R,
                    Eigen::VectorXd& qtr, bool& householder) {
    // The triangle of J's QR factorisation is that of the Cholesky factorisation of JᵀJ, and
    // (Qᵀr)[0:n] solves Rᵀ z = Jᵀr: one pass over the rows gives the Gram matrix of [J | r],
    // from which both follow when J's columns are well apart. Otherwise (and while the problem
    // stays on reflections, see `householder`) the rows are evaluated again and reduced by
    // Householder reflections, block by block as in _compress_tall. Neither J nor the residual
    // vector is ever formed.
    const int n = problem.n_params;
    const int n1 = n + 1;
    if (!householder) {
        const Eigen::MatrixXd g = _reduce_rows(
            problem, p,
            [n1](double* gc, double* const* cols, Eigen::Index rows) {
                _accumulate_gram(gc, n1, cols, rows);
            },
            [](Eigen::MatrixXd& a, const Eigen::MatrixXd& b) { a += b; });
        // The residuals' norm, straight from their sum of squares.
        const double rnorm = std::sqrt(g(n, n));
        if (!std::isfinite(rnorm)) return rnorm;
        if (!g.topLeftCorner(n, n1).allFinite()) {
            R = Eigen::MatrixXd::Constant(n, n, std::numeric_limits<double>::quiet_NaN());
            qtr = Eigen::VectorXd::Constant(n, std::numeric_limits<double>::quiet_NaN());
            return rnorm;
        }
        if (_triangle_from_gram(g, R, qtr)) return rnorm;
        householder = true;
    }
    const Eigen::MatrixXd t = _reduce_rows(
        problem, p,
        [n1](double* tc, double* const* cols, Eigen::Index rows) {
            _eliminate_rows(tc, n1, cols, rows);
        },
        _stack_triangles);
    R = t.topLeftCorner(n, n);
    qtr = t.col(n).head(n);
    if (_smallest_pivot(R) >= kGramReturnPivot) householder = false;
    // The reflections keep the residuals' norm: all of it has gone into the last column.
    return t.col(n).norm();
}

}  // namespace vx::numeric::detail
