/*
 * Turns a list of selection paths into the values a panel shows, and sends the panel's commands
 * back to the drawing. Construction stores the paths and resolves them to cached shape pointers,
 * while the attribute readers look the shapes up again through the drawing. Apart from the arrow
 * width, a reader starts at the full path and shortens it one id at a time until a style supplies
 * the attribute, so an outer style stands in for a missing inner one. ReadUniform folds the
 * per-path results into one value and an agreement flag. Refind must run after a command that
 * replaces shapes, because nothing else renews the cached pointers.
 */
#include "ui/propbar/core/propbar_selection.h"

#include <cmath>
#include <cstdio>
#include <cwctype>

#include "core/res_string.h"
#include "core/text_util.h"
#include "core/vi_color.h"
#include "drawing/drawing.h"
#include "shapes/dgm_scale.h"
#include "shapes/events.h"
#include "shapes/shape.h"
#include "shapes/shape_property_table.h"
#include "shapes/style.h"
#include "shapes/text_style.h"
#include "ui/propbar/core/propbar_definition.h"

namespace propbar {

namespace {
constexpr uint32_t kStrPoints = 6110;
constexpr uint16_t kPropSceneType = 82;

// A text element can be present for another attribute, such as its colour, so it counts as a font
// source only when bit 0x10 of IncludeBits is set. Otherwise the result is null and a walk goes on
// outward.
const ksText* PropBarFontElement(const kStyle& style)
{
    auto* t = dynamic_cast<const ksText*>(style.FindText());
    return t && (t->IncludeBits & 0x10) ? t : nullptr;
}

// Ties go toward zero: 2.5 gives ceil(2.0) = 2, 2.6 gives ceil(2.1) = 3, and -2.5 gives -2. NaN
// and infinities give 0.
int RoundHalfTowardZeroPropBar(double v)
{
    if (!std::isfinite(v))
        return 0;
    const double r = v < 0 ? std::ceil(std::fabs(v) - 0.5) : std::ceil(v - 0.5);
    const double s = v < 0 ? -r : r;
    // The limits are tested before the cast because converting a double outside the range of int
    // is undefined. The lower limit is -2147483647, so the result can always be negated.
    if (s >= 2147483647.0)
        return 2147483647;
    if (s <= -2147483647.0)
        return -2147483647;
    return int(s);
}
} // namespace

PropBarSelection::PropBarSelection(kDrawing& drawing, std::vector<std::vector<uint32_t>> paths)
    : m_drawing(drawing)
{
    for (auto& path : paths)
        m_paths.AddPath(path);
    Refind();
}

// Empty paths and paths that resolve to no shape are skipped, so m_shapes can be shorter than the
// path list and the same index need not mean the same shape in both.
void PropBarSelection::Refind()
{
    m_shapes.clear();
    for (const auto& path : m_paths.Paths())
        if (kShape* s = path.empty() ? nullptr : m_drawing.FindByPath(path, 0, path.size()))
            m_shapes.push_back(s);
}

kShape* PropBarSelection::AtDepth(const std::vector<uint32_t>& path, size_t depth) const
{
    // The depth is the number of leading ids used: path.size() asks for the selected shape itself,
    // smaller values for what encloses it. Callers must allow for null.
    return m_drawing.FindByPath(path, 0, depth);
}

std::vector<std::wstring> PropBarSelection::ClassNames() const
{
    std::vector<std::wstring> names;
    for (kShape* s : m_shapes) {
        const wchar_t* none = L"";
        std::wstring cls;
        // Each byte goes through unsigned char first, since a plain char above 127 could be
        // negative and widen to a wrong character.
        if (const CRuntimeClass* rc = s->GetRuntimeClass())
            for (const char* p = rc->m_lpszClassName; p && *p; ++p)
                cls += wchar_t(static_cast<unsigned char>(*p));
        names.push_back(MakeClassName(cls.empty() ? none : cls, s->GetProperty(70)));
    }
    return names;
}

uint32_t PropBarSelection::HideMask() const
{
    kShape* s = Single();
    if (!s)
        return 0;
    // Text that doesn't start with a number parses as 0, the same mask as for no single shape.
    return uint32_t(std::wcstol(s->GetProperty(ShapeProp::PBIHide).c_str(), nullptr, 10));
}

std::wstring PropBarSelection::FilterKey() const
{
    kShape* s = Single();
    if (!s)
        return {};
    // A shape without a key of its own is told apart by its profile.
    std::wstring key = s->GetPropBarFilterKey();
    return key.empty() ? s->Qry_ProfileKind() : key;
}

std::wstring PropBarSelection::DimensionList() const
{
    kShape* s = Single();
    return s ? s->Qry_DimensionString() : std::wstring();
}

std::wstring PropBarSelection::ShapeNamesText() const
{
    if (m_shapes.empty())
        return {};
    if (m_shapes.size() == 1)
        return L"Shape: " + m_shapes.front()->GetTypeName();
    std::wstring text = L"Shapes: ";
    for (size_t i = 0; i < m_shapes.size(); ++i) {
        if (i > 0)
            text += L",";
        text += m_shapes[i]->GetTypeName() + L" ";
    }
    return text;
}

// Each path starts with a fresh copy of the fallback, so a callback that finds nothing just leaves
// v alone, and a path without the attribute still takes part in the comparison. Widths 10, 10 and
// 20 give out = 10 and false.
template <class T, class Fn>
bool PropBarSelection::ReadUniform(T& out, T fallback, Fn readPath) const
{
    const auto& paths = m_paths.Paths();
    if (paths.empty()) {
        out = fallback;
        return false;
    }
    bool same = true;
    for (size_t i = 0; i < paths.size(); ++i) {
        T v = fallback;
        readPath(paths[i], v);
        if (i == 0)
            out = v;
        else if (!(v == out))
            same = false;
    }
    return same;
}

bool PropBarSelection::ReadLineColor(int32_t& out) const
{
    return ReadUniform<int32_t>(out, 0, [this](const std::vector<uint32_t>& path, int32_t& v) {
        // The test comes before the decrement, so the body sees path.size() down to 0 and the
        // unsigned counter never wraps inside it. A path of two ids is tried at depths 2, 1 and 0.
        for (size_t d = path.size() + 1; d-- > 0;) {
            viColor c;
            if (kShape* s = AtDepth(path, d); s && s->GetStyle().GetLineColor(c)) {
                v = c.GetColor();
                return;
            }
        }
    });
}

bool PropBarSelection::ReadLineWidth(int32_t& out) const
{
    return ReadUniform<int32_t>(out, 0, [this](const std::vector<uint32_t>& path, int32_t& v) {
        // Bit 1 of IncludeBits tells whether the style carries a line weight. Without this test
        // the innermost style would end the walk even with no weight of its own.
        for (size_t d = path.size() + 1; d-- > 0;)
            if (kShape* s = AtDepth(path, d); s && (s->GetStyle().IncludeBits & 1)) {
                v = s->GetStyle().LineWeightLu;
                return;
            }
    });
}

bool PropBarSelection::ReadArrowWidth(int32_t& out) const
{
    return ReadUniform<int32_t>(out, 0, [this](const std::vector<uint32_t>& path, int32_t& v) {
        if (kShape* s = AtDepth(path, path.size()))
            v = s->Qry_ArrowWidth();
    });
}

bool PropBarSelection::ReadLinePattern(int16_t& out) const
{
    return ReadUniform<int16_t>(out, 0, [this](const std::vector<uint32_t>& path, int16_t& v) {
        for (size_t d = path.size() + 1; d-- > 0;)
            if (kShape* s = AtDepth(path, d); s && s->GetStyle().GetLinePattern(v))
                return;
        // The calls above were handed v itself, so it is set again instead of relying on a failed
        // call to have left it untouched.
        v = 0;
    });
}

bool PropBarSelection::ReadFillColor(int32_t& out, bool* inherited) const
{
    bool firstInherited = false;
    bool firstPath = true;
    const bool same = ReadUniform<int32_t>(out, 0xFFFFFF, [&](const std::vector<uint32_t>& path, int32_t& v) {
        for (size_t d = path.size() + 1; d-- > 0;) {
            viColor c;
            if (kShape* s = AtDepth(path, d); s && s->GetStyle().GetFillColor(c)) {
                v = c.GetColor();
                // The flag describes the first path only, to match the colour that ReadUniform
                // returns in out. It is true when the colour was found at a shorter depth than the
                // shape's own, and stays false when no style had one.
                if (firstPath)
                    firstInherited = d != path.size();
                break;
            }
        }
        firstPath = false;
    });
    if (inherited)
        *inherited = firstInherited;
    return same;
}

bool PropBarSelection::ReadFillPattern(int16_t& out) const
{
    return ReadUniform<int16_t>(out, 1, [this](const std::vector<uint32_t>& path, int16_t& v) {
        for (size_t d = path.size() + 1; d-- > 0;)
            if (kShape* s = AtDepth(path, d); s && s->GetStyle().GetFillPattern(v))
                return;
        v = 1;
    });
}

bool PropBarSelection::ReadFillPatternColor(int32_t& out) const
{
    // The fallback lies just above 0xFFFFFF, the largest 24-bit colour, so "nothing found" cannot
    // equal a plain RGB value.
    return ReadUniform<int32_t>(out, 0x1000000, [this](const std::vector<uint32_t>& path, int32_t& v) {
        for (size_t d = path.size() + 1; d-- > 0;) {
            viColor c;
            if (kShape* s = AtDepth(path, d); s && s->GetStyle().GetFillBackColor(c)) {
                v = c.GetColor();
                return;
            }
        }
    });
}

bool PropBarSelection::ReadTextColor(int32_t& out) const
{
    return ReadUniform<int32_t>(out, 0, [this](const std::vector<uint32_t>& path, int32_t& v) {
        for (size_t d = path.size() + 1; d-- > 0;) {
            kShape* s = AtDepth(path, d);
            auto* t = s ? dynamic_cast<const ksText*>(s->GetStyle().FindText()) : nullptr;
            // A text element whose colour bit is clear is passed over, and the search continues
            // outward.
            if (t && (t->IncludeBits & 1)) {
                v = t->TextColor.GetColor();
                return;
            }
        }
    });
}

namespace {
// Calls take at most once, with the innermost font that counts. When there is none, take isn't
// called and the caller's default stands.
template <class Fn>
void ReadFontAlongPath(const PropBarSelection& sel, kDrawing& drawing, const std::vector<uint32_t>& path, Fn take)
{
    (void)sel;
    for (size_t d = path.size() + 1; d-- > 0;) {
        kShape* s = drawing.FindByPath(path, 0, d);
        if (const ksText* f = s ? PropBarFontElement(s->GetStyle()) : nullptr) {
            take(*f);
            return;
        }
    }
}
} // namespace

bool PropBarSelection::ReadBold(bool& out) const
{
    return ReadUniform<bool>(out, false, [this](const std::vector<uint32_t>& path, bool& v) {
        // Only a weight of exactly 700 reads as bold; 600 or 800 does not.
        ReadFontAlongPath(*this, m_drawing, path, [&](const ksText& f) { v = f.Font.lfWeight == 700; });
    });
}

bool PropBarSelection::ReadItalic(bool& out) const
{
    return ReadUniform<bool>(out, false, [this](const std::vector<uint32_t>& path, bool& v) {
        ReadFontAlongPath(*this, m_drawing, path, [&](const ksText& f) { v = f.Font.lfItalic != 0; });
    });
}

bool PropBarSelection::ReadUnderline(bool& out) const
{
    return ReadUniform<bool>(out, false, [this](const std::vector<uint32_t>& path, bool& v) {
        ReadFontAlongPath(*this, m_drawing, path, [&](const ksText& f) { v = f.Font.lfUnderline != 0; });
    });
}

// The sign of h selects the unit: positive is a length in Lu, zero or negative is twips, twenty to
// the point. So -240 shows as 12 points and -250 as 12.5.
std::wstring FormatTextHeight(int32_t h, bool followsDrawing, double textZoom, const DgmScale& scale)
{
    if (h > 0)
        return scale.FormatLu(h);
    // Widened before negation, because the smallest int32_t has no positive counterpart in 32
    // bits.
    const long long twips = -static_cast<long long>(h);
    if (followsDrawing) {
        const int zoomed = RoundHalfTowardZeroPropBar(double(twips) * textZoom);
        return scale.FormatLu(scale.TwipsToLu(zoomed));
    }
    wchar_t buf[64];
    if (twips % 20 != 0)
        std::swprintf(buf, 64, L"%.1f", double(twips) / 20.0);
    else
        std::swprintf(buf, 64, L"%lld", twips / 20);
    return std::wstring(buf) + L" " + LoadResString(kStrPoints);
}

bool PropBarSelection::ReadTextHeightText(std::wstring& out, double textZoom) const
{
    out.clear();
    // Differing counts mean that some path had no shape at the last Refind; the text then stays
    // empty.
    if (m_paths.Count() != m_shapes.size())
        return false;
    const bool imagePage = m_drawing.GetProperty(kPropSceneType) == L"10";
    return ReadUniform<std::wstring>(out, std::wstring(), [&](const std::vector<uint32_t>& path, std::wstring& v) {
        // -240 twips, or 12 points, is assumed when no style along the path has a font.
        int32_t height = -240;
        ReadFontAlongPath(*this, m_drawing, path, [&](const ksText& f) { height = f.Font.lfHeight; });
        kShape* s = m_drawing.FindByPath(path, 0, path.size());
        // A font on the shape itself is shown in points. One found further out, or the default, is
        // shown as a length scaled by textZoom, except on an image page.
        const bool ownFont = s && PropBarFontElement(s->GetStyle());
        v = FormatTextHeight(height, !ownFont && !imagePage && height <= 0, textZoom, m_drawing.GetScale());
    });
}

std::wstring ToOneLine(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L'\n')
            out += L'~';
        else if (c != L'\r')
            out += c;
    }
    return out;
}

