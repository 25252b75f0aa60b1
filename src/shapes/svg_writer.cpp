/*
 * Writes the metadata, stroke and path attributes of SVG elements through an XmlCursor, and holds
 * the number, unit and name rules those attributes follow. The helpers work on whatever element
 * the cursor stands on, so a caller has to make that element current first. Those that descend
 * into its metadata child save the position under a name and restore it before returning. A typed
 * value carries its kind as a prefix on the attribute name, "s" for text and "n" for numbers.
 * AddShapeMetadata ties the parts together: it takes the width in force from the ShapePathContext,
 * raises it to a minimum derived from the scale, and passes it on to the shape's line style.
 */
#include "shapes/svg_writer.h"

#include <charconv>
#include <cmath>
#include <cwctype>

#include "platform/xml/xml_cursor.h"
#include "shapes/dgm_scale.h"
#include "shapes/shape.h"
#include "shapes/style.h"
#include "shapes/style_elements.h"

#include <cwchar>

namespace {

// Compares one wchar_t at a time, so case pairs that differ in length never match.
bool SvgKitEqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

std::wstring SvgKitRightTrim(std::wstring_view text)
{
    // One past the last character kept; testing it against 0 first lets a text of nothing but
    // white space end as an empty string.
    size_t end = text.size();
    while (end > 0 && std::iswspace(text[end - 1]))
        --end;
    return std::wstring(text.substr(0, end));
}

// Positions the cursor on the main element's metadata first child (inside the main
// element), creating it with "nversion" = 0 when missing; false without a main element.
bool SvgKitIntoMetadata(XmlCursor& markup, bool withVersion)
{
    if (markup.GetTagName().empty())
        return false;
    // Clears any child position left by an earlier call, so that the search starts at the first
    // child and cannot pass over an existing metadata element.
    markup.ResetChildPos();
    if (markup.FindChildElem(L"metadata")) {
        // An element that already exists is entered as it is: withVersion neither adds "nversion"
        // to it nor resets the value it has.
        markup.IntoElem();
        return true;
    }
    markup.ResetChildPos();
    const std::wstring content = markup.GetElemContent();
    // Element children: insert before the first (rewriting the content would drop the
    // positions saved inside it); only character content is rewritten.
    if (content.empty() || content.find(L'<') != std::wstring::npos) {
        if (!markup.InsertChildElem(L"metadata", {}, XmlCursor::MNF_WITHNOLINES))
            return false;
    } else {
        // Before any text too, which the content then keeps unchanged.
        if (!markup.SetElemContent((withVersion ? L"<metadata nversion=\"0\"/>" : L"<metadata/>") + content))
            return false;
        // The rewritten content begins with the new element, so the first child found without a
        // name is the metadata.
        markup.ResetChildPos();
        markup.FindChildElem();
        markup.IntoElem();
        return true;
    }
    markup.IntoElem();
    // Has to follow IntoElem, because SetAttrib writes on the main element; before it, "nversion"
    // would land on the owner.
    if (withVersion)
        markup.SetAttrib(L"nversion", 0);
    return true;
}

} // namespace

std::wstring SvgWriter::GetOption(std::wstring_view key) const
{
    // The map compares std::wstring keys only, hence the copy of the view.
    auto it = m_options.find(std::wstring(key));
    return it == m_options.end() ? std::wstring() : it->second;
}

// Only the word itself counts: "TRUE" is true, while "1", "yes" and an empty text are false.
bool SvgWriter::IsOptionTrue(std::wstring_view key) const
{
    auto it = m_options.find(std::wstring(key));
    return it != m_options.end() && SvgKitEqualsNoCase(it->second, L"true");
}

// ---- Scale ------------------------------------------------------------------------

std::wstring Scale::FormatNumber(double value, int decimals)
{
    // to_chars would otherwise write "inf" or "nan", which are not SVG numbers.
    if (!std::isfinite(value))
        return L"0";
    // Whole numbers round half toward zero (2.5 gives 2, 2.51 gives 3).
    if (decimals <= 0)
        return std::to_wstring(RoundHalfDown(value));
    if (decimals > 15)
        decimals = 15;
    // Fixed notation spells out all integer digits, so a value such as 1e70 does not fit here and
    // takes the error branch to "0".
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return L"0";
    std::string text(buffer, r.ptr);
    // Zeros are dropped only behind a point, and the loop stops at it: "12.50" becomes "12.5", and
    // "100.00" becomes "100." and then "100".
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    // Reached by small negative values: -0.001 with 2 decimals gives "-0.00", which is stripped to
    // "-0".
    if (text == "-0" || text.empty())
        text = "0";
    return std::wstring(text.begin(), text.end());
}

