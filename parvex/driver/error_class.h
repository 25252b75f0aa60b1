#pragma once
// The generator log: one text file beside the control file, opened for appending and
// closed again for every line, so lines of earlier runs stay. Lines are UTF-8, ended by
// CR LF. A line that cannot be written is lost; nothing here fails toward its caller.
#include <ctime>
#include <functional>
#include <string>

namespace parvex {

class ErrorClass {
public:
    std::string AppVersion;
    std::string LogFilePath;  // folder ending in its separator ("/" or a backslash), or empty
    std::string LogFileName;
    std::string CurrentIniFile;
    std::string CurrentTemplate;

    void CreateHeader();
    void LogProcessError(const std::string& message);

    std::string FullPath() const { return LogFilePath + LogFileName; }
    // "MM/DD/YYYY HH:MM" of local time, with the date and time separators of the named
    // locale's time formats ("" is the user's, from the environment).
    static std::string TimeStamp(std::time_t when, const char* localeName = "");
    // Clock used for the stamps (tests fix it).
    std::function<std::time_t()> now = [] { return std::time(nullptr); };

private:
    bool Append(const std::string& line);
};

} // namespace parvex
