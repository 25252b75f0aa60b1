/*
 * Checks the path helpers and then that program sources use them. The first test runs in the C
 * locale, where a conversion through the locale would fail on the non-ASCII names, and compares
 * raw bytes in both directions. The guard tests share one line matcher: one runs it on sample
 * lines with known answers, the other over the source tree, where a hit is a failure. A change to
 * the patterns therefore needs a sample line to go with it.
 */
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
        // With a null locale this only asks for the current name. The text is copied because a
        // later setlocale call may overwrite it.
        m_saved = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "C");
        m_global = std::locale::global(std::locale::classic());
    }
    void TearDown() override
    {
        // Installing a named C++ locale also sets the C locale, so the saved C locale is put back
        // last and has the final word.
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
    // The same text through both helpers: FsPathOf keeps the backslash, ToFsPath turns it into
    // "/".
    EXPECT_EQ(FileUtil::FsPathOf(L"a\\b\u00e4").native(), "a\\b\xc3\xa4");
    EXPECT_EQ(FileUtil::ToFsPath(L"a\\b\u00e4").native(), "a/b\xc3\xa4");
    // The byte DF opens a two-byte UTF-8 sequence and "e" cannot continue it, so this is not valid
    // UTF-8. The literal is split because a hex escape would take the "e" as another digit.
    const std::string latin1 = "/tmp/Stra\xdf" "e";
    EXPECT_EQ(FileUtil::FsPathOf(FileUtil::FromFsPath(fs::path(latin1))).native(), latin1);

    TempDir dir("fs_path");
    const fs::path file = FileUtil::FsPathOf(dir.File("\u00c4rger \u00df.txt"));
    std::ofstream(file) << "x";
    // Looks the file up by its raw UTF-8 bytes, so the name on disk is checked without the helper
    // that made it.
    EXPECT_TRUE(fs::is_regular_file(dir / "\xc3\x84rger \xc3\x9f.txt"));
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(FileUtil::FromFsPath(entry.path().filename()), L"\u00c4rger \u00df.txt");
}

