#pragma once
// kResult: the result of an operation, returned by value. A code (1 success, 0 failure)
// and an ordered list of messages, each shown to the user or only logged.
//
//   kResult res = KRESULT(0);              // failure with its source location entry
//   res.AddMessage(5195, true).ReplaceArg(path, 1);
//   res.Log(Log::ERR);
//   ShowError(res.GetMessageText());
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/win_types.h"

class kResult {
public:
    struct Message {
        std::wstring text;
        bool userVisible = false;
    };

    // Success without messages.
    kResult() = default;
    explicit kResult(int code) : m_code(code) {}
    // Result whose first entry is the log-only location "[%s : %s : %d]" (source file
    // stem, function, line) followed by a line feed. function may be a compiler
    // signature; it is reduced to "Class::Method".
    kResult(int code, std::string_view function, std::string_view sourceFile, int line);

    int GetCode() const { return m_code; }
    void SetCode(int code) { m_code = code; }
    bool Succeeded() const { return m_code != 0; }
    bool Failed() const { return m_code == 0; }

    // Appends the string-table text of stringId (LoadResString).
    kResult& AddMessage(uint32_t stringId, bool userVisible = true);
    // Appends a literal text.
    kResult& AddMessageText(std::wstring_view text, bool userVisible = true);
    // In the last message replaces every "%n" by text; without such a placeholder
    // appends " (" + text + ")". Nothing happens without messages.
    kResult& ReplaceArg(std::wstring_view text, int n = 1);
    kResult& ReplaceArgInt(long long number, int n = 1);
    // Appends text to the last message; nothing for an empty text or no messages.
    kResult& AppendToLastMessage(std::wstring_view text);
    // Appends the text of a caught exception (a file-system error with its path).
    kResult& AddException(const std::exception& e, bool userVisible = true);
    kResult& AddException(std::wstring_view exceptionText, bool userVisible = true);
    // Appends, log-only, string 6795 with activity (%1) and storageName (%2), and the
    // text naming the storage error code.
    kResult& AddStorageError(HRESULT hr, std::wstring_view storageName, std::wstring_view activity);
    // Appends every message of another result (its code is not taken).
    kResult& AddMessages(const kResult& other);

    // User-visible messages, each right-trimmed, joined by "\n".
    std::wstring GetMessageText() const;
    // All messages joined by line feeds (the location entry ends with its own).
    std::wstring GetLogText() const;
    // Writes GetLogText() to the log at severity.
    void Log(int severity) const;

    const std::vector<Message>& GetMessages() const { return m_messages; }
    bool HasMessages() const { return !m_messages.empty(); }

    // Text naming a storage error code ("Document Storage - ..."), else the system's
    // text of the code.
    static std::wstring StorageErrorText(HRESULT hr);

private:
    int m_code = 1;
    std::vector<Message> m_messages;
};

// A result with the caller's source location entry.
#define KRESULT(code) kResult((code), __PRETTY_FUNCTION__, __FILE__, __LINE__)
