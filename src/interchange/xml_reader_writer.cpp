/*
 * Loads XML into a cursor and streams XML out to disk. The reader's text path checks the text in a
 * cursor of its own, saves it and then goes through Open, so text and file end in the same load.
 * The writer is used in the order Open, StartElem, Attrib, content, EndElem, Close, and its output
 * passes through Put. A short write or a bad element name sets m_failed, which Close turns into a
 * discarded file. Between calls m_open, m_inStartTag and m_hasContent decide how tags end and
 * where line breaks go.
 */
#include "interchange/xml_reader_writer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/appdata_path.h"
#include "core/log.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/dossek_doc_host.h"
#include "forms/form_item.h"
#include "platform/xml/base64.h"

namespace {

// The short temporary-file lifetime in seconds: [TempFiles] LifetimeMinutes, a DDHHMM text.
int64_t ShortTempLifetime()
{
    // The setting "010203" means 1 day, 2 hours and 3 minutes, 93780 seconds. Without a settings
    // manager the 300 seconds apply as well.
    CSettingsMgr* settings = GetDossekDocHost().GetUserSettings();
    return settings ? settings->GetProfileTimeSpan(L"TempFiles", L"LifetimeMinutes", 300) : 300;
}

std::filesystem::path FsPathOf(const std::wstring& path) { return std::filesystem::path(Unicode::ToUtf8(path)); }

std::string EscapeUtf8(std::wstring_view text, bool quotes)
{
    // Quotes need escaping just in attribute values, which Attrib puts between double quotes.
    return Unicode::ToUtf8(XmlCursor::EscapeText(text, quotes ? XmlCursor::MNF_ESCAPEQUOTES : 0));
}

// A name that may stand as an element or attribute name (the writer never emits
// anything else, so a bad name cannot break the document).
bool IsXmlNameForWriter(std::wstring_view name)
{
    if (name.empty())
        return false;
    // Digits, '-', '.' and ':' may not come first: "a1" passes, "1a" does not. Any character above
    // 0x7F counts as a letter.
    for (size_t i = 0; i < name.size(); ++i) {
        const wchar_t c = name[i];
        const bool letter = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_' || c > 0x7F;
        const bool other = (c >= L'0' && c <= L'9') || c == L'-' || c == L'.' || c == L':';
        if (!(letter || (i > 0 && other)))
            return false;
    }
    return true;
}

} // namespace

// ---- reader ----------------------------------------------------------------------------------

CXmlReader::CXmlReader() { Options = ImplicitXmlOption::kSetUpRows; }

bool CXmlReader::Open(const std::wstring& path)
{
    m_error.clear();
    if (m_doc.Load(path))
        return true;
    // The parser's own reason is kept for GetError when it gives one; the log line names the path
    // in either case.
    m_error = m_doc.GetError();
    if (m_error.empty())
        m_error = L"Error: Failure to open CXmlReader file: " + path;
    LOG_SCOPE(Log::ERR, "CXmlReader::Open", L"Error: Failure to open CXmlReader file: " + path);
    return false;
}

bool CXmlReader::OpenString(const std::wstring& text)
{
    m_error.clear();
    std::wstring path, error;
    if (!kAppdataPath::MakeTempFilePath(path, L"_reader.xml", ShortTempLifetime(), error)) {
        m_error = error;
        LOG_SCOPE(Log::ERR, "CXmlReader::OpenString", L"Error: Failure to create temp file name for CXmlReader: " + error);
        return false;
    }
    XmlCursor local;
    // Parsing before saving means bad text leaves no file behind.
    if (!local.SetDoc(text) || !local.IsWellFormed()) {
        m_error = L"Error: Failed to SetDoc on in-memory CMarkup";
        LOG_SCOPE(Log::ERR, "CXmlReader::OpenString", m_error);
        return false;
    }
    if (!local.Save(path)) {
        m_error = L"Error: Failed to save in-memory CMarkup to " + path;
        LOG_SCOPE(Log::ERR, "CXmlReader::OpenString", m_error);
        return false;
    }
    // The saved file is not deleted here; its name carries the lifetime by which a clean-up can
    // judge it.
    return Open(path);
}

// ---- writer ----------------------------------------------------------------------------------

