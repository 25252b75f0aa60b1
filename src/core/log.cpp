/*
 * Composes log lines and delivers them to a file through a Boost.Log sink, to stderr and to an
 * optional observer. The logging macros ask IsEnabled first and then call Write, which builds the
 * columns, escapes the text and picks the destinations; Write does not repeat the gate. Settings
 * read for every statement are atomics, while the path, application name and sink share
 * stateMutex, and the filter and observer have mutexes of their own. InitLogFile swaps in a new
 * sink and Close removes it, after which lines fall back to stderr.
 */
#include "core/log.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <shared_mutex>

#include <boost/core/null_deleter.hpp>
#include <boost/log/core.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/sources/logger.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "core/text_util.h"

namespace Log {
namespace {

// Indexed by severity, so the order must match the Severity enum.
constexpr const char* kSeverityNames[] = {"TMG", "DBG5", "DBG4", "DBG3", "DBG2", "DBG1", "DBG", "MBX",
                                          "TRC", "MET",  "INF",  "WRN",  "EXC",  "ERR",  "FTL"};

using FileSink = boost::log::sinks::synchronous_sink<boost::log::sinks::text_ostream_backend>;

std::string ExecutableName()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("app") : exe.stem().string();
}

// Cuts the folder and lowers ASCII letters only, independent of locale. The extension stays,
// unlike in SourceStem: "src/core/Log.cpp" gives "log.cpp", so a filter entry must include it.
std::string LowerName(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    for (auto& c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return name;
}

} // namespace

struct Logger::Impl {
    std::atomic<uint32_t> mask{kDefaultMask};
    // Word 0 starts as 0x92, which is time (0x2), severity (0x10) and source (0x80).
    std::atomic<uint32_t> options[2] = {kDefaultOptions, 0};
    std::atomic<bool> debugDefault{false};
    std::atomic<bool> echo{false};
    // True while a sink is registered; lets Write choose its destination without taking
    // stateMutex.
    std::atomic<bool> fileActive{false};

    mutable std::shared_mutex filterMutex;
    std::set<std::string> filter;
    // Mirrors filter.empty() so that IsEnabled can skip the lock when no filter is set.
    std::atomic<bool> filterEmpty{true};

    mutable std::mutex stateMutex;  // path, app name, sink
    std::wstring path;
    std::wstring appName;
    boost::shared_ptr<FileSink> sink;
    boost::log::sources::logger_mt source;

    std::mutex stderrMutex;
    std::mutex observerMutex;
    std::function<void(std::string_view)> observer;
    // Mirrors whether observer is set, sparing Write the mutex in the usual case.
    std::atomic<bool> observed{false};
    // Zero point of the elapsed-time column; a steady clock is unaffected by changes to the system
    // time.
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    // Hands a finished line to the Boost.Log core, which passes it to the registered sink. No
    // formatter is set, so the line is stored as composed. Does nothing without an active file,
    // and a failure in Boost or the stream loses the line instead of reaching the caller.
    void Emit(const std::string& line)
    {
        if (fileActive.load()) {
            try {
                boost::log::record rec = source.open_record();
                if (rec) {
                    boost::log::record_ostream strm(rec);
                    strm << line;
                    strm.flush();
                    source.push_record(std::move(rec));
                }
            } catch (...) {
            }
        }
    }

    // The lock keeps a line and its line feed together when several threads write.
    void ToStderr(const std::string& line)
    {
        std::lock_guard lock(stderrMutex);
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }

