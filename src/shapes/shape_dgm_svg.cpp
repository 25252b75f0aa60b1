// The parts of the SVG writing kit that the shape writers share: the effective styles
// and line width of the shape path, the text block and the number formats.
#include <algorithm>
#include <charconv>
#include <cwctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/settings_mgr.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"
#include "shapes/dgm_scale.h"
#include "shapes/shape.h"
#include "shapes/spoint.h"
#include "shapes/style.h"
#include "shapes/style_elements.h"
#include "shapes/svg_writer.h"
#include "shapes/text_dgm_svg.h"
#include "shapes/text_style.h"

namespace {

// Every style entry of the path, outermost first: the drawing (when any), the layer,
// then the container stack.
std::vector<const kShape*> ShapeSvgPathEntries(const ShapePathContext& state)
{
    std::vector<const kShape*> entries;
    entries.reserve(state.shapes.size() + 2);
    entries.push_back(state.drawing);
    if (state.layer)
        entries.push_back(state.layer);
    for (const kShape* s : state.shapes)
        entries.push_back(s);
    return entries;
}

// The style's line-width-set bit (set by every line weight setter).
bool ShapeSvgSetsLineWidth(const kShape* shape) { return shape && (shape->GetStyle().IncludeBits & 1); }

int32_t ShapeSvgClampToInt(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

// ---- shape path ---------------------------------------------------------------------

std::wstring ShapePathContext::GetLayerName() const
{
    if (!layer)
        return {};
    return layerName;
}

void ShapePathContext::ResolveStyles(ksLn& line, ksFill& fill, ksText& text) const
{
    line.SetLineColorRGB(0, 0);
    line.SetLinePattern(0);
    fill.SetFillColorRGB(0xFFFFFF, 1, 0);
    LOGFONTW font{};
    font.lfHeight = -240;
    font.lfCharSet = 1;
    font.SetFaceName(L"Arial");
    text.Font = font;
    text.AlignHorz = 0;
    text.AlignVert = 0;
    text.TextColor = viColor(0, 0);
    text.BkColor = viColor(0xFFFFFF, 0);
    text.IncludeBits = 0;
    text.TheText.clear();

    enum : unsigned { kLineColour = 1, kLinePattern = 2, kFillColour = 4, kTextBits = 8 };
    unsigned pending = kLineColour | kLinePattern | kFillColour;
    uint8_t textPending = 1 | 2 | 4 | 8 | 16;
    const std::vector<const kShape*> entries = ShapeSvgPathEntries(*this);
    for (size_t i = entries.size(); i-- > 0;) {
        const kShape* entry = entries[i];
        if (!entry)
            continue;
        const kStyle& style = entry->GetStyle();
        viColor colour;
        if ((pending & kLineColour) && style.GetLineColor(colour)) {
            line.SetLineColor(colour);
            pending &= ~unsigned(kLineColour);
        }
        int16_t pattern = 0;
        if ((pending & kLinePattern) && style.GetLinePattern(pattern)) {
            line.SetLinePattern(uint16_t(pattern));
            pending &= ~unsigned(kLinePattern);
        }
        if ((pending & kFillColour) && style.GetFillColor(colour)) {
            if (colour.GetColor() == -1)
                fill.ClearFill();
            else
                fill.SetFillColor(colour, 1);
            pending &= ~unsigned(kFillColour);
        }
        const auto* own = static_cast<const ksText*>(style.FindText());
        if (!own)
            continue;
        textPending &= uint8_t(~text.TakeIncludedFrom(*own, textPending));
        if (i + 1 == entries.size()) {
            text.TheText = own->TheText;
            text.MarginPts = own->MarginPts;
            text.Constraints = own->Constraints;
        }
    }
}

int32_t ShapePathContext::GetEffectiveLineWidth() const
{
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it)
        if (ShapeSvgSetsLineWidth(*it))
            return (*it)->GetStyle().GetDrawnLineWeight();
    if (ShapeSvgSetsLineWidth(layer))
        return layer->GetStyle().GetDrawnLineWeight();
    return drawing ? drawing->GetStyle().GetDrawnLineWeight() : 0;
}

// ---- numbers ------------------------------------------------------------------------

std::wstring Scale::FormatPoint(int32_t x, int32_t y)
{
    return std::to_wstring(x) + L"," + std::to_wstring(y);
}

double Scale::ToDegrees(double radians)
{
    if (!std::isfinite(radians))
        return 0.0;
    const double degrees = radians / 0.017453292519943295;
    return degrees == 360.0 ? 0.0 : degrees;
}

std::wstring Scale::FormatFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0;
    // A C-locale formatter: the model never changes LC_NUMERIC, the writers rely on it.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(decimals, 0, 15), value);
    std::wstring out;
    for (const char* c = buffer; *c; ++c)
        out.push_back(*c == ',' ? L'.' : wchar_t(*c));
    return out;
}

