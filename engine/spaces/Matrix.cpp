#include "spaces/Matrix.h"

#include <cmath>

namespace kova {

namespace {
// Deliberately this seven-decimal value rather than the exact 1 / ln 2: the
// reported entropies are defined with it.
constexpr double kBitsPerNat = 1.442695;
}  // namespace

Matrix::Matrix(int r, int c) : data(new float[static_cast<unsigned>(r * c)]), rows(r), cols(c) {}

Matrix::~Matrix() {
    if (owned) delete[] data;
}

void Matrix::Fill(float value) {
    const int n = rows * cols;
    for (int i = 0; i < n; ++i) data[i] = value;
}

// Every element's sum runs over k in ascending order in single precision.
// With k in the outer loop the sums of a row advance side by side instead of
// waiting on one another's additions, and a zero a(i, k) is skipped: for
// finite b its terms add nothing. Beliefs are mostly zero, so the skip is
// where the space update saves most of its time.
void Matrix::SetToProduct(const Matrix& a, const Matrix& b, float initial) {
    const int n = b.cols;
    const int stride = b.rows;
    for (int i = 0; i < a.rows; ++i) {
        float* out = data + i;
        for (int j = 0; j < n; ++j) out[static_cast<std::ptrdiff_t>(rows) * j] = initial;
        for (int k = 0; k < a.cols; ++k) {
            const float aik = a.At(i, k);
            if (aik == 0.0f) continue;
            const float* bk = b.data + k;  // row k of b
            for (int j = 0; j < n; ++j)
                out[static_cast<std::ptrdiff_t>(rows) * j] += aik * bk[static_cast<std::ptrdiff_t>(stride) * j];
        }
    }
}

void Matrix::MultiplyElements(const Matrix& other) {
    const int n = rows * cols;
    for (int i = 0; i < n; ++i) data[i] *= other.data[i];
}

void Matrix::NormalizeRow(int row) {
    double sum = 0.0;
    for (int c = 0; c < cols; ++c) sum += At(row, c);
    ScaleRow(row, static_cast<float>(1.0 / sum));
}

void Matrix::ScaleRow(int row, float factor) {
    for (int c = 0; c < cols; ++c) At(row, c) *= factor;
}

double Matrix::Entropy() const {
    double sum = 0.0;
    for (int c = 0; c < cols; ++c) {
        const double p = At(0, c);
        // 1 × ln 1 is exactly 0: skipping it spares the logarithm of the
        // most common entry, a settled belief.
        if (p != 0.0 && p != 1.0) sum += p * std::log(p);
    }
    return sum * -kBitsPerNat;
}

int Matrix::IndexOfMax() const {
    float best = 0.0f;
    int index = 0;
    for (int c = 0; c < cols; ++c) {
        if (At(0, c) > best) {
            best = At(0, c);
            index = c;
        }
    }
    return index;
}

void RowMatrix::Fill(float value) {
    const int n = rows * cols;
    for (int i = 0; i < n; ++i) data[i] = value;
}

// The sum and the scaling run over the columns in order, as Matrix's do.
void RowMatrix::NormalizeRow(int row) {
    float* r = data + static_cast<std::ptrdiff_t>(cols) * row;
    double sum = 0.0;
    for (int c = 0; c < cols; ++c) sum += r[c];
    const float factor = static_cast<float>(1.0 / sum);
    for (int c = 0; c < cols; ++c) r[c] *= factor;
}

}  // namespace kova
