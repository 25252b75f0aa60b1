/*
 * Starts outside programs without waiting for them, and splits Windows-style command lines into
 * arguments. SpawnDetachedProgram converts its strings to UTF-8, spawns the child and leaves a
 * detached thread to collect its exit status, which that thread passes to the observer. The
 * observer is shared between threads and guarded by one lock. It has to be set before spawning, or
 * a quick child may end unobserved.
 */
#include "interchange/program_launch.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "core/log.h"
#include "platform/win32/unicode.h"

extern char** environ;

namespace {

std::mutex g_launchObserverLock;
std::function<void(pid_t, int)> g_launchObserver;

} // namespace

void SetProgramExitObserver(std::function<void(pid_t pid, int status)> observer)
{
    std::lock_guard lock(g_launchObserverLock);
    g_launchObserver = std::move(observer);
}

pid_t SpawnDetachedProgram(const std::wstring& program, const std::vector<std::wstring>& arguments,
                           const std::wstring& workingFolder)
{
    const std::string path = Unicode::ToUtf8(program);
    std::vector<std::string> args;
    args.reserve(arguments.size() + 1);
    args.push_back(path);
    for (const std::wstring& a : arguments)
        args.push_back(Unicode::ToUtf8(a));
    std::vector<char*> argv;
    // The pointers refer into args, which must not change from here until posix_spawn returns.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Its own session: a terminal's signals to this program do not reach it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const std::string folder = Unicode::ToUtf8(workingFolder);
    // The child changes folder before it loads the program, so a relative program path is resolved
    // from workingFolder.
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        LOG_SCOPE(Log::ERR, "SpawnDetachedProgram", L"Unable to start " + program);
        // posix_spawn returns its error instead of setting errno; it is stored after logging,
        // which could overwrite errno.
        errno = rc;
        return -1;
    }
    // Until it is waited for, an ended child stays a zombie.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // The observer is copied under the lock and called outside it, so it may itself call
        // SetProgramExitObserver without a deadlock.
        std::function<void(pid_t, int)> observer;
        {
            std::lock_guard lock(g_launchObserverLock);
            observer = g_launchObserver;
        }
        if (observer)
            observer(pid, status);
    }).detach();
    return pid;
}

std::vector<std::wstring> SplitWindowsCommandLine(std::wstring_view line)
{
    std::vector<std::wstring> out;
    size_t i = 0;
    const size_t n = line.size();
    while (true) {
        while (i < n && (line[i] == L' ' || line[i] == L'\t'))
            ++i;
        if (i >= n)
            break;
        std::wstring arg;
        bool quoted = false;
        while (i < n) {
            const wchar_t c = line[i];
            if (!quoted && (c == L' ' || c == L'\t'))
                break;
            if (c == L'\\') {
                size_t slashes = 0;
                while (i < n && line[i] == L'\\') {
                    ++slashes;
                    ++i;
                }
                // Three backslashes and a quote give one backslash and a literal quote; four give
                // two backslashes and leave the quote to the test below, which toggles quoting.
                if (i < n && line[i] == L'"') {
                    arg.append(slashes / 2, L'\\');
                    if (slashes % 2) {
                        arg += L'"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, L'\\');
                }
                continue;
            }
            if (c == L'"') {
                if (quoted && i + 1 < n && line[i + 1] == L'"') {
                    arg += L'"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        // A bare pair of quotes also gets here and gives an empty argument; an unclosed quote runs
        // to the end of the line.
        out.push_back(std::move(arg));
    }
    return out;
}
