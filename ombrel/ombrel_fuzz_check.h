#pragma once
// What every fuzz target of the library checks of a conversion's output: it parses, and
// holds no "nan".
#include <cstdlib>
#include <string>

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