    // The caller must hold stateMutex. Clearing fileActive first sends new lines to the stderr
    // path before the sink leaves the core; the flush then writes out what the sink took. Repeated
    // calls are harmless because sink is reset.
    void RemoveSink()
    {
        if (sink) {
            fileActive = false;
            boost::log::core::get()->remove_sink(sink);
            sink->flush();
            sink.reset();
        }
    }
};

Logger::Logger() : m_impl(new Impl) {}

Logger::~Logger()
{
    try {
        std::lock_guard lock(m_impl->stateMutex);
        m_impl->RemoveSink();
    } catch (...) {
    }
    delete m_impl;
}

std::wstring Logger::GetLogFilePath() const
{
    std::lock_guard lock(m_impl->stateMutex);
    // Close leaves path as it is, so the last file's path is still returned afterwards.
    return m_impl->path;
}

void Logger::SetAppName(const std::wstring& name)
{
    std::lock_guard lock(m_impl->stateMutex);
    m_impl->appName = name;
}

std::wstring Logger::GetAppName() const
{
    std::lock_guard lock(m_impl->stateMutex);
    return m_impl->appName.empty() ? GlobalUtil::FromUtf8(ExecutableName()) : m_impl->appName;
}

// Prepares folder, stream and sink before touching the installed sink, so that a failure leaves
// the former one in place. A non-zero options value takes effect even when the call then fails.
bool Logger::InitLogFile(const std::wstring& folder, uint32_t options, const std::wstring& extraName)
{
    namespace fs = std::filesystem;
    if (options != 0)
        m_impl->options[0] = options;
    // Must come before stateMutex is taken below: GetAppName locks the same non-recursive mutex.
    const std::wstring app = GetAppName();
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::wstring name = L"tmp-" + app;
    if (!extraName.empty())
        name += L"-" + extraName;
    name += L"-" + GlobalUtil::FromUtf8(stamp) + L"-" + std::to_wstring(getpid()) + L".log";

    // A backslash is an ordinary name character on Linux, so it is turned into a separator first.
    const fs::path dir(GlobalUtil::ToUtf8(GlobalUtil::ReplaceAll(folder, L"\\", L"/")));
    std::error_code ec;
    // create_directories also returns false for a folder that already exists, so is_directory
    // decides in that case.
    if (dir.empty() || (!fs::create_directories(dir, ec) && !fs::is_directory(dir, ec))) {
        m_impl->ToStderr("Log: cannot create log folder " + dir.string());
        return false;
    }
    const fs::path file = dir / GlobalUtil::ToUtf8(name);
    // Append mode continues an existing file of the same name, as after two calls within one
    // second in one process, instead of emptying it.
    auto stream = boost::make_shared<std::ofstream>(file, std::ios::out | std::ios::app | std::ios::binary);
    if (!stream->is_open()) {
        m_impl->ToStderr("Log: cannot create log file " + file.string());
        return false;
    }
    auto backend = boost::make_shared<boost::log::sinks::text_ostream_backend>();
    backend->add_stream(stream);
    // Flushes after each record, so the last lines before a crash are not left in the stream's
    // buffer.
    backend->auto_flush(true);
    auto sink = boost::make_shared<FileSink>(backend);
    {
        // One lock covers the exchange, and the old sink goes first, since the core would
        // otherwise feed lines to both files. fileActive is set last, once the new sink can
        // receive lines.
        std::lock_guard lock(m_impl->stateMutex);
        m_impl->RemoveSink();
        m_impl->sink = sink;
        boost::log::core::get()->add_sink(sink);
        m_impl->path = GlobalUtil::FromUtf8(file.string());
        m_impl->fileActive = true;
    }

    // Header block.
    char started[64];
    std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S UTC", &utc);
    const std::string rule(72, '*');
    // The header goes straight to Emit, so it bypasses the mask, the columns, the observer and the
    // stderr echo.
    m_impl->Emit(rule);
    m_impl->Emit(std::string("Start time  : ") + started);
    m_impl->Emit("Application : " + GlobalUtil::ToUtf8(app) + " (process " + std::to_string(getpid()) + ")");
    m_impl->Emit(std::string("Build date  : ") + __DATE__ + " " + __TIME__);
    m_impl->Emit("Thread      : " + std::to_string(static_cast<unsigned long long>(pthread_self())));
    m_impl->Emit("Folder      : " + dir.string());
    m_impl->Emit("User        : " + GlobalUtil::ToUtf8(GlobalUtil::GetUserNameEx()));
    m_impl->Emit(rule);
    return true;
}

void Logger::Close()
{
    std::lock_guard lock(m_impl->stateMutex);
    m_impl->RemoveSink();
}

void Logger::Flush()
{
    std::lock_guard lock(m_impl->stateMutex);
    if (m_impl->sink)
        m_impl->sink->flush();
}

uint32_t Logger::GetMask() const { return m_impl->mask.load(); }
void Logger::SetMask(uint32_t mask) { m_impl->mask = mask; }
// The compound operators on the atomic are single read-modify-write steps, so concurrent changes
// to different bits are not lost.
void Logger::EnableMask(uint32_t bits) { m_impl->mask |= bits; }
void Logger::DisableMask(uint32_t bits) { m_impl->mask &= ~bits; }

// Any word other than 0 selects the second one, which keeps the index in range.
uint32_t Logger::GetOptions(int word) const { return m_impl->options[word == 0 ? 0 : 1].load(); }
void Logger::SetOptions(uint32_t value, int word) { m_impl->options[word == 0 ? 0 : 1] = value; }

void Logger::AddSourceFilter(const std::string& fileName)
{
    std::unique_lock lock(m_impl->filterMutex);
    m_impl->filter.insert(LowerName(fileName));
    m_impl->filterEmpty = false;
}

void Logger::ClearSourceFilter()
{
    std::unique_lock lock(m_impl->filterMutex);
    m_impl->filter.clear();
    m_impl->filterEmpty = true;
}

void Logger::SetDebugDefault(bool enabled) { m_impl->debugDefault = enabled; }
void Logger::SetEchoToStderr(bool echo) { m_impl->echo = echo; }

// Checks the mask first for every severity; the filter can only narrow severities 0 to 5, never
// override the mask. With the default mask 0x7FC0, DBG2 (bit 0x10) is refused even if its file is
// in the filter.
bool Logger::IsEnabled(int severity, std::string_view sourceFile) const
{
    // Shifting a 32-bit value by a negative count or by more than 31 is undefined.
    if (severity < 0 || severity > 31)
        return false;
    if ((m_impl->mask.load() & (1u << severity)) == 0)
        return false;
    if (severity >= DBG)
        return true;
    if (m_impl->filterEmpty.load())
        return m_impl->debugDefault.load();
    std::shared_lock lock(m_impl->filterMutex);
    return m_impl->filter.count(LowerName(sourceFile)) != 0;
}

// Builds one line from the columns chosen in option word 0. With the default 0x92, an INF line
// reads "[INF] 14:03:07.250      1.500 Class::Method (log:12) text": severity, local time with
// milliseconds, seconds since the logger was built, scope, source and text.
void Logger::Write(int severity, std::string_view scope, std::string_view sourceFile, int line, std::wstring_view text)
{
    try {
        // Read once, so a concurrent SetOptions cannot mix two layouts in one line.
        const uint32_t opt = m_impl->options[0].load();
        std::string out;
        out.reserve(64 + text.size());
        if (opt & kOptSeverity) {
            out += '[';
            out += SeverityName(severity);
            out += "] ";
        }
        if (opt & (kOptTime | kOptDate)) {
            const auto wall = std::chrono::system_clock::now();
            const std::time_t t = std::chrono::system_clock::to_time_t(wall);
            // Taken from the same clock reading as the seconds, so that the two belong together.
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count() % 1000;
            std::tm local{};
            // Lines use local time, whereas the file name and the header use UTC.
            localtime_r(&t, &local);
            char buf[48];
            if (opt & kOptDate) {
                std::strftime(buf, sizeof buf, "%Y-%m-%d ", &local);
                out += buf;
            }
            if (opt & kOptTime) {
                std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
                out += buf;
                const double elapsed =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - m_impl->start).count();
                std::snprintf(buf, sizeof buf, ".%03d %10.3f ", int(ms), elapsed);
                out += buf;
            }
        }
        if (opt & kOptThread) {
            out += '<';
            out += std::to_string(static_cast<unsigned long long>(pthread_self()));
            out += "> ";
        }
        if ((opt & kOptSource) && !scope.empty()) {
            out += ScopeName(scope);
            out += ' ';
        }
        if ((opt & kOptSource) && !sourceFile.empty()) {
            out += '(';
            out += SourceStem(sourceFile);
            out += ':';
            out += std::to_string(line);
            out += ") ";
        }
        AppendEscaped(out, text);
        if (m_impl->observed.load()) {
            // The observer runs with observerMutex held, so it must not log an enabled line or
            // call SetLineObserver: either would lock the mutex again on the same thread.
            std::lock_guard lock(m_impl->observerMutex);
            if (m_impl->observer)
                m_impl->observer(out);
        }
        if (m_impl->fileActive.load())
            m_impl->Emit(out);
        // Without a file and without echo only ERR and FTL appear here; lower severities then
        // reach at most the observer.
        if (m_impl->echo.load() || (!m_impl->fileActive.load() && severity >= ERR))
            m_impl->ToStderr(out);
    } catch (...) {
    }
}

