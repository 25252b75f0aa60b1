#pragma once
// The rendering library's own result: success, or a message from the library's
// string table with a location tag ("[KMWWeb81-code-file-line]": product tag and
// version digits, string id, source file, line).
#include <string>

#include "platform/archive/runtime_class.h"

namespace ombrel {

class kResult : public CObject {
public:
    kResult(int ok, int code, const char* sourceFile, int line);
    ~kResult() override = default;

    int ok = 0;
    int code = 0;
    std::wstring message;
    std::wstring location;

    // Puts the text in place of every "%1" (or appends " " + text without one).
    void AddArg(const std::wstring& text);
    // The same for "%2".
    void AddArg2(const std::wstring& text);
    void AddIntArg(int n);
    // The text, or ". " + text after a message.
    void AppendMessage(const std::wstring& text);
};

} // namespace ombrel
