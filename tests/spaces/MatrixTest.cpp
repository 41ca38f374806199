/*
 * Pins down the arithmetic of Matrix and Column: storage order, products, normalizing, entropy and
 * the search for the largest element. Several tests fix the precision of intermediate sums as well
 * as the results, because a float sum and a double sum give different answers for the chosen
 * values. A Column is used throughout as a single row, addressed as row 0 with a varying column.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "spaces/Matrix.h"

using namespace kova;

namespace {

// Fills row 0 only, and needs at least as many values as the matrix has columns.
void SetRow(Matrix& m, const std::vector<float>& values) {
    for (int c = 0; c < m.cols; ++c) m.At(0, c) = values[static_cast<size_t>(c)];
}

}  // namespace

TEST(Matrix, StoresColumnByColumn) {
    Matrix m(2, 3);
    m.Fill(0.0f);
    m.At(1, 2) = 7.0f;
    m.At(0, 1) = 3.0f;
    // An element sits at rows * column + row, so (1, 2) of a two-row matrix is at 2 * 2 + 1 = 5.
    EXPECT_EQ(m.data[2 * 2 + 1], 7.0f);
    EXPECT_EQ(m.data[2 * 1 + 0], 3.0f);
}

TEST(Matrix, ProductOfShapesWithInitialValue) {
    Matrix a(2, 3), b(3, 2), p(2, 2);
    const float av[2][3] = {{1, 2, 3}, {4, 5, 6}};
    const float bv[3][2] = {{7, 8}, {9, 10}, {11, 12}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) a.At(r, c) = av[r][c];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) b.At(r, c) = bv[r][c];
    // The third argument is added to each element. The first is 1*7 + 2*9 + 3*11 = 58, plus 0.5.
    p.SetToProduct(a, b, 0.5f);
    EXPECT_EQ(p.At(0, 0), 0.5f + 58.0f);
    EXPECT_EQ(p.At(0, 1), 0.5f + 64.0f);
    EXPECT_EQ(p.At(1, 0), 0.5f + 139.0f);
    EXPECT_EQ(p.At(1, 1), 0.5f + 154.0f);
}

// 2^24 + 1 is not a float: a single-precision running sum drops the 1 before
// the large term is taken away again, a double sum would keep it.
TEST(Matrix, ProductKeepsItsRunningSumInSinglePrecision) {
    Column a(3);
    Matrix b(3, 1);
    // The order matters: 16777216 + 1 rounds back to 16777216, and taking that away leaves 0,
    // where a double sum would leave 1.
    SetRow(a, {16777216.0f, 1.0f, -16777216.0f});
    b.Fill(1.0f);
    Column p(1);
    p.SetToProduct(a, b, 0.0f);
    EXPECT_EQ(p.At(0, 0), 0.0f);
}

TEST(Matrix, MultiplyElementsInPlace) {
    Matrix m(2, 2), other(2, 2);
    for (int i = 0; i < 4; ++i) {
        m.data[i] = static_cast<float>(i + 1);
        other.data[i] = static_cast<float>(10 * (i + 1));
    }
    m.MultiplyElements(other);
    // The data runs down the columns, so the second product, 2 * 20 = 40, lands at (1, 0) and not
    // at (0, 1).
    EXPECT_EQ(m.At(0, 0), 10.0f);
    EXPECT_EQ(m.At(1, 0), 40.0f);
    EXPECT_EQ(m.At(0, 1), 90.0f);
    EXPECT_EQ(m.At(1, 1), 160.0f);
}

// The double sum is 2^24 + 2 where a float sum would stop at 2^24; the factor
// is then rounded once to single precision.
TEST(Matrix, NormalizeRowUsesDoubleSumAndSingleFactor) {
    Column row(3);
    SetRow(row, {16777216.0f, 1.0f, 1.0f});
    row.NormalizeRow(0);
    const float factor = static_cast<float>(1.0 / 16777218.0);
    // Makes sure that the two sums still give different factors after rounding to float; otherwise
    // the test could not tell them apart.
    ASSERT_NE(factor, static_cast<float>(1.0 / 16777216.0));
    EXPECT_EQ(row.At(0, 1), factor);
    EXPECT_EQ(row.At(0, 0), 16777216.0f * factor);
}

TEST(Matrix, NormalizeRowTouchesOnlyItsRow) {
    Matrix m(2, 2);
    m.At(0, 0) = 1.0f;
    m.At(0, 1) = 3.0f;
    m.At(1, 0) = 5.0f;
    m.At(1, 1) = 5.0f;
    m.NormalizeRow(0);
    // Row 0 sums to 4, so 1 and 3 become 0.25 and 0.75.
    EXPECT_EQ(m.At(0, 0), 0.25f);
    EXPECT_EQ(m.At(0, 1), 0.75f);
    EXPECT_EQ(m.At(1, 0), 5.0f);
    EXPECT_EQ(m.At(1, 1), 5.0f);
}

TEST(Matrix, EntropyInBitsWithTheShortConstant) {
    struct Case {
        std::vector<float> row;
        double expected;
    };
    const double half = -1.442695 * (0.5 * std::log(0.5) * 2);
    const double quarter = -1.442695 * (0.25 * std::log(0.25) * 4);
    // clang-format off
    const Case cases[] = {
        {{1, 0}, 0.0},
        {{0, 1, 0}, 0.0},
        {{0.5f, 0.5f}, half},
        {{0.25f, 0.25f, 0.25f, 0.25f}, quarter},
        {{0.5f, 0, 0.5f}, half},  // zero entries contribute nothing (and no NaN)
    };
    // clang-format on
    for (const Case& c : cases) {
        Column m(static_cast<int>(c.row.size()));
        SetRow(m, c.row);
        EXPECT_DOUBLE_EQ(m.Entropy(), c.expected) << "row of " << c.row.size();
    }
    // The seven-decimal constant is a little short of 1 / ln 2.
    EXPECT_LT(half, 1.0);
    EXPECT_NEAR(half, 1.0, 1e-6);
}

// The first of equal maxima wins, and a row without a positive element gives 0. That is why {-1,
// -0.5} yields 0 although its second element is larger.
TEST(Matrix, IndexOfMaxTiesAndNonPositiveRows) {
    struct Case {
        std::vector<float> row;
        int expected;
    };
    // clang-format off
    const Case cases[] = {
        {{0.5f, 0.5f, 0}, 0},
        {{0, 0, 0}, 0},
        {{-1, -0.5f}, 0},
        {{0, 0.3f, 0.3f}, 1},
        {{0, 0, 0.1f}, 2},
        {{0.2f, -1, 0.7f, 0.1f}, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        Column m(static_cast<int>(c.row.size()));
        SetRow(m, c.row);
        EXPECT_EQ(m.IndexOfMax(), c.expected) << ::testing::PrintToString(c.row);
    }
}
