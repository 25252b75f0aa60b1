#pragma once
// Position sentences from a GPS receiver: lines assembled from the byte stream, the
// fix sentence's checksum and fields, and the texts a form receives.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace GpsSentence {

// The longest sentence the standard allows, "$" to the line end included.
inline constexpr size_t kMaxLine = 82;

// Collects bytes into lines; a line longer than kMaxLine is dropped whole.
class LineAssembler {
public:
    // The complete lines in bytes (without CR and LF).
    std::vector<std::string> Feed(std::string_view bytes);

private:
    std::string m_line;
    bool m_overflow = false;
};

enum class Parse { NotFix, BadChecksum, Malformed, NoFix, Fix };

// A fix: latitude and longitude in thousandths of a minute (negative south and west).
struct Fix {
    int64_t latitude = 0;
    int64_t longitude = 0;
    int quality = 0;
};

// Reads a "$GPGGA" line: its checksum must be present and right, the quality above 0
// and both coordinates well-formed. Other sentences give NotFix.
Parse ReadFix(std::string_view line, Fix& fix);

// "48°7.038 N": whole degrees, the sign, minutes with three decimals, a blank and the
// hemisphere.
std::wstring CoordinateText(int64_t thousandthsOfMinute, bool latitude, const std::wstring& degreeSign);
// The one-metre grid reference of a fix, at most 15 characters; empty when the position
// has none.
std::wstring GridText(const Fix& fix);

} // namespace GpsSentence
