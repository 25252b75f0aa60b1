#pragma once
// What every fuzz target of the library checks of a conversion's output: it parses, and
// holds no "nan".
#include <cstdlib>
#include <string>

#include "drawing/drawing.h"
#include "ombrel/conversion.h"
#include "platform/xml/xml_cursor.h"

inline void OmbrelFuzzCheckSvg(const std::wstring& svg)
{
    if (svg.empty())
        return;
    XmlCursor parsed;
    if (!parsed.SetDoc(svg) || !parsed.IsWellFormed())
        std::abort();
    if (svg.find(L"\"nan") != std::wstring::npos || svg.find(L" nan") != std::wstring::npos ||
        svg.find(L",nan") != std::wstring::npos)
        std::abort();
}

// A document's diagram: the SVG text the document stores is handed back exactly as
// stored (whatever it holds); a converted drawing must pass the check above.
inline void OmbrelFuzzCheckDiagram(CMerrowindDoc& doc, const std::wstring& svg)
{
    kDrawing* diagram = OmbrelConversion::FindDiagramToConvert(doc);
    if (diagram && !diagram->GetDiagramSvg().empty()) {
        if (svg != diagram->GetDiagramSvg())
            std::abort();
        return;
    }
    OmbrelFuzzCheckSvg(svg);
}
