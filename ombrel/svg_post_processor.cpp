/*
 * Rescales the lengths held in the attributes of a finished SVG document by one factor, leaving
 * angles, ratios, flags and text content as they are. A run parses the markup's text into a
 * pugixml tree, walks it from the root down, looks up a function for each attribute by tag and
 * name, and writes the changed tree back into the markup. Composite values such as paths and
 * transforms are first split into fields, and those that are lengths go to one routine that scales
 * a single number. The factor and rounding choice are fixed per pass, while the lookup table is
 * shared by all passes. Nothing marks a document as done, so a second run would scale it again.
 */
#include "ombrel/svg_post_processor.h"

#include <cmath>
#include <cstring>
#include <cwctype>
#include <sstream>

#include <pugixml.hpp>

#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/svg_writer.h"

namespace {

// Whitespace is what std::iswspace says, so tabs and line ends go as well as blanks. Text of
// whitespace alone comes back empty.
std::wstring PostTrim(const std::wstring& text, bool left, bool right)
{
    size_t b = 0, e = text.size();
    if (left)
        while (b < e && std::iswspace(text[b]))
            ++b;
    if (right)
        while (e > b && std::iswspace(text[e - 1]))
            --e;
    return text.substr(b, e - b);
}

// The leading decimal number of a text (blanks, sign, digits, point, exponent); false
// when there is none or it is not finite.
bool PostLeadingNumber(const std::wstring& text, double& value)
{
    // Only characters accepted one by one reach strtod, so words it would take itself, such as
    // "nan" or "inf", are refused here. Without digits, `value` keeps what the caller put in it.
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    std::string number;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        number.push_back(char(text[i++]));
    // Digits may stand on either side of the point: ".5" and "5." are numbers, while "." or "-"
    // alone is not.
    bool digits = false;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
        number.push_back(char(text[i++]));
        digits = true;
    }
    if (i < text.size() && text[i] == L'.') {
        number.push_back('.');
        ++i;
        while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') {
            number.push_back(char(text[i++]));
            digits = true;
        }
    }
    if (!digits)
        return false;
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        // The exponent is gathered aside and joined only once it has a digit, so "2em" reads as 2
        // and "1.5e3" as 1500.
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == L'+' || text[j] == L'-'))
            exponent.push_back(char(text[j++]));
        bool expDigits = false;
        while (j < text.size() && text[j] >= L'0' && text[j] <= L'9' && exponent.size() < 8) {
            exponent.push_back(char(text[j++]));
            expDigits = true;
        }
        if (expDigits)
            number += exponent;
    }
    // An overflow such as 1e999 becomes infinity in strtod; the finite test turns it down, and the
    // callers then keep the original text.
    value = std::strtod(number.c_str(), nullptr);
    return std::isfinite(value);
}

// The size test also covers the callers, which cut the last two characters of the trimmed text
// after a true result.
bool PostEndsInPx(const std::wstring& text)
{
    const std::wstring t = PostTrim(text, false, true);
    return t.size() >= 2 && std::towlower(t[t.size() - 2]) == L'p' && std::towlower(t[t.size() - 1]) == L'x';
}

// Only `text` is folded, so `prefix` must be given in lower case.
bool PostPrefixNoCase(const std::wstring& text, std::wstring_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (wchar_t(std::towlower(text[i])) != prefix[i])
            return false;
    return true;
}

// Attribute values are ASCII nearly always: widened and narrowed directly then.
std::wstring PostWiden(const char* text)
{
    std::wstring out;
    for (const char* p = text; *p; ++p) {
        // The cast matters where char is signed. One byte beyond ASCII discards what was gathered
        // and decodes the whole text, since a multi-byte character cannot be widened byte by byte.
        if (static_cast<unsigned char>(*p) >= 0x80)
            return Unicode::FromUtf8(text);
        out.push_back(wchar_t(*p));
    }
    return out;
}

std::string PostNarrow(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c >= 0x80)
            return Unicode::ToUtf8(text);
        out.push_back(char(c));
    }
    return out;
}

} // namespace

// ---- the handler table ------------------------------------------------------------------

