/*
 * Builds a result in one constructor: a success drops its code and leaves both texts empty, while
 * a failure gets a location tag and, for a nonzero code, its string from the built-in table. The
 * argument functions then fill that message in place, so they run after construction and before
 * anyone reads it.
 */
#include "ombrel/result.h"

#include "ombrel/library_globals.h"

namespace {

void ResultFillPlaceholder(std::wstring& message, std::wstring_view mark, const std::wstring& text)
{
    if (message.find(mark) == std::wstring::npos) {
        message += L" " + text;
        return;
    }
    // The search resumes behind the inserted text, so a text that itself holds the mark is not
    // expanded again and the loop ends.
    for (size_t at = message.find(mark); at != std::wstring::npos; at = message.find(mark, at + text.size()))
        message.replace(at, mark.size(), text);
}

} // namespace

namespace ombrel {

kResult::kResult(int okValue, int codeValue, const char* sourceFile, int line) : ok(okValue), code(codeValue)
{
    if (ok != 0) {
        code = 0;
        return;
    }
    std::wstring file;
    for (const char* c = sourceFile ? sourceFile : ""; *c; ++c)
        file.push_back(wchar_t(static_cast<unsigned char>(*c)));
    location = L"[" + OmbrelGlobals::ProductTag() + OmbrelGlobals::VersionDigits() + L"-" + std::to_wstring(code) + L"-" + file + L"-" +
               std::to_wstring(line) + L"]";
    if (code != 0)
        message = OmbrelGlobals::BuiltInString(uint32_t(code));
}

void kResult::AddArg(const std::wstring& text) { ResultFillPlaceholder(message, L"%1", text); }

void kResult::AddArg2(const std::wstring& text) { ResultFillPlaceholder(message, L"%2", text); }

void kResult::AddIntArg(int n) { AddArg2(std::to_wstring(n)); }

void kResult::AppendMessage(const std::wstring& text)
{
    if (message.empty())
        message = text;
    else
        message += L". " + text;
}

} // namespace ombrel