double Scale::MetersPerUnit(int unit)
{
    // Callers use the quotient of two results to convert: unit 4 over unit 2 is 0.0254 / 0.3048,
    // that is 1/12.
    switch (unit) {
    case 1: return 0.0254 / 96;
    case 2: return 12 * 0.0254;
    case 3: return 1.0;
    case 4: return 0.0254;
    case 5: return 0.01;
    case 6: return 0.0254 / 72;
    // An unknown unit counts as a metre, so the result is never 0 and can be divided by.
    default: return 1.0;
    }
}

// Example: "[1]2nd Tank-A" loses "[1]", then the space, and gains an underscore: "_2ndTank-A". A
// name with no usable character gives an empty string, which the caller must expect.
std::wstring Scale::MakeIdentifier(std::wstring_view name)
{
    std::wstring text(name);
    // Square-bracketed parts go while a "[" comes before the first "]".
    for (;;) {
        // Pairs the first "[" with the first "]", without nesting: "[a[b]c]" loses "[a[b]" and the
        // rest, "c]", ends as "c". In "a]b[c]" the "]" comes first, so nothing is cut and the
        // letters stay: "abc".
        const size_t open = text.find(L'[');
        const size_t close = text.find(L']');
        if (open == std::wstring::npos || close == std::wstring::npos || open > close)
            break;
        text.erase(open, close - open + 1);
    }
    std::wstring out;
    for (wchar_t c : text) {
        const bool letter = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
        if (letter || (c >= L'0' && c <= L'9') || c == L'-' || c == L'_')
            out.push_back(c);
    }
    // Tested after the filter, since removing brackets or other characters can bring a digit to
    // the front.
    if (!out.empty() && out[0] >= L'0' && out[0] <= L'9')
        out.insert(out.begin(), L'_');
    return out;
}

int32_t Scale::RoundHalfDown(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Limits the value before the cast below, because converting a double outside the int32_t
    // range is undefined behaviour.
    if (value > 2147483647.0)
        return 2147483647;
    if (value < -2147483648.0)
        return -2147483647 - 1;
    const double whole = std::trunc(value);
    // The distance from the truncated value has no sign, so both directions follow one rule: -2.5
    // gives -2 and -2.51 gives -3.
    const double fraction = std::fabs(value - whole);
    double result = whole;
    if (fraction > 0.5)
        result += value < 0 ? -1 : 1;
    if (result > 2147483647.0)
        return 2147483647;
    if (result < -2147483648.0)
        return -2147483647 - 1;
    return int32_t(result);
}

// ---- SvgUtil ------------------------------------------------------------------------

void SvgUtil::AddMetadataElement(XmlCursor& markup, std::wstring_view typedName, std::wstring_view value)
{
    // The owner's position is saved because SvgKitIntoMetadata leaves the cursor inside the child;
    // the restore below runs whether or not that succeeded.
    markup.SavePos(L"svgMetaOwner");
    if (SvgKitIntoMetadata(markup, true)) {
        // Carriage returns are dropped, so "a\r\nb" is stored with the line feed alone.
        std::wstring clean;
        clean.reserve(value.size());
        for (wchar_t c : value)
            if (c != L'\r')
                clean.push_back(c);
        markup.SetAttrib(typedName, clean);
    }
    markup.RestorePos(L"svgMetaOwner");
}

namespace {

// Into the current element's "metadata" child, inserted first when missing.
void SvgKitIntoPlainMetadata(XmlCursor& markup)
{
    markup.ResetChildPos();
    if (!markup.FindChildElem(L"metadata")) {
        markup.ResetChildPos();
        markup.InsertChildElem(L"metadata");
    }
    markup.IntoElem();
    markup.ResetChildPos();
}

} // namespace

void SvgUtil::AppendToMetadata(XmlCursor& markup, std::wstring_view doc)
{
    // Tested before the metadata child is created, so an empty doc leaves no empty element behind.
    if (doc.empty())
        return;
    markup.SavePos(L"metadataxml");
    SvgKitIntoPlainMetadata(markup);
    markup.AddChildSubDoc(doc);
    markup.RestorePos(L"metadataxml");
}