SvgAttributeHandlers::SvgAttributeHandlers()
{
    // These entries keep the lookup from falling through to "*", which would scale them. The root
    // keeps its outer size while its view box shrinks with the content: "0 0 6350 6350" becomes 0
    // 0 100 100, a point at 6350 moves to 100, and the picture fills the same space.
    for (const wchar_t* element : {L"image", L"svg"})
        for (const wchar_t* attribute : {L"height", L"width"})
            Register(element, L"", attribute, &SvgPostProcessor::KeepValue);
    for (const wchar_t* attribute : {L"cx", L"cy", L"font-size", L"height", L"r", L"rx", L"ry", L"textLength",
                                     L"width", L"x", L"x1", L"x2", L"y", L"y1", L"y2"})
        Register(L"*", L"", attribute, &SvgPostProcessor::ScaleNumber);
    // The prefix becomes part of the name, so these match "ndepth" or "nheight"; a plain "depth"
    // has no entry.
    for (const wchar_t* attribute :
         {L"arcOffsetStart", L"arcOffsetStop", L"axisStopOffset", L"apexOffset", L"setbackOffset", L"setbackPref",
          L"dashLength", L"depth", L"dividerWidth", L"dragToCx", L"dragToCy", L"newWidth", L"gapLength", L"height",
          L"initDash", L"initGap", L"laneWidth", L"length", L"lenStation", L"lenZeroHead", L"lenZeroTail", L"station",
          L"offset", L"distance1", L"distance2", L"edgeToHandle", L"edgeToPin", L"setback", L"stopOffset",
          L"stopOffsetStart", L"stopOffsetStop", L"streetWidth", L"width", L"extentPos", L"extentNeg",
          L"terminatorWidth", L"txtPosnAxisNorm", L"transitionRadius", L"distFromStart", L"normalOffset",
          L"repeatOffset"})
        Register(L"*", L"n", attribute, &SvgPostProcessor::ScaleNumber);
    // The rect entries win over the "*" ones for rx and ry through the lookup order, not the order
    // of registration.
    Register(L"rect", L"", L"rx", &SvgPostProcessor::ScaleRectRadius);
    Register(L"rect", L"", L"ry", &SvgPostProcessor::ScaleRectRadius);
    Register(L"*", L"", L"stroke-width", &SvgPostProcessor::ScaleStrokeWidth);
    Register(L"*", L"", L"stroke-dasharray", &SvgPostProcessor::ScaleNumberList);
    for (const wchar_t* attribute : {L"ptApex", L"ptSetback", L"ptHandle", L"ptPin", L"ptRef", L"ptAxisRef",
                                     L"ptStreetAxis", L"ptEvent1", L"ptEvent2", L"ptZero", L"txtRectangle",
                                     L"transitionMidPoint"})
        Register(L"*", L"s", attribute, &SvgPostProcessor::ScaleNumberList);
    Register(L"svg", L"", L"viewBox", &SvgPostProcessor::ScaleViewBox);
    Register(L"path", L"", L"d", &SvgPostProcessor::ScalePathData);
    Register(L"wall", L"", L"d", &SvgPostProcessor::ScalePathData);
    for (const wchar_t* attribute :
         {L"profile", L"border1", L"border2", L"pathConstraint", L"pathHandle", L"travelDirBorder"})
        Register(L"*", L"s", attribute, &SvgPostProcessor::ScalePathData);
    Register(L"*", L"", L"transform", &SvgPostProcessor::ScaleTransform);
}

void SvgAttributeHandlers::Register(std::wstring_view element, std::wstring_view prefix, std::wstring_view attribute,
                                    SvgAttributeHandler handler)
{
    // Keys are UTF-8, the form in which the pass gets names from pugixml. Registering the same key
    // again replaces the earlier handler.
    m_map[Unicode::ToUtf8(std::wstring(element) + L"|" + std::wstring(prefix) + std::wstring(attribute))] = handler;
}

const SvgAttributeHandlers& SvgAttributeHandlers::Get()
{
    static const SvgAttributeHandlers table;
    return table;
}

SvgAttributeHandler SvgAttributeHandlers::Find(std::wstring_view element, std::wstring_view attribute) const
{
    return Find(Unicode::ToUtf8(element), Unicode::ToUtf8(attribute));
}

SvgAttributeHandler SvgAttributeHandlers::Find(std::string_view element, std::string_view attribute) const
{
    std::string key;
    key.reserve(element.size() + attribute.size() + 1);
    key += element;
    key += '|';
    key += attribute;
    auto it = m_map.find(key);
    if (it != m_map.end())
        return it->second;
    // An exact entry, even KeepValue, has ended the search by now; the wildcard serves only pairs
    // without one.
    key.assign("*|");
    key += attribute;
    it = m_map.find(key);
    return it == m_map.end() ? nullptr : it->second;
}

// ---- the pass -----------------------------------------------------------------------------