// Every "~" becomes a break, including one that was typed as an ordinary character.
std::wstring TildeToLineBreaks(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L'~')
            out += L"\r\n";
        else
            out += c;
    }
    return out;
}

std::wstring PropBarSelection::GetTextFieldValue(int id) const
{
    kShape* s = Single();
    if (!s)
        return {};
    std::wstring text;
    switch (id) {
    case 4681:
    case 4682: text = s->GetText(); break;
    case 4689:
    case 4690: {
        // The text is split at the first tab only. For "a\tb\tc", 4689 shows "a" and 4690 shows
        // "b\tc"; without a tab 4689 shows everything and 4690 nothing.
        const std::wstring all = s->GetText();
        const size_t tab = all.find(L'\t');
        if (id == 4689)
            text = all.substr(0, tab);
        else if (tab != std::wstring::npos)
            text = all.substr(tab + 1);
        break;
    }
    case 4692:
    case 4693:
    case 4694:
    case 4695: text = s->GetCustomText(id - 4692); break;
    default: return {};
    }
    return ToOneLine(text);
}

// The cached shapes are not renewed here, so the caller needs Refind before using them if the
// command may have replaced one.
int32_t PropBarSelection::Send(const PropBarCommand& c, kToolContext* origin) const
{
    const auto& paths = m_paths.Paths();
    if (paths.empty())
        return 0;
    event_shapeAttrib attrib(origin, c.word, c.argument, c.value1, c.value2, c.number1, c.number2, 0);
    switch (c.target) {
    case PropBarCommand::Target::Every: {
        kMultShapePath all = m_paths;
        event_multShapeAttrib multi(origin, &attrib, &all);
        return m_drawing.Exec_MultShapeAttrib(multi);
    }
    case PropBarCommand::Target::First: return m_drawing.Exec_ShapeAttrib(attrib, paths.front());
    case PropBarCommand::Target::Parent: {
        const std::unique_ptr<std::vector<uint32_t>> parent = m_paths.GetParentPath();
        return parent ? m_drawing.Exec_ShapeAttrib(attrib, *parent) : 0;
    }
    }
    return 0;
}

std::vector<std::pair<std::wstring, std::wstring>> AttributeRows(const std::wstring& text)
{
    std::vector<std::pair<std::wstring, std::wstring>> rows;
    size_t start = 0;
    // The step moves start past the bar before searching again, so text after the last bar is
    // dropped: "a=1|b|c=2" gives (a, 1) and (b, empty). Only the first "=" splits, so "k=x=y" has
    // the value "x=y".
    for (size_t bar = text.find(L'|'); bar != std::wstring::npos; start = bar + 1, bar = text.find(L'|', start)) {
        const std::wstring entry = text.substr(start, bar - start);
        const size_t eq = entry.find(L'=');
        rows.emplace_back(entry.substr(0, eq), eq == std::wstring::npos ? std::wstring() : entry.substr(eq + 1));
    }
    return rows;
}

} // namespace propbar
