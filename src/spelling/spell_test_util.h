#pragma once
// Helpers of the spelling tests.
#include <stdio.h>
#include <stdlib.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/res_string.h"
#include "spelling/spell_util.h"
#include "tests/support/temp_dir.h"

namespace spelltest {

// Output of a Python script run with the system interpreter; the script sees the file
// path as sys.argv[1].
inline std::string Python(const std::string& script, const std::string& arg = {})
{
    const std::string cmd = "/usr/bin/python3 -c '" + script + "' '" + arg + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return "popen failed";
    std::string out;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    ::pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Sets (or unsets) an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name)
    {
        if (const char* old = ::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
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

// Replaces the system dictionary folders for the scope.
class ScopedSystemFolders {
public:
    explicit ScopedSystemFolders(std::vector<std::wstring> folders) : m_old(SpellUtil::GetSystemDictionaryFolders())
    {
        SpellUtil::SetSystemDictionaryFolders(std::move(folders));
    }
    ~ScopedSystemFolders() { SpellUtil::SetSystemDictionaryFolders(m_old); }

private:
    std::vector<std::wstring> m_old;
};

// A string table for the scope.
class ScopedStrings {
public:
    explicit ScopedStrings(std::map<uint32_t, std::wstring> table)
    {
        SetResStringLoader([table = std::move(table)](uint32_t id) {
            auto it = table.find(id);
            return it == table.end() ? std::wstring() : it->second;
        });
    }
    ~ScopedStrings() { SetResStringLoader({}); }
};

// An install folder (VISTREL_INSTALL_DIR) with an empty "dic" folder, and no system
// dictionary folders, for the scope.
class InstallDir {
public:
    InstallDir()
        : m_dir("spelling_test"), m_env("VISTREL_INSTALL_DIR", m_dir.path().string() + "/install"),
          m_folders({})
    {
        std::filesystem::create_directories(m_dir.path() / "install/dic");
        std::filesystem::create_directories(m_dir.path() / "user");
    }
    TempDir& dir() { return m_dir; }
    std::wstring Root() const { return m_dir.File("install"); }
    std::wstring User() const { return m_dir.File("user"); }
    std::wstring UserFile(const std::string& name) const { return m_dir.File("user/" + name); }
    // A dictionary pair named stem in the install's "dic" folder.
    void AddDictionary(const std::string& stem, const std::string& words,
                       const std::string& aff = "SET UTF-8\nTRY esianrtolcdugmphbyfvkwzESIANRTOLCDUGMPHBYFVKWZ'\n")
    {
        size_t n = 0;
        for (char c : words)
            n += c == '\n';
        m_dir.Write("install/dic/" + stem + ".aff", aff);
        m_dir.Write("install/dic/" + stem + ".dic", std::to_string(n) + "\n" + words);
    }

private:
    TempDir m_dir;
    ScopedEnv m_env;
    ScopedSystemFolders m_folders;
};

} // namespace spelltest