void SvgPostProcessor::Run(XmlCursor& markup, double factor, bool wholeNumbers)
{
    const std::string text = markup.GetDocUtf8();
    pugi::xml_document doc;
    // By default pugixml drops whitespace-only text, comments, processing instructions, the
    // declaration and the doctype; these flags keep them for the save below.
    const unsigned flags = pugi::parse_ws_pcdata | pugi::parse_cdata | pugi::parse_escapes | pugi::parse_comments |
                           pugi::parse_pi | pugi::parse_declaration | pugi::parse_doctype;
    // Text that does not parse, or has no root element, leaves before anything is written, so the
    // markup keeps its text.
    if (!doc.load_buffer(text.data(), text.size(), flags, pugi::encoding_utf8) || !doc.document_element())
        return;
    const SvgPostProcessor pass(factor, wholeNumbers);
    pugi::xml_node root = doc.document_element();
    pass.PassElement(&root, 0);
    std::ostringstream out;
    // Raw format adds no indentation or line breaks. The second flag only stops pugixml from
    // adding a default declaration; one that was parsed is still written.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    markup.SetDocUtf8(out.str());
    markup.ResetPos();
}

// `element` must point to a pugi::xml_node; the void pointer keeps pugixml out of the header. The
// recursion goes as deep as the elements nest, and only the root has depth 0.
void SvgPostProcessor::PassElement(void* element, unsigned depth) const
{
    pugi::xml_node& node = *static_cast<pugi::xml_node*>(element);
    const char* tag = node.name();
    for (pugi::xml_attribute a = node.first_attribute(); a;) {
        // Taken first, because removing an attribute also loses its link to the next one.
        pugi::xml_attribute next = a.next_attribute();
        const char* name = a.name();
        // Without this attribute a viewer sets text at its natural width instead of fitting it to
        // a stored length.
        if (std::strcmp(name, "textLength") == 0) {
            node.remove_attribute(a);
            a = next;
            continue;
        }
        const char* value = a.value();
        if (*value) {
            SvgAttributeHandler handler = SvgAttributeHandlers::Get().Find(std::string_view(tag), std::string_view(name));
            // The view box is scaled on the root only; the choice belongs to this pass.
            if (std::strcmp(tag, "svg") == 0 && std::strcmp(name, "viewBox") == 0)
                handler = depth == 0 ? &ScaleViewBox : &KeepValue;
            // Attributes without a handler, or with KeepValue, are never rewritten.
            if (handler && handler != &KeepValue)
                a.set_value(PostNarrow(handler(*this, PostWiden(value))).c_str());
        }
        a = next;
    }
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            PassElement(&child, depth + 1);
}

std::wstring SvgPostProcessor::KeepValue(const SvgPostProcessor&, const std::wstring& text) { return text; }

// Text without a leading number, or with the value zero, returns as it stands, so "none", "0px"
// and empty fields survive. At 1/63.5, 635 becomes 10, and a "px" suffix is put back in its
// original letter case.
std::wstring SvgPostProcessor::ScaleValue(const std::wstring& text) const
{
    double x = 0;
    if (!PostLeadingNumber(text, x) || x == 0)
        return text;
    std::wstring out = Scale::FormatNumber(x * m_factor, m_wholeNumbers ? 0 : 2);
    if (PostEndsInPx(text)) {
        const std::wstring t = PostTrim(text, false, true);
        out += t.substr(t.size() - 2);
    }
    return out;
}

std::wstring SvgPostProcessor::ScaleNumber(const SvgPostProcessor& pass, const std::wstring& text)
{
    return pass.ScaleValue(text);
}

std::wstring SvgPostProcessor::ScaleRectRadius(const SvgPostProcessor& pass, const std::wstring& text)
{
    // The size test makes this an exact match, so "1px" gets a fixed radius whatever the factor,
    // while "10px" is scaled normally.
    if (text.size() == 3 && PostPrefixNoCase(text, L"1px"))
        return L"0.1px";
    return pass.ScaleValue(text);
}

std::wstring SvgPostProcessor::ScaleStrokeWidth(const SvgPostProcessor& pass, const std::wstring& text)
{
    double x = 0;
    if (!PostLeadingNumber(text, x) || x == 0)
        return text;
    double y = x * pass.m_factor;
    // The exact comparison works because the default argument of Run is this same constant; any
    // other factor skips the rounding.
    if (pass.m_factor == kWorldToEditor) {
        // Widths within 0.01 of a whole number snap to it: 127.4 gives about 2.006 and becomes 2.
        const double n = Scale::RoundHalfDown(y);
        if (std::fabs(y - n) <= 0.01)
            y = n;
        // Widths still below one go to tenths: 60 gives about 0.945 and becomes 0.9.
        if (y < 1)
            y = Scale::RoundHalfDown(y * 10) / 10.0;
    }
    std::wstring out = Scale::FormatNumber(y, pass.m_wholeNumbers ? 0 : 2);
    if (PostEndsInPx(text)) {
        const std::wstring t = PostTrim(text, false, true);
        out += t.substr(t.size() - 2);
    }
    return out;
}