void SvgUtil::AppendChildrenToMetadata(XmlCursor& markup, std::wstring_view doc)
{
    // The doc is parsed with its own cursor before markup is touched, so a bad doc changes
    // nothing. A root without children still creates the metadata child.
    XmlCursor parsed;
    if (!parsed.SetDoc(doc) || !parsed.FindElem())
        return;
    markup.SavePos(L"metadataxml");
    SvgKitIntoPlainMetadata(markup);
    // Makes the root the parent, so that FindElem then steps through its children in document
    // order.
    parsed.IntoElem();
    while (parsed.FindElem())
        markup.AddChildSubDoc(parsed.GetSubDoc());
    markup.RestorePos(L"metadataxml");
}

void SvgUtil::AddMetaString(XmlCursor& markup, std::wstring_view name, std::wstring_view text)
{
    // The trim removes a closing line break whole; carriage returns inside the text are removed
    // later by AddMetadataElement.
    AddMetadataElement(markup, L"s" + std::wstring(name), SvgKitRightTrim(text));
}

void SvgUtil::SetMetaInt(XmlCursor& markup, std::wstring_view name, int value)
{
    AddMetadataElement(markup, L"n" + std::wstring(name), std::to_wstring(value));
}

void SvgUtil::SetMetaString(XmlCursor& markup, std::wstring_view name, std::wstring text)
{
    // Unlike AddMetaString, this leaves the metadata child alone and keeps carriage returns inside
    // the text.
    markup.SetAttrib(L"s" + std::wstring(name), SvgKitRightTrim(text));
}

void SvgUtil::SetMetaNumber(XmlCursor& markup, std::wstring_view name, const double& value, int decimals)
{
    // The "n" prefix covers fractions too: 2.50 with 2 decimals is written "2.5".
    markup.SetAttrib(L"n" + std::wstring(name), Scale::FormatNumber(value, decimals));
}

void SvgUtil::SetMetaIntAttr(XmlCursor& markup, std::wstring_view name, const int& value)
{
    markup.SetAttrib(L"n" + std::wstring(name), value);
}

// The tag ignores case but the attribute name does not: "RECT" with "width" and 5 gives "5px",
// "rect" with "Width" gives "5". An attribute counts only in its own tag's row, so "x" on a line
// stays without a unit.
std::wstring SvgUtil::FormatIntAttribute(std::wstring_view tagName, std::wstring_view attrName, int value)
{
    struct Row {
        const wchar_t* tag;
        std::initializer_list<const wchar_t*> attributes;
    };
    static const Row rows[] = {
        {L"circle", {L"cx", L"cy", L"r"}},
        {L"ellipse", {L"cx", L"cy", L"rx", L"ry"}},
        {L"image", {L"x", L"y", L"width", L"height"}},
        {L"line", {L"x1", L"y1", L"x2", L"y2"}},
        {L"rect", {L"x", L"y", L"width", L"height", L"rx", L"ry"}},
        {L"text", {L"x", L"y"}},
    };
    for (const Row& row : rows)
        if (SvgKitEqualsNoCase(tagName, row.tag))
            for (const wchar_t* a : row.attributes)
                if (attrName == a)
                    return std::to_wstring(value) + L"px";
    return std::to_wstring(value);
}

void SvgUtil::SetPathData(const SvgWriter& writer, std::wstring text)
{
    writer.Markup().SetAttrib(L"d", SvgKitRightTrim(text));
}

bool SvgUtil::SetSelectionLineStyle(const SvgWriter& writer)
{
    XmlCursor& markup = writer.Markup();
    markup.SetAttrib(L"stroke-opacity", L"0");
    markup.SetAttrib(L"stroke-dasharray", L"none");
    markup.SetAttrib(L"class", L"jqv-selection-line");
    return markup.SetAttrib(L"stroke-linecap", L"butt");
}

