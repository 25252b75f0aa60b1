/*
 * Carries a result code with a growing list of messages, each marked as visible to the user or
 * meant for the log only. The constructor stores the source location as the first message, and the
 * Add calls append more. ReplaceArg and AppendToLastMessage change only the newest message, so
 * they have to follow the Add call they belong to. GetMessageText joins the visible messages,
 * while GetLogText joins all of them and is what Log writes. The methods that change the list
 * return the object, so calls can be chained.
 */
#include "core/k_result.h"

#include <filesystem>

#include "core/log.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "platform/win32/storage_errors.h"

namespace {

constexpr uint32_t kStorageActivityFailed = 6795;  // %1 activity, %2 storage object

struct StorageErrorName {
    HRESULT code;
    const wchar_t* text;
};

// Matched by exact code, not by a failure test, so the success code STG_S_CONVERTED can have a
// text too.
constexpr StorageErrorName kStorageErrors[] = {
    {STG_E_INVALIDFUNCTION, L"Document Storage - Invalid Function"},
    {STG_E_FILENOTFOUND, L"Document Storage - File Not Found"},
    {STG_E_PATHNOTFOUND, L"Document Storage - Path Not Found"},
    {STG_E_TOOMANYOPENFILES, L"Document Storage - Too Many Open Files"},
    {STG_E_ACCESSDENIED, L"Document Storage - Acess Denied"},
    {STG_E_INVALIDHANDLE, L"Document Storage - Invalid Handle"},
    {STG_E_INSUFFICIENTMEMORY, L"Document Storage - Insufficient Memory"},
    {STG_E_INVALIDPOINTER, L"Document Storage - Invalid Pointer"},
    {STG_E_NOMOREFILES, L"Document Storage - No More Files"},
    {STG_E_DISKISWRITEPROTECTED, L"Document Storage - Disk Is Write Protected"},
    {STG_E_SEEKERROR, L"Document Storage - Seek Error"},
    {STG_E_WRITEFAULT, L"Document Storage - Write Fault"},
    {STG_E_READFAULT, L"Document Storage - Read Fault"},
    {STG_E_SHAREVIOLATION, L"Document Storage - Share Violation"},
    {STG_E_LOCKVIOLATION, L"Document Storage - Lock Violation"},
    {STG_E_FILEALREADYEXISTS, L"Document Storage - File Already Exists"},
    {STG_E_INVALIDPARAMETER, L"Document Storage - Invalid Parameter"},
    {STG_E_MEDIUMFULL, L"Document Storage - Medium Full"},
    {STG_E_ABNORMALAPIEXIT, L"Document Storage - Abnormal API Exit"},
    {STG_E_INVALIDHEADER, L"Document Storage - Invalid Header"},
    {STG_E_INVALIDNAME, L"Document Storage - Invalid Name"},
    {STG_E_UNKNOWN, L"Document Storage - Unknown"},
    {STG_E_UNIMPLEMENTEDFUNCTION, L"Document Storage - Unimplemented Function"},
    {STG_E_INVALIDFLAG, L"Document Storage - Invalid Flag"},
    {STG_E_INUSE, L"Document Storage - In Use"},
    {STG_E_NOTCURRENT, L"Document Storage - Not Current"},
    {STG_E_REVERTED, L"Document Storage - Reverted"},
    {STG_E_CANTSAVE, L"Document Storage - Can't Save"},
    {STG_E_OLDFORMAT, L"Document Storage - Old Format"},
    {STG_E_OLDDLL, L"Document Storage - Old DLL"},
    {STG_E_SHAREREQUIRED, L"Document Storage - Share Required"},
    {STG_E_NOTFILEBASEDSTORAGE, L"Document Storage - Not File Based Storage"},
    {STG_E_EXTANTMARSHALLINGS, L"Document Storage - Extant Marshallings"},
    {STG_E_DOCFILECORRUPT, L"Document Storage - Docfile Corrupt"},
    {STG_E_BADBASEADDRESS, L"Document Storage - Bad Base Address"},
    {STG_E_INCOMPLETE, L"Document Storage - Incomplete"},
    {STG_E_TERMINATED, L"Document Storage - Terminated"},
    {STG_S_CONVERTED, L"Document Storage - Converted"},
};

// The system's text for E_FAIL is the string table's.
constexpr uint32_t kStrUnspecifiedError = 7319;

// Consulted after the storage table and E_FAIL. S_OK is listed, so a plain success also gives a
// sentence and not a hex number.
constexpr StorageErrorName kSystemErrors[] = {
    {S_OK, L"The operation completed successfully."},
    {E_INVALIDARG, L"The parameter is incorrect."},
    {E_OUTOFMEMORY, L"Not enough memory resources are available to complete this operation."},
    {E_NOTIMPL, L"Not implemented"},
    {E_ACCESSDENIED, L"Access is denied."},
};

} // namespace

kResult::kResult(int code, std::string_view function, std::string_view sourceFile, int line)
    : m_code(code)
{
    // The location is never shown to the user. Its line break makes the next message start on a
    // new line in the log text, even one added by AppendToLastMessage.
    const std::wstring location = GlobalUtil::FormatText(L"[%s : %s : %d]", Log::SourceStem(sourceFile),
                                                         Log::ScopeName(function), line);
    m_messages.push_back({location + L"\n", false});
}

