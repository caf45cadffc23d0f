// CVector<T>: the 1-D array of the system. Owns its elements, or borrows an array that
// belongs to someone else (share). Plain element types are cleared by init; class and
// structure types are constructed by the allocation but never cleared byte-wise.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <new>
#include <type_traits>

#include "core/Errors.h"
#include "core/HugeArena.h"
#include "core/Limits.h"
#include "core/TestFaults.h"

namespace tavrix {

template <typename T>
class CVector {
  public:
    std::int32_t m_nSize = 0;
    T* m_pData = nullptr;
    bool m_bObjElems = std::is_class_v<T>;
    bool m_bShared = false;

    CVector() = default;
    // n elements, plain ones zero; throws COutOfMemoryError when the array cannot be had.
    explicit CVector(int n) {
        if (!init(n)) throw COutOfMemoryError();
    }
    ~CVector() { release(); }

    CVector(const CVector& other) { assignFrom(other); }
    CVector& operator=(const CVector& other) {
        if (this != &other) {
            release();
            assignFrom(other);
        }
        return *this;
    }
    CVector(CVector&& other) noexcept { takeFrom(other); }
    CVector& operator=(CVector&& other) noexcept {
        if (this != &other) {
            release();
            takeFrom(other);
        }
        return *this;
    }

    // Sizes the vector to n elements (reusing the array when n is unchanged) and clears
    // plain element types to zero. Returns false when the array cannot be obtained; the
    // vector is then empty, and the caller throws (RequireAllocated, core/Errors.h).
    bool init(int n) requires(!std::is_same_v<T, double>) { return initImpl(n, true); }
    // double: cleared only when zero is true.
    bool init(int n, bool zero = true) requires std::is_same_v<T, double> {
        return initImpl(n, zero);
    }

    // Grows or shrinks to n elements keeping the first min(n, size) values; new plain
    // elements are zero.
    bool resize(int n) {
        if (n == m_nSize) return true;
        T* data = n > 0 ? allocate(n) : nullptr;
        if (n > 0 && !data) return false;
        const int keep = std::min(n, m_nSize);
        if constexpr (std::is_class_v<T>) {
            for (int i = 0; i < keep; ++i) data[i] = std::move(m_pData[i]);
        } else {
            std::copy(m_pData, m_pData + keep, data);
            std::fill(data + keep, data + n, T{});
        }
        release();
        m_pData = data;
        m_nSize = n;
        return true;
    }

    // Borrows n elements at data; the vector will not release them.
    void share(T* data, int n) {
        release();
        m_pData = data;
        m_nSize = n;
        m_bShared = true;
    }

    void release() {
        if (!m_bShared) freeBlock(m_pData);
        m_pData = nullptr;
        m_nSize = 0;
        m_bShared = false;
    }

    int size() const { return m_nSize; }
    bool empty() const { return m_nSize == 0; }
    T& operator[](int i) {
        assert(i >= 0 && i < m_nSize);
        return m_pData[i];
    }
    const T& operator[](int i) const {
        assert(i >= 0 && i < m_nSize);
        return m_pData[i];
    }
    T* begin() { return m_pData; }
    T* end() { return m_pData + m_nSize; }
    const T* begin() const { return m_pData; }
    const T* end() const { return m_pData + m_nSize; }

    // The largest element (plain types).
    T max() const requires std::is_arithmetic_v<T> {
        assert(m_nSize > 0);
        return *std::max_element(m_pData, m_pData + m_nSize);
    }

  private:
    // Large blocks of plain types come from the thread's open huge-page arena, if any
    // (core/HugeArena.h).
    static void freeBlock(T* p) {
        if constexpr (std::is_arithmetic_v<T>) {
            if (tavrix::detail::ArenaRelease(p)) return;
        }
        delete[] p;
    }

    static T* allocate(int n) {
        if (tavrix::detail::AllocationFaultFor(std::size_t(n) * sizeof(T))) return nullptr;
        if constexpr (std::is_arithmetic_v<T>) {
            const std::size_t bytes = std::size_t(n) * sizeof(T);
            if (n > 0 && n <= tavrix::detail::kMaxVectorElements &&
                bytes >= tavrix::detail::kArenaMinBlock)
                if (void* p = tavrix::detail::ArenaAllocate(bytes)) return static_cast<T*>(p);
        }
        return n <= tavrix::detail::kMaxVectorElements ? new (std::nothrow) T[n] : nullptr;
    }

    bool initImpl(int n, bool clear) {
        if (n < 0) n = 0;
        if (n != m_nSize || m_bShared) {
            release();
            if (n > 0) {
                m_pData = allocate(n);
                if (!m_pData) return false;
            }
            m_nSize = n;
        }
        if (clear && !m_bObjElems) std::fill(m_pData, m_pData + m_nSize, T{});
        return true;
    }

    void assignFrom(const CVector& other) {
        m_bObjElems = other.m_bObjElems;
        if (other.m_nSize > 0) {
            m_pData = allocate(other.m_nSize);
            if (!m_pData) throw COutOfMemoryError();
            std::copy(other.m_pData, other.m_pData + other.m_nSize, m_pData);
            m_nSize = other.m_nSize;
        }
    }

    void takeFrom(CVector& other) noexcept {
        m_nSize = other.m_nSize;
        m_pData = other.m_pData;
        m_bShared = other.m_bShared;
        m_bObjElems = other.m_bObjElems;
        other.m_pData = nullptr;
        other.m_nSize = 0;
        other.m_bShared = false;
    }
};

}  // namespace tavrix