namespace {

// A line that converts between wide text and a path through the locale: a path's
// wstring(), or a path made from wide text (a wide literal, a std::wstring, a c_str()),
// a wide name joined or set on a path, u8path.
bool ConvertsThroughLocale(const std::string& line)
{
    // Plain searches spare most lines the slower regex. Each text searched for must occur in
    // whatever its regex can match, or matches would be lost.
    const auto has = [&line](const char* text) { return line.find(text) != std::string::npos; };
    static const std::regex toWide(R"(\.(generic_)?wstring\(\))");
    // The first pattern takes a wide literal or a std::wstring being constructed; in a parameter
    // list such as ToPath(std::wstring_view text) a name follows the type, so it does not match.
    // The second needs a variable name between "path" and "=", which lets a string variable called
    // path through. The third takes c_str() on narrow strings too, as the line does not show the
    // type.
    static const std::regex fromWide[] = {
        std::regex(R"(\bpath\s*(\s\w+\s*)?[({]\s*(LR?"|std::wstring(_view)?\s*[({]))"),
        std::regex(R"(\bpath\s+\w+\s*=\s*LR?")"),
        std::regex(R"(\bpath\s*(\s\w+\s*)?[({]\s*[\w.:>-]+\.w?c_str\(\)\s*[)}])"),
    };
    static const std::regex wideArgument(R"(\b(fs|filesystem)::\w+\s*\(\s*LR?")");
    // The character before the slash may not be "/" or "*", so the end of a comment mark before a
    // wide literal is not taken for a join.
    static const std::regex joinWide(R"((^|[^/*])/=?\s*LR?")");
    static const std::regex setWide(R"(\.replace_(extension|filename)\(\s*LR?")");
    static const std::regex u8path(R"(\bu8path\s*\()");
    if (has("wstring()") && std::regex_search(line, toWide))
        return true;
    // Both spellings are needed: a raw literal has an R between the L and the quote.
    const bool wide = has("L\"") || has("LR\"");
    if (has("path") && (wide || has("std::wstring") || has("c_str()")))
        for (const std::regex& p : fromWide)
            if (std::regex_search(line, p))
                return true;
    if (wide && has("::") && std::regex_search(line, wideArgument))
        return true;
    if (wide && has("/") && std::regex_search(line, joinWide))
        return true;
    if (wide && has("replace_") && std::regex_search(line, setWide))
        return true;
    return has("u8path") && std::regex_search(line, u8path);
}

} // namespace

TEST(FsPathGuard, PatternsFindLocaleConversionsOnly)
{
    // The lines marked false are near misses, each close to one of the patterns or filters; they
    // keep a widened pattern from reporting harmless code.
    const struct {
        const char* line;
        bool found;
    } cases[] = {
        {"const std::wstring text = p.wstring();", true},
        {"name = entry.path().filename().generic_wstring();", true},
        {"const auto p = std::filesystem::path(L\"/tmp/x\");", true},
        {"fs::path p{LR\"(C:\\x)\"};", true},
        {"const fs::path target(std::wstring(name));", true},
        {"return std::filesystem::path(std::wstring_view(text));", true},
        {"std::filesystem::path folder = L\"/opt\";", true},
        {"return fs::path(name.c_str());", true},
        {"auto p = std::filesystem::path(label.wc_str());", true},
        {"const auto file = dir / L\"image.jpg\";", true},
        {"target /= L\"svg\";", true},
        {"p.replace_extension(L\".svg\");", true},
        {"if (fs::exists(L\"/tmp\", ec))", true},
        {"const auto p = fs::u8path(text);", true},
        {"const fs::path p = FileUtil::FsPathOf(L\"/tmp/x\");", false},
        {"return fs::path(Unicode::ToUtf8(name)) / Unicode::ToUtf8(leaf);", false},
        {"const auto file = dir / \"image.jpg\";", false},
        {"std::wstring path = L\"ALL\\\\ALL\\\\\";", false},
        {"text += L\"/\" + name + L\"/\";", false},
        {"const std::wstring name = FileUtil::FromFsPath(p.filename());", false},
        {"Open(name.c_str(), L\"rb\");", false},
        {"settings.GetPath(L\"Folders\");", false},
        {"std::filesystem::path ToPath(std::wstring_view text)", false},
        {"fs::path FolderFile(const std::wstring& folder, const wchar_t* extension)", false},
        {"// comment // L\"x\"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConvertsThroughLocale(c.line), c.found) << c.line;
}

// Program code converts paths with the helpers above: the locale's conversion throws on
// the first name outside ASCII. Test sources may use it.
TEST(FsPathGuard, ProgramSourcesHaveNoLocalePathConversion)
{
    const fs::path root = fs::path(VISTREL_TEST_DATA_DIR).parent_path().parent_path();
    // Matched against the whole path: the endings are anchored at the extension, and "fuzz_"
    // counts only at the start of the file name, not of a folder.
    const std::regex testFile(R"((_test|_guitest|_golden|_bench|_fixture|test_util|test_support|test_world|golden_support)\.(cpp|h)$|(^|/)fuzz_[^/]*$)");
    size_t scanned = 0;
    std::vector<std::string> found;
    for (const char* top : {"src", "platform", "ombrel", "parvex", "apps"}) {
        // The iterator throws when a folder does not exist, so a renamed one fails the test
        // instead of going unscanned.
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string name = entry.path().string();
            if (!entry.is_regular_file() || !(name.ends_with(".cpp") || name.ends_with(".h")) ||
                std::regex_search(name, testFile))
                continue;
            ++scanned;
            std::ifstream in(entry.path());
            std::string line;
            // Lines are tested as plain text, comments included, and counted from 1 for the
            // report.
            for (int n = 1; std::getline(in, line); ++n)
                if (ConvertsThroughLocale(line))
                    found.push_back(entry.path().lexically_relative(root).string() + ":" + std::to_string(n));
        }
    }
    // Without this, a scan that found hardly any files would pass with no hits.
    EXPECT_GT(scanned, 500u);
    EXPECT_EQ(found, std::vector<std::string>{});
}