// Copies unescaped runs in one piece, with plain marking where the current run starts. For "a",
// line feed, "b", it writes "a" at index 1, moves plain to 2, adds the two characters "\n", and
// the final flush writes "b".
void AppendEscaped(std::string& out, std::wstring_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    size_t plain = 0;
    auto flush = [&](size_t upTo) {
        if (upTo > plain)
            out += GlobalUtil::ToUtf8(text.substr(plain, upTo - plain));
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // Covers the control ranges below 0x20 (except tab) and 0x7F to 0x9F, plus the Unicode
        // line and paragraph separators, which some viewers show as line breaks.
        const bool control = (c < 0x20 && c != L'\t') || c == 0x7F || (c >= 0x80 && c < 0xA0) ||
                             c == 0x2028 || c == 0x2029;
        const bool escapedByte = Unicode::IsEscapedByte(c);
        if (!control && !escapedByte)
            continue;
        flush(i);
        plain = i + 1;
        if (c == L'\n') {
            out += "\\n";
        } else if (c == L'\r') {
            out += "\\r";
        } else {
            const unsigned v = escapedByte ? unsigned(c) & 0xFF : unsigned(c);
            out += v > 0xFF ? "\\u" : "\\x";
            if (v > 0xFF) {
                out += kHex[(v >> 12) & 0xF];
                out += kHex[(v >> 8) & 0xF];
            }
            out += kHex[(v >> 4) & 0xF];
            out += kHex[v & 0xF];
        }
    }
    flush(text.size());
}

