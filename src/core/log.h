#pragma once
// Process-wide logging.
//
//   LOG_INF(L"Log initialization complete");
//   LOG_ERR(GlobalUtil::FormatText(L"Error loading %s", path));
//
// A statement is written only when its severity passes the gate (Log::IsEnabled); the
// text expression is not evaluated otherwise. Each line carries the severity, the time
// of day, the elapsed time, the scope (class and method name of the caller), the source
// file stem and line, and the text. Before Logger::InitLogFile lines of severity ERR
// and above go to stderr; afterwards every enabled line goes to the log file.
// Thread-safe; logging never throws.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Log {

enum Severity : int {
    TMG = 0,
    DBG5 = 1,
    DBG4 = 2,
    DBG3 = 3,
    DBG2 = 4,
    DBG1 = 5,
    DBG = 6,
    MBX = 7,
    TRC = 8,
    MET = 9,
    INF = 10,
    WRN = 11,
    EXC = 12,
    ERR = 13,
    FTL = 14,
};

// "TMG", "DBG5" .. "FTL"; "???" outside 0..14.
const char* SeverityName(int severity);

// Bits of the first line-option word: which columns a line has.
inline constexpr uint32_t kOptTime = 0x2;       // time of day and elapsed time
inline constexpr uint32_t kOptSeverity = 0x10;  // severity name
inline constexpr uint32_t kOptThread = 0x40;    // thread id
inline constexpr uint32_t kOptSource = 0x80;    // scope, source file stem and line
inline constexpr uint32_t kOptDate = 0x100;     // date before the time of day
inline constexpr uint32_t kDefaultOptions = 0x92;
// Mask of severities 6 to 14.
inline constexpr uint32_t kDefaultMask = 0x7FC0;

class Logger {
public:
    Logger();
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Full path of the current log file; empty before InitLogFile.
    std::wstring GetLogFilePath() const;

    // Creates folder (with parents) and the file "tmp-<app>[-<extraName>]-<UTC date
    // time>-<pid>.log" in it, installs the file sink and writes the header block.
    // options is stored as the first option word when not 0. False (logged to stderr)
    // when the folder or the file cannot be made; logging then keeps its former sink.
    bool InitLogFile(const std::wstring& folder, uint32_t options, const std::wstring& extraName);
    // Flushes and closes the log file; later lines go to stderr again.
    void Close();
    void Flush();

    // Application name used in the file name and header (default: the executable name).
    void SetAppName(const std::wstring& name);
    std::wstring GetAppName() const;

    // Enabled-severity mask, one bit per severity.
    uint32_t GetMask() const;
    void SetMask(uint32_t mask);
    void EnableMask(uint32_t bits);
    void DisableMask(uint32_t bits);

    // Two words of line options; word 0 holds the kOpt* bits.
    uint32_t GetOptions(int word = 0) const;
    void SetOptions(uint32_t value, int word = 0);

    // Source-file filter for severities 0 to 5: file names (without folder, lower case).
    void AddSourceFilter(const std::string& fileName);
    void ClearSourceFilter();
    // Decides severities 0 to 5 while the filter is empty (default false).
    void SetDebugDefault(bool enabled);

    // Also echo every written line to stderr (default off).
    void SetEchoToStderr(bool echo);
    // Also hand every written line (as written, without line end) to observer, with or
    // without a file; an empty observer removes it. For checks on what is logged.
    void SetLineObserver(std::function<void(std::string_view line)> observer);

    bool IsEnabled(int severity, std::string_view sourceFile) const;
    void Write(int severity, std::string_view scope, std::string_view sourceFile, int line, std::wstring_view text);

    struct Impl;

private:
    Impl* m_impl;
};

// The process-wide logger, built on first use.
Logger& GetLogger();

// The gate of every statement.
bool IsEnabled(int severity, std::string_view sourceFile = {});

// Writes one line. scope may be a compiler signature (__PRETTY_FUNCTION__): it is
// reduced to "Class::Method". sourceFile may be a full path: its stem is written.
void Write(int severity, std::string_view scope, std::string_view sourceFile, int line, std::wstring_view text);
void Write(int severity, std::string_view scope, std::string_view sourceFile, int line, std::string_view utf8Text);
inline void Write(int severity, std::string_view scope, std::string_view sourceFile, int line, const wchar_t* text)
{
    Write(severity, scope, sourceFile, line, std::wstring_view(text ? text : L""));
}
inline void Write(int severity, std::string_view scope, std::string_view sourceFile, int line, const char* text)
{
    Write(severity, scope, sourceFile, line, std::string_view(text ? text : ""));
}

// Appends text as UTF-8 with control characters escaped ("\n", "\r", "\xHH", "\uHHHH";
// tab stays), so that no text can begin a line of its own; escaped bytes of
// undecodable names (Unicode::FromUtf8Escaped) are written as "\xHH". Every written
// line goes through it.
void AppendEscaped(std::string& out, std::wstring_view text);
// Writes each line of a multi-line text as a line of its own.
void WriteLines(int severity, std::string_view scope, std::string_view sourceFile, int line, std::wstring_view text);

// "Class::Method" from a compiler signature such as
// "bool FileUtil::EnsureDir(const std::wstring&)"; a plain name is returned as is.
std::string ScopeName(std::string_view signature);
// File name without folder and extension ("src/core/log.cpp" gives "log").
std::string SourceStem(std::string_view path);

// Logs title and the memory report (process and system memory from /proc) at DBG.
void LogMemoryReport(std::wstring_view title);

} // namespace Log

#define VISTREL_LOG_AT(severity, scope, text)                                              \
    do {                                                                                   \
        if (::Log::IsEnabled((severity), __FILE__))                                        \
            ::Log::Write((severity), (scope), __FILE__, __LINE__, (text));                 \
    } while (0)

// Statement with the caller's function as scope.
#define LOG_AT(severity, text) VISTREL_LOG_AT((severity), __PRETTY_FUNCTION__, (text))
// Statement with an explicit scope text, e.g. LOG_SCOPE(Log::EXC, "CopyFileContents", msg).
#define LOG_SCOPE(severity, scope, text) VISTREL_LOG_AT((severity), (scope), (text))

#define LOG_TMG(text) LOG_AT(::Log::TMG, text)
#define LOG_DBG5(text) LOG_AT(::Log::DBG5, text)
#define LOG_DBG4(text) LOG_AT(::Log::DBG4, text)
#define LOG_DBG3(text) LOG_AT(::Log::DBG3, text)
#define LOG_DBG2(text) LOG_AT(::Log::DBG2, text)
#define LOG_DBG1(text) LOG_AT(::Log::DBG1, text)
#define LOG_DBG(text) LOG_AT(::Log::DBG, text)
#define LOG_MBX(text) LOG_AT(::Log::MBX, text)
#define LOG_TRC(text) LOG_AT(::Log::TRC, text)
#define LOG_MET(text) LOG_AT(::Log::MET, text)
#define LOG_INF(text) LOG_AT(::Log::INF, text)
#define LOG_WRN(text) LOG_AT(::Log::WRN, text)
#define LOG_EXC(text) LOG_AT(::Log::EXC, text)
#define LOG_ERR(text) LOG_AT(::Log::ERR, text)
#define LOG_FTL(text) LOG_AT(::Log::FTL, text)
