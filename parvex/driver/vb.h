#pragma once
// Run-time rules the generator keeps: errors with a number, source and description;
// checked 16-bit integers; text-to-number conversion; rounding half to even.
#include <cstdint>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif
#include <stdexcept>
#include <string>
#include <string_view>

namespace parvex {

// The line of a failing statement: std::source_location where the library has it
// (clang 14 with this libstdc++ has not), the compiler's line builtin otherwise.
#if defined(__cpp_lib_source_location)
using SourceLine = std::source_location;
#else
struct SourceLine {
    static constexpr SourceLine current(uint32_t line = __builtin_LINE()) { return SourceLine{line}; }
    constexpr uint32_t line() const { return m_line; }
    uint32_t m_line = 0;
};
#endif

namespace vberr {
constexpr int32_t kInvalidCall = 5;
constexpr int32_t kOverflow = 6;
constexpr int32_t kSubscript = 9;
constexpr int32_t kDivisionByZero = 11;
constexpr int32_t kTypeMismatch = 13;
constexpr int32_t kCannotCreateObject = 429;
} // namespace vberr

// A failure as the generator reports it. Texts are UTF-8.
class VbError : public std::runtime_error {
public:
    VbError(int32_t number, std::string source, std::string description, int systemError = 0,
            SourceLine where = SourceLine::current());
    int32_t number;
    std::string source;
    std::string description;
    int systemError;  // errno at the failure, 0 when none
    uint32_t line;
};

// The standard description of a run-time error number ("Overflow" for 6).
std::string VbErrorText(int32_t number);
[[noreturn]] void Raise(int32_t number, SourceLine where = SourceLine::current());

// "code (source) description sysErr Error Line: line"; compact drops the blank before
// "Error Line: ".
std::string ErrorReportLine(const VbError& e, bool compact = false);
// The same for any exception: a VbError as above, anything else as error 5 of source
// "Parvex".
std::string ErrorReportLine(const std::exception& e, bool compact = false);
// "code (source) description sysErr", without the line part.
std::string ErrorNumberLine(const std::exception& e);

// Rounds to the nearest integer, halves to the even neighbour.
double RoundHalfEven(double value);

// Text to a 16-bit integer as CInt converts it: blanks around, a sign, digits with an
// optional fraction (rounded half to even), or &H hexadecimal. Type mismatch (13) when
// it is not a number, overflow (6) outside -32768..32767.
int16_t CInt(std::wstring_view text, SourceLine where = SourceLine::current());
int32_t CLng(std::wstring_view text, SourceLine where = SourceLine::current());
// Text to a number with its fraction, as CDbl converts it; type mismatch (13) when it is
// not a number.
double CDbl(std::wstring_view text, SourceLine where = SourceLine::current());
// The decimal number a text begins with, as Val reads it: blanks skipped, a sign, digits
// and "." as decimal point; 0 when the text does not begin with one.
double Val(std::wstring_view text);
// Plain decimal text of a number.
std::wstring Str(long long value);

// A signed 16-bit integer whose arithmetic raises overflow (6) when it leaves the range.
class Int16 {
public:
    constexpr Int16() = default;
    Int16(long long value, SourceLine where = SourceLine::current());
    int16_t value() const { return m_value; }
    operator int16_t() const { return m_value; }
    Int16& operator+=(long long other);
    Int16& operator-=(long long other);
    Int16& operator++() { return *this += 1; }

private:
    int16_t m_value = 0;
};

} // namespace parvex