CXmlWriter::CXmlWriter() { Options = ImplicitXmlOption::kIdentity | ImplicitXmlOption::kDiagrams; }

CXmlWriter::~CXmlWriter()
{
    // m_file is set only between a successful Open and Close, so this removes an unfinished
    // document and leaves a finished one alone. The error_code overload keeps the destructor from
    // throwing.
    if (m_file) {
        std::fclose(m_file);
        std::error_code ec;
        std::filesystem::remove(FsPathOf(m_tempPath), ec);
    }
}

bool CXmlWriter::Open(std::wstring& path)
{
    m_error.clear();
    if (path.empty()) {
        std::wstring error;
        if (!kAppdataPath::MakeTempFilePath(path, L"_writer.xml", ShortTempLifetime(), error)) {
            // The caller's path goes back to empty, so a failed call does not hand out a name.
            path.clear();
            m_error = L"Error: Failure to create temp file for CXmlWriter: " + error;
            LOG_SCOPE(Log::ERR, "CXmlWriter::Open", m_error);
            return false;
        }
    }
    m_path = path;
    // The temporary file sits beside the target, so that the rename stays on one volume.
    const std::filesystem::path target = FsPathOf(path);
    std::filesystem::path temp = target;
    // The GUID keeps two writers with the same target from sharing a temporary file.
    temp += ".part-" + Unicode::ToUtf8(GlobalUtil::NewGuidString());
    m_tempPath = Unicode::FromUtf8(temp.string());
    // With "x" the open fails if the file exists instead of truncating it; "b" keeps the written
    // "\r\n" unchanged.
    m_file = std::fopen(temp.c_str(), "wxb");
    if (!m_file) {
        m_error = L"Error: Failure open CXmlWriter file: " + path;
        LOG_SCOPE(Log::ERR, "CXmlWriter::Open", m_error + L" (" + Unicode::FromUtf8(std::strerror(errno)) + L")");
        return false;
    }
    static const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    Put(kDeclaration);
    return true;
}

void CXmlWriter::Put(std::string_view bytes)
{
    // After the first short write nothing more goes out, so callers need not check each call;
    // Close reports the failure.
    if (!m_file || m_failed || bytes.empty())
        return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
        m_failed = true;
}

void CXmlWriter::PutW(std::wstring_view text) { Put(Unicode::ToUtf8(text)); }

void CXmlWriter::CloseStartTag()
{
    // The start tag stays unfinished after StartElem so that Attrib can still add to it; whatever
    // writes content must finish it first.
    if (m_inStartTag) {
        Put(">");
        m_inStartTag = false;
    }
}

void CXmlWriter::StartElem(std::wstring_view name)
{
    if (!IsXmlNameForWriter(name)) {
        // The name is not pushed, so the matching EndElem ends the parent instead. That does no
        // harm, as m_failed already stops output and makes Close discard the file.
        m_failed = true;
        m_error = L"Invalid element name: " + std::wstring(name);
        return;
    }
    CloseStartTag();
    const std::string n = Unicode::ToUtf8(name);
    Put("\r\n<");
    Put(n);
    m_open.push_back(n);
    m_inStartTag = true;
    m_hasContent = false;
}

void CXmlWriter::Attrib(std::wstring_view name, std::wstring_view value)
{
    // Unlike a bad element name, a bad or late attribute is skipped without failing the document.
    if (!m_inStartTag || !IsXmlNameForWriter(name))
        return;
    Put(" ");
    PutW(name);
    Put("=\"");
    Put(EscapeUtf8(value, true));
    Put("\"");
}

void CXmlWriter::Text(std::wstring_view text)
{
    // Empty text leaves the start tag unfinished, so Elem with empty text ends in the short form
    // without an end tag.
    if (m_open.empty() || text.empty())
        return;
    CloseStartTag();
    Put(EscapeUtf8(text, false));
    m_hasContent = true;
}

void CXmlWriter::Markup(std::wstring_view markup) { MarkupUtf8(Unicode::ToUtf8(markup)); }

void CXmlWriter::MarkupUtf8(std::string_view markup)
{
    if (markup.empty())
        return;
    CloseStartTag();
    Put(markup);
    m_hasContent = true;
}