int32_t Scale::PhysicalToWorld(double value, int unit, const DgmScale* scale)
{
    if (!scale)
        return RoundHalfDown(value);
    const double ratio = unit == scale->worldUnit ? 1.0 : MetersPerUnit(unit) / MetersPerUnit(scale->worldUnit);
    return RoundHalfDown(value * scale->unitsPerUnit * ratio);
}

// ---- elements -----------------------------------------------------------------------

void SvgUtil::SetMetaBool(XmlCursor& markup, std::wstring_view name, bool value)
{
    AddMetadataElement(markup, L"b" + std::wstring(name), value ? L"true" : L"false");
}

void SvgUtil::UniteBounds(WorldRect& bounds, const WorldRect& r)
{
    const bool emptyR = r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
    if (emptyR)
        return;
    const bool emptyB = bounds.left == 0 && bounds.top == 0 && bounds.right == 0 && bounds.bottom == 0;
    if (emptyB) {
        bounds = r;
        return;
    }
    bounds.left = std::min(bounds.left, r.left);
    bounds.right = std::max(bounds.right, r.right);
    bounds.top = std::max(bounds.top, r.top);
    bounds.bottom = std::min(bounds.bottom, r.bottom);
}

namespace {

int64_t ShapeSvgRound(double v)
{
    const double r = std::round(v);
    return std::isfinite(r) && std::fabs(r) < 9e15 ? int64_t(r) : 0;
}

// The lines of a text broken at line feeds and, when wrapping, between words so that each
// fits the width (a word wider than the width keeps a line of its own).
std::vector<std::wstring> ShapeSvgBreakLines(const std::wstring& text, bool wrap, const LOGFONTW& font, int64_t size,
                                             int64_t width)
{
    std::vector<std::wstring> lines(1);
    for (wchar_t c : text) {
        if (c == L'\r')
            continue;
        if (c == L'\n')
            lines.emplace_back();
        else
            lines.back().push_back(c);
    }
    if (!wrap || width <= 0)
        return lines;
    // Words are measured one at a time (with the blank before them), so a long text
    // costs one pass.
    std::vector<std::wstring> out;
    for (const std::wstring& line : lines) {
        std::wstring current;
        int64_t used = 0;
        size_t at = 0;
        while (at <= line.size()) {
            const size_t space = std::min(line.find(L' ', at), line.size());
            const std::wstring word = line.substr(at, space - at);
            if (current.empty()) {
                current = word;
                used = SvgTextMetrics::LineWidth(font, word, size);
            } else {
                const int64_t more = SvgTextMetrics::LineWidth(font, L" " + word, size);
                if (used + more > width) {
                    out.push_back(current);
                    current = word;
                    used = SvgTextMetrics::LineWidth(font, word, size);
                } else {
                    current += L" " + word;
                    used += more;
                }
            }
            at = space + 1;
        }
        out.push_back(current);
    }
    return out;
}

int64_t ShapeSvgWidest(const std::vector<std::wstring>& lines, const LOGFONTW& font, int64_t size)
{
    int64_t widest = 0;
    for (const std::wstring& line : lines)
        widest = std::max(widest, SvgTextMetrics::LineWidth(font, line, size));
    return widest;
}

} // namespace

