/*
 * Starts desktop helper programs for a file, a web address or a mail attachment, passing the
 * arguments directly and not waiting for the program to end. The opening functions first check
 * their input, then copy the configured program name under the lock and hand it with an argument
 * list to SpawnDesktopProgram. The names are shared by the whole process, so a setter changes
 * later calls on every thread. A true result means that the program was started, not that it
 * managed to show anything.
 */
#include "core/desktop_open.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <mutex>
#include <thread>
#include <vector>

#include "core/file_util.h"
#include "core/log.h"
#include "platform/win32/unicode.h"

extern char** environ;

namespace {

// Guards both program names below. Readers hold it just long enough to copy a name, so no file
// system search or process start happens under the lock.
std::mutex g_openerLock;
std::string g_opener = "xdg-open";
std::string g_mailComposer = "xdg-email";

} // namespace

void SetDesktopOpener(std::string program)
{
    std::lock_guard lock(g_openerLock);
    g_opener = program.empty() ? std::string("xdg-open") : std::move(program);
}

namespace {

bool SpawnDesktopProgram(std::string program, std::vector<std::string> arguments, const std::wstring& what)
{
    // The pointers lead into program and arguments, which are taken by value so that their buffers
    // are writable and stay alive until the spawn returns.
    std::vector<char*> argv{program.data()};
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns its error number instead of setting errno, and searches PATH when the
    // name has no slash.
    if (const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ); error != 0) {
        LOG_SCOPE(Log::ERR, "OpenWithDesktop", L"Unable to start " + Unicode::FromUtf8(program) + L" for " + what);
        errno = error; // the spawn's own error, for the caller's report
        return false;
    }
    // The opener is reaped on a side thread so that it leaves no zombie behind.
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait, and giving up then would leave the child unreaped; any
        // other error ends the loop.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool SpawnDesktopOpener(const std::string& argument, const std::wstring& what)
{
    std::string program;
    {
        std::lock_guard lock(g_openerLock);
        program = g_opener;
    }
    return SpawnDesktopProgram(std::move(program), {argument}, what);
}

// A regular file without an execute bit, as an argument that never reads as an option.
bool DesktopFileArgument(const std::wstring& path, std::string& file)
{
    struct stat st {};
    // stat follows symbolic links, so a link is judged by its target's type and mode.
    if (path.empty() || ::stat(Unicode::ToUtf8(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        LOG_SCOPE(Log::WRN, "OpenWithDesktop", L"No such file: " + path);
        return false;
    }
    // One execute bit for owner, group or others is enough to refuse: mode 0644 passes, 0744 does
    // not.
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) {
        LOG_SCOPE(Log::WRN, "OpenWithDesktop", L"Not opening an executable file: " + path);
        return false;
    }
    file = Unicode::ToUtf8(path);
    // A relative name such as "-a.txt" becomes "./-a.txt", which names the same file.
    if (!file.empty() && file[0] == '-')
        file = "./" + file;
    return true;
}

bool StartsWithNoCaseAscii(const std::wstring& text, const wchar_t* prefix)
{
    size_t i = 0;
    // Only text is folded, so prefix must be given in lower case.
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
    // Refuses everything up to and including the blank, and DEL; characters beyond ASCII pass.
    for (wchar_t c : url)
        if (c <= L' ' || c == 0x7F)
            return false;
    return true;
}

bool OpenUrlWithDesktop(const std::wstring& url)
{
    if (!IsWebAddress(url)) {
        LOG_SCOPE(Log::WRN, "OpenUrlWithDesktop", L"Not a web address, not opened: " + url);
        errno = EINVAL;
        return false;
    }
    return SpawnDesktopOpener(Unicode::ToUtf8(url), url);
}

bool OpenWithDesktop(const std::wstring& path)
{
    std::string file;
    return DesktopFileArgument(path, file) && SpawnDesktopOpener(file, path);
}

void SetMailComposer(std::string program)
{
    std::lock_guard lock(g_openerLock);
    g_mailComposer = program.empty() ? std::string("xdg-email") : std::move(program);
}

bool CanAttachToMail()
{
    std::string program;
    {
        std::lock_guard lock(g_openerLock);
        program = g_mailComposer;
    }
    // A name with a slash is a path and is tested directly, matching how posix_spawnp treats it.
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    // The <= lets an empty last entry count: for "/bin:" the second round has start 5, equal to
    // the size, and tests ".".
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        if (::access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool AttachToNewMail(const std::wstring& path)
{
    std::string file;
    if (!DesktopFileArgument(path, file))
        return false;
    std::string program;
    {
        std::lock_guard lock(g_openerLock);
        program = g_mailComposer;
    }
    return SpawnDesktopProgram(std::move(program), {"--attach", file}, path);
}