// Splits at line feeds and drops a carriage return before each. "a\r\n\nb\n" gives "a", an empty
// line and "b"; the final line feed adds no further line, and an empty text writes nothing. Like
// Write, it leaves the severity gate to the caller.
void WriteLines(int severity, std::string_view scope, std::string_view sourceFile, int line, std::wstring_view text)
{
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(L'\n', pos);
        if (end == std::wstring_view::npos)
            end = text.size();
        std::wstring_view part = text.substr(pos, end - pos);
        if (!part.empty() && part.back() == L'\r')
            part.remove_suffix(1);
        if (!part.empty() || end < text.size())
            Write(severity, scope, sourceFile, line, part);
        pos = end + 1;
    }
}

void Logger::SetLineObserver(std::function<void(std::string_view line)> observer)
{
    std::lock_guard lock(m_impl->observerMutex);
    // Evaluated before the move below, which leaves observer in an unspecified state. Write checks
    // the function again under the mutex, as this flag may change after it was read.
    m_impl->observed = bool(observer);
    m_impl->observer = std::move(observer);
}

Logger& GetLogger()
{
    // Never destroyed: statements may run during static destruction.
    static Logger* logger = new Logger;
    return *logger;
}

const char* SeverityName(int severity)
{
    return severity >= 0 && severity <= FTL ? kSeverityNames[severity] : "???";
}

