/*
 * Builds an HTML report as a temporary file and hands it to a viewer. Open creates the file and
 * writes the header, Write adds the body, and Close adds the footer, copies the support files and
 * shows the result, so calls go in that order. The open stream is the shared state: Write and
 * Close do nothing without it. The environment is held by reference and must outlive the report
 * object.
 */
#include "interchange/html_report.h"

#include <ctime>
#include <cwchar>
#include <filesystem>
#include <vector>

#include "core/appdata_path.h"
#include "core/desktop_open.h"
#include "core/file_util.h"
#include "core/fs_path.h"
#include "core/log.h"
#include "core/text_util.h"

namespace {

std::wstring ReportFormtoolsFolder(const kReportEnvironment& env)
{
    return env.systemFolder.empty() ? std::wstring() : FileUtil::JoinPath(env.systemFolder, L"Formtools");
}

} // namespace

std::wstring ReportTimeText(const wchar_t* pattern)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    wchar_t buffer[128];
    // The terminating null needs room too, so 127 characters are the most that fit. On a return of
    // 0 the buffer contents are undefined, and building from n never reads them.
    const size_t n = std::wcsftime(buffer, 128, pattern, &local);
    return std::wstring(buffer, n);
}

uint16_t ImageOutputFormProperty(const std::wstring& layout)
{
    // Leading blanks are skipped and reading stops at the first non-digit: "4 up" gives 4 and so
    // 13, while empty text gives 0 and so 12.
    const long n = std::wcstol(layout.c_str(), nullptr, 10);
    return n == 1 ? 11 : n == 4 ? 13 : n == 6 ? 14 : n == 8 ? 15 : 12;
}

std::wstring HtmlReportFile::Escape(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        // Each source character is looked at once, so the ampersand of an inserted entity is not
        // escaped again. Apostrophes pass through, so an attribute value needs double quotes
        // around it.
        switch (c) {
        case L'&':
            out += L"&amp;";
            break;
        case L'<':
            out += L"&lt;";
            break;
        case L'>':
            out += L"&gt;";
            break;
        case L'"':
            out += L"&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void HtmlReportFile::Write(std::wstring_view text)
{
    if (!m_out.is_open())
        return;
    std::string bytes = GlobalUtil::ToUtf8(text);
    std::string crlf;
    crlf.reserve(bytes.size() + 16);
    for (char c : bytes) {
        // Callers pass bare line feeds; a CR LF in the text would be stored as CR CR LF.
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    m_out << crlf;
}

void HtmlReportFile::AppendSupportFile(const wchar_t* name)
{
    const std::wstring folder = ReportFormtoolsFolder(m_env);
    if (folder.empty())
        return;
    std::string bytes;
    std::wstring reason;
    if (!FileUtil::ReadSmallFile(FileUtil::JoinPath(folder, name), bytes, reason))
        return;
    // Its lines one after another, without their line ends.
    std::string joined;
    for (char c : bytes)
        if (c != '\r' && c != '\n')
            joined += c;
    m_out << joined;
}

bool HtmlReportFile::Open(std::wstring_view divisionStart, std::wstring_view title)
{
    std::wstring error;
    if (!kAppdataPath::MakeTempFilePath(m_path, L"html", m_env.tempLifetime, error)) {
        LOG_ERR(L"Failed to create a temp file for the validation report - Exiting.");
        m_path.clear();
        return false;
    }
    m_out.open(FileUtil::ToFsPath(m_path), std::ios::binary | std::ios::trunc);
    if (!m_out.is_open()) {
        LOG_ERR(L"Failed to open a temp file for the validation report - Exiting.");
        return false;
    }
    AppendSupportFile(L"report_header.htm");
    // Both arguments are written as markup, so document text in them must already have gone
    // through Escape.
    Write(divisionStart);
    Write(L"<hr>");
    Write(title);
    Write(ReportTimeText(L"<p><h3>This report was created on %x at %X</h3></p>"));
    return true;
}

void HtmlReportFile::Close()
{
    if (!m_out.is_open())
        return;
    // The footer needs the stream still open, and closing it flushes the report before the viewer
    // reads it.
    AppendSupportFile(L"report_footer.htm");
    m_out.close();
    const std::wstring folder = ReportFormtoolsFolder(m_env);
    if (!folder.empty() && FileUtil::IsDir(folder)) {
        std::vector<std::wstring> files;
        FileUtil::GetFilesInFolder(folder, {L"jpg", L"css", L"htm"}, files);
        const std::wstring target = FileUtil::GetParentPath(m_path);
        for (const std::wstring& file : files) {
            if (FileUtil::GetParentPath(file) != folder)
                continue;  // the folder's own entries only
            std::wstring ignored;
            FileUtil::CopyFileW(file, FileUtil::JoinPath(target, FileUtil::GetFileName(file)), ignored);
        }
    }
    if (m_env.open)
        m_env.open(m_path);
    else
        OpenWithDesktop(m_path);
}
