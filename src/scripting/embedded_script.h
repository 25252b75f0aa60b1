#pragma once
// CEmbeddedScript: one script file of a formset (language, name, path, text), and the
// text rules of script files.
#include <string>
#include <string_view>
#include <vector>

// Script files are text: a leading byte-order mark is dropped, CR LF or LF ends a
// line, and bytes that are not UTF-8 read as Windows-1252.
namespace ScriptText {
std::wstring DecodeScriptBytes(std::string_view bytes);
// The whole file decoded; false when it cannot be read.
bool ReadScriptFile(const std::wstring& path, std::wstring& text);
// folder/name when that file exists, else the first regular file of the folder whose
// name equals name without regard to case; empty when none.
std::wstring FindFileNoCase(const std::wstring& folder, const std::wstring& name);
// folder itself when it is a directory, else the first sub-folder of parent named so
// without regard to case; empty when none.
std::wstring FindFolderNoCase(const std::wstring& parent, const std::wstring& name);
// The regular files of folder whose names end in ".lua" (any case), in case-insensitive
// name order (ties by the exact name).
std::vector<std::wstring> ListLuaFiles(const std::wstring& folder);
}  // namespace ScriptText

class CEmbeddedScript {
public:
    static constexpr int kLanguageLua = 1;

    CEmbeddedScript() = default;
    virtual ~CEmbeddedScript() = default;

    virtual int GetLanguage() const { return m_language; }
    virtual void SetLanguage(int language) { m_language = language; }
    virtual std::wstring GetName() const { return m_name; }
    virtual void SetName(const std::wstring& name) { m_name = name; }
    virtual std::wstring GetFilePath() const { return m_filePath; }
    virtual void SetFilePath(const std::wstring& path) { m_filePath = path; }
    virtual std::wstring GetScriptText() const { return m_text; }
    virtual void SetScriptText(const std::wstring& text) { m_text = text; }
    virtual int GetResultCode() const { return m_resultCode; }
    virtual std::wstring GetLastError() const { return m_lastError; }
    // Appends every line of the file, each followed by "\n"; false when it cannot be
    // read (an empty path and a missing file are logged, an open failure is not).
    virtual bool LoadFromFilepath(const std::wstring& path);
    // 0 for Lua; -1 (logged) for any other language.
    virtual int ExecuteScript();
    virtual void SetResultCode(int code) { m_resultCode = code; }
    virtual void SetLastError(const std::wstring& text) { m_lastError = text; }

private:
    int m_language = 0;
    std::wstring m_name;
    std::wstring m_filePath;
    std::wstring m_text;
    int m_resultCode = 0;
    std::wstring m_lastError;
};
