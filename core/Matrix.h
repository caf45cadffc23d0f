// CMatrix<T>: the dense row-major 2-D array of the system, with a table of row pointers.
// A matrix either owns its storage or borrows another matrix's block and row table (a
// shallow copy). Element blocks come from a non-throwing allocator (large blocks of plain
// types from the thread's open huge-page arena, if any: core/HugeArena.h). init reports a
// failure by returning false (the matrix left empty); its callers throw COutOfMemoryError
// (RequireAllocated, core/Errors.h). A deep copy that cannot be had throws it.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/Complex.h"
#include "core/Errors.h"
#include "core/HugeArena.h"
#include "core/Limits.h"
#include "core/TestFaults.h"

namespace tavrix {

template <typename T>
class CMatrix {
  public:
    struct SRowEntry {
        T* pRow;
        std::int32_t nLength;
    };

    std::int32_t m_nCols = 0;
    std::int32_t m_nRows = 0;
    bool m_bSharedData = false;
    SRowEntry* m_pRows = nullptr;
    T* m_pData = nullptr;
    bool m_bSharedRows = false;
    bool m_bObjElems = std::is_class_v<T>;
    std::int32_t m_nImageType = -1;

    CMatrix() = default;
    ~CMatrix() { release(); }

    // Copies are deep; moves hand the storage over and leave the source empty.
    CMatrix(const CMatrix& other) { deepCopyFrom(other); }
    CMatrix& operator=(const CMatrix& other) {
        if (this != &other) deepCopyFrom(other);
        return *this;
    }
    CMatrix(CMatrix&& other) noexcept { takeFrom(other); }
    CMatrix& operator=(CMatrix&& other) noexcept {
        if (this != &other) {
            release();
            takeFrom(other);
        }
        return *this;
    }

    // Shapes the matrix rows x cols with owned storage. Plain element types other than
    // unsigned char and double are cleared to zero; structure types are left undefined.
    // Returns false when the storage cannot be obtained.
    bool init(int rows,
              int cols) requires(!std::is_same_v<T, unsigned char> && !std::is_same_v<T, double>) {
        return initShape(rows, cols, [this] { clearAll(); });
    }
    // unsigned char: every element becomes fillValue when fill is true, else undefined.
    bool init(int rows, int cols, bool fill,
              unsigned char fillValue) requires std::is_same_v<T, unsigned char> {
        return initShape(rows, cols, [&] {
            if (fill && m_pData) std::memset(m_pData, fillValue, elementCount());
        });
    }
    // double: all zero when zero is true, else undefined (kept when the shape is unchanged).
    bool init(int rows, int cols, bool zero) requires std::is_same_v<T, double> {
        return initShape(rows, cols, [&] {
            if (zero) clearAll();
        });
    }

    // Makes this matrix a copy of source: shallow borrows source's block and row table
    // (source must outlive this matrix and keep its shape), deep copies the elements.
    // Returns false only when source is absent; a deep copy throws COutOfMemoryError when
    // its storage cannot be obtained.
    bool copy(const CMatrix* source, bool shallow) {
        if (!source) return false;
        if (source == this) return true;
        if (shallow) {
            m_bObjElems = source->m_bObjElems;
            m_nImageType = source->m_nImageType;
            release();
            m_nRows = source->m_nRows;
            m_nCols = source->m_nCols;
            if (source->m_nCols == 0) return true;
            m_pData = source->m_pData;
            m_pRows = source->m_pRows;
            m_bSharedData = m_bSharedRows = true;
            return true;
        }
        deepCopyFrom(*source);
        return true;
    }

    // Releases what the matrix owns, forgets what it borrowed; leaves it 0 x 0.
    void release() {
        if (!m_bSharedData) freeBlock(m_pData);
        if (!m_bSharedRows) delete[] m_pRows;
        m_pData = nullptr;
        m_pRows = nullptr;
        m_nRows = m_nCols = 0;
        m_bSharedData = m_bSharedRows = false;
    }

    bool empty() const { return m_nRows == 0 || m_nCols == 0 || !m_pData; }
    std::int64_t elementCount() const { return std::int64_t(m_nRows) * m_nCols; }