WorldRect kShape::Dgm_GetExtent(ShapePathContext& state)
{
    WorldRect result = GetBounds();
    if (!GetStyle().FindText())
        return result;
    ksLn line;
    ksFill fill;
    ksText text;
    state.Push(this);
    state.ResolveStyles(line, fill, text);
    state.Pop();
    WorldRect box;
    double angle = 0;
    if (!GetTextBox(text, box, angle))
        return result;
    auto unite = [&result](int32_t x, int32_t y) {
        result.left = std::min(result.left, x);
        result.right = std::max(result.right, x);
        result.bottom = std::min(result.bottom, y);
        result.top = std::max(result.top, y);
    };
    if (angle == 0 || !std::isfinite(angle)) {
        unite(box.left, box.top);
        unite(box.right, box.bottom);
        return result;
    }
    const double cx = double(box.left) + (int64_t(box.right) - box.left) / 2;
    const double cy = double(box.bottom) + (int64_t(box.top) - box.bottom) / 2;
    const double c = std::cos(angle), s = std::sin(angle);
    const int32_t corners[4][2] = {
        {box.left, box.top}, {box.left, box.bottom}, {box.right, box.bottom}, {box.right, box.top}};
    for (const auto& p : corners) {
        const double dx = p[0] - cx, dy = p[1] - cy;
        unite(Scale::RoundHalfDown(cx + dx * c - dy * s), Scale::RoundHalfDown(cy + dx * s + dy * c));
    }
    return result;
}