bool IsEnabled(int severity, std::string_view sourceFile) { return GetLogger().IsEnabled(severity, sourceFile); }

void Write(int severity, std::string_view scope, std::string_view sourceFile, int line, std::wstring_view text)
{
    GetLogger().Write(severity, scope, sourceFile, line, text);
}

void Write(int severity, std::string_view scope, std::string_view sourceFile, int line, std::string_view utf8Text)
{
    GetLogger().Write(severity, scope, sourceFile, line, GlobalUtil::FromUtf8(utf8Text));
}

// Cuts a signature at its parameter list, then takes the last word before it. "bool
// FileUtil::EnsureDir(const std::wstring&)" is first cut to "bool FileUtil::EnsureDir", and the
// backward scan stops at the blank, leaving "FileUtil::EnsureDir".
std::string ScopeName(std::string_view sig)
{
    // Parameter list: the first "(" outside template brackets.
    int depth = 0;
    size_t paren = std::string_view::npos;
    for (size_t i = 0; i < sig.size(); ++i) {
        const char c = sig[i];
        if (c == '<')
            ++depth;
        else if (c == '>' && depth > 0)
            --depth;
        else if (c == '(' && depth == 0) {
            paren = i;
            break;
        }
    }
    if (paren == std::string_view::npos || paren == 0)
        return std::string(sig);
    std::string_view head = sig.substr(0, paren);
    // The name is the last blank-separated word outside template brackets.
    depth = 0;
    size_t begin = 0;
    // Scanning backwards, ">" opens a bracket level and "<" closes it, so the blank in "Box<int,
    // long>::Get" does not split the name. "*" and "&" also end the return type. A constructor has
    // none, so begin stays 0 and the whole head is kept.
    for (size_t i = head.size(); i-- > 0;) {
        const char c = head[i];
        if (c == '>')
            ++depth;
        else if (c == '<' && depth > 0)
            --depth;
        else if ((c == ' ' || c == '*' || c == '&') && depth == 0) {
            begin = i + 1;
            break;
        }
    }
    return std::string(head.substr(begin));
}

std::string SourceStem(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // Only the last extension goes, and a name that merely starts with a dot, such as ".profile",
    // stays whole.
    if (dot != std::string_view::npos && dot > 0)
        name = name.substr(0, dot);
    return std::string(name);
}

void LogMemoryReport(std::wstring_view title)
{
    // Returns before any /proc file is read when the report would not be written.
    if (!IsEnabled(DBG))
        return;
    constexpr const char* kScope = "Log::LogMemoryReport";
    Write(DBG, kScope, __FILE__, __LINE__, std::wstring(L"****** ") + std::wstring(title) + L" ******");
    // Collects the wanted "key: value" lines in file order under heading; a file that cannot be
    // opened leaves the heading alone.
    auto report = [&](const char* file, std::initializer_list<std::string_view> keys, const char* heading) {
        std::ifstream in(file);
        std::string line;
        std::string block = heading;
        while (std::getline(in, line)) {
            for (auto k : keys) {
                // The length test keeps the index valid, and the colon rejects longer names that
                // merely begin with the key.
                if (line.size() > k.size() && line.compare(0, k.size(), k) == 0 && line[k.size()] == ':') {
                    std::string value = line.substr(k.size() + 1);
                    value.erase(0, value.find_first_not_of(" \t"));
                    block += "\n  " + std::string(k) + ": " + value;
                }
            }
        }
        // The block contains line feeds, which Write would escape into one long line.
        WriteLines(DBG, kScope, __FILE__, __LINE__, GlobalUtil::FromUtf8(block));
    };
    report("/proc/self/status", {"VmPeak", "VmSize", "VmHWM", "VmRSS", "VmData", "VmSwap", "Threads"},
           "Process memory:");
    report("/proc/meminfo", {"MemTotal", "MemFree", "MemAvailable", "SwapTotal", "SwapFree"}, "System memory:");
}

} // namespace Log
