#pragma once
// The English string table of the source tree (locale/en-US/strings.txt) for tests:
// read as a map, written back with changed texts, installed as the core's string loader
// for the life of a ScopedStringTable, or before every test of a test program.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/res_string.h"
#include "platform/win32/unicode.h"

namespace test_strings {

inline std::filesystem::path EnglishSourcePath()
{
    return std::filesystem::path(VISTREL_TEST_DATA_DIR) / ".." / ".." / "locale" / "en-US" / "strings.txt";
}

// `<id> "<text>"` lines; \n \r \t \\ and \" are escapes. Other lines are skipped.
inline std::map<uint32_t, std::wstring> ReadSource(const std::filesystem::path& path)
{
    std::map<uint32_t, std::wstring> table;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t open = line.find('"'), close = line.rfind('"');
        if (open == std::string::npos || close <= open || line.empty() || line[0] < '0' || line[0] > '9')
            continue;
        std::string text;
        for (size_t i = open + 1; i < close; ++i) {
            char c = line[i];
            if (c == '\\' && i + 1 < close) {
                const char e = line[++i];
                c = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
            }
            text += c;
        }
        table[uint32_t(std::stoul(line.substr(0, open)))] = Unicode::FromUtf8(text);
    }
    return table;
}

inline void WriteSource(const std::filesystem::path& path, const std::map<uint32_t, std::wstring>& table)
{
    std::ofstream out(path, std::ios::binary);
    for (const auto& [id, text] : table) {
        std::string escaped;
        for (char c : Unicode::ToUtf8(text)) {
            switch (c) {
            case '\n': escaped += "\\n"; break;
            case '\r': escaped += "\\r"; break;
            case '\t': escaped += "\\t"; break;
            case '\\': escaped += "\\\\"; break;
            case '"': escaped += "\\\""; break;
            default: escaped += c;
            }
        }
        out << id << " \"" << escaped << "\"\n";
    }
}

// The English table, with changes applied, as the string loader.
class ScopedStringTable {
public:
    explicit ScopedStringTable(const std::map<uint32_t, std::wstring>& changes = {})
    {
        auto table = std::make_shared<std::map<uint32_t, std::wstring>>(ReadSource(EnglishSourcePath()));
        for (const auto& [id, text] : changes)
            (*table)[id] = text;
        SetResStringLoader([table](uint32_t id) {
            const auto it = table->find(id);
            return it == table->end() ? std::wstring() : it->second;
        });
    }
    ~ScopedStringTable() { SetResStringLoader({}); }
    ScopedStringTable(const ScopedStringTable&) = delete;
    ScopedStringTable& operator=(const ScopedStringTable&) = delete;
};

// Installs the English table before each test starts (a test may install its own) and
// removes every loader when it ends. Call once, from a static initialiser of the test
// program: `const bool g_... = test_strings::EnglishForEveryTest();`.
inline bool EnglishForEveryTest()
{
    struct Listener : ::testing::EmptyTestEventListener {
        std::shared_ptr<const std::map<uint32_t, std::wstring>> table =
            std::make_shared<const std::map<uint32_t, std::wstring>>(ReadSource(EnglishSourcePath()));
        void OnTestStart(const ::testing::TestInfo&) override
        {
            SetResStringLoader([t = table](uint32_t id) {
                const auto it = t->find(id);
                return it == t->end() ? std::wstring() : it->second;
            });
        }
        void OnTestEnd(const ::testing::TestInfo&) override { SetResStringLoader({}); }
    };
    ::testing::UnitTest::GetInstance()->listeners().Append(new Listener);
    return true;
}

} // namespace test_strings
