// Parses arbitrary bytes (UTF-8) as JSON, walks the value by paths and writes it back:
// the written text must parse again to the same text.
#include "core/json_util.h"

#include "platform/win32/unicode.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::wstring text = Unicode::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    JsonDocument doc;
    if (!JsonUtil::ParseJson(text, doc))
        return 0;
    JsonUtil::FindValueByPath(doc, L"a/0/b");
    JsonUtil::GetRect(doc, L"r");
    JsonUtil::ForEachArrayElement(doc, [](const JsonValue& v, int) { JsonUtil::ToJsonString(v); });
    std::wstring once = JsonUtil::ToJsonString(doc);
    JsonDocument again;
    if (!JsonUtil::ParseJson(once, again) || JsonUtil::ToJsonString(again) != once)
        std::abort();
    JsonValue v(1);
    JsonUtil::SetValueByPath(doc, L"x/y", v, doc.GetAllocator());
    return 0;
}
