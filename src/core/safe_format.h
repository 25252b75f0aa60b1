#pragma once
// Formatting of one number with a printf-style format that comes from outside the
// program (formsets, cases). Only literal text, "%%" and exactly one numeric
// conversion are accepted; anything else is refused and the caller writes the
// value unformatted.
#include <cstdint>
#include <string>
#include <string_view>

namespace SafeFormat {

enum class Kind {
    Invalid,  // not exactly one accepted conversion
    Integer,  // d i u x X
    Real,     // f F e E g G
};

// Largest width or precision accepted in a conversion.
inline constexpr int kMaxField = 512;

// The kind of the one conversion of format: %[flags -+ 0#][width][.precision] and
// one of d i u x X f F e E g G; no "*", no length modifiers.
Kind Classify(std::wstring_view format);

// format applied to value; false (out untouched) when format is not of the kind.
bool FormatInt(std::wstring_view format, int32_t value, std::wstring& out);
bool FormatReal(std::wstring_view format, double value, std::wstring& out);

// Row number text: when template holds no "#", " #" is appended; the first "#"
// writes first, the second writes second; later "#" and every "%" are written as
// they are.
std::wstring RowNumber(std::wstring_view tmpl, int32_t first, int32_t second);

} // namespace SafeFormat
