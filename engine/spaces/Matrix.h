// Column-major single-precision matrices, sized once.
#ifndef KOVA_SPACES_MATRIX_H
#define KOVA_SPACES_MATRIX_H

class Matrix {
public:
    Matrix(int rows, int cols);
    virtual ~Matrix();
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;

    float& At(int row, int col) { return data[rows * col + row]; }
    float At(int row, int col) const { return data[rows * col + row]; }

    void Fill(float value);
    void SetToProduct(const Matrix& a, const Matrix& b, float initial);
    void MultiplyElements(const Matrix& other);
    void NormalizeRow(int row);
    double Entropy() const;
    int IndexOfMax() const;

    float* data;
    int rows;
    int cols;
};

// One row, one column per state.
class Column : public Matrix {
public:
    explicit Column(int n) : Matrix(1, n) {}
    ~Column() override = default;
};

#endif
