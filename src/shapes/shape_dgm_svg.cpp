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
#include "shapes/text_style.h"

namespace {

// Every style entry of the path, outermost first: the drawing (when any), the layer,
// then the container stack.
std::vector<const kShape*> ShapeSvgPathEntries(const ShapePathContext& state)
{
    std::vector<const kShape*> entries;
    entries.reserve(state.shapes.size() + 2);
    // A null drawing still takes the first slot, so code that walks the entries has to skip null.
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
    // Differences of two coordinates can exceed 32 bits: 2000000000 - (-2000000000) is 4000000000
    // and becomes 2147483647.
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

// Fills in defaults, then walks the path from the innermost entry outwards. The first entry that
// sets a property wins, and its pending bit is cleared so that outer entries cannot overwrite it.
// Whatever no entry sets keeps the default.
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
            // Colour -1 means no fill. It still settles the property, so an outer entry's fill
            // does not show through.
            if (colour.GetColor() == -1)
                fill.ClearFill();
            else
                fill.SetFillColor(colour, 1);
            pending &= ~unsigned(kFillColour);
        }
        const auto* own = static_cast<const ksText*>(style.FindText());
        if (!own)
            continue;
        // The bits taken from this entry are struck from the pending set: if 31 are pending and
        // the entry supplies 4 and 16, 11 remain for the outer entries.
        textPending &= uint8_t(~text.TakeIncludedFrom(*own, textPending));
        // The wording, margins and constraints come from the innermost entry alone; a container
        // passes on its text style but not its text.
        if (i + 1 == entries.size()) {
            text.TheText = own->TheText;
            text.MarginPts = own->MarginPts;
            text.Constraints = own->Constraints;
        }
    }
}

// The innermost shape whose width bit is set decides, then the layer, then the drawing; without a
// drawing the width is 0.
int32_t ShapePathContext::GetEffectiveLineWidth() const
{
    // Shapes and the layer give their width as set; only the drawing's no-line flag counts.
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it)
        if (ShapeSvgSetsLineWidth(*it))
            return (*it)->GetStyle().LineWeightLu;
    if (ShapeSvgSetsLineWidth(layer))
        return layer->GetStyle().LineWeightLu;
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
    // Only an exact full turn becomes 0. Other angles are not reduced, so two turns stay 720 and
    // negative angles stay negative.
    return degrees == 360.0 ? 0.0 : degrees;
}

std::wstring Scale::FormatFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0;
    // A C-locale formatter: the model never changes LC_NUMERIC, the writers rely on it.
    char buffer[400];
    // The largest double has 309 digits before the point; with a sign, the point and at most 15
    // decimals it still fits the 400-character buffer.
    std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(decimals, 0, 15), value);
    std::wstring out;
    // Turns a decimal comma into a dot, because SVG numbers need the dot.
    for (const char* c = buffer; *c; ++c)
        out.push_back(*c == ',' ? L'.' : wchar_t(*c));
    return out;
}

int32_t Scale::PhysicalToWorld(double value, int unit, const DgmScale* scale)
{
    // Without a scale the value already counts as world units and is only rounded.
    if (!scale)
        return RoundHalfDown(value);
    // Converts the value to the scale's world unit. With 100 world units per unit, 24 of a unit
    // one twelfth as long give 24 * 100 / 12 = 200.
    const double ratio = unit == scale->worldUnit ? 1.0 : MetersPerUnit(unit) / MetersPerUnit(scale->worldUnit);
    return RoundHalfDown(value * scale->unitsPerUnit * ratio);
}

// ---- elements -----------------------------------------------------------------------

void SvgUtil::SetMetaBool(XmlCursor& markup, std::wstring_view name, bool value)
{
    AddMetadataElement(markup, L"b" + std::wstring(name), value ? L"true" : L"false");
}

void SvgUtil::UnitePoint(WorldRect& bounds, int32_t x, int32_t y)
{
    // Makes no test for empty bounds, so the caller must start from a real point; an all-zero
    // rectangle would pull the origin in.
    bounds.left = std::min(bounds.left, x);
    bounds.right = std::max(bounds.right, x);
    bounds.bottom = std::min(bounds.bottom, y);
    bounds.top = std::max(bounds.top, y);
}

