// Little-endian readers and writers over standard streams for the model files.
// CRecordReader checks every read against the bytes left in the stream, so a count taken
// from a file can be capped before anything is allocated; a short read throws CTavrixError.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <type_traits>

#include "core/Error.h"
#include "core/Vector.h"

namespace tavrix::io {

// Reads fixed-size little-endian values and blocks from a stream. Every failure throws
// CTavrixError with the name of the field that could not be read.
class CRecordReader {
  public:
    // in must stay open while the reader is used. The bytes left are measured once by
    // seeking; a stream that cannot seek gets no size cap (reads are still checked).
    explicit CRecordReader(std::istream& in) : m_in(in) {
        const std::streampos pos = in.tellg();
        if (pos != std::streampos(-1)) {
            in.seekg(0, std::ios::end);
            const std::streampos end = in.tellg();
            in.seekg(pos);
            if (end != std::streampos(-1) && in) m_nLeft = std::int64_t(end - pos);
        }
        in.clear(in.rdstate() & ~std::ios::eofbit);
    }

    // Bytes not yet read, or -1 when the stream size is unknown.
    std::int64_t Left() const { return m_nLeft; }

    // Throws unless count elements of elemSize bytes can still be read.
    void Require(std::int64_t count, std::int64_t elemSize, const std::string& field) const {
        if (count < 0) throw CTavrixError(field + ": negative count " + std::to_string(count));
        if (m_nLeft >= 0 && count > m_nLeft / elemSize)
            throw CTavrixError(field + ": " + std::to_string(count) + " entries of " +
                               std::to_string(elemSize) + " bytes pass the end of the file");
    }

    void Bytes(void* dst, std::int64_t n, const std::string& field) {
        Require(n, 1, field);
        if (n == 0) return;
        m_in.read(static_cast<char*>(dst), std::streamsize(n));
        if (m_in.gcount() != std::streamsize(n))
            throw CTavrixError(field + ": the file ends early");
        if (m_nLeft >= 0) m_nLeft -= n;
    }

    // Reads one value of an arithmetic type stored little-endian.
    template <typename T>
    T Value(const std::string& field) {
        static_assert(std::is_arithmetic_v<T>);
        unsigned char raw[sizeof(T)];
        Bytes(raw, sizeof(T), field);
        return FromLittle<T>(raw);
    }

    // Reads n little-endian doubles into dst.
    void Doubles(double* dst, std::int64_t n, const std::string& field) {
        Require(n, 8, field);
        Bytes(dst, n * 8, field);
        if constexpr (std::endian::native != std::endian::little)
            for (std::int64_t i = 0; i < n; ++i) dst[i] = FromLittle<double>(dst + i);
    }

    // Reads n little-endian floats into dst.
    void Floats(float* dst, std::int64_t n, const std::string& field) {
        Require(n, 4, field);
        Bytes(dst, n * 4, field);
        if constexpr (std::endian::native != std::endian::little)
            for (std::int64_t i = 0; i < n; ++i) dst[i] = FromLittle<float>(dst + i);
    }

    // The next byte without consuming it; throws at the end of the file.
    unsigned char Peek(const std::string& field) {
        const int c = m_in.peek();
        if (c == std::char_traits<char>::eof()) throw CTavrixError(field + ": the file ends early");
        return static_cast<unsigned char>(c);
    }

    template <typename T>
    static T FromLittle(const void* src) {
        using U = std::conditional_t<
            sizeof(T) == 1, std::uint8_t,
            std::conditional_t<sizeof(T) == 2, std::uint16_t,
                               std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
        const auto* b = static_cast<const unsigned char*>(src);
        U u = 0;
        for (unsigned i = 0; i < sizeof(T); ++i) u |= U(U(b[i]) << (8 * i));
        return std::bit_cast<T>(u);
    }

  private:
    std::istream& m_in;
    std::int64_t m_nLeft = -1;
};

// Writes little-endian values and blocks. Stream failures are left in the stream state;
// the caller checks it once at the end.
class CRecordWriter {
  public:
    explicit CRecordWriter(std::ostream& out) : m_out(out) {}

    void Bytes(const void* src, std::int64_t n) {
        if (n > 0) m_out.write(static_cast<const char*>(src), std::streamsize(n));
    }
    void Zeros(int n) {
        static const char zeros[16] = {};
        while (n > 0) {
            const int k = n < 16 ? n : 16;
            m_out.write(zeros, k);
            n -= k;
        }
    }

    template <typename T>
    void Value(T v) {
        static_assert(std::is_arithmetic_v<T>);
        unsigned char raw[sizeof(T)];
        ToLittle(v, raw);
        m_out.write(reinterpret_cast<const char*>(raw), sizeof(T));
    }

    void Doubles(const double* src, std::int64_t n) {
        if constexpr (std::endian::native == std::endian::little) {
            Bytes(src, n * 8);
        } else {
            for (std::int64_t i = 0; i < n; ++i) Value(src[i]);
        }
    }

    bool Good() const { return bool(m_out); }

    template <typename T>
    static void ToLittle(T v, unsigned char* dst) {
        using U = std::conditional_t<
            sizeof(T) == 1, std::uint8_t,
            std::conditional_t<sizeof(T) == 2, std::uint16_t,
                               std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
        const U u = std::bit_cast<U>(v);
        for (unsigned i = 0; i < sizeof(T); ++i) dst[i] = static_cast<unsigned char>(u >> (8 * i));
    }

  private:
    std::ostream& m_out;
};

// Writes a member's feature list: its length (int32) and one byte a feature type; a null
// list is written as length 0. The member keeps the list it was written with: kept becomes
// a copy of features unless it is that list already (a null list leaves kept as it is).
inline void WriteFeatureList(CRecordWriter& w, const CVector<unsigned char>* features,
                             CVector<unsigned char>& kept) {
    if (!features) {
        w.Value<std::int32_t>(0);
        return;
    }
    w.Value<std::int32_t>(features->size());
    w.Bytes(features->m_pData, features->size());
    if (features != &kept) kept = *features;
}

}  // namespace tavrix::io
