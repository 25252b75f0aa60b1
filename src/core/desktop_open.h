#pragma once
// Opens a file with the desktop's default application: xdg-open started with an argument
// vector (never a shell) and not waited for.
#include <string>

// Only an existing regular file without an execute bit is opened; false otherwise or
// when the opener could not be started.
bool OpenWithDesktop(const std::wstring& path);
// Opens a web address in the default browser; only http and https addresses without
// blanks or control characters are opened, anything else is logged and refused. On
// failure errno holds the reason (EINVAL for a refused address).
bool OpenUrlWithDesktop(const std::wstring& url);
// Whether OpenUrlWithDesktop would take the address.
bool IsWebAddress(const std::wstring& url);
// The opener's program name; tests put a recording script in its place.
void SetDesktopOpener(std::string program);

// Starts the desktop's mail composer (xdg-email --attach) with the file attached, not
// waited for; false when the file is no regular file or the composer could not start.
bool AttachToNewMail(const std::wstring& path);
// Whether the mail composer's program is on PATH.
bool CanAttachToMail();
// The mail composer's program name; tests put a recording script in its place.
void SetMailComposer(std::string program);
