#pragma once
// Opens a file with the desktop's default application: xdg-open started with an argument
// vector (never a shell) and not waited for.
#include <string>

// Only an existing regular file without an execute bit is opened; false otherwise or
// when the opener could not be started.
bool OpenWithDesktop(const std::wstring& path);
// The opener's program name; tests put a recording script in its place.
void SetDesktopOpener(std::string program);
