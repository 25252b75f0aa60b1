#include "core/fs_path.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <locale>
#include <regex>
#include <string>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The process in the C locale (as the program runs), restored afterwards.
class FsPathInCLocale : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "C");
        m_global = std::locale::global(std::locale::classic());
    }
    void TearDown() override
    {
        std::locale::global(m_global);
        std::setlocale(LC_ALL, m_saved.c_str());
    }

private:
    std::string m_saved;
    std::locale m_global;
};

} // namespace

// Names outside ASCII convert both ways byte for byte; separators stay as written unless
// the program form is asked for; bytes that are no UTF-8 come back as they were.
TEST_F(FsPathInCLocale, PathsConvertThroughUtf8BothWays)
{
    struct Case {
        const wchar_t* wide;
        const char* bytes;
    } cases[] = {
        {L"/home/u/F\u00e4lle/Stra\u00dfe.vqs", "/home/u/F\xc3\xa4lle/Stra\xc3\x9f" "e.vqs"},
        {L"/tmp/\u041f\u0430\u043f\u043a\u0430/a.png", "/tmp/\xd0\x9f\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0/a.png"},
        {L"plain/name.txt", "plain/name.txt"},
        {L"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(FileUtil::FsPathOf(c.wide).native(), c.bytes);
        EXPECT_EQ(FileUtil::FromFsPath(fs::path(c.bytes)), c.wide);
    }
    EXPECT_EQ(FileUtil::FsPathOf(L"a\\b\u00e4").native(), "a\\b\xc3\xa4");
    EXPECT_EQ(FileUtil::ToFsPath(L"a\\b\u00e4").native(), "a/b\xc3\xa4");
    const std::string latin1 = "/tmp/Stra\xdf" "e";
    EXPECT_EQ(FileUtil::FsPathOf(FileUtil::FromFsPath(fs::path(latin1))).native(), latin1);

    TempDir dir("fs_path");
    const fs::path file = FileUtil::FsPathOf(dir.File("\u00c4rger \u00df.txt"));
    std::ofstream(file) << "x";
    EXPECT_TRUE(fs::is_regular_file(dir / "\xc3\x84rger \xc3\x9f.txt"));
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(FileUtil::FromFsPath(entry.path().filename()), L"\u00c4rger \u00df.txt");
}

// Program code converts paths with the helpers above: a path's wstring() goes through the
// locale and throws on the first name outside ASCII. Test sources may use it.
TEST(FsPathGuard, ProgramSourcesHaveNoLocalePathConversion)
{
    const fs::path root = fs::path(VISTREL_TEST_DATA_DIR).parent_path().parent_path();
    const std::regex testFile(R"((_test|_guitest|_golden|_bench|_fixture|test_util|test_support|test_world|golden_support)\.(cpp|h)$|(^|/)fuzz_[^/]*$)");
    const std::regex conversion(R"(\.(generic_)?wstring\(\))");
    size_t scanned = 0;
    std::vector<std::string> found;
    for (const char* top : {"src", "platform", "ombrel", "parvex", "apps"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string name = entry.path().string();
            if (!entry.is_regular_file() || !(name.ends_with(".cpp") || name.ends_with(".h")) ||
                std::regex_search(name, testFile))
                continue;
            ++scanned;
            std::ifstream in(entry.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n)
                if (line.find("wstring()") != std::string::npos && std::regex_search(line, conversion))
                    found.push_back(entry.path().lexically_relative(root).string() + ":" + std::to_string(n));
        }
    }
    EXPECT_GT(scanned, 500u);
    EXPECT_EQ(found, std::vector<std::string>{});
}
