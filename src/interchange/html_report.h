#pragma once
// The frame the HTML reports share: a temporary file of the data folder wrapped in the
// installation's report header and footer, its support files copied beside it, opened
// with the desktop's program. Values from documents go through Escape.
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class CDossekDoc;
class kWrkBk;

// Where the reports find their support files and how they are shown; the shell fills it.
struct kReportEnvironment {
    // The install's system folder; its "Formtools" folder holds the header, the footer
    // and the files they refer to.
    std::wstring systemFolder;
    // Lifetime of the temporary report file, in seconds.
    int64_t tempLifetime = 14400;
    // Shows a written report; unset: the desktop's program for HTML files.
    std::function<void(const std::wstring& path)> open;
    // Before each form of a report: its index and the number of forms.
    std::function<void(size_t index, size_t count)> progress;
    // The case's print book (all its pages); null when it cannot be built. Unset: none.
    std::function<std::unique_ptr<kWrkBk>(CDossekDoc& doc)> printBook;
};

class HtmlReportFile {
public:
    explicit HtmlReportFile(const kReportEnvironment& env) : m_env(env) {}
    // Opening steps: the temporary file, the header, the division start, "<hr>", the
    // title and the creation line. False (with an ERR log line) when no file results.
    bool Open(std::wstring_view divisionStart, std::wstring_view title);
    // Writes text as UTF-8, every line feed stored as CR LF.
    void Write(std::wstring_view text);
    // Closing steps: the footer, the support files copied beside the report, then the
    // report is shown.
    void Close();
    const std::wstring& Path() const { return m_path; }

    // The text with &, <, > and " written as entities.
    static std::wstring Escape(std::wstring_view text);

private:
    void AppendSupportFile(const wchar_t* name);
    const kReportEnvironment& m_env;
    std::wstring m_path;
    std::ofstream m_out;
};

// The local time formatted with a strftime pattern into 128 characters; empty when the
// result does not fit.
std::wstring ReportTimeText(const wchar_t* pattern);

// The formset master property naming the image output form: property 10 read as a
// decimal integer, 1, 4, 6 and 8 pick 11, 13, 14 and 15, all else 12.
uint16_t ImageOutputFormProperty(const std::wstring& layout);