void CXmlWriter::Elem(std::wstring_view name, std::wstring_view text)
{
    StartElem(name);
    Text(text);
    EndElem();
}

uint64_t CXmlWriter::Base64(std::istream& bytes)
{
    // 48 input bytes make one line of 64 characters; a chunk is a whole number of lines.
    constexpr size_t kLineBytes = 48, kChunk = kLineBytes * 1024;
    // 49152 bytes encode to 65536 characters, 1024 full lines. The size is also a multiple of 3,
    // so padding can appear only at the end of the last chunk.
    std::vector<uint8_t> buffer(kChunk);
    uint64_t written = 0;
    bool first = true;
    CloseStartTag();
    for (;;) {
        bytes.read(reinterpret_cast<char*>(buffer.data()), std::streamsize(kChunk));
        // The last read usually sets the fail state and still delivers bytes, so the count
        // decides, not the stream's state.
        const size_t got = size_t(bytes.gcount());
        if (got == 0)
            break;
        if (first) {
            Put("\r\n");
            first = false;
        }
        const std::string text = Base64::Encode(buffer.data(), got);
        for (size_t pos = 0; pos < text.size(); pos += 64) {
            const std::string_view line = std::string_view(text).substr(pos, 64);
            Put(line);
            // A short last line gets a break only when padded: 3 bytes give 4 characters and no
            // break, 4 bytes give 8 characters ending in "==" and a break.
            if (line.size() == 64 || line.back() == '=')
                Put("\r\n");
        }
        // Line breaks are not counted.
        written += text.size();
        if (got < kChunk)
            break;
    }
    m_hasContent = true;
    return written;
}

void CXmlWriter::EndElem()
{
    if (m_open.empty())
        return;
    if (m_inStartTag) {
        Put("/>");
        m_inStartTag = false;
    } else {
        // After child elements the end tag goes on a line of its own; after text it follows
        // directly, since a break there would become part of the value.
        if (!m_hasContent)
            Put("\r\n");
        Put("</");
        Put(m_open.back());
        Put(">");
    }
    m_open.pop_back();
    // The flag now speaks for the parent, whose latest content is this child.
    m_hasContent = false;
}

void CXmlWriter::Fragment(const XmlCursor& fragment)
{
    std::string doc = fragment.GetDocUtf8();
    // A fragment built by the cursor carries no declaration; drop one when present.
    if (doc.compare(0, 5, "<?xml") == 0)
        if (const size_t end = doc.find("?>"); end != std::string::npos)
            doc.erase(0, end + 2);
    // Trailing breaks go because the next StartElem or EndElem brings its own.
    while (!doc.empty() && (doc.back() == '\r' || doc.back() == '\n'))
        doc.pop_back();
    if (doc.empty())
        return;
    CloseStartTag();
    if (doc.front() != '\r')
        Put("\r\n");
    Put(doc);
    m_hasContent = false;
}

bool CXmlWriter::Close()
{
    if (!m_file)
        return false;
    while (!m_open.empty())
        EndElem();
    Put("\r\n");
    // Buffered bytes may fail to reach the disk only at the flush or the close, so both results
    // count besides m_failed.
    const bool flushed = std::fflush(m_file) == 0 && !std::ferror(m_file);
    const bool closed = std::fclose(m_file) == 0;
    // Cleared before any return, so that the destructor neither closes the file twice nor removes
    // anything.
    m_file = nullptr;
    std::error_code ec;
    if (m_failed || !flushed || !closed) {
        std::filesystem::remove(FsPathOf(m_tempPath), ec);
        // A more exact reason, such as an invalid element name, is kept.
        if (m_error.empty())
            m_error = L"Error: CMarkup failure writing XML file: " + m_path;
        LOG_SCOPE(Log::ERR, "CXmlWriter::Close", m_error);
        return false;
    }
    // Up to this rename a file already at the target is untouched, so a failed write does not cost
    // the earlier document.
    std::filesystem::rename(FsPathOf(m_tempPath), FsPathOf(m_path), ec);
    if (ec) {
        std::filesystem::remove(FsPathOf(m_tempPath), ec);
        m_error = L"Error: CMarkup failure writing XML file: " + m_path;
        LOG_SCOPE(Log::ERR, "CXmlWriter::Close", m_error);
        return false;
    }
    return true;
}
