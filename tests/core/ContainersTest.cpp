// Matrix and vector shaping, sharing and copying, and the error box text.
#include <gtest/gtest.h>

#include "core/Complex.h"
#include "core/Error.h"
#include "core/ErrorKinds.h"
#include "core/Matrix.h"
#include "core/Vector.h"
#include "support/Glyphs.h"

using namespace tavrix;

using tavrix::test::CErrorCapture;

namespace {

// An element that counts how many of its kind are alive, to see that containers of class
// elements construct and destroy each exactly once.
struct SCounted {
    // One counter serves every instance, so a test must begin with it at zero. Being signed, it
    // would go negative if an element were destroyed twice.
    static inline int s_alive = 0;
    // A nonzero default lets a test tell a constructed element from memory that was merely zeroed.
    int value = 3;
    SCounted() { ++s_alive; }
    SCounted(const SCounted& o) : value(o.value) { ++s_alive; }
    // Assignment creates no object, so the count must stay as it is; only the constructors and the
    // destructor change it.
    SCounted& operator=(const SCounted&) = default;
    ~SCounted() { --s_alive; }
};

}  // namespace

TEST(Matrix, InitWithEmptyShapeLeavesItEmpty) {
    for (auto [rows, cols] :
         {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}, std::pair{-1, 3}}) {
        CMatrix<float> m;
        // Starting from a filled 3 x 4 shape shows that an empty or negative shape drops the old
        // one and still counts as success.
        ASSERT_TRUE(m.init(3, 4));
        EXPECT_TRUE(m.init(rows, cols)) << rows << "x" << cols;
        EXPECT_TRUE(m.empty());
        EXPECT_EQ(m.m_nRows, 0);
        EXPECT_EQ(m.m_nCols, 0);
    }
}

TEST(Matrix, InitWithSameShapeKeepsOrClearsTheValues) {
    CMatrix<double> d;
    d.init(2, 3, true);
    d(1, 2) = 7.5;
    // With an unchanged shape, false as the third argument leaves the stored values alone, while
    // true clears them.
    d.init(2, 3, false);
    EXPECT_EQ(d(1, 2), 7.5);
    d.init(2, 3, true);
    EXPECT_EQ(d(1, 2), 0.0);

    CMatrix<unsigned char> b;
    b.init(2, 2, true, 9);
    b(0, 0) = 1;
    // The fourth argument is the fill value: the 1 and the three remaining 9s must all become 4.
    b.init(2, 2, true, 4);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_EQ(b(i, j), 4);
}

TEST(Matrix, RowsAndElementsAreOneStoreStartingAtZero) {
    CMatrix<unsigned short> m;
    ASSERT_TRUE(m.init(3, 5));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 5; ++j) EXPECT_EQ(m(i, j), 0);
    // One element is written by call and read by row, the other the reverse, so two separate
    // stores would show.
    m(2, 4) = 9;
    m[1][0] = 4;
    EXPECT_EQ(m[2][4], 9);
    EXPECT_EQ(m(1, 0), 4);
    EXPECT_EQ(m.m_pRows[1].nLength, 5);
    EXPECT_EQ(m.m_pRows[1].pRow[0], 4);
}

TEST(Containers, ClassElementsAreBuiltAndDestroyedOnce) {
    ASSERT_EQ(SCounted::s_alive, 0);
    {
        CMatrix<SCounted> m;
        ASSERT_TRUE(m.init(4, 5));
        EXPECT_EQ(SCounted::s_alive, 20);
        EXPECT_EQ(m(3, 4).value, 3);
        m(3, 4).value = 8;
        CMatrix<SCounted> deep;
        ASSERT_TRUE(deep.copy(&m, false));
        EXPECT_EQ(SCounted::s_alive, 40);
        EXPECT_EQ(deep(3, 4).value, 8);
        // Reshaping destroys the 20 old elements and builds 4; with the 20 in the deep copy that
        // makes 24.
        ASSERT_TRUE(m.init(2, 2));
        EXPECT_EQ(SCounted::s_alive, 24);
        CVector<SCounted> v(6);
        EXPECT_EQ(SCounted::s_alive, 30);
        // Copying a vector builds elements of its own, 30 + 6 = 36, so releasing v afterwards
        // takes away just 6.
        CVector<SCounted> w = v;
        EXPECT_EQ(SCounted::s_alive, 36);
        v.release();
        EXPECT_EQ(SCounted::s_alive, 30);
    }
    EXPECT_EQ(SCounted::s_alive, 0);
    CMatrix<SCmplx> c;
    EXPECT_TRUE(c.init(91, 91));
}

