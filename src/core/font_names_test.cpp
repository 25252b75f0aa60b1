// Installed font names through fontconfig, on the test font configuration.
#include "core/font_names.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <string>

#include "core/text_util.h"

TEST(FontNames, FamiliesOfTheConfigurationSortedOnce)
{
    const char* old = ::getenv("FONTCONFIG_FILE");
    // Copied, because setenv may invalidate the pointer that getenv returned.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("FONTCONFIG_FILE", (std::string(VISTREL_TEST_DATA_DIR) + "/fonts.conf").c_str(), 1);
    // The fresh enumeration is used, as the cached list could come from another configuration. The
    // variable is restored before the checks, so a failing one cannot leave it changed.
    const std::vector<std::wstring> names = EnumerateInstalledFontNames();
    if (saved)
        ::setenv("FONTCONFIG_FILE", saved->c_str(), 1);
    else
        ::unsetenv("FONTCONFIG_FILE");

    auto has = [&](const wchar_t* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    EXPECT_TRUE(has(L"DejaVu Sans"));
    EXPECT_TRUE(has(L"Liberation Sans"));
    EXPECT_FALSE(has(L"Arial")); // an alias is no installed face
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return GlobalUtil::CompareNoCase(a, b) < 0;
    }));
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    // Equal addresses show that both calls return the same cached list; its content depends on the
    // machine and is not checked.
    EXPECT_EQ(&GetInstalledFontNames(), &GetInstalledFontNames());
}
