// Column-major single-precision matrices, sized once.
#ifndef KOVA_SPACES_MATRIX_H
#define KOVA_SPACES_MATRIX_H

#include <cstddef>

namespace kova {

class Matrix {
public:
    // The elements are left uninitialised.
    Matrix(int rows, int cols);
    // Over rows × cols floats that outlive the matrix, which leaves them as
    // they are.
    Matrix(int rows, int cols, float* storage) : data(storage), rows(rows), cols(cols), owned(false) {}
    virtual ~Matrix();
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;

    // No bounds check.
    float& At(int row, int col) { return data[rows * col + row]; }
    float At(int row, int col) const { return data[rows * col + row]; }

    void Fill(float value);
    // this = initial + a × b, the running sum of each element kept in single
    // precision, k ascending. Terms with a zero a(i, k) are skipped, which
    // changes nothing while b is finite. This must be a.rows × b.cols and
    // must not alias a or b.
    void SetToProduct(const Matrix& a, const Matrix& b, float initial);
    // Element-wise product in place; same shape required.
    void MultiplyElements(const Matrix& other);
    // Scales the row by one single-precision factor, 1 / (its double sum).
    // The caller ensures the sum is not zero.
    void NormalizeRow(int row);
    // Multiplies every entry of the row by the factor.
    void ScaleRow(int row, float factor);
    // Entropy in bits of row 0, in double precision.
    double Entropy() const;
    // Column of the largest entry of row 0: ties go to the lowest column, and
    // a row with no positive entry yields 0.
    int IndexOfMax() const;

    float* data;
    int rows;
    int cols;

private:
    bool owned = true;
};

// One row, one column per state.
class Column : public Matrix {
public:
    explicit Column(int n) : Matrix(1, n) {}
    Column(int n, float* storage) : Matrix(1, n, storage) {}
    ~Column() override = default;
};

// Row-major, over storage it does not own: each row is contiguous, so a
// step from one state reads one short run of floats.
class RowMatrix {
public:
    RowMatrix(int rows, int cols, float* storage) : data(storage), rows(rows), cols(cols) {}

    // No bounds check.
    float& At(int row, int col) { return data[cols * row + col]; }
    float At(int row, int col) const { return data[cols * row + col]; }
    const float* Row(int row) const { return data + static_cast<std::ptrdiff_t>(cols) * row; }

    void Fill(float value);
    // Scales the row by one single-precision factor, 1 / (its double sum).
    // The caller ensures the sum is not zero.
    void NormalizeRow(int row);

    float* data;
    int rows;
    int cols;
};

}  // namespace kova

#endif
