// Script files: their text rules and CEmbeddedScript.
#include "scripting/embedded_script.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/file_util.h"
#include "core/fs_path.h"
#include "core/log.h"
#include "core/text_util.h"
#include "platform/win32/unicode.h"

namespace ScriptText {

// The mark has to go before the bytes are decoded, or it would become the first character of the
// script.
std::wstring DecodeScriptBytes(std::string_view bytes)
{
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    // The choice is made for the whole text: one invalid sequence, such as a lone E9 byte in
    // "caf\xE9", makes every byte read as Windows-1252, including any that would be valid UTF-8.
    std::wstring text =
        GlobalUtil::IsValidUtf8(bytes) ? Unicode::FromUtf8(bytes) : Unicode::FromWindows1252(bytes);
    // CR LF ends a line as LF does.
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Drops the CR only when an LF follows directly, and the LF is copied on the next pass. A
        // CR standing alone stays in the text.
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
            continue;
        out.push_back(text[i]);
    }
    return out;
}

bool ReadScriptFile(const std::wstring& path, std::wstring& text)
{
    std::ifstream in(FileUtil::ToFsPath(path), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return false;
    // Assigned only after the reading, so a file that cannot be opened leaves the caller's text as
    // it was.
    text = DecodeScriptBytes(bytes.str());
    return true;
}

// The error_code overloads keep a missing or unreadable folder from throwing; it gives an empty
// result instead.
std::wstring FindFileNoCase(const std::wstring& folder, const std::wstring& name)
{
    namespace fs = std::filesystem;
    if (folder.empty() || name.empty())
        return {};
    std::error_code ec;
    const fs::path dir = FileUtil::ToFsPath(folder);
    const fs::path exact = dir / FileUtil::ToFsPath(name);
    // An exact match wins even when other spellings of the name exist beside it.
    if (fs::is_regular_file(exact, ec))
        return Unicode::FromUtf8Escaped(exact.string());
    std::vector<std::wstring> matches;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::wstring file = Unicode::FromUtf8Escaped(it->path().filename().string());
        if (GlobalUtil::EqualsNoCase(file, name) && it->is_regular_file(ec))
            matches.push_back(Unicode::FromUtf8Escaped(it->path().string()));
    }
    // Directory order is unspecified, so sorting makes the choice repeatable when several names
    // differ only in case: of A.lua and a.lua, A.lua is returned.
    std::sort(matches.begin(), matches.end());
    return matches.empty() ? std::wstring() : matches.front();
}

// Works as FindFileNoCase does, but accepts directories only, so a plain file with the wanted name
// is passed over.
std::wstring FindFolderNoCase(const std::wstring& parent, const std::wstring& name)
{
    namespace fs = std::filesystem;
    if (parent.empty() || name.empty())
        return {};
    std::error_code ec;
    const fs::path dir = FileUtil::ToFsPath(parent);
    const fs::path exact = dir / FileUtil::ToFsPath(name);
    if (fs::is_directory(exact, ec))
        return Unicode::FromUtf8Escaped(exact.string());
    std::vector<std::wstring> matches;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::wstring file = Unicode::FromUtf8Escaped(it->path().filename().string());
        if (GlobalUtil::EqualsNoCase(file, name) && it->is_directory(ec))
            matches.push_back(Unicode::FromUtf8Escaped(it->path().string()));
    }
    std::sort(matches.begin(), matches.end());
    return matches.empty() ? std::wstring() : matches.front();
}

std::vector<std::wstring> ListLuaFiles(const std::wstring& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::wstring> files;
    if (folder.empty())
        return files;
    std::error_code ec;
    for (fs::directory_iterator it(FileUtil::ToFsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::wstring name = Unicode::FromUtf8Escaped(it->path().filename().string());
        // The length test leaves out a file named just ".lua", which has no name before its
        // ending.
        if (name.size() > 4 && GlobalUtil::EndsWithNoCase(name, L".lua") && it->is_regular_file(ec))
            files.push_back(Unicode::FromUtf8Escaped(it->path().string()));
    }
    // Compares names, not paths. Falling back to the exact name orders even A.lua and a.lua the
    // same way each time, whatever order the folder was read in.
    std::sort(files.begin(), files.end(), [](const std::wstring& a, const std::wstring& b) {
        const std::wstring na = FileUtil::GetFileName(a), nb = FileUtil::GetFileName(b);
        const int c = GlobalUtil::CompareNoCase(na, nb);
        return c != 0 ? c < 0 : na < nb;
    });
    return files;
}

}  // namespace ScriptText

// Text is added to what the object already holds, so loading twice doubles it; a caller who wants
// a fresh text clears it with SetScriptText first.
bool CEmbeddedScript::LoadFromFilepath(const std::wstring& path)
{
    if (path.empty()) {
        m_resultCode = -1;
        m_lastError = L"Unable to load script from empty filepath";
        LOG_SCOPE(Log::ERR, "CEmbeddedScript::LoadFromFilepath", m_lastError);
        return false;
    }
    if (!FileUtil::IsFile(path)) {
        m_resultCode = -1;
        m_lastError = L"Unable to load script - File not found: " + path;
        LOG_SCOPE(Log::ERR, "CEmbeddedScript::LoadFromFilepath", m_lastError);
        return false;
    }
    std::ifstream in(FileUtil::ToFsPath(path), std::ios::binary);
    if (!in) {
        // The system's text is cut to 255 characters. The result code keeps its earlier value on
        // this path, so callers must look at the return value.
        m_lastError = FileUtil::SystemErrorText(errno).substr(0, 255);
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::wstring text = ScriptText::DecodeScriptBytes(bytes.str());
    // Every line, the last one too, ends with "\n".
    size_t start = 0;
    // For "a = 1\nb = 2" the first pass ends at 5 and continues at 6; the second finds no "\n",
    // takes 11 as the end and moves to 12, which stops the loop. A text that already ends in "\n"
    // gains no extra blank line, and an empty file adds nothing.
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        m_text.append(text, start, end - start);
        m_text.push_back(L'\n');
        start = end + 1;
    }
    return true;
}

// Only checks the language; no script text is run here. A new object has language 0 and is refused
// until SetLanguage is called. The result code is returned but not stored.
int CEmbeddedScript::ExecuteScript()
{
    if (m_language == kLanguageLua)
        return 0;
    m_lastError = L"Unrecognized/unsupported script language: " + std::to_wstring(m_language);
    LOG_SCOPE(Log::ERR, "CEmbeddedScript::ExecuteScript", m_lastError);
    return -1;
}
