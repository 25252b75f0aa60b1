/*
 * Raises and formats numbered errors, converts text to numbers and keeps 16-bit arithmetic in
 * range. CInt, CLng and CDbl share ParseVbNumber, which demands that the whole text be a number
 * and raises otherwise; Val has its own lenient scan that takes what it can and does not raise.
 * The SourceLine handed down through the conversions makes an error carry the line of the outer
 * call rather than a line in here.
 */
#include "parvex/driver/vb.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <typeinfo>

namespace parvex {

// The base class is initialised first, so it copies description_ before the member moves from it.
VbError::VbError(int32_t number_, std::string source_, std::string description_, int systemError_,
                 SourceLine where)
    : std::runtime_error(description_), number(number_), source(std::move(source_)),
      description(std::move(description_)), systemError(systemError_), line(where.line())
{
}

std::string VbErrorText(int32_t number)
{
    switch (number) {
    case vberr::kInvalidCall: return "Invalid procedure call or argument";
    case vberr::kOverflow: return "Overflow";
    case vberr::kSubscript: return "Subscript out of range";
    case vberr::kDivisionByZero: return "Division by zero";
    case vberr::kTypeMismatch: return "Type mismatch";
    case vberr::kCannotCreateObject: return "ActiveX component can't create object";
    default: return "Application-defined or object-defined error";
    }
}

void Raise(int32_t number, SourceLine where)
{
    // where must be passed on; without it VbError would record this line for every error raised
    // here.
    throw VbError(number, "Parvex", VbErrorText(number), 0, where);
}

std::string ErrorReportLine(const VbError& e, bool compact)
{
    return std::to_string(e.number) + " (" + e.source + ") " + e.description + " " + std::to_string(e.systemError) +
           (compact ? "Error Line: " : " Error Line: ") + std::to_string(e.line);
}

std::string ErrorReportLine(const std::exception& e, bool compact)
{
    // The cast finds a VbError caught as std::exception. Passing *vb picks the overload above;
    // passing e would call this function again without end.
    if (const auto* vb = dynamic_cast<const VbError*>(&e))
        return ErrorReportLine(*vb, compact);
    return "5 (Parvex) " + std::string(e.what()) + " 0" + (compact ? "Error Line: 0" : " Error Line: 0");
}

std::string ErrorNumberLine(const std::exception& e)
{
    if (const auto* vb = dynamic_cast<const VbError*>(&e))
        return std::to_string(vb->number) + " (" + vb->source + ") " + vb->description + " " +
               std::to_string(vb->systemError);
    return "5 (Parvex) " + std::string(e.what()) + " 0";
}

double RoundHalfEven(double value)
{
    return std::nearbyint(value);  // the default rounding mode rounds halves to even
}

namespace {

// A number as VB converts text: whole (rounded half to even, within lo..hi) for the
// integer conversions, else with its fraction.
double ParseVbNumber(std::wstring_view text, long long lo, long long hi, SourceLine where, bool whole = true)
{
    size_t i = 0, n = text.size();
    auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    while (i < n && blank(text[i]))
        ++i;
    while (n > i && blank(text[n - 1]))
        --n;
    text = text.substr(i, n - i);
    if (text.empty())
        throw VbError(vberr::kTypeMismatch, "Parvex", VbErrorText(vberr::kTypeMismatch), 0, where);
    // "&H" with no digits fails this test and ends as a type mismatch below, since "&" is not a
    // digit.
    if (text.size() > 2 && text[0] == L'&' && (text[1] == L'H' || text[1] == L'h')) {
        unsigned long long v = 0;
        for (size_t k = 2; k < text.size(); ++k) {
            const wchar_t c = text[k];
            int d = c >= L'0' && c <= L'9' ? c - L'0' : c >= L'a' && c <= L'f' ? c - L'a' + 10
                  : c >= L'A' && c <= L'F' ? c - L'A' + 10 : -1;
            // Index 10 is the ninth digit, so a tenth is a type mismatch, leading zeros included.
            // Nine digits take 36 bits, which v holds without wrapping.
            if (d < 0 || k > 10)
                throw VbError(vberr::kTypeMismatch, "Parvex", VbErrorText(vberr::kTypeMismatch), 0, where);
            v = v * 16 + unsigned(d);
        }
        // &HFFFF is -1 as a 16-bit literal.
        long long s = hi == 32767 && v <= 0xFFFF ? int16_t(uint16_t(v)) : hi != 32767 && v <= 0xFFFFFFFF ? int32_t(uint32_t(v)) : (long long)v;
        // An upper limit of 32767 marks CInt, which wraps at 16 bits; the others wrap at 32. So
        // &HFFFFFFFF is -1 for CLng, while &H10000 stays 65536 for CInt and overflows here.
        if (whole && (s < lo || s > hi))
            throw VbError(vberr::kOverflow, "Parvex", VbErrorText(vberr::kOverflow), 0, where);
        return double(s);
    }
    size_t k = 0;
    bool negative = false;
    // The text is not empty here, so reading its first character is within bounds.
    if (text[k] == L'+' || text[k] == L'-')
        negative = text[k++] == L'-';
    double value = 0;
    bool digits = false;
    for (; k < text.size() && text[k] >= L'0' && text[k] <= L'9'; ++k) {
        value = value * 10 + (text[k] - L'0');
        digits = true;
    }
    if (k < text.size() && text[k] == L'.') {
        double scale = 0.1;
        for (++k; k < text.size() && text[k] >= L'0' && text[k] <= L'9'; ++k, scale /= 10) {
            value += (text[k] - L'0') * scale;
            digits = true;
        }
    }
    // ".5" and "5." pass. A lone sign or point has no digits, and "1e3" or "1,5" stops before the
    // end, so these are type mismatches.
    if (!digits || k != text.size())
        throw VbError(vberr::kTypeMismatch, "Parvex", VbErrorText(vberr::kTypeMismatch), 0, where);
    value = negative ? -value : value;
    if (!whole)
        return value;
    // Rounding comes before the range check: for CInt, 32767.5 becomes 32768 and overflows, while
    // -32768.5 becomes -32768 and is accepted.
    value = RoundHalfEven(value);
    if (value < double(lo) || value > double(hi))
        throw VbError(vberr::kOverflow, "Parvex", VbErrorText(vberr::kOverflow), 0, where);
    return value;
}

} // namespace

int16_t CInt(std::wstring_view text, SourceLine where)
{
    return int16_t(ParseVbNumber(text, -32768, 32767, where));
}

int32_t CLng(std::wstring_view text, SourceLine where)
{
    return int32_t(ParseVbNumber(text, INT32_MIN, INT32_MAX, where));
}

double CDbl(std::wstring_view text, SourceLine where)
{
    // With whole false the limits are not checked; the 0 for hi merely selects 32-bit wrapping of
    // hexadecimal text.
    return ParseVbNumber(text, 0, 0, where, false);
}

double Val(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    std::string digits;
    bool point = false;
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c >= L'0' && c <= L'9')
            digits += char(c);
        else if (c == L'.' && !point)
            point = true, digits += '.';
        else
            break;
    }
    // Guards against text such as "abc" or "-.", which holds no digit to convert.
    if (digits.empty() || digits == ".")
        return 0;
    double v = 0;
    // A number too large for a double leaves v untouched, so the result is 0.
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return negative ? -v : v;
}

std::wstring Str(long long value) { return std::to_wstring(value); }

Int16::Int16(long long value, SourceLine where)
{
    // The value arrives as long long, so a sum or difference is worked out in full before it is
    // checked.
    if (value < -32768 || value > 32767)
        throw VbError(vberr::kOverflow, "Parvex", VbErrorText(vberr::kOverflow), 0, where);
    m_value = int16_t(value);
}

// On overflow the constructor throws before the assignment, so 32767 += 1 raises and the object
// still holds 32767.
Int16& Int16::operator+=(long long other)
{
    *this = Int16(m_value + other);
    return *this;
}

Int16& Int16::operator-=(long long other)
{
    *this = Int16(m_value - other);
    return *this;
}

} // namespace parvex
