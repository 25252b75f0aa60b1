#pragma once
// Pieces the symbol, vehicle and picture writers share: the "matrix(...)" text of a
// placement, the minimum stroke width of a drawing and the symbol-class metadata.
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <string>
#include <string_view>

#include "core/vi_color.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/dgm_scale.h"
#include "shapes/matrix.h"
#include "shapes/shape.h"
#include "shapes/svg_writer.h"

namespace SymbSvg {

// printf "%g" in the C locale; a value that is not finite is written 0.
inline std::wstring FormatG(double value)
{
    if (!std::isfinite(value))
        value = 0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    std::wstring out;
    for (const char* c = buffer; *c; ++c)
        out.push_back(*c == ',' ? L'.' : wchar_t(*c));
    return out;
}

// "matrix(a,b,c,d,e,f)" of a 3 x 3 row-vector transform.
inline std::wstring FormatMatrix(const Matrix& m)
{
    if (m.Rows() < 3 || m.Cols() < 3)
        return L"matrix(1,0,0,1,0,0)";
    return L"matrix(" + FormatG(m.At(0, 0)) + L"," + FormatG(m.At(0, 1)) + L"," + FormatG(m.At(1, 0)) + L"," +
           FormatG(m.At(1, 1)) + L"," + FormatG(m.At(2, 0)) + L"," + FormatG(m.At(2, 1)) + L")";
}

// Exactly the identity (a matrix of another shape is not).
inline bool IsIdentity(const Matrix& m)
{
    if (m.Rows() != 3 || m.Cols() != 3)
        return false;
    for (uint64_t r = 0; r < 3; ++r)
        for (uint64_t c = 0; c < 3; ++c)
            if (m.At(r, c) != (r == c ? 1.0 : 0.0))
                return false;
    return true;
}

inline Matrix Identity()
{
    Matrix m(3, 3);
    m.SetIdentity();
    return m;
}

inline Matrix Translation(int32_t dx, int32_t dy)
{
    Matrix m(3, 3);
    m.MakeTranslation(dx, dy);
    return m;
}

inline bool EqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

inline std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = wchar_t(std::towlower(c));
    return text;
}

inline int ToInt(const std::wstring& text) { return int(std::wcstol(text.c_str(), nullptr, 10)); }

// The larger of the line width and the drawing's minimum stroke width (0.5 inch with
// "ensureMinStrokeWidth", else 0.1 inch, in world units).
inline int32_t StrokeWidth(const SvgWriter& writer, const ShapePathContext& state, int32_t lineWidth)
{
    double minimum = 0;
    if (state.scale) {
        const int unit = state.scale->worldUnit;
        const double ratio = unit == 4 ? 1.0 : Scale::MetersPerUnit(4) / Scale::MetersPerUnit(unit);
        minimum = SvgUtil::MinStrokeWidthFactor(writer) * state.scale->unitsPerUnit * ratio;
    }
    const int32_t m = Scale::RoundHalfDown(minimum);
    return lineWidth > m ? lineWidth : m;
}

// "symbolClass", "dropTarget", "symbolSubClass" and "fillPainted" of properties 21,
// 22 and 44.
inline void AddClassMetadata(XmlCursor& markup, const kShape& shape)
{
    const std::wstring cls = shape.GetProperty(21);
    if (cls.empty())
        return;
    const std::wstring lower = Lower(cls);
    SvgUtil::AddMetaString(markup, L"symbolClass", lower);
    if (EqualsNoCase(cls, L"Unit"))
        SvgUtil::AddMetaString(markup, L"dropTarget", L"label" + lower);
    const std::wstring sub = shape.GetProperty(22);
    if (sub.empty())
        return;
    std::wstring subClass = Lower(sub);
    for (size_t at = subClass.find(L"over"); at != std::wstring::npos; at = subClass.find(L"over", at + 6))
        subClass.replace(at, 4, L"bottom");
    SvgUtil::AddMetaString(markup, L"symbolSubClass", subClass);
    const std::wstring fill = shape.GetProperty(44);
    if (subClass != L"bottom" || fill.empty())
        return;
    const std::wstring first = fill.substr(0, fill.find(L','));
    if (first.empty())
        return;
    const size_t bar = first.find(L'|');
    const int colour = ToInt(first.substr(0, bar));
    // The brightness after the bar is read by the editor from the fill, not from here.
    SvgUtil::AddMetaString(markup, L"fillPainted", viColor(colour).ToSvgColor());
}

} // namespace SymbSvg