    // Row i (0 = top) and element (i, j). Debug builds check the indices.
    T* operator[](int i) {
        assert(i >= 0 && i < m_nRows);
        return m_pData + std::int64_t(i) * m_nCols;
    }
    const T* operator[](int i) const {
        assert(i >= 0 && i < m_nRows);
        return m_pData + std::int64_t(i) * m_nCols;
    }
    T& operator()(int i, int j) {
        assert(j >= 0 && j < m_nCols);
        return (*this)[i][j];
    }
    const T& operator()(int i, int j) const {
        assert(j >= 0 && j < m_nCols);
        return (*this)[i][j];
    }

    // Largest and smallest element over all rows x cols (float and double matrices).
    T max() const requires std::is_floating_point_v<T> {
        assert(!empty());
        return *std::max_element(m_pData, m_pData + elementCount());
    }
    T min() const requires std::is_floating_point_v<T> {
        assert(!empty());
        return *std::min_element(m_pData, m_pData + elementCount());
    }

  private:
    static T* allocateBlock(std::int64_t n) {
        if (tavrix::detail::AllocationFaultFor(std::size_t(n) * sizeof(T))) return nullptr;
        if constexpr (std::is_arithmetic_v<T>) {
            const std::size_t bytes = std::size_t(n) * sizeof(T);
            if (bytes >= tavrix::detail::kArenaMinBlock)
                if (void* p = tavrix::detail::ArenaAllocate(bytes)) return static_cast<T*>(p);
        }
        return new (std::nothrow) T[n];
    }
    static void freeBlock(T* p) {
        if constexpr (std::is_arithmetic_v<T>) {
            if (tavrix::detail::ArenaRelease(p)) return;
        }
        delete[] p;
    }

    void clearAll() {
        if (!m_bObjElems && m_pData) std::fill(m_pData, m_pData + elementCount(), T{});
    }

    template <typename Fill>
    bool initShape(int rows, int cols, Fill&& fill) {
        if (rows == m_nRows && cols == m_nCols && (m_pData || rows * std::int64_t(cols) <= 0)) {
            if (!m_bObjElems) fill();
            return true;
        }
        release();
        if (rows <= 0 || cols <= 0) return true;
        const std::int64_t n = std::int64_t(rows) * cols;
        m_nRows = rows;
        m_nCols = cols;
        m_pData = n <= tavrix::detail::kMaxElements ? allocateBlock(n) : nullptr;
        if (!m_pData) {
            m_nRows = m_nCols = 0;
            return false;
        }
        try {
            m_pRows = new SRowEntry[rows];
        } catch (const std::bad_alloc&) {
            // The row table could not be had: keep the block as the caller may still
            // release it, and fail.
            if (!m_bObjElems) fill();
            return false;
        }
        for (int i = 0; i < rows; ++i) m_pRows[i] = {m_pData + std::int64_t(i) * cols, cols};
        if (!m_bObjElems) fill();
        return true;
    }

    void deepCopyFrom(const CMatrix& source) {
        m_bObjElems = source.m_bObjElems;
        m_nImageType = source.m_nImageType;
        const std::int64_t n = source.elementCount();
        if (m_bSharedData || m_bSharedRows || elementCount() != n || !m_pData) {
            release();
            if (n > 0) {
                m_pData = allocateBlock(n);
                if (!m_pData) throw COutOfMemoryError();
            }
        } else {
            delete[] m_pRows;
            m_pRows = nullptr;
        }
        m_nRows = source.m_nRows;
        m_nCols = source.m_nCols;
        if (n > 0) {
            m_pRows = new SRowEntry[m_nRows];
            for (int i = 0; i < m_nRows; ++i)
                m_pRows[i] = {m_pData + std::int64_t(i) * m_nCols, m_nCols};
            std::copy(source.m_pData, source.m_pData + n, m_pData);
        }
        m_bSharedData = m_bSharedRows = false;
    }

    void takeFrom(CMatrix& other) noexcept {
        m_nCols = other.m_nCols;
        m_nRows = other.m_nRows;
        m_bSharedData = other.m_bSharedData;
        m_pRows = other.m_pRows;
        m_pData = other.m_pData;
        m_bSharedRows = other.m_bSharedRows;
        m_bObjElems = other.m_bObjElems;
        m_nImageType = other.m_nImageType;
        other.m_pRows = nullptr;
        other.m_pData = nullptr;
        other.m_nRows = other.m_nCols = 0;
        other.m_bSharedData = other.m_bSharedRows = false;
    }
};

}  // namespace tavrix
