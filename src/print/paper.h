#pragma once
// Paper of a print job: the paper codes that print-setup texts store, their sizes and
// the printing system's names for them.
#include <cstdint>
#include <string>
#include <string_view>

struct kPaperSize {
    double widthInches = 8.5;
    double heightInches = 11.0;
    friend bool operator==(const kPaperSize&, const kPaperSize&) = default;
};

namespace Paper {
inline constexpr int16_t kLetter = 1;
inline constexpr int16_t kLegal = 5;
inline constexpr int16_t kA4 = 9;
// Pages are kept between these sizes (inches); a stored size outside is clamped.
inline constexpr double kMinInches = 1.0;
inline constexpr double kMaxInches = 120.0;

// Portrait size of a paper code; false for a code the table does not know.
bool SizeOfCode(int16_t code, kPaperSize& size);
// The printing system's name of a paper code ("na_letter", "iso_a4"); empty when unknown.
std::string NameOfCode(int16_t code);
// The paper code of a printing system's paper name (its size part after a second "_" is
// ignored: "iso_a4_210x297mm" is A4); 0 when unknown.
int16_t CodeOfName(std::string_view name);
// The code whose size is within 0.02 inch of the given one (either orientation); 0 when none.
int16_t CodeOfSize(double widthInches, double heightInches);
// The page of a print-setup text ("name|orientation|paper|source|..."): its paper code
// turned for orientation 2; letter portrait when the text is empty or does not parse or
// its code is unknown.
kPaperSize FromPrintSetup(std::wstring_view setupText);
// The size kept within kMinInches..kMaxInches; non-finite values become letter's.
kPaperSize Clamp(kPaperSize size);
} // namespace Paper
