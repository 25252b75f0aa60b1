// Headless checks of the host app: without a display the run ends at once.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "ui/base/gui_test_support.h"
#include "ui/base/host_app.h"

namespace {

// Unsets a variable for the test's duration.
class ScopedUnsetEnv {
public:
    explicit ScopedUnsetEnv(const char* name) : m_name(name)
    {
        if (const char* v = std::getenv(name))
            m_old = v;
        unsetenv(name);
    }
    ~ScopedUnsetEnv()
    {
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
    driver.exitInstance = [] { return 166; };
    char prog[] = "Vistrel";
    char opt[] = "--sync";
    char* argv[] = {prog, opt, nullptr};
    EXPECT_EQ(ui::RunInteractive(2, argv, driver), 1);
    EXPECT_EQ(driver.log, (std::vector<std::string>{"ExitInstance"}));
    EXPECT_STREQ(argv[1], "--sync"); // the caller's vector is untouched
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    unsetenv("LC_ALL");
}

} // namespace
