// Headless checks of the host app: without a display the run ends at once.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include <cstdint>
#include <utility>
#include <vector>

#include <wx/translation.h>

#include "tests/support/temp_dir.h"
#include "ui/base/gui_test_support.h"
#include "ui/base/host_app.h"
#include "ui/base/toolkit_catalog.h"

namespace {

// Unsets a variable for the test's duration.
class ScopedUnsetEnv {
public:
    // getenv returns a pointer into the environment, so the old value is copied before unsetenv.
    // The name is kept as a bare pointer and must outlive the object, as a literal does.
    explicit ScopedUnsetEnv(const char* name) : m_name(name)
    {
        if (const char* v = std::getenv(name))
            m_old = v;
        unsetenv(name);
    }
    ~ScopedUnsetEnv()
    {
        // An empty m_old means the variable was not set at the start, and then the destructor
        // leaves the environment alone.
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(RunInteractive, WithoutDisplayRunsTheExitSequenceAndReturnsOne)
{
    ScopedUnsetEnv display("DISPLAY"), wayland("WAYLAND_DISPLAY"), backend("GDK_BACKEND");
    setenv("LC_ALL", "de_DE.UTF-8", 1); // a desktop locale must not reach LC_NUMERIC
    ui::test::ScriptedDriver driver;
    // The driver's own exit code is 166 while the run must return 1, which shows that the code is
    // not passed on without a display.
    driver.exitInstance = [] { return 166; };
    char prog[] = "Vistrel";
    char opt[] = "--sync";
    char* argv[] = {prog, opt, nullptr};
    EXPECT_EQ(ui::RunInteractive(2, argv, driver), 1);
    // One log entry proves that the exit step ran and that no start-up step was logged before it.
    EXPECT_EQ(driver.log, (std::vector<std::string>{"ExitInstance"}));
    EXPECT_STREQ(argv[1], "--sync"); // the caller's vector is untouched
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    unsetenv("LC_ALL");
}

// A little-endian message catalog of the given (msgid, msgstr) pairs, sorted by msgid.
std::string MessageCatalog(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string out;
    auto put = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(char((v >> (8 * i)) & 0xFF));
    };
    const uint32_t n = uint32_t(entries.size());
    // Strings begin after 28 header bytes and two tables of 8 bytes per entry. With three entries
    // the tables are at 28 and 52 and the strings at 76.
    uint32_t at = 28 + 16 * n;
    put(0x950412de), put(0), put(n), put(28), put(28 + 8 * n), put(0), put(at);
    std::string strings;
    std::vector<std::pair<uint32_t, uint32_t>> originals, translations;
    // The offset is taken before the string is appended, and the length leaves out the closing
    // zero. With three entries "" is at 76, "Cancel" at 77 with length 6, and "Close" at 84.
    for (const auto& e : entries)
        originals.emplace_back(uint32_t(e.first.size()), at + uint32_t(strings.size())), strings += e.first + '\0';
    for (const auto& e : entries)
        translations.emplace_back(uint32_t(e.second.size()), at + uint32_t(strings.size())), strings += e.second + '\0';
    // Originals go first, because the header gives their table the lower offset.
    for (const auto& table : {originals, translations})
        for (const auto& [length, offset] : table)
            put(length), put(offset);
    return out + strings;
}

// The toolkit's own texts come from the locale's catalog when it is a catalog; otherwise
// they stay English.
TEST(ToolkitCatalog, TheLocalesCatalogTranslatesTheToolkitsTexts)
{
    // The translations are global to the process, so the English results below mean something only
    // if none are installed yet.
    ASSERT_EQ(wxTranslations::Get(), nullptr);
    TempDir dir("toolkit_catalog");
    dir.Write("es-ES/wxstd-es.mo", MessageCatalog({{"", "Content-Type: text/plain; charset=UTF-8\n"},
                                                    {"Cancel", "Cancelar"},
                                                    {"Close", "Cerrar"}}));
    dir.Write("es-ES/bad.mo", "not a catalog");
    struct Case {
        std::string file;
        bool used;
    } cases[] = {{"", false}, {"es-ES/none.mo", false}, {"es-ES/bad.mo", false}, {"es-ES/wxstd-es.mo", true}};
    // The unusable files come first: once the good catalog is installed, "Cancel" would be
    // translated in later cases too.
    for (const Case& c : cases) {
        const std::wstring file = c.file.empty() ? std::wstring() : dir.File(c.file);
        EXPECT_EQ(ui::UseToolkitCatalog(file, L"es-ES"), c.used) << c.file;
        EXPECT_EQ(wxGetTranslation("Cancel"), c.used ? "Cancelar" : "Cancel") << c.file;
    }
    EXPECT_EQ(wxGetTranslation("Close"), "Cerrar");
    // A text that the catalog lacks comes back unchanged.
    EXPECT_EQ(wxGetTranslation("Help"), "Help");
    // Removes the installed catalog, so that other tests in the process see English texts again.
    wxTranslations::Set(nullptr);
}

} // namespace
