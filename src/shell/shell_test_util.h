#pragma once
// Helpers of the shell's tests: a temporary folder and environment overrides that are
// undone when the test ends, and a fixture on a relocated installation.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "core/appdata_path.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/product_family.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "platform/resources/resource_library.h"
#include "tests/support/temp_dir.h"

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = ::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

inline std::string ReadText(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A copy of the installation, with the built en-US resource library, in a temporary
// folder: the install, data and user folders point into it and the log is written there.
class RelocatedInstallTest : public ::testing::Test {
protected:
    RelocatedInstallTest(std::string_view dirPrefix, std::wstring logName)
        : dir(dirPrefix), m_logName(std::move(logName))
    {
    }

    // The built en-US resource library.
    static std::filesystem::path Lingpak()
    {
        return std::filesystem::path(VISTREL_BINARY_DIR) / "bin" / "Locale" / "en-US" / "Lingpak_en-US.so";
    }

    void SetUp() override
    {
        const std::filesystem::path source =
            std::filesystem::path(VISTREL_TEST_DATA_DIR) / ".." / ".." / "apps" / "vistrel" / "install";
        std::filesystem::copy(source, install, std::filesystem::copy_options::recursive);
        std::filesystem::copy_file(Lingpak(), install / "Locale" / "en-US" / "Lingpak_en-US.so");
        m_logMask = Log::GetLogger().GetMask();
        ASSERT_TRUE(Log::GetLogger().InitLogFile(dir.File("logs"), 0, m_logName));
    }
    // Every process-wide setting the globals manager installs is put back, so that tests
    // run in one process in any order.
    void TearDown() override
    {
        SetResStringLoader({});
        ResourceLibrary::SetCurrent(nullptr);
        SetLocalizedStringLoader({});
        FileUtil::SetFolderProvider({});
        kAppdataPath::SetDataFolderProvider({});
        CSettingsMgr::SetUserLocaleProvider({});
        SetRunningProductName(L"Vistrel");
        Log::GetLogger().SetMask(m_logMask);
        Log::GetLogger().Close();
    }

    TempDir dir;
    std::filesystem::path install = dir / "install";
    std::filesystem::path data = dir / "data";
    std::filesystem::path user = dir / "user";
    ScopedEnv envInstall{"VISTREL_INSTALL_DIR", install.string()};
    ScopedEnv envData{"VISTREL_DATA_DIR", data.string()};
    ScopedEnv envUser{"VISTREL_USER_DIR", user.string()};
    ScopedEnv envLocale{"LC_ALL", "en_US.UTF-8"};

private:
    std::wstring m_logName;
    uint32_t m_logMask = 0;
};
