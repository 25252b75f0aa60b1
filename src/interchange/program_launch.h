#pragma once
// Starting the programs a case is handed to: an argument vector through posix_spawn
// (never a shell), in a session of its own, not waited for; a side thread reaps it.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// Starts program with the arguments (argv[0] is the program path) in workingFolder
// (empty: the current one). The process id, or -1 when it could not be started.
pid_t SpawnDetachedProgram(const std::wstring& program, const std::vector<std::wstring>& arguments,
                           const std::wstring& workingFolder = {});

// Called on the reaping thread when a started program has ended (its wait status);
// tests wait on it. Null removes the observer.
void SetProgramExitObserver(std::function<void(pid_t pid, int status)> observer);

// The arguments of a command line split as the Windows C run time splits them: blanks
// and tabs separate, double quotes group, 2n backslashes before a quote give n and the
// quote delimits, 2n+1 give n and a literal quote, "" inside quotes is a literal quote.
std::vector<std::wstring> SplitWindowsCommandLine(std::wstring_view line);
