#include "core/desktop_open.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cwctype>
#include <mutex>
#include <thread>

#include "core/file_util.h"
#include "core/log.h"
#include "platform/win32/unicode.h"

extern char** environ;

namespace {

std::mutex g_openerLock;
std::string g_opener = "xdg-open";

} // namespace

void SetDesktopOpener(std::string program)
{
    std::lock_guard lock(g_openerLock);
    g_opener = program.empty() ? std::string("xdg-open") : std::move(program);
}

namespace {

bool SpawnDesktopOpener(const std::string& argument, const std::wstring& what)
{
    std::string program;
    {
        std::lock_guard lock(g_openerLock);
        program = g_opener;
    }
    std::string arg = argument;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        LOG_SCOPE(Log::ERR, "OpenWithDesktop", L"Unable to start " + Unicode::FromUtf8(program) + L" for " + what);
        return false;
    }
    // The opener is reaped on a side thread so that it leaves no zombie behind.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool StartsWithNoCaseAscii(const std::wstring& text, const wchar_t* prefix)
{
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= text.size() || wchar_t(std::towlower(wint_t(text[i]))) != prefix[i])
            return false;
    return true;
}

} // namespace

bool IsWebAddress(const std::wstring& url)
{
    const bool scheme = StartsWithNoCaseAscii(url, L"http://") || StartsWithNoCaseAscii(url, L"https://");
    if (!scheme || url.size() > 2048)
        return false;
    for (wchar_t c : url)
        if (c <= L' ' || c == 0x7F)
            return false;
    return true;
}

bool OpenUrlWithDesktop(const std::wstring& url)
{
    if (!IsWebAddress(url)) {
        LOG_SCOPE(Log::WRN, "OpenUrlWithDesktop", L"Not a web address, not opened: " + url);
        return false;
    }
    return SpawnDesktopOpener(Unicode::ToUtf8(url), url);
}

bool OpenWithDesktop(const std::wstring& path)
{
    struct stat st {};
    if (path.empty() || ::stat(Unicode::ToUtf8(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        LOG_SCOPE(Log::WRN, "OpenWithDesktop", L"No such file: " + path);
        return false;
    }
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) {
        LOG_SCOPE(Log::WRN, "OpenWithDesktop", L"Not opening an executable file: " + path);
        return false;
    }
    std::string file = Unicode::ToUtf8(path);
    if (!file.empty() && file[0] == '-')
        file = "./" + file; // never read as an option
    return SpawnDesktopOpener(file, path);
}
