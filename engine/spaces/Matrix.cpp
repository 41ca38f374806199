#include "spaces/Matrix.h"

Matrix::Matrix(int r, int c) : data(new float[static_cast<unsigned>(r * c)]), rows(r), cols(c) {}
Matrix::~Matrix() { delete[] data; }
void Matrix::Fill(float) {}
void Matrix::SetToProduct(const Matrix&, const Matrix&, float) {}
void Matrix::MultiplyElements(const Matrix&) {}
void Matrix::NormalizeRow(int) {}
double Matrix::Entropy() const { return 0.0; }
int Matrix::IndexOfMax() const { return 0; }