bool SvgUtil::AddTextBlock(const SvgWriter& writer, kShape* shape, const ksText& style, std::wstring_view role,
                           const WorldRect& rect, double angle, int sizing, bool noWrap, WorldRect& bounds,
                           std::wstring_view agent, bool fitLines, bool keepFontHeight)
{
    if (!shape)
        return false;
    std::wstring text = shape->GetText();
    while (!text.empty() && std::iswspace(text.back()))
        text.pop_back();
    if (text.empty())
        return false;
    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    if (!agent.empty())
        markup.SetAttrib(L"jqv-agent", agent);
    if (!role.empty())
        markup.SetAttrib(L"jqv-role", role);
    SetMetaBool(markup, L"autoWrap", !noWrap);
    AddMetaString(markup, L"txtAutoSize", sizing == 1 ? L"shrink" : L"no");
    const int horizontal = (style.IncludeBits & 4) ? style.AlignHorz : 1;
    const int vertical = (style.IncludeBits & 8) ? style.AlignVert : 1;
    const std::wstring anchor = horizontal == 0 ? L"start" : horizontal == 2 ? L"end" : L"middle";
    markup.SetAttrib(L"text-anchor", anchor);
    const bool turned = angle != 0 && std::isfinite(angle);
    if (turned) {
        double degrees = angle / -0.017453292519943295;
        if (degrees == 360.0)
            degrees = 0;
        markup.SetAttrib(L"transform", L"scale(1,-1), rotate(" + Scale::FormatFixed(degrees, 2) + L")");
    } else {
        markup.SetAttrib(L"transform", L"scale(1,-1)");
    }
    markup.SetAttrib(L"fill", style.TextColor.ToSvgColor());
    markup.SetAttrib(L"stroke-width", 0);
    markup.SetAttrib(L"stroke-opacity", 0);
    const int64_t boxHeight = int64_t(rect.top) - rect.bottom;
    const int64_t boxWidth = int64_t(rect.right) - rect.left;
    markup.SetAttrib(L"font-size", ShapeSvgClampToInt(boxHeight));

    // The font the text is measured in, and its size: the style's own (in box), shrunk
    // until the block fits (fitted), or the box height shared by the lines.
    LOGFONTW font = style.Font;
    const int64_t own = font.lfHeight != 0 ? std::llabs(int64_t(font.lfHeight)) : 240;
    std::vector<std::wstring> lines = ShapeSvgBreakLines(text, false, font, own, 0);
    const int64_t count = int64_t(lines.size());
    WorldRect layout = rect;
    int64_t size = own;
    if (sizing == 1) {
        size = keepFontHeight ? own : std::llabs(boxHeight / count);
        for (int pass = 0; pass < 6 && size > 0; ++pass) {
            const int64_t wide = ShapeSvgWidest(lines, font, size);
            const int64_t tall = count == 1 ? size : SvgTextMetrics::LineSpacing(size) * count;
            if (wide <= boxWidth && tall <= boxHeight)
                break;
            const double k = tall > 0 ? double(boxHeight) / double(tall) : 1.0;
            const double m = wide > 0 ? double(boxWidth) / double(wide) : 1.0;
            const double l = boxWidth < wide ? (boxHeight < tall ? std::min(m, k) : m) : k;
            const int64_t next = std::llabs(int64_t(std::floor(double(size) * l * 0.95)));
            if (next <= 0 || next >= size)
                break;
            size = next;
        }
    } else if (fitLines) {
        size = std::llabs(boxHeight / count);
    } else {
        const int64_t h = SvgTextMetrics::CellHeight(font, size);
        int64_t insetX = 0, insetY = 0;
        if (style.MarginPts > 0) {
            insetX = h * 20 / 100;
            insetY = h * 15 / 100;
        } else if (style.MarginPts < 0) {
            insetX = insetY = std::llabs(h * style.MarginPts / 100);
        }
        if (2 * insetX < boxWidth) {
            layout.left = ShapeSvgClampToInt(layout.left + insetX);
            layout.right = ShapeSvgClampToInt(layout.right - insetX);
        }
        if (2 * insetY < boxHeight) {
            layout.top = ShapeSvgClampToInt(layout.top - insetY);
            layout.bottom = ShapeSvgClampToInt(layout.bottom + insetY);
        }
        lines = ShapeSvgBreakLines(text, !noWrap, font, size, int64_t(layout.right) - layout.left);
    }

    // The layout box moved so that its centre is the centre turned back about the origin
    // (the group's transform turns it forward).
    double left = layout.left, right = layout.right, top = layout.top, bottom = layout.bottom;
    if (turned) {
        const double cx = (left + right) / 2, cy = (top + bottom) / 2;
        const double tx = cx * std::cos(angle) + cy * std::sin(angle);
        const double ty = -cx * std::sin(angle) + cy * std::cos(angle);
        left += tx - cx;
        right += tx - cx;
        top += ty - cy;
        bottom += ty - cy;
    }
    const int64_t n = int64_t(lines.size());
    const int64_t spacing = SvgTextMetrics::LineSpacing(size);
    const int64_t block = n == 1 ? size : spacing * n;
    const int64_t drop = vertical == 0 ? 0 : vertical == 2 ? ShapeSvgRound(bottom - top) + block
                                                          : (ShapeSvgRound(bottom - top) + block) / 2;
    int64_t lineTop = ShapeSvgRound(top) + drop;
    const int64_t x = horizontal == 0 ? ShapeSvgRound(left)
                      : horizontal == 2 ? ShapeSvgRound(right)
                                        : (ShapeSvgRound(left) + ShapeSvgRound(right)) / 2;
    int64_t baseline = lineTop - ShapeSvgRound(0.85 * double(size));
    markup.SetAttrib(L"font-size", ShapeSvgClampToInt(size));
    const bool lengths = !shape->GetRuntimeClass()->IsDerivedFromNamed("kSCName") &&
                         !shape->GetRuntimeClass()->IsDerivedFromNamed("kLnSymb");
    WorldRect extent{};
    bool any = false;
    markup.IntoElem();
    for (std::wstring line : lines) {
        for (wchar_t& c : line)
            if (c == L' ')
                c = L'\u00A0';
        if (line.empty())
            line = L"\u00A0";
        const int64_t w = SvgTextMetrics::LineWidth(font, line, size);
        int64_t from = x - w / 2, to = x + w / 2;
        if (horizontal == 0) {
            from = x;
            to = x + 2 * (w / 2);
        } else if (horizontal == 2) {
            from = x - 2 * (w / 2);
            to = x;
        }
        const int64_t pad = size * 15 / 100;
        const WorldRect piece{ShapeSvgClampToInt(from - pad), ShapeSvgClampToInt(lineTop), ShapeSvgClampToInt(to + pad),
                              ShapeSvgClampToInt(lineTop - spacing)};
        if (!any) {
            extent = piece;
            any = true;
        } else {
            UniteBounds(extent, piece);
        }
        markup.AddElem(L"text", line);
        markup.SetAttrib(L"text-anchor", anchor);
        markup.SetAttrib(L"x", SvgUtil::FormatIntAttribute(L"text", L"x", ShapeSvgClampToInt(x)));
        markup.SetAttrib(L"y", SvgUtil::FormatIntAttribute(L"text", L"y", ShapeSvgClampToInt(-baseline)));
        if (w > 0 && lengths)
            markup.SetAttrib(L"textLength", ShapeSvgClampToInt(w));
        baseline -= spacing;
        lineTop -= spacing;
    }
    markup.OutOfElem();
    if (font.lfWeight == 700)
        markup.SetAttrib(L"font-weight", L"bold");
    if (font.lfItalic)
        markup.SetAttrib(L"font-style", L"italic");
    markup.SetAttrib(L"fill-opacity", L"1");
    SetMetaInt(markup, L"version", 2);
    AddMetaString(markup, L"text", text);

    // The bounds take the written lines, turned forward about the origin.
    SPoint corners[4] = {{extent.left, extent.top}, {extent.left, extent.bottom}, {extent.right, extent.bottom},
                         {extent.right, extent.top}};
    WorldRect area{};
    for (int i = 0; i < 4; ++i) {
        if (turned)
            corners[i].RotateAbout(angle, SPoint(0, 0));
        if (i == 0) {
            area = WorldRect{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
        } else {
            area.left = std::min(area.left, corners[i].x);
            area.right = std::max(area.right, corners[i].x);
            area.top = std::max(area.top, corners[i].y);
            area.bottom = std::min(area.bottom, corners[i].y);
        }
    }
    if (any)
        UniteBounds(bounds, area);
    return true;
}

// ---- lengths ------------------------------------------------------------------------

namespace {

// The decimal number a text starts with (after blanks); 0 without one.
double ShapeSvgLeadingNumber(std::wstring_view text)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == L' ' || text[at] == L'\t'))
        ++at;
    std::string narrow;
    for (; at < text.size() && narrow.size() < 64; ++at) {
        const wchar_t c = text[at];
        if (!((c >= L'0' && c <= L'9') || c == L'.' || c == L'-' || c == L'+' || c == L'e' || c == L'E'))
            break;
        narrow.push_back(char(c));
    }
    size_t skip = !narrow.empty() && narrow[0] == '+' ? 1 : 0;
    double value = 0;
    // from_chars reads the longest valid prefix and ignores the rest.
    const auto result = std::from_chars(narrow.data() + skip, narrow.data() + narrow.size(), value);
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0;
    return value;
}

