#include "parvex/driver/error_class.h"

#include "parvex/driver/vb.h"

#include <cerrno>
#include <cstdio>

namespace parvex {

std::string ErrorClass::TimeStamp(std::time_t when)
{
    std::tm tm{};
    localtime_r(&when, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%m/%d/%Y %H:%M", &tm);
    return buf;
}

bool ErrorClass::Append(const std::string& line)
{
    const std::string path = FullPath();
    if (path.empty())
        return false;
    FILE* f = std::fopen(path.c_str(), "ab");
    if (!f)
        return false;
    const std::string text = line + "\r\n";
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

void ErrorClass::CreateHeader()
{
    const std::string lines[] = {
        " ",
        "Starting Date: " + TimeStamp(now()) + "\t",
        "Current Version: [" + AppVersion + "]",
        "Current Ini File: " + CurrentIniFile,
        " ",
    };
    for (const auto& line : lines) {
        if (!Append(line)) {
            const int err = errno;
            LogProcessError("Error::CreateHeader - " +
                            ErrorReportLine(VbError(75, "Parvex", "Path/File access error", err)));
        }
    }
}

void ErrorClass::LogProcessError(const std::string& message)
{
    Append(TimeStamp(now()) + "\t[" + CurrentTemplate + "] " + message);
}

} // namespace parvex
