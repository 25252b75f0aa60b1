/*
 * Generates repeatable test data and moves it through storage streams or plain files as whole byte
 * vectors, so a test can compare what it wrote with what it read.
 */
#pragma once
// Helpers shared by the storage tests: a temporary folder and stream shortcuts.
#include "platform/storage/compound_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace storage_test {

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRO = STGM_READ | STGM_SHARE_EXCLUSIVE;

// The same size and seed give the same bytes. The low bits of such a generator repeat quickly, so
// bits 16 to 23 are used; seed 0 starts with byte 198.
inline std::vector<uint8_t> Pattern(size_t size, unsigned seed)
{
    std::vector<uint8_t> v(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return v;
}

// Returns void because the ASSERT macros need it; a failure leaves this helper, not the calling
// test.
inline void PutStream(IStorage& stg, const std::wstring& name, const std::vector<uint8_t>& data)
{
    StreamPtr s;
    ASSERT_EQ(stg.CreateStream(name, kRW | STGM_CREATE, s), S_OK);
    ASSERT_EQ(s->WriteAll(data.data(), data.size()), S_OK);
}

// A failed open also gives an empty vector, so pass result to tell it from an empty stream.
inline std::vector<uint8_t> GetStream(IStorage& stg, const std::wstring& name, HRESULT* result = nullptr)
{
    StreamPtr s;
    std::vector<uint8_t> data;
    HRESULT hr = stg.OpenStream(name, kRO, s);
    if (SUCCEEDED(hr))
        hr = s->ReadAll(data);
    if (result)
        *result = hr;
    return data;
}

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline CLSID MakeClsid(uint32_t n)
{
    CLSID c;
    c.Data1 = n;
    c.Data2 = 0x1234;
    c.Data3 = 0x5678;
    for (int i = 0; i < 8; ++i)
        c.Data4[i] = uint8_t(n + i);
    return c;
}

} // namespace storage_test