// The unit word occurring earliest at or after `from` (table order among equals).
bool ShapeSvgFindUnit(const std::wstring& upper, size_t from, const std::vector<std::shared_ptr<kWorldUnit>>& units,
                      size_t& at, size_t& length, int& kind)
{
    bool found = false;
    for (const auto& unit : units) {
        if (!unit || unit->word.empty())
            continue;
        std::wstring word = unit->word;
        for (wchar_t& c : word)
            c = wchar_t(std::towupper(c));
        const size_t p = upper.find(word, from);
        if (p != std::wstring::npos && (!found || p < at)) {
            found = true;
            at = p;
            length = word.size();
            kind = unit->kind;
        }
    }
    return found;
}

} // namespace

bool Scale::ParseLength(const DgmScale& scale, std::wstring_view text, int defaultUnit, int32_t& out,
                        const std::vector<std::shared_ptr<kWorldUnit>>& units)
{
    out = 0;
    size_t b = 0, e = text.size();
    while (b < e && std::iswspace(text[b]))
        ++b;
    while (e > b && std::iswspace(text[e - 1]))
        --e;
    const std::wstring_view trimmed = text.substr(b, e - b);
    if (trimmed.find_first_of(L"0123456789") == std::wstring_view::npos)
        return false;
    const bool nonZero = trimmed.find_first_of(L"123456789") != std::wstring_view::npos;
    std::wstring upper(trimmed);
    for (wchar_t& c : upper)
        c = wchar_t(std::towupper(c));
    size_t at = 0, length = 0;
    int unit = 0;
    double value = 0;
    if (!ShapeSvgFindUnit(upper, 0, units, at, length, unit)) {
        if (defaultUnit == 0)
            return false;
        const size_t blank = upper.find(L' ');
        if (defaultUnit == 2 && blank != std::wstring::npos)
            value = ShapeSvgLeadingNumber(std::wstring_view(upper).substr(0, blank)) +
                    ShapeSvgLeadingNumber(std::wstring_view(upper).substr(blank + 1)) / 12;
        else
            value = ShapeSvgLeadingNumber(upper);
        unit = defaultUnit;
    } else {
        value = at == 0 ? 0.0 : ShapeSvgLeadingNumber(std::wstring_view(upper).substr(0, at));
        const size_t c = at + length;
        size_t second = 0, secondLength = 0;
        int secondUnit = 0;
        if (upper.size() >= c + 2 && ShapeSvgFindUnit(upper, c, units, second, secondLength, secondUnit) && second > c)
            value += ShapeSvgLeadingNumber(std::wstring_view(upper).substr(c, second - c)) *
                     (MetersPerUnit(secondUnit) / MetersPerUnit(unit));
    }
    if (!(value != 0 || !nonZero))
        return false;
    if (unit == 0 && !scale.IsOneToOne())
        return false;
    if (value < 0 || !std::isfinite(value))
        value = 0;
    if (unit != 0 && unit != scale.worldUnit)
        value *= MetersPerUnit(unit) / MetersPerUnit(scale.worldUnit);
    out = RoundHalfDown(value * scale.unitsPerUnit);
    return true;
}