void SvgUtil::AddSymbolSource(const SvgWriter& writer, kShape* shape)
{
    if (!shape)
        return;
    // Trims both ends, the leading one here and the trailing one in SvgKitRightTrim.
    auto trim = [](std::wstring t) {
        size_t b = 0;
        while (b < t.size() && std::iswspace(t[b]))
            ++b;
        return SvgKitRightTrim(std::wstring_view(t).substr(b));
    };
    std::wstring value;
    const std::wstring file = shape->GetProperty(9);
    if (!file.empty()) {
        // "valve.v2.abc" gives "valve.v2". A file name without a point gives nothing, and property
        // 32 is not tried in its place.
        const size_t dot = file.rfind(L'.');
        value = dot == std::wstring::npos ? std::wstring() : trim(file.substr(0, dot));
    } else {
        const std::wstring source = shape->GetProperty(32);
        if (!source.empty()) {
            // Only the part after the last backslash is looked up, and it must match the table
            // exactly; other names leave value empty and write nothing.
            const size_t slash = source.rfind(L'\\');
            const std::wstring name = trim(slash == std::wstring::npos ? source : source.substr(slash + 1));
            static const std::pair<const wchar_t*, const wchar_t*> kSymbolSources[] = {
                {L"Railroad Tracks", L"Railroad_Tracks"}};
            for (const auto& [from, to] : kSymbolSources)
                if (name == from)
                    value = to;
        }
    }
    if (!value.empty())
        AddMetaString(writer.Markup(), L"source", value);
}

void SvgUtil::AddTextAlignMetadata(const SvgWriter& writer, int horizontal, int vertical)
{
    static const wchar_t* const kHorizontal[] = {L"left", L"center", L"right"};
    static const wchar_t* const kVertical[] = {L"top", L"middle", L"bottom"};
    // A key outside 0 to 2, -1 included, takes the middle entry: horizontal 2 with vertical -1
    // writes "right" and "middle".
    auto word = [](const wchar_t* const (&table)[3], int key) { return key >= 0 && key <= 2 ? table[key] : table[1]; };
    AddMetaString(writer.Markup(), L"textHorizontalAlign", word(kHorizontal, horizontal));
    AddMetaString(writer.Markup(), L"textVerticalAlign", word(kVertical, vertical));
}

double SvgUtil::MinStrokeWidthFactor(const SvgWriter& writer)
{
    return writer.IsOptionTrue(L"ensureMinStrokeWidth") ? 0.5 : 0.1;
}

void SvgUtil::AddShapeMetadata(const SvgWriter& writer, kShape* shape, ShapePathContext& state)
{
    if (!shape)
        return;
    XmlCursor& markup = writer.Markup();
    SetMetaInt(markup, L"version", shape->GetSvgVersion());
    // The front of the stack is the outermost shape being written, so a shape nested in a
    // container is not topLevel.
    const bool topLevel = !state.shapes.empty() && state.shapes.front() == shape && !shape->Qry_IsLayerKind();
    const int32_t inherited = state.GetEffectiveLineWidth();
    // Stays 0 without a scale, which then only keeps a negative width from being written.
    double minimum = 0;
    if (state.scale) {
        const int unit = state.scale->worldUnit;
        // Resolution x (inch / unit) x factor, in that order: a foot drawing of 12 units
        // gets exactly half a unit, which rounds down to 0.
        const double ratio = unit == 4 ? 1.0 : Scale::MetersPerUnit(4) / Scale::MetersPerUnit(unit);
        minimum = state.scale->unitsPerUnit * ratio * MinStrokeWidthFactor(writer);
    }
    const int32_t m = Scale::RoundHalfDown(minimum);
    // The larger of the two wins. With unit 4, 100 units per inch and factor 0.1 the minimum is
    // 10, so an inherited 4 becomes 10 and an inherited 25 stays.
    const int32_t width = inherited > m ? inherited : m;
    // A nested shape without this bit gets no attribute and takes the width of its enclosing
    // element through SVG inheritance.
    if (topLevel || (shape->GetStyle().IncludeBits & 1))
        markup.SetAttrib(L"stroke-width", width);
    // The stroke writer receives the raised width, not the inherited one, so both agree on the
    // minimum.
    if (const auto* line = static_cast<const ksLn*>(shape->GetStyle().FindLine()))
        line->WriteSvgStroke(writer, width, topLevel, state);
    else if (state.layer)
        AddMetaString(markup, L"strokePattern", L"solid");
    if (const auto* fill = static_cast<const ksFill*>(shape->GetStyle().FindFill())) {
        viColor colour;
        if (fill->GetFillColor(colour)) {
            // Leaves the whole method, which skips only the fill as long as the block below is for
            // topLevel shapes alone; a step for nested shapes added after this point would be
            // skipped too.
            if (!topLevel && (colour.GetFlags() & 1))
                return;
            fill->WriteSvgFill(writer);
        }
    }
    if (topLevel) {
        const std::wstring delta = shape->GetProperty(511);
        if (!delta.empty()) {
            static const wchar_t* const kResizeDeltaWords[] = {L"major", L"minor"};
            // The leading digits; a text that starts otherwise counts as 0.
            size_t digits = 0;
            while (digits < delta.size() && delta[digits] >= L'0' && delta[digits] <= L'9')
                ++digits;
            const std::wstring_view number = std::wstring_view(delta).substr(0, digits);
            // Tests for the value 1 on the digits themselves, so a long number cannot overflow.
            // "001" has its first non-zero digit in last place and gives "minor"; "10", "000" and
            // an empty number give "major".
            const bool one = !number.empty() && number.find_first_not_of(L'0') == number.size() - 1 &&
                             number.back() == L'1';
            AddMetaString(markup, L"resizeDelta", kResizeDeltaWords[one ? 1 : 0]);
        }
    }
}