TEST(Matrix, ShallowCopySharesAndDeepCopyOwns) {
    CMatrix<unsigned char> src;
    src.init(2, 3, true, 5);
    src.m_nImageType = 1;
    {
        // The inner scope ends the view's life before the source is read again; a view that freed
        // shared storage would break that read.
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
    // An empty source is a valid copy that empties the target, whereas a null source is reported
    // as failure.
    EXPECT_TRUE(target.copy(&empty, false));
    EXPECT_EQ(target.m_nRows, 0);
    EXPECT_FALSE(target.copy(nullptr, false));
}

TEST(Matrix, MinAndMax) {
    CMatrix<float> m;
    // The two elements not assigned below are zero from init, so they lie between -3 and 8 and
    // cannot affect either result.
    m.init(2, 2);
    m(0, 1) = -3;
    m(1, 0) = 8;
    EXPECT_EQ(m.max(), 8);
    EXPECT_EQ(m.min(), -3);
}

// init reports the failure by its result alone; its caller throws, and the window shows
// that as the classic box.
TEST(Matrix, AllocationFailureIsReportedAndLeavesMatrixEmpty) {
    CErrorCapture errors;
    CMatrix<double> m;
    // 2^20 x 2^20 doubles of 8 bytes need 2^43 bytes, 8 TiB, which is more than the allocation is
    // expected to get.
    EXPECT_FALSE(m.init(1 << 20, 1 << 20, true));
    EXPECT_TRUE(m.empty());
    EXPECT_TRUE(errors.messages.empty());
    try {
        RequireAllocated(m.init(1 << 20, 1 << 20, true));
        ADD_FAILURE() << "no exception";
    } catch (const COutOfMemoryError&) {
        // std::current_exception gives the caught exception only while it is being handled, so the
        // box is built inside the handler.
        const SErrorBox box = ErrorBoxFor(std::current_exception(), "Read");
        EXPECT_EQ(box.text, "Memory allocation failure! Error Code: 0");
        EXPECT_EQ(box.caption, "Error");
    }
}

TEST(Vector, InitResizeAndShare) {
    CVector<unsigned short> v(100);
    for (int i = 0; i < 100; ++i) v[i] = static_cast<unsigned short>(i + 1);
    // Growing keeps the first 100 values and zeroes the 50 new ones; shrinking to 40 below keeps
    // the front, so v[39] is still 40.
    ASSERT_TRUE(v.resize(150));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(v[i], i + 1);
    for (int i = 100; i < 150; ++i) ASSERT_EQ(v[i], 0);
    ASSERT_TRUE(v.resize(40));
    EXPECT_EQ(v.size(), 40);
    EXPECT_EQ(v[39], 40);

    CVector<double> d;
    d.init(4);
    d[2] = 1.5;
    d.init(4, false);
    EXPECT_EQ(d[2], 1.5);
    d.init(4);
    EXPECT_EQ(d[2], 0.0);

    double outside[3] = {1, 2, 3};
    {
        CVector<double> borrowed;
        // The vector borrows an array on the stack, so its destructor must not free it.
        borrowed.share(outside, 3);
        EXPECT_EQ(borrowed.max(), 3);
    }
    EXPECT_EQ(outside[2], 3);  // not released
}

TEST(Vector, OfMatricesConstructsAndDestroysElements) {
    CVector<CMatrix<SCmplx>> table(3);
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
