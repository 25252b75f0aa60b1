/*
 * Checks the version text for install folders: 5.9 and 6.4 shorten to the major number, while 6.5
 * and 8.0 keep the minor, even when it is zero.
 */
#include "core/version_info.h"
#include "shell/globals_mgr.h"

#include <gtest/gtest.h>

TEST(VersionInfo, InstallFolderVersionText)
{
    struct Case {
        const wchar_t* version;
        const wchar_t* text;
    };
    const Case cases[] = {{L"5.9.0.0", L"5"}, {L"6.4.0.0", L"6"}, {L"6.5.0.0", L"6.5"}, {L"8.0.0.0", L"8.0"}};
    for (const auto& c : cases)
        EXPECT_EQ(CGlobalsMgr::GetInstallVersionText(CVersionInfo(c.version)), c.text) << c.version;
}