std::vector<std::wstring> SvgPostProcessor::SplitNumberList(const std::wstring& text, wchar_t& separator)
{
    // Must be read from the original text, since the loop below turns commas into blanks.
    separator = text.find(L',') != std::wstring::npos ? L',' : L' ';
    std::wstring collapsed;
    collapsed.reserve(text.size());
    for (wchar_t c : text) {
        const wchar_t d = c == L',' ? L' ' : c;
        if (d == L' ' && !collapsed.empty() && collapsed.back() == L' ')
            continue;
        collapsed.push_back(d);
    }
    std::vector<std::wstring> fields;
    // Blank text has to give no fields; the loop below would return empty ones and upset the
    // callers' counts.
    if (collapsed.find_first_not_of(L' ') == std::wstring::npos)
        return fields;
    // A blank at either end yields an empty field there, which ScaleNumberList writes back as a
    // separator.
    size_t start = 0;
    for (;;) {
        const size_t at = collapsed.find(L' ', start);
        fields.push_back(collapsed.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
        if (at == std::wstring::npos)
            break;
        start = at + 1;
    }
    return fields;
}

std::wstring SvgPostProcessor::ScaleNumberList(const SvgPostProcessor& pass, const std::wstring& text)
{
    wchar_t separator = L' ';
    std::wstring out;
    bool first = true;
    // The split runs once before the first turn of the loop, so `separator` is already set when
    // the body uses it.
    for (const std::wstring& field : SplitNumberList(text, separator)) {
        if (!first)
            out.push_back(separator);
        first = false;
        out += pass.ScaleValue(field);
    }
    return out;
}

std::wstring SvgPostProcessor::ScaleViewBox(const SvgPostProcessor& pass, const std::wstring& text)
{
    return ScaleNumberList(pass, text);
}

std::vector<std::wstring> SvgPostProcessor::SplitPathSegments(const std::wstring& text)
{
    std::wstring rest;
    rest.reserve(text.size());
    for (wchar_t c : text) {
        const wchar_t d = c == L',' ? L' ' : c;
        if (d == L' ' && !rest.empty() && rest.back() == L' ')
            continue;
        rest.push_back(d);
    }
    rest = PostTrim(rest, true, true);
    // The letter e is absent, so an exponent as in "1e-5" does not start a segment.
    static const std::wstring kStarters = L"MmLlAaQqCcZzHhVvSsTt";
    std::vector<std::wstring> segments;
    // What is left starts at `from` (an index, so that a long path is split in one pass).
    size_t from = 0;
    // The search starts one past `from` so that a command does not find itself. "M0 0L10 0z"
    // yields "M0 0" and "L10 0" here, and the lone "z" is added after the loop.
    while (rest.size() - from > 1) {
        const size_t at = rest.find_first_of(kStarters, from + 1);
        if (at == std::wstring::npos)
            break;
        segments.push_back(at == from + 1 ? rest.substr(from, 1) : PostTrim(rest.substr(from, at - from), false, true));
        from = at == from + 1 ? from + 1 : at;
        while (from < rest.size() && std::iswspace(rest[from]))
            ++from;
    }
    if (from < rest.size())
        segments.push_back(rest.substr(from));
    return segments;
}

std::wstring SvgPostProcessor::ScalePathSegment(const std::wstring& raw) const
{
    const std::wstring segment = PostTrim(raw, true, true);
    if (segment.empty())
        return {};
    const wchar_t command = segment[0];
    wchar_t separator = L' ';
    // The left trim keeps "M 10 20" at two values; the blank after the command would otherwise
    // count as an empty first field.
    const std::vector<std::wstring> values = SplitNumberList(PostTrim(segment.substr(1), true, false), separator);
    std::wstring out;
    // The upper-case letter only picks the case; the original is written, so relative commands
    // stay relative. Both kinds scale alike, as the factor is uniform and moves no origin.
    const wchar_t upper = wchar_t(std::towupper(command));
    // Reads values i and i + 1, so each case checks its count before calling it.
    auto pair = [&](size_t i) { return ScaleValue(values[i]) + L"," + ScaleValue(values[i + 1]); };
    switch (upper) {
    case L'A':
        // A wrong count returns empty text, which drops the whole segment from the path. In a
        // group of seven only the radii and end point are lengths: "A635 635 0 0 1 1270 0" gets
        // radii 10 and end point 20,0, with the rotation and two flags copied.
        if (values.size() % 7)
            return {};
        out.push_back(command);
        for (size_t i = 0; i < values.size(); i += 7)
            out += pair(i) + L" " + values[i + 2] + L" " + values[i + 3] + L" " + values[i + 4] + L" " + pair(i + 5) +
                   L" ";
        return out;
    case L'C':
        if (values.size() % 6)
            return {};
        out.push_back(command);
        for (size_t i = 0; i < values.size(); i += 6)
            out += pair(i) + L" " + pair(i + 2) + L" " + pair(i + 4) + L" ";
        return out;
    case L'H':
    case L'V':
        out.push_back(command);
        for (const std::wstring& v : values)
            out += ScaleValue(v) + L" ";
        return out;
    case L'L':
    case L'M':
    case L'Q':
    case L'S':
    case L'T':
        // Q and S take four numbers per curve, but all are coordinates, so scaling pair by pair
        // needs only an even count.
        if (values.size() % 2)
            return {};
        out.push_back(command);
        for (size_t i = 0; i < values.size(); i += 2)
            out += pair(i) + L" ";
        return out;
    case L'Z': return std::wstring(1, command) + L" ";
    default: return {};
    }
}

std::wstring SvgPostProcessor::ScalePathData(const SvgPostProcessor& pass, const std::wstring& text)
{
    std::wstring out;
    for (const std::wstring& segment : SplitPathSegments(text))
        out += pass.ScalePathSegment(segment);
    // Segments end in a blank that parts them from the next; the last one is cut, and one is
    // restored if the input ended with a blank.
    out = PostTrim(out, false, true);
    if (!text.empty() && text.back() == L' ')
        out.push_back(L' ');
    return out;
}

std::wstring SvgPostProcessor::ScaleTransformPart(const std::wstring& part) const
{
    const size_t open = part.find(L'(');
    const size_t close = part.find(L')');
    if (open == std::wstring::npos || open == 0 || close == std::wstring::npos || open > close)
        return part;
    wchar_t separator = L' ';
    const std::vector<std::wstring> v = SplitNumberList(part.substr(open + 1, close - open - 1), separator);
    const std::wstring s(1, separator);
    if (PostPrefixNoCase(part, L"matrix")) {
        if (v.size() != 6)
            return part;
        // The first four numbers are ratios; only the two offsets are lengths, so "matrix(1 0 0 1
        // 635 0)" changes just 635 to 10.
        return L"matrix(" + v[0] + s + v[1] + s + v[2] + s + v[3] + s + ScaleValue(v[4]) + s + ScaleValue(v[5]) + L")";
    }
    if (PostPrefixNoCase(part, L"rotate")) {
        if (v.size() != 3)
            return part;
        // The angle stays and the centre is scaled. A rotation with an angle alone holds no length
        // and was returned above.
        return L"rotate(" + v[0] + L" " + ScaleValue(v[1]) + L"," + ScaleValue(v[2]) + L")";
    }
    if (PostPrefixNoCase(part, L"translate")) {
        if (v.size() != 2)
            return part;
        return L"translate(" + ScaleValue(v[0]) + L"," + ScaleValue(v[1]) + L")";
    }
    // Other functions, such as scale and skewX, hold ratios or angles and pass unchanged.
    return part;
}

// Each part can be converted alone and in its old order, because a uniform change of units
// multiplies offsets and leaves ratios and angles as they are.
std::wstring SvgPostProcessor::ScaleTransform(const SvgPostProcessor& pass, const std::wstring& text)
{
    std::wstring rest = text;
    std::wstring out;
    for (;;) {
        // Every closing bracket ends one part, and the blanks and commas after it are cut.
        // "translate(635,0) rotate(45)" becomes a translation by 10,0 and the same rotation,
        // joined by a comma and a blank.
        const size_t close = rest.find(L')');
        if (close == std::wstring::npos)
            break;
        const std::wstring part = PostTrim(rest.substr(0, close + 1), true, false);
        rest = rest.substr(close + 1);
        size_t b = 0, e = rest.size();
        while (b < e && (rest[b] == L' ' || rest[b] == L','))
            ++b;
        while (e > b && (rest[e - 1] == L' ' || rest[e - 1] == L','))
            --e;
        rest = rest.substr(b, e - b);
        const std::wstring scaled = pass.ScaleTransformPart(part);
        if (scaled.empty())
            continue;
        if (!out.empty())
            out += L", ";
        out += scaled;
    }
    return out;
}
