#pragma once
// Shape archives written by an independent Python script: the script runs once per test
// suite into a temporary folder, and the tests load, store and compare its files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/archive/archive.h"
#include "shapes/shape.h"
#include "tests/support/temp_dir.h"

namespace archive_fixtures {

inline std::vector<uint8_t> ReadAll(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// The shape an archive holds; `clipboard` reads it as clipboard data does.
inline std::unique_ptr<kShape> Load(const std::vector<uint8_t>& bytes, bool clipboard = false)
{
    CArchive ar{std::span<const uint8_t>(bytes)};
    ar.m_fromSharedMemory = clipboard;
    return ar.ReadObject<kShape>();
}

inline std::vector<uint8_t> Store(const kShape& s)
{
    CArchive ar;
    ar.WriteObject(&s);
    return ar.TakeStoredBytes();
}

// Base of a suite whose SetUpTestSuite calls WriteFixtures with its script (a path below
// the test data folder); Bytes(name) reads "<name>.bin" of that run.
class ScriptFixtures : public ::testing::Test {
protected:
    static void WriteFixtures(const char* script)
    {
        dir = std::make_unique<TempDir>("archive_fixtures");
        const std::string cmd =
            (std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/") + script + " " + dir->path().string();
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    static void TearDownTestSuite() { dir.reset(); }
    static std::vector<uint8_t> Bytes(const std::string& name) { return ReadAll(dir->path() / (name + ".bin")); }

    // Each named file loads as the class and stores back as the file `storedAs` (what an
    // older schema is stored as, or the file itself).
    struct StoreBack {
        const char* name;
        const char* cls;
        const char* storedAs;
    };
    static void ExpectStoresBack(std::initializer_list<StoreBack> rows)
    {
        for (const StoreBack& r : rows) {
            SCOPED_TRACE(r.name);
            const auto bytes = Bytes(r.name);
            ASSERT_FALSE(bytes.empty());
            std::unique_ptr<kShape> s = Load(bytes);
            ASSERT_TRUE(s);
            EXPECT_STREQ(s->GetRuntimeClass()->m_lpszClassName, r.cls);
            EXPECT_EQ(Store(*s), Bytes(r.storedAs));
        }
    }
    static inline std::unique_ptr<TempDir> dir;
};

} // namespace archive_fixtures
