/*
 * Writes the generator's log line by line and stamps its entries with the local time. CreateHeader
 * and LogProcessError both go through Append, which opens, writes and closes the file for one
 * line, so no handle is held between calls. The path fields must be set before CreateHeader, since
 * Append refuses an empty path. TimeStamp fixes the order of the fields itself and takes just the
 * separators from the locale.
 */
#include "parvex/driver/error_class.h"

#include "parvex/driver/vb.h"

#include "core/fs_path.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace parvex {

namespace {

// The locale's format with its composite conversions spelled out.
std::string ExpandFormat(const std::string& fmt, locale_t loc)
{
    std::string out;
    for (size_t i = 0; i < fmt.size(); ++i) {
        // A lone "%" at the end has no conversion letter after it and is copied as it stands.
        if (fmt[i] != '%' || i + 1 >= fmt.size()) {
            out += fmt[i];
            continue;
        }
        const char c = fmt[++i];
        if (c == 'D')
            out += "%m/%d/%y";
        else if (c == 'F')
            out += "%Y-%m-%d";
        else if (c == 'T')
            out += "%H:%M:%S";
        else if (c == 'R')
            out += "%H:%M";
        else if (c == 'r')
            out += loc ? nl_langinfo_l(T_FMT_AMPM, loc) : "%I:%M:%S %p";
        else
            (out += '%') += c;
    }
    return out;
}

// The text between the first two fields of a date or time format; fallback when none.
std::string SeparatorOf(const std::string& fmt, const char* fallback)
{
    size_t i = fmt.find('%');
    if (i == std::string::npos)
        return fallback;
    ++i;
    while (i < fmt.size() && std::strchr("EO-_0^#", fmt[i]))
        ++i;
    while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i])))
        ++i;
    // i now stands on the conversion letter: in "%d.%m.%Y" it is 1, so from is 2, to is 3 and the
    // result is ".".
    const size_t from = i + 1;
    const size_t to = fmt.find('%', from);
    if (from >= fmt.size() || to == std::string::npos || to == from)
        return fallback;
    return fmt.substr(from, to - from);
}

} // namespace

std::string ErrorClass::TimeStamp(std::time_t when, const char* localeName)
{
    std::tm tm{};
    localtime_r(&when, &tm);
    std::string dateSep = "/", timeSep = ":";
    // An unknown locale name gives a null handle, and the defaults "/" and ":" stay.
    if (locale_t loc = newlocale(LC_TIME_MASK, localeName, locale_t(0))) {
        dateSep = SeparatorOf(ExpandFormat(nl_langinfo_l(D_FMT, loc), loc), "/");
        timeSep = SeparatorOf(ExpandFormat(nl_langinfo_l(T_FMT, loc), loc), ":");
        // Comes after both separators are copied out, as the format strings belong to loc.
        freelocale(loc);
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d", tm.tm_mon + 1);
    std::string out = buf + dateSep;
    std::snprintf(buf, sizeof buf, "%02d", tm.tm_mday);
    out += buf + dateSep;
    std::snprintf(buf, sizeof buf, "%04d %02d", tm.tm_year + 1900, tm.tm_hour);
    out += buf + timeSep;
    std::snprintf(buf, sizeof buf, "%02d", tm.tm_min);
    return out + buf;
}

bool ErrorClass::Append(const std::string& line)
{
    const std::string path = FullPath();
    if (path.empty())
        return false;
    // The folder may end in a backslash as well as "/".
    FILE* f = std::fopen(FileUtil::ToFsPath(GlobalUtil::FromUtf8(path)).c_str(), "ab");
    if (!f)
        return false;
    const std::string text = line + "\r\n";
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first so the file is closed after a short write too; it also flushes, so a full
    // disk may show up just here.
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
            // Kept at once, because building the report may change errno.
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