namespace {

// Adds a new template element on each call, without looking for one already there. A metadata
// child created on the way gets no "nversion".
void SvgKitInsertTemplate(XmlCursor& markup, const std::vector<std::pair<std::wstring, std::wstring>>& attributes)
{
    markup.SavePos(L"svgTemplateOwner");
    if (SvgKitIntoMetadata(markup, false)) {
        markup.ResetChildPos();
        // The empty body is intended: the search itself moves the child position past the existing
        // children before the template is added.
        while (markup.FindChildElem()) {
        }
        if (markup.AddChildElem(L"template")) {
            // The added element is now the current child while metadata remains the main element,
            // hence SetChildAttrib.
            for (const auto& [name, value] : attributes)
                markup.SetChildAttrib(name, value);
        }
    }
    markup.RestorePos(L"svgTemplateOwner");
}

} // namespace

void SvgUtil::AddTemplateMetadata(const SvgWriter& writer, std::wstring_view name, std::wstring_view group)
{
    SvgKitInsertTemplate(writer.Markup(), {{L"sgroup", std::wstring(group)}, {L"sname", std::wstring(name)}});
}

void SvgUtil::AddTemplateMetadataFromXml(const SvgWriter& writer, std::wstring_view xml)
{
    XmlCursor parsed;
    if (!parsed.SetDoc(xml) || !parsed.IsWellFormed())
        return;
    // Steps onto the root, whose children are searched below.
    parsed.FindElem();
    std::vector<std::pair<std::wstring, std::wstring>> attributes;
    // This order, not that of the XML, decides the order of the attributes written.
    const std::pair<const wchar_t*, const wchar_t*> simple[] = {
        {L"Group", L"sgroup"}, {L"Description", L"sdescription"}, {L"Label", L"sname"}};
    bool labelFound = false;
    for (const auto& [element, attribute] : simple) {
        // Each search restarts at the first child, so the three elements may come in any order.
        parsed.ResetChildPos();
        if (parsed.FindChildElem(element)) {
            attributes.emplace_back(attribute, parsed.GetChildData());
            if (std::wstring_view(element) == L"Label")
                labelFound = true;
        }
    }
    parsed.ResetChildPos();
    // Puts the child position back on Label, so KeywordList is searched for from there on; without
    // a Label the search covers all children.
    if (labelFound)
        parsed.FindChildElem(L"Label");
    if (parsed.FindChildElem(L"KeywordList")) {
        parsed.IntoElem();
        std::wstring keywords;
        while (parsed.FindChildElem(L"Keyword"))
            keywords += parsed.GetChildData() + L";";
        // Removes the separator after the last keyword: "pump;valve;" becomes "pump;valve".
        // Keywords that are all empty leave nothing, and no attribute is added.
        while (!keywords.empty() && keywords.back() == L';')
            keywords.pop_back();
        if (!keywords.empty())
            attributes.emplace_back(L"skeywords", keywords);
        parsed.OutOfElem();
    }
    // Runs even when no attribute was collected, so well-formed XML without these elements still
    // yields an empty template.
    SvgKitInsertTemplate(writer.Markup(), attributes);
}

// ---- the shape's writer: the base writes nothing -------------------------------------

void kShape::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    (void)writer, (void)state, (void)extent;
}