void SvgUtil::UniteBounds(WorldRect& bounds, const WorldRect& r)
{
    const bool emptyR = r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
    if (emptyR)
        return;
    // All-zero bounds mean nothing has been collected yet, so the first rectangle replaces them.
    // Uniting {0, 0, 0, 0} with {10, 11, 11, 10} gives the second one, not an area stretched to
    // the origin.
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

// Returns the shape's bounds enlarged by its text box. The bounds come back unchanged if there is
// no text style or no usable text box.
WorldRect kShape::Dgm_GetExtent(ShapePathContext& state)
{
    WorldRect result = GetBounds();
    if (!GetStyle().FindText())
        return result;
    ksLn line;
    ksFill fill;
    ksText text;
    // The shape has to be the innermost entry while styles are resolved, or its own text and
    // margins would be missing. Pop restores the caller's path before the first return that
    // follows.
    state.Push(this);
    state.ResolveStyles(line, fill, text);
    state.Pop();
    WorldRect box;
    double angle = 0;
    if (!GetTextBox(text, box, angle) || box.IsEmpty())
        return result;
    // An all-zero result counts as empty: the first point replaces it.
    bool empty = result.IsEmpty();
    auto unite = [&result, &empty](int32_t x, int32_t y) {
        if (empty) {
            result = WorldRect{x, y, x, y};
            empty = false;
            return;
        }
        SvgUtil::UnitePoint(result, x, y);
    };
    // An upright box is covered by two opposite corners; a turned one needs all four.
    if (angle == 0 || !std::isfinite(angle)) {
        unite(box.left, box.top);
        unite(box.right, box.bottom);
        return result;
    }
    // The width is taken in 64 bits and halved as an integer, so a box from 10 to 15 has its
    // centre at 12.
    const double cx = double(box.left) + (int64_t(box.right) - box.left) / 2;
    const double cy = double(box.bottom) + (int64_t(box.top) - box.bottom) / 2;
    const double c = std::cos(angle), s = std::sin(angle);
    const int32_t corners[4][2] = {
        {box.left, box.top}, {box.left, box.bottom}, {box.right, box.bottom}, {box.right, box.top}};
    for (const auto& p : corners) {
        // Turns each corner about the box centre. For a box from (0, 0) to (100, 20) and a quarter
        // turn, the corner (0, 20) has dx = -50 and dy = 10 and lands at (40, -40).
        const double dx = p[0] - cx, dy = p[1] - cy;
        unite(Scale::RoundHalfDown(cx + dx * c - dy * s), Scale::RoundHalfDown(cy + dx * s + dy * c));
    }
    return result;
}

// Writes one group for the text: first its attributes, then the lines laid out by the style, then
// an optional background and the metadata. The covered area is added to bounds. Returns false,
// with nothing written, for a null shape or a text of blanks only.
bool SvgUtil::AddTextBlock(const SvgWriter& writer, kShape* shape, ksText& given, std::wstring_view role,
                           const WorldRect& rect, double angle, int sizing, bool noWrap, WorldRect& bounds,
                           std::wstring_view agent, bool fitLines, bool keepFontHeight)
{
    if (!shape)
        return false;
    // This trimmed text serves the blank test and the metadata; the layout below uses the text
    // with its trailing blanks.
    std::wstring text = shape->GetText();
    while (!text.empty() && std::iswspace(text.back()))
        text.pop_back();
    if (text.empty())
        return false;
    // Changes the caller's style, not just the copy made next, so the new height is still there
    // after the call.
    if ((given.IncludeBits & 16) && given.Font.lfHeight < 0)
        given.Font.lfHeight = 2000;
    ksText style(given);
    style.TheText = shape->GetText();
    // Without the alignment bit the text is centred.
    const int horizontal = (style.IncludeBits & 4) ? style.AlignHorz : 1;
    const std::wstring anchor = horizontal == 0 ? L"start" : horizontal == 2 ? L"end" : L"middle";
    if (!std::isfinite(angle))
        angle = 0;

    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    if (!agent.empty())
        markup.SetAttrib(L"jqv-agent", agent);
    SetMetaBool(markup, L"autoWrap", !noWrap);
    AddMetaString(markup, L"txtAutoSize", sizing == 1 ? L"shrink" : L"no");
    if (!role.empty())
        markup.SetAttrib(L"jqv-role", role);
    markup.SetAttrib(L"text-anchor", anchor);
    if (angle != 0) {
        // The group is mirrored by scale(1,-1), so the angle changes sign: a forward quarter turn
        // is written as -90.00. A full backward turn comes out as 360 and is written as 0.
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
    markup.SetAttrib(L"font-size", ShapeSvgClampToInt(int64_t(rect.top) - rect.bottom));

    // The style lays its lines out into the group and reports what they cover.
    WorldRect extent{};
    // Fitting takes precedence over fitLines, and noWrap reaches only the last variant.
    if (sizing != 0) {
        style.WriteSvgFitted(writer, rect, angle, keepFontHeight, extent, anchor);
    } else if (fitLines) {
        style.WriteSvgLines(writer, rect, angle, extent, anchor);
    } else {
        WorldRect box = rect;
        style.WriteSvgInBox(writer, box, angle, noWrap, extent, anchor);
    }

    // One positive dimension is enough. If the layout covered nothing, bounds stay as they are and
    // no background is written.
    if (int64_t(extent.right) - extent.left > 0 || int64_t(extent.top) - extent.bottom > 0) {
        // The bounds take the covered area turned forward about the origin.
        SPointQuad corners = QuadFromRect(extent);
        if (angle != 0)
            for (SPoint& p : corners.pt)
                p.RotateAbout(angle, SPoint(0, 0));
        UniteBounds(bounds, QuadBounds(corners));

        const int32_t background = style.BkColor.GetColor();
        // The background needs unfitted text and its style bit; the two colour values excluded
        // here draw none.
        if (sizing == 0 && (style.IncludeBits & 2) && background != -1 && background != 0x1000000) {
            // The background behind the lines, first among the group's texts.
            markup.IntoElem();
            markup.ResetMainPos();
            // The rectangle goes in front of the first text, because SVG paints in document order
            // and a later one would cover the lines.
            if (!markup.FindElem(L"text"))
                markup.ResetMainPos();
            markup.InsertElem(L"rect");
            markup.SetAttrib(L"x", FormatIntAttribute(L"rect", L"x", extent.left));
            // World y points up and the group mirrors it, so a top of 30 is written as -30.
            // Negating in 64 bits keeps the smallest integer from overflowing.
            markup.SetAttrib(L"y", FormatIntAttribute(L"rect", L"y", ShapeSvgClampToInt(-int64_t(extent.top))));
            markup.SetAttrib(L"width",
                             FormatIntAttribute(L"rect", L"width", ShapeSvgClampToInt(int64_t(extent.right) - extent.left)));
            markup.SetAttrib(L"height",
                             FormatIntAttribute(L"rect", L"height", ShapeSvgClampToInt(int64_t(extent.top) - extent.bottom)));
            markup.SetAttrib(L"fill", style.BkColor.ToSvgColor());
            markup.SetAttrib(L"stroke-width", 0);
            markup.SetAttrib(L"stroke-opacity", 0);
            // Returns to the group, so that the metadata written at the end lands there and not
            // beside the lines.
            markup.OutOfElem();
        }
        if (shape->GetRuntimeClass()->IsDerivedFromNamed("kSCName") ||
            shape->GetRuntimeClass()->IsDerivedFromNamed("kLnSymb")) {
            markup.IntoElem();
            markup.ResetMainPos();
            // Without textLength a viewer sets these lines at their natural width instead of
            // stretching them to a given length.
            while (markup.FindElem(L"text"))
                markup.RemoveAttrib(L"textLength");
            markup.OutOfElem();
        }
    }
    SetMetaInt(markup, L"version", 2);
    AddMetaString(markup, L"text", text);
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
    // Collects only characters a number can contain, at most 64, so parsing stops at a unit word
    // or a blank.
    for (; at < text.size() && narrow.size() < 64; ++at) {
        const wchar_t c = text[at];
        if (!((c >= L'0' && c <= L'9') || c == L'.' || c == L'-' || c == L'+' || c == L'e' || c == L'E'))
            break;
        narrow.push_back(char(c));
    }
    // from_chars does not accept a leading plus sign, so it is stepped over.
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
        // The strict comparison keeps the earlier table entry when two words start at the same
        // place, so table order decides between M and MM in 5MM.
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

// Reads a length such as 5FT 6IN, converts it to the scale's world unit and rounds it to world
// units. A unit word in the text takes precedence over defaultUnit. On failure out stays 0.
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
    // Tells a typed zero from a number that could not be read: 0 is accepted, while X5 also reads
    // as 0 but contains a non-zero digit and is refused further down.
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
        // For this default unit a blank separates whole units from twelfths: 5 6 gives 5 + 6 / 12
        // = 5.5.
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
        // A second number counts only if something stands between the two unit words. In 5FT 6IN,
        // with foot and inch words in the table, the 6 is scaled by 1/12 and added, giving 5.5 in
        // the first unit.
        if (upper.size() >= c + 2 && ShapeSvgFindUnit(upper, c, units, second, secondLength, secondUnit) && second > c)
            value += ShapeSvgLeadingNumber(std::wstring_view(upper).substr(c, second - c)) *
                     (MetersPerUnit(secondUnit) / MetersPerUnit(unit));
    }
    if (!(value != 0 || !nonZero))
        return false;
    // A length of unit kind 0 has a meaning only on a one-to-one scale.
    if (unit == 0 && !scale.IsOneToOne())
        return false;
    // A negative length is not refused: it becomes 0 and the call still succeeds.
    if (value < 0 || !std::isfinite(value))
        value = 0;
    if (unit != scale.worldUnit)
        value *= MetersPerUnit(unit) / MetersPerUnit(scale.worldUnit);
    out = RoundHalfDown(value * scale.unitsPerUnit);
    return true;
}

int32_t Scale::TwipsToWorld(const DgmScale& scale, double twips)
{
    double paper = 0;
    // Twips are 1440 to the inch, so that many give 96, 1 or 2.54 in the three paper units.
    // Another paper unit yields 0.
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
    // The general word would lump different classes together, so the runtime class name is used
    // instead.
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
    // Cuts at the last dot, so plan.v2.dat gives plan.v2; a name without a dot adds no path.
    const size_t dot = file.rfind(L'.');
    if (file.empty() || dot == std::wstring::npos)
        return;
    std::wstring name = file.substr(0, dot);
    while (!name.empty() && std::iswspace(name.back()))
        name.pop_back();
    size_t b = 0;
    while (b < name.size() && std::iswspace(name[b]))
        ++b;
    // Runs after trimming, and an empty result adds no path, since the name becomes an element of
    // the metrics document.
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
        // A missing attribute parses as 0, so a newly created element gets a count of 1. A path
        // listed twice is counted twice.
        const long count = std::wcstol(doc->GetAttrib(L"count").c_str(), nullptr, 10);
        // Clamped to one below the maximum before adding, so a full counter stays at its limit
        // instead of overflowing.
        doc->SetAttrib(L"count", int(std::clamp<long>(count, INT32_MIN, INT32_MAX - 1) + 1));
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
    // Only a negative height set by this shape itself is converted; inherited or already positive
    // heights are left alone.
    if (!text || !(text->IncludeBits & 16) || text->Font.lfHeight >= 0)
        return;
    wchar_t* end = nullptr;
    const double factor = std::wcstod(argument.c_str(), &end);
    // An argument without a number leaves the font untouched.
    if (end == argument.c_str() || !std::isfinite(factor))
        return;
    // The scaled height is stored as a positive number: factor 1.5 and height -240 give 360. It
    // then fails the check above, so repeating the broadcast does not scale it again.
    const int32_t h = RoundHalfTowardZero(std::fabs(factor * text->Font.lfHeight));
    text->Font.lfHeight = h < 0 ? -h : h;
    // The layout was made with the old height and has to be dropped after the change.
    text->InvalidateLayout();
}