int32_t Scale::TwipsToWorld(const DgmScale& scale, double twips)
{
    double paper = 0;
    switch (scale.paperUnit) {
    case 1: paper = twips / 1440 * 96; break;
    case 2: paper = twips / 1440; break;
    case 3: paper = twips * 0.0017638888888888888; break;
    default: paper = 0; break;
    }
    return RoundHalfDown(paper * scale.ratio * scale.unitsPerUnit);
}

// ---- the library's base operations ----------------------------------------------------

namespace {

std::wstring ShapeSvgMetricWord(const kShape& shape)
{
    std::wstring word = shape.GetTypeWord();
    if (word == L"shape") {
        word.clear();
        if (const CRuntimeClass* c = shape.GetRuntimeClass())
            for (const char* p = c->m_lpszClassName; p && *p; ++p)
                word.push_back(wchar_t(static_cast<unsigned char>(*p)));
    }
    return word;
}

// The element of an absolute path ("/*/a/b"), created along the path when missing.
bool ShapeSvgFindOrCreate(XmlCursor& doc, const std::wstring& path)
{
    doc.ResetPos();
    if (!doc.FindElem())
        return false;
    size_t at = path.find(L'/', 1);  // past "/*"
    while (at != std::wstring::npos && at + 1 < path.size()) {
        const size_t next = path.find(L'/', at + 1);
        const std::wstring name = path.substr(at + 1, next == std::wstring::npos ? std::wstring::npos : next - at - 1);
        at = next;
        if (name.empty())
            continue;
        doc.ResetChildPos();
        if (!doc.FindChildElem(name) && !doc.AddChildElem(name))
            return false;
        doc.IntoElem();
    }
    return true;
}

} // namespace

void kShape::AddMetricPaths(std::vector<std::wstring>& paths) const
{
    paths.push_back(L"/*/" + ShapeSvgMetricWord(*this));
    GetStyle().CollectPropertyPaths(paths);
}

void kShape::AddSourceFileMetricPath(std::vector<std::wstring>& paths) const
{
    const std::wstring file = GetProperty(9);
    const size_t dot = file.rfind(L'.');
    if (file.empty() || dot == std::wstring::npos)
        return;
    std::wstring name = file.substr(0, dot);
    while (!name.empty() && std::iswspace(name.back()))
        name.pop_back();
    size_t b = 0;
    while (b < name.size() && std::iswspace(name[b]))
        ++b;
    name = Scale::MakeIdentifier(name.substr(b));
    if (!name.empty())
        paths.push_back(L"/*/" + GetTypeWord() + L"/sourcefile/" + name);
}

void kShape::CountShapeMetrics(kBroadcastResources& record) const
{
    XmlCursor* doc = record.issues;
    if (!doc)
        return;
    std::vector<std::wstring> paths;
    AddMetricPaths(paths);
    for (const std::wstring& path : paths) {
        if (!ShapeSvgFindOrCreate(*doc, path))
            continue;
        const long count = std::wcstol(doc->GetAttrib(L"count").c_str(), nullptr, 10);
        doc->SetAttrib(L"count", int(std::clamp<long>(count, 0, INT32_MAX - 1) + 1));
    }
}

void kShape::Dgm_Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    if (code == L"GET_SHAPE_METRICS") {
        CountShapeMetrics(record);
        return;
    }
    if (code != L"DGM_FIX_TEXT_HEIGHT")
        return;
    auto* text = static_cast<ksText*>(GetStyle().FindText());
    if (!text || !(text->IncludeBits & 16) || text->Font.lfHeight >= 0)
        return;
    const double factor = std::wcstod(argument.c_str(), nullptr);
    if (!std::isfinite(factor))
        return;
    const int32_t h = RoundHalfTowardZero(std::fabs(factor * text->Font.lfHeight));
    text->Font.lfHeight = h < 0 ? -h : h;
}
