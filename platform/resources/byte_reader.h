#pragma once
// Bounded little-endian reading of stored resource formats: every read checks the bytes
// left and fails instead of reading past the end.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace resread {

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> b, size_t at = 0) : m_b(b), m_at(at <= b.size() ? at : b.size()) {}

    size_t Pos() const { return m_at; }
    size_t Left() const { return m_b.size() - m_at; }
    const uint8_t* Here() const { return m_b.data() + m_at; }

    template <typename T>
    bool Get(T& v)
    {
        if (Left() < sizeof(T))
            return false;
        std::memcpy(&v, Here(), sizeof(T));
        m_at += sizeof(T);
        return true;
    }

    bool Skip(size_t n)
    {
        if (Left() < n)
            return false;
        m_at += n;
        return true;
    }

    // To the next multiple of n from the start of the bytes; false past the end.
    bool Align(size_t n)
    {
        size_t pad = (n - m_at % n) % n;
        return Skip(pad);
    }

    // UTF-16 text up to its zero unit.
    bool Text16(std::u16string& out)
    {
        out.clear();
        for (uint16_t u;;) {
            if (!Get(u))
                return false;
            if (u == 0)
                return true;
            out.push_back(char16_t(u));
        }
    }

private:
    std::span<const uint8_t> m_b;
    size_t m_at;
};

inline bool Fail(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace resread
