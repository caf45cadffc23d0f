// Matrix and vector shaping, sharing and copying, and the error box text.
#include <gtest/gtest.h>

#include "core/Complex.h"
#include "core/Error.h"
#include "core/Matrix.h"
#include "core/Vector.h"
#include "support/Glyphs.h"

using tavrix::test::CErrorCapture;

TEST(Matrix, InitWithEmptyShapeReleasesStorage) {
    for (auto [rows, cols] :
         {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}, std::pair{-1, 3}}) {
        CMatrix<float> m;
        ASSERT_TRUE(m.init(3, 4));
        EXPECT_TRUE(m.init(rows, cols)) << rows << "x" << cols;
        EXPECT_EQ(m.m_nRows, 0);
        EXPECT_EQ(m.m_nCols, 0);
        EXPECT_EQ(m.m_pData, nullptr);
    }
}

TEST(Matrix, InitWithSameShapeKeepsStorage) {
    CMatrix<double> d;
    d.init(2, 3, true);
    d(1, 2) = 7.5;
    double* block = d.m_pData;
    d.init(2, 3, false);
    EXPECT_EQ(d.m_pData, block);
    EXPECT_EQ(d(1, 2), 7.5);
    d.init(2, 3, true);
    EXPECT_EQ(d(1, 2), 0.0);

    CMatrix<unsigned char> b;
    b.init(2, 2, true, 9);
    b(0, 0) = 1;
    b.init(2, 2, true, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.m_pData[i], 4);
}

TEST(Matrix, RowTableAndZeroFill) {
    CMatrix<unsigned short> m;
    ASSERT_TRUE(m.init(3, 5));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.m_pRows[i].pRow, m.m_pData + i * 5);
        EXPECT_EQ(m.m_pRows[i].nLength, 5);
    }
    for (int k = 0; k < 15; ++k) EXPECT_EQ(m.m_pData[k], 0);
}

TEST(Matrix, StructureElementsAreMarked) {
    CMatrix<SCmplx> c;
    EXPECT_TRUE(c.m_bObjElems);
    EXPECT_TRUE(c.init(91, 91));
    CMatrix<float> f;
    EXPECT_FALSE(f.m_bObjElems);
}

TEST(Matrix, ShallowCopySharesAndDeepCopyOwns) {
    CMatrix<unsigned char> src;
    src.init(2, 3, true, 5);
    src.m_nImageType = 1;
    {
        CMatrix<unsigned char> view;
        ASSERT_TRUE(view.copy(&src, true));
        EXPECT_TRUE(view.m_bSharedData);
        EXPECT_TRUE(view.m_bSharedRows);
        EXPECT_EQ(view.m_nImageType, 1);
        view(1, 1) = 42;
        EXPECT_EQ(src(1, 1), 42);
    }  // releasing the view leaves the source intact
    EXPECT_EQ(src(1, 1), 42);

    CMatrix<unsigned char> deep;
    ASSERT_TRUE(deep.copy(&src, false));
    deep(0, 0) = 1;
    EXPECT_EQ(src(0, 0), 5);
    EXPECT_FALSE(deep.m_bSharedData);

    CMatrix<unsigned char> empty, target;
    target.init(2, 2, true, 1);
    EXPECT_TRUE(target.copy(&empty, false));
    EXPECT_EQ(target.m_nRows, 0);
    EXPECT_FALSE(target.copy(nullptr, false));
}

TEST(Matrix, MinAndMax) {
    CMatrix<float> m;
    m.init(2, 2);
    m(0, 1) = -3;
    m(1, 0) = 8;
    EXPECT_EQ(m.max(), 8);
    EXPECT_EQ(m.min(), -3);
}

TEST(Matrix, AllocationFailureIsReportedAndLeavesMatrixEmpty) {
    CErrorCapture errors;
    CMatrix<double> m;
    EXPECT_FALSE(m.init(1 << 20, 1 << 20, true));
    EXPECT_EQ(m.m_nRows, 0);
    EXPECT_EQ(m.m_pData, nullptr);
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_EQ(errors.messages[0], "Memory allocation failure! Error Code: 0");
    EXPECT_EQ(errors.captions[0], "Error");
}

TEST(Vector, InitResizeAndShare) {
    CVector<unsigned short> v(100);
    for (int i = 0; i < 100; ++i) v[i] = static_cast<unsigned short>(i + 1);
    ASSERT_TRUE(v.resize(150));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(v[i], i + 1);
    for (int i = 100; i < 150; ++i) ASSERT_EQ(v[i], 0);
    ASSERT_TRUE(v.resize(40));
    EXPECT_EQ(v.size(), 40);
    EXPECT_EQ(v[39], 40);

    CVector<double> d;
    d.init(4);
    d[2] = 1.5;
    double* array = d.m_pData;
    d.init(4, false);
    EXPECT_EQ(d.m_pData, array);
    EXPECT_EQ(d[2], 1.5);
    d.init(4);
    EXPECT_EQ(d[2], 0.0);

    double outside[3] = {1, 2, 3};
    {
        CVector<double> borrowed;
        borrowed.share(outside, 3);
        EXPECT_EQ(borrowed.max(), 3);
    }
    EXPECT_EQ(outside[2], 3);  // not released
}

TEST(Vector, OfMatricesConstructsAndDestroysElements) {
    CVector<CMatrix<SCmplx>> table(3);
    EXPECT_TRUE(table.m_bObjElems);
    for (auto& m : table) EXPECT_TRUE(m.init(4, 4));
    table.release();
    EXPECT_EQ(table.size(), 0);
}

TEST(ShowError, FormatsWithErrorCode) {
    CErrorCapture errors;
    ShowError("Matrix.init: Memory allocation failed!");
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_EQ(errors.messages[0], "Matrix.init: Memory allocation failed! Error Code: 0");
    EXPECT_EQ(errors.captions[0], "Error");
}