kResult& kResult::AddMessage(uint32_t stringId, bool userVisible)
{
    m_messages.push_back({LoadResString(stringId), userVisible});
    return *this;
}

kResult& kResult::AddMessageText(std::wstring_view text, bool userVisible)
{
    m_messages.push_back({std::wstring(text), userVisible});
    return *this;
}

kResult& kResult::ReplaceArg(std::wstring_view text, int n)
{
    // Calling back() on an empty vector is undefined, so without a message the argument is
    // dropped.
    if (m_messages.empty())
        return *this;
    std::wstring& last = m_messages.back().text;
    // When no placeholder is replaced the argument is still kept: "Cannot open" with "a.txt"
    // becomes "Cannot open (a.txt)".
    if (!GlobalUtil::ReplacePlaceholder(last, n, text))
        last += L" (" + std::wstring(text) + L")";
    return *this;
}

kResult& kResult::ReplaceArgInt(long long number, int n)
{
    // to_wstring gives plain digits without grouping, so 1234567 stays "1234567".
    return ReplaceArg(std::to_wstring(number), n);
}

kResult& kResult::AppendToLastMessage(std::wstring_view text)
{
    // The text is joined on without a separator; a caller that wants a blank has to include it.
    if (!text.empty() && !m_messages.empty())
        m_messages.back().text += text;
    return *this;
}

kResult& kResult::AddException(const std::exception& e, bool userVisible)
{
    std::wstring text = GlobalUtil::FromUtf8(e.what());
    // The pointer form of dynamic_cast gives null for other exceptions, which then keep the what()
    // text.
    if (const auto* fe = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) {
        // what() already names the paths; keep the cause and the file apart for reading.
        text = GlobalUtil::FromUtf8(fe->code().message());
        // Cause "C" and path "/d/f" give "C: /d/f"; a second path, as in a failed copy or rename,
        // is not shown.
        if (!fe->path1().empty())
            text += L": " + GlobalUtil::FromUtf8(fe->path1().string());
    }
    return AddException(text, userVisible);
}

kResult& kResult::AddException(std::wstring_view exceptionText, bool userVisible)
{
    m_messages.push_back({std::wstring(exceptionText), userVisible});
    return *this;
}

kResult& kResult::AddStorageError(HRESULT hr, std::wstring_view storageName, std::wstring_view activity)
{
    // Adds two log-only messages, first what was being done to which storage, then the cause. The
    // cause is the newest afterwards, so a following ReplaceArg would act on it.
    std::wstring text = GlobalUtil::FormatPlaceholders(LoadResString(kStorageActivityFailed), {activity, storageName});
    m_messages.push_back({std::move(text), false});
    m_messages.push_back({StorageErrorText(hr), false});
    return *this;
}

kResult& kResult::AddMessages(const kResult& other)
{
    // The messages keep their visibility flags and order, and the other result's location line
    // comes along, so the log shows both origins. m_code stays as it was.
    m_messages.insert(m_messages.end(), other.m_messages.begin(), other.m_messages.end());
    return *this;
}

std::wstring kResult::GetMessageText() const
{
    std::wstring out;
    // A flag is used because out can still be empty after a visible message with no text; the next
    // one must get its separator all the same.
    bool first = true;
    for (const auto& m : m_messages) {
        if (!m.userVisible)
            continue;
        if (!first)
            out += L"\n";
        out += GlobalUtil::TrimRight(m.text);
        first = false;
    }
    return out;
}

std::wstring kResult::GetLogText() const
{
    std::wstring out;
    for (const auto& m : m_messages) {
        // A break is added only where the text does not already end with one: "[place]\n", "A" and
        // "B" give three lines with no blank line between.
        if (!out.empty() && out.back() != L'\n')
            out += L"\n";
        out += m.text;
    }
    // Strips the trailing breaks, so a result that holds only its location logs as a single line.
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r'))
        out.pop_back();
    return out;
}

void kResult::Log(int severity) const
{
    // Asking first avoids building the text for a severity that is switched off. The file and line
    // passed are those of this method; where the result was made is told by the location inside
    // the text.
    if (::Log::IsEnabled(severity, __FILE__))
        ::Log::Write(severity, "kResult::Log", __FILE__, __LINE__, GetLogText());
}

std::wstring kResult::StorageErrorText(HRESULT hr)
{
    // The storage table comes first, then E_FAIL from the string resources, then the general
    // codes.
    for (const auto& e : kStorageErrors)
        if (e.code == hr)
            return e.text;
    if (hr == E_FAIL)
        return LoadResString(kStrUnspecifiedError);
    for (const auto& e : kSystemErrors)
        if (e.code == hr)
            return e.text;
    // HRESULT is signed, so it is cast for %X. A code in neither table, such as 0x80004003, gives
    // "Error 0x80004003", and small values are padded to eight digits.
    return GlobalUtil::FormatText(L"Error 0x%08X", static_cast<uint32_t>(hr));
}
