// The editor's SVG form of the countertop: the centre line, the outline and a
// selection line, with the segment widths and the corners as a sub-document of its
// metadata.
#include <cstdio>
#include <cwctype>
#include <string>

#include "figures/poly.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/svg_writer.h"
#include "structures/countertop.h"

namespace {

std::wstring CtrTopSvgFixed2(double value) { return Scale::FormatFixed(value, 2); }

// The sizes are compared first, so the loop can index both strings by one counter. Letters are
// folded one at a time with towlower, so "Symbol" and "SYMBOL" match.
bool CtrTopSvgEqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

// The corner items of one side: vertices 0 .. lines, keys from base.
void CtrTopSvgCorners(XmlCursor& doc, const kCtrTop& top, size_t lines, uint32_t base, wchar_t side)
{
    // Without this return the loop below would still visit vertex 0 of a side that has no edges.
    if (lines == 0)
        return;
    // A side of n lines has n + 1 vertices, hence the inclusive bound: one section gives keys 0
    // and 1 on the left, 65536 and 65537 on the right. The 0xFFFF limit keeps left keys from
    // running into the right side's range.
    for (size_t i = 0; i <= lines && i <= 0xFFFF; ++i) {
        // The lookup goes vertex by vertex, so items come out in vertex order, and a stored key
        // that names no vertex of this side is left out.
        const uint32_t* value = top.FindCorner(base + uint32_t(i));
        if (!value)
            continue;
        doc.AddElem(L"item");
        doc.SetAttrib(L"scornerId", std::wstring(1, side) + std::to_wstring(i));
        // The value 65536 + 250 splits into setback 250 here and kind 1 below, which is written as
        // not rounded.
        doc.SetAttrib(L"nsetback", CtrTopSvgFixed2(double(*value & 0xFFFF)));
        doc.SetAttrib(L"brounded", (*value >> 16) == 0 ? L"true" : L"false");
    }
}

} // namespace

// Widths come from the sections, but the corner items are counted from leftLines and rightLines,
// so RebuildOutline must have run since the chain last changed.
std::wstring kCtrTop::Dgm_SegmentDocument() const
{
    XmlCursor doc;
    doc.SetDoc(L"<root/>");
    doc.FindElem();
    doc.IntoElem();
    doc.AddElem(L"counterSegments");
    doc.SetAttrib(L"type", L"array");
    doc.IntoElem();
    for (const auto& section : sections)
        if (section) {
            doc.AddElem(L"item");
            doc.SetAttrib(L"nwidth", CtrTopSvgFixed2(section->depth));
        }
    doc.OutOfElem();
    // The element depends on stored entries, not on matching ones: if no key names a vertex, an
    // empty "corners" array is still written.
    if (!corners.empty()) {
        doc.AddElem(L"corners");
        doc.SetAttrib(L"type", L"array");
        doc.IntoElem();
        CtrTopSvgCorners(doc, *this, leftLines.size(), 0, L'p');
        CtrTopSvgCorners(doc, *this, rightLines.size(), kRightCorner, L'n');
        doc.OutOfElem();
    }
    doc.OutOfElem();
    return doc.GetDoc();
}

void kCtrTop::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    (void)extent;
    XmlCursor& markup = writer.Markup();
    const bool symbolAlign = state.shapes.size() == 1 && CtrTopSvgEqualsNoCase(state.GetLayerName(), L"Symbol");
    const std::wstring align = GetProperty(13);
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-agent", L"counterTop");
    if (symbolAlign && !align.empty()) {
        SvgUtil::AddMetadataElement(markup, L"ssymbolAlign", L"wall");
        SvgUtil::AddMetadataElement(markup, L"ssymbolAlignInfo", align);
    }
    // The segment document's elements go into the group's metadata.
    SvgUtil::AppendChildrenToMetadata(markup, Dgm_SegmentDocument());
    markup.IntoElem();
    std::wstring centre;
    // The lines form a chain, so the first start point is written once and each line adds its end:
    // two lines give M p0 L p1 L p2. With no lines the path data stays empty.
    for (size_t j = 0; j < centreLines.size(); ++j) {
        if (j == 0)
            centre += L"M" + Scale::FormatPoint(centreLines[j].PtStart.x, centreLines[j].PtStart.y) + L" ";
        centre += L"L" + Scale::FormatPoint(centreLines[j].PtStop.x, centreLines[j].PtStop.y) + L" ";
    }
    while (!centre.empty() && centre.back() == L' ')
        centre.pop_back();
    markup.AddElem(L"path");
    markup.SetAttrib(L"jqv-role", L"core");
    markup.SetAttrib(L"jqv-agent", L"polyArc");
    markup.SetAttrib(L"fill", L"none");
    markup.SetAttrib(L"stroke-width", 0);
    markup.SetAttrib(L"stroke-opacity", 0);
    markup.SetAttrib(L"d", centre);
    if (outline && !outline->Segments().empty()) {
        outline->Dgm_ExportSvg(writer, state, L"drawPath");
        // This sets the attribute on the element the outline's export has left current, so it must
        // follow that call directly.
        markup.SetAttrib(L"jqv-agent", L"polyArc");
    }
    markup.AddElem(L"path");
    markup.SetAttrib(L"jqv-role", L"selectable");
    markup.SetAttrib(L"jqv-agent", L"polyArc");
    markup.SetAttrib(L"d", centre);
    markup.SetAttrib(L"stroke-opacity", 0);
    markup.SetAttrib(L"stroke-dasharray", L"none");
    markup.SetAttrib(L"class", L"jqv-selection-line");
    markup.SetAttrib(L"stroke-linecap", L"butt");
    markup.SetAttrib(L"fill", L"none");
    // Steps back out to the group, so that the shape metadata is added there and not to the
    // selection path.
    markup.OutOfElem();
    SvgUtil::AddShapeMetadata(writer, this, state);
}
