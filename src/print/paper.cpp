/*
 * Converts between paper codes, printing-system names and sizes in inches by scanning one small
 * table of portrait rows. Lookups return the first match and report a miss as false, an empty
 * string or 0. FromPrintSetup chains them: it parses the stored text, looks up its code and turns
 * the size for landscape, falling back to letter at any failure.
 */
#include "print/paper.h"

#include <algorithm>
#include <cmath>

#include "core/prt_settings.h"

namespace {
struct PaperRow {
    int16_t code;
    const char* name;
    double width;
    double height;
};

// Rows are held in inches, so metric papers are multiplied by this: 210 mm becomes about 8.27.
constexpr double kMillimetre = 1.0 / 25.4;

// Device-mode paper codes with their printing-system names and portrait sizes.
constexpr PaperRow kPaperRows[] = {
    {1, "na_letter", 8.5, 11.0},
    {3, "na_ledger", 11.0, 17.0},
    {5, "na_legal", 8.5, 14.0},
    {6, "na_invoice", 5.5, 8.5},
    {7, "na_executive", 7.25, 10.5},
    {8, "iso_a3", 297 * kMillimetre, 420 * kMillimetre},
    {9, "iso_a4", 210 * kMillimetre, 297 * kMillimetre},
    {11, "iso_a5", 148 * kMillimetre, 210 * kMillimetre},
    {12, "jis_b4", 257 * kMillimetre, 364 * kMillimetre},
    {13, "jis_b5", 182 * kMillimetre, 257 * kMillimetre},
    {14, "na_foolscap", 8.5, 13.0},
    {20, "na_number-10", 4.125, 9.5},
    {27, "iso_dl", 110 * kMillimetre, 220 * kMillimetre},
    {28, "iso_c5", 162 * kMillimetre, 229 * kMillimetre},
};

const PaperRow* FindPaperRow(int16_t code)
{
    for (const PaperRow& r : kPaperRows)
        if (r.code == code)
            return &r;
    return nullptr;
}
} // namespace

namespace Paper {

bool SizeOfCode(int16_t code, kPaperSize& size)
{
    const PaperRow* r = FindPaperRow(code);
    if (!r)
        return false;
    size = kPaperSize{r->width, r->height};
    return true;
}

std::string NameOfCode(int16_t code)
{
    const PaperRow* r = FindPaperRow(code);
    return r ? r->name : std::string();
}

int16_t CodeOfName(std::string_view name)
{
    // "class_name_size": compare the first two parts only.
    const size_t first = name.find('_');
    // A name with a single underscore, such as "na_letter", is compared whole;
    // "na_letter_8.5x11in" is first cut back to it.
    if (first != std::string_view::npos) {
        const size_t second = name.find('_', first + 1);
        if (second != std::string_view::npos)
            name = name.substr(0, second);
    }
    for (const PaperRow& r : kPaperRows)
        if (name == r.name)
            return r.code;
    return 0;
}

int16_t CodeOfSize(double widthInches, double heightInches)
{
    // Sorting the sides makes orientation irrelevant: 11 x 8.5 becomes 8.5 x 11 and gives code 1.
    const double w = std::min(widthInches, heightInches), h = std::max(widthInches, heightInches);
    for (const PaperRow& r : kPaperRows)
        if (std::fabs(r.width - w) < 0.02 && std::fabs(r.height - h) < 0.02)
            return r.code;
    return 0;
}

kPaperSize Clamp(kPaperSize size)
{
    // This must come before the clamping, because std::clamp passes NaN through unchanged. One bad
    // side replaces both.
    if (!std::isfinite(size.widthInches) || !std::isfinite(size.heightInches))
        return kPaperSize{};
    size.widthInches = std::clamp(size.widthInches, kMinInches, kMaxInches);
    size.heightInches = std::clamp(size.heightInches, kMinInches, kMaxInches);
    return size;
}

kPaperSize FromPrintSetup(std::wstring_view setupText)
{
    kPrtSettingsEx settings;
    kPaperSize size;
    if (setupText.empty() || !settings.FromString(setupText) || !SizeOfCode(settings.paperSize, size))
        return kPaperSize{};
    // Table rows are portrait, so orientation 2 turns letter into 11 x 8.5.
    if (settings.orientation == 2)
        std::swap(size.widthInches, size.heightInches);
    return size;
}

} // namespace Paper
