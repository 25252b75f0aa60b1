#pragma once
// Test helpers of the symbol library: the log written during a test, the fixture
// library relocated through VISTREL_INSTALL_DIR, and small file helpers.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/log.h"
#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"

namespace symtest {

inline std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& text)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

inline std::filesystem::path DataDir() { return std::filesystem::path(VISTREL_TEST_DATA_DIR) / "symbols"; }

// Lines logged while the object lives (the process-wide logger writes to a file in a
// temporary folder; closed again at the end).
class LogCapture {
public:
    LogCapture() : m_dir("symlog")
    {
        auto& logger = Log::GetLogger();
        m_mask = logger.GetMask();
        logger.SetMask(Log::kDefaultMask);
        logger.InitLogFile(Unicode::FromUtf8(m_dir.path().string()), 0, L"sym");
    }
    ~LogCapture()
    {
        Log::GetLogger().Close();
        Log::GetLogger().SetMask(m_mask);
    }
    std::string Text()
    {
        Log::GetLogger().Flush();
        return ReadFile(Unicode::ToUtf8(Log::GetLogger().GetLogFilePath()));
    }
    bool Has(const std::string& needle) { return Text().find(needle) != std::string::npos; }
    size_t Count(const std::string& needle)
    {
        const std::string t = Text();
        size_t n = 0;
        for (size_t pos = t.find(needle); pos != std::string::npos; pos = t.find(needle, pos + 1))
            ++n;
        return n;
    }

private:
    TempDir m_dir;
    uint32_t m_mask;
};

// Sets an environment variable for the life of the object and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = ::getenv(name)) {
            m_had = true;
            m_old = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_had)
            ::setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};

// A copy of the fixture library in a temporary folder as the install folder, with empty
// user and common data folders beside it.
class SymbolLibrary {
public:
    SymbolLibrary() : m_dir("symlib"), m_env("VISTREL_INSTALL_DIR", (m_dir / "install").string())
    {
        std::filesystem::copy(DataDir(), m_dir.path(), std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(m_dir / "user");
    }
    std::filesystem::path Install() const { return m_dir / "install"; }
    std::filesystem::path Symbols() const { return m_dir / "install" / "System" / "Symbols"; }
    std::filesystem::path User() const { return m_dir / "user"; }
    std::filesystem::path Common() const { return m_dir / "common"; }
    std::wstring W(const std::filesystem::path& p) const { return Unicode::FromUtf8(p.string()); }

private:
    TempDir m_dir;
    ScopedEnv m_env;
};

} // namespace symtest

#include <cstdio>

namespace symtest {

// Output of /usr/bin/python3 running script with args (each quoted); empty on failure.
inline std::string RunPython(const std::string& script, const std::string& arg)
{
    const std::string cmd = "/usr/bin/python3 -c '" + script + "' '" + arg + "' 2>&1";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

} // namespace symtest
