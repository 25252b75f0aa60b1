// The editor's names of stripe patterns and a pattern's item of a stripe's list.
#include "figures/stripe_pattern.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/svg_writer.h"

namespace {

// Maps a pattern number to the name used in the exported markup.
struct StripePatternSvgName {
    int number;
    const wchar_t* name;
};

// Scanned in order; the table ends with -1.
constexpr StripePatternSvgName kStripePatternSvgNames[] = {
    {1, L"singlesolid"}, {2, L"singledash"}, {3, L"doublesolid"}, {4, L"dashsolid"}, {5, L"soliddash"},
    {6, L"circles"},     {7, L"irregular"},  {8, L"doubledash"},  {0, L"invisible"}, {-1, nullptr},
};

} // namespace

std::wstring kStrpPtrn::GetPatternName(int number)
{
    for (const auto& row : kStripePatternSvgNames) {
        // The end mark is tested before the number, so asking for -1 gives the default name and
        // does not build a string from the null pointer.
        if (row.number == -1)
            break;
        if (row.number == number)
            return row.name;
    }
    return L"singlesolid";
}

void kStrpPtrn::Dgm_ExportSvgItem(XmlCursor& markup) const
{
    // Written as a negated comparison so that a NaN position is also left out.
    if (!(position < 0.999))
        return;
    markup.AddElem(L"item");
    markup.SetAttrib(L"spattern", GetPatternName(kind));
    markup.SetAttrib(L"nstartPct", Scale::FormatNumber(position, 4));
    markup.SetAttrib(L"bpaintable", mergeable ? L"true" : L"false");
    // Kinds 0, 1 and 3 are exactly those for which HasLengths is false, so their items carry no
    // dash attributes.
    if (kind == 0 || kind == 1 || kind == 3)
        return;
    markup.SetAttrib(L"ndashLength", Scale::FormatNumber(dash, 2));
    markup.SetAttrib(L"ngapLength", Scale::FormatNumber(gap, 2));
    markup.SetAttrib(L"ninitDash", Scale::FormatNumber(firstDash, 2));
    markup.SetAttrib(L"ninitGap", Scale::FormatNumber(firstGap, 2));
}
