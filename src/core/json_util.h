#pragma once
// JSON helpers (namespace JsonUtil) over RapidJSON documents of model text: the
// documents hold wide characters (std::wstring, one element per character), so member
// names and strings go in and out without conversion.
//
// Paths are member names joined by "/" ("userSettings/streetDefaults/laneWidth"); a
// segment that is a decimal number indexes an array when the value there is one.
// Nothing here throws; malformed input gives the documented failure and a log line.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <rapidjson/document.h>

using JsonEncoding = rapidjson::UTF32<wchar_t>;
using JsonDocument = rapidjson::GenericDocument<JsonEncoding>;
using JsonValue = rapidjson::GenericValue<JsonEncoding>;
using JsonAllocator = JsonDocument::AllocatorType;

namespace JsonUtil {

// Deepest nesting ParseJson accepts (deeper texts are refused, not parsed).
inline constexpr int kMaxDepth = 512;

// Parses the whole text into doc. False, with doc set to null and a WRN log line, when
// the text is not one valid JSON value or nests deeper than kMaxDepth.
bool ParseJson(std::wstring_view text, JsonDocument& doc);
bool ParseJson(std::wstring_view text, JsonDocument& doc, std::wstring& errorText);

// Compact text of a value (no white space). A value that cannot be written (a number
// that is not finite) gives an empty text and a log line.
std::wstring ToJsonString(const JsonValue& value);

// The value reached by path below value; value itself for an empty path; null when a
// member on the way is missing or a step meets a value that is neither object nor array.
const JsonValue* FindValueByPath(const JsonValue& value, std::wstring_view path);
JsonValue* FindValueByPath(JsonValue& value, std::wstring_view path);

// Typed reads by path: the default when the member is missing or has another type.
std::wstring GetString(const JsonValue& value, std::wstring_view path, std::wstring_view def = {});
int GetInt(const JsonValue& value, std::wstring_view path, int def = 0);
double GetDouble(const JsonValue& value, std::wstring_view path, double def = 0);
bool GetBool(const JsonValue& value, std::wstring_view path, bool def = false);

// Calls f for each element of an array in order, as f(element, index) or f(element);
// returns the number of elements, or -1 without calling f when value is not an array.
template <class F>
int ForEachArrayElement(const JsonValue& value, F&& f)
{
    if (!value.IsArray())
        return -1;
    int index = 0;
    for (const JsonValue& element : value.GetArray()) {
        if constexpr (std::is_invocable_v<F&, const JsonValue&, int>)
            f(element, index);
        else
            f(element);
        ++index;
    }
    return index;
}

// A rectangle read from "left", "top", "width" and "height" members.
struct JsonRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};
// Present only when path + "/left" is a number; a missing or non-number member of the
// other three reads 0.
std::optional<JsonRect> GetRect(const JsonValue& value, std::wstring_view path);

// A typed value with its member path.
using NamedValue = std::variant<bool, int32_t, double, std::wstring>;
struct NamedValuePair {
    std::wstring path;
    NamedValue value;
};
using NamedValues = std::vector<NamedValuePair>;

// Writes value at the member path below object (creating objects on the way and
// replacing what is there); a non-finite double is written as null. object becomes an
// object when it is not one. False (and a log line) for an empty member name.
bool SetNamedValue(JsonValue& object, std::wstring_view memberPath, const NamedValue& value,
                   JsonAllocator& allocator);
// Writes every pair below the member at path (the value itself for an empty path), in
// list order; members keep that order in the text.
bool SetNamedValues(JsonValue& value, std::wstring_view path, const NamedValues& values,
                    JsonAllocator& allocator);
// Compact text of an object holding the pairs in list order.
std::wstring NamedValuesToJson(const NamedValues& values);

// Moves newValue to the member at path below root, creating objects on the way and
// replacing what is there. An empty path or an empty member name is refused with the
// error "name cannot be empty in this context" (returned in errorText and logged);
// root is then unchanged.
bool SetValueByPath(JsonValue& root, std::wstring_view path, JsonValue& newValue, JsonAllocator& allocator,
                    std::wstring* errorText = nullptr);

} // namespace JsonUtil
