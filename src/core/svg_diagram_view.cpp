/*
 * Turns JSON descriptions and SVG text into view rectangles and named views, and writes views as
 * XML form items. Rectangles from a viewBox go through rClip::Parse, those from JSON are taken as
 * numbers, and both are written by ToZoomText. The writers add elements at the cursor's current
 * position and leave it at the same level, so calls can follow one another.
 */
#include "src/core/svg_diagram_view.h"

#include "src/core/log.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace Rasterizer {

bool rClip::Parse(rClip& rect, std::wstring_view text)
{
    // Clears the old content first, so a failed parse leaves only the numbers read so far: "10 20"
    // sets x and y and returns false because width stays 0.
    rect = rClip();
    std::wistringstream in{std::wstring(text)};
    // The classic locale keeps the point as decimal sign whatever the program's global locale is.
    in.imbue(std::locale::classic());
    double* members[] = {&rect.x, &rect.y, &rect.width, &rect.height};
    for (double* m : members) {
        double v;
        if (!(in >> v))
            break;
        *m = v;
    }
    return rect.width > 0 && rect.height > 0;
}

std::wstring rClip::ToZoomText(const rClip& r)
{
    std::wostringstream out;
    out.imbue(std::locale::classic());
    out.precision(6);
    // Negating a y of 0 would print "-0", hence the separate case. A rectangle 10, 20, 300, 150
    // becomes "10 -20 300 150".
    out << r.x << L' ' << (r.y == 0 ? 0.0 : -r.y) << L' ' << r.width << L' ' << r.height;
    return out.str();
}

// The result is never null: a value that is no object gives a default view with key -1, and a
// member of the wrong type counts as missing.
std::shared_ptr<svgDiagramView> svgDiagramView::FromJson(const JsonValue& value)
{
    auto v = Create();
    if (!value.IsObject())
        return v;
    auto key = value.FindMember(L"key");
    if (key != value.MemberEnd() && key->value.IsNumber()) {
        const double d = key->value.GetDouble();
        // The cast cuts off the fraction, so anything strictly between these bounds fits an int:
        // 2147483647.9 becomes 2147483647. Outside them the cast would be undefined, so the key
        // stays -1.
        if (d > -2147483649.0 && d < 2147483648.0)
            v->key = int(d);
    }
    if (auto rect = JsonUtil::GetRect(value, L"viewRect"))
        v->viewRect = {rect->x, rect->y, rect->width, rect->height};
    auto text = [&](const wchar_t* name) {
        auto it = value.FindMember(name);
        return it != value.MemberEnd() && it->value.IsString()
                   ? std::wstring(it->value.GetString(), it->value.GetStringLength())
                   : std::wstring();
    };
    // Only a JSON true counts; the number 1 or the text "true" gives false.
    auto flag = [&](const wchar_t* name) {
        auto it = value.FindMember(name);
        return it != value.MemberEnd() && it->value.IsTrue();
    };
    v->name = text(L"name");
    v->description = text(L"description");
    v->legend = text(L"legend");
    v->isPrimary = flag(L"isPrimary");
    v->isExcluded = flag(L"isExcluded");
    v->suppressMap = flag(L"suppressMap");
    return v;
}

bool svgDiagramView::ParseViewBox(rClip& rect, std::wstring_view svg)
{
    if (svg.empty())
        return false;
    const auto at = svg.find(L"viewBox=\"");
    if (at != std::wstring_view::npos) {
        // 9 is the length of viewBox=" including the quote. An empty value or a missing closing
        // quote falls through to the XML parser.
        const auto start = at + 9;
        const auto end = svg.find(L'"', start);
        if (end != std::wstring_view::npos && end > start)
            return rClip::Parse(rect, svg.substr(start, end - start));
    }
    // Reached for other spellings, such as viewBox='0 0 10 10' in single quotes. Until Parse is
    // called, a false result leaves rect unchanged.
    XmlCursor xml;
    // One root element only: a text with two is no SVG document.
    if (!xml.SetDoc(svg) || !xml.IsWellFormed() || !xml.FindElem() || xml.GetTagName() != L"svg")
        return false;
    return rClip::Parse(rect, xml.GetAttrib(L"viewBox"));
}

namespace {

// Writes the text as a value element inside the named one, then steps out again so that the next
// item becomes its sibling.
void AddTextItem(XmlCursor& xml, const wchar_t* name, const std::wstring& text)
{
    xml.AddElem(name);
    xml.SetAttrib(L"datatype", L"fiText");
    xml.IntoElem();
    xml.AddElem(L"value", text);
    xml.OutOfElem();
}

} // namespace

void svgDiagramView::WriteThumbnailItems(const svgDiagramView& view, XmlCursor& xml,
                                         const std::wstring& fallbackDescription)
{
    // A view without a description of its own (a first capture) keeps the form's text.
    const std::wstring& description = view.key > 0 && !view.description.empty() ? view.description : fallbackDescription;
    for (const wchar_t* outer : {L"Thumbnail", L"Diagram"}) {
        xml.AddElem(outer);
        xml.IntoElem();
        xml.AddElem(L"Diagram");
        xml.SetAttrib(L"datatype", L"fiDrView");
        // A view without a positive key, such as a default one with -1, gets neither zoom nor key.
        if (view.key > 0) {
            xml.SetAttrib(L"viewZoomTo", rClip::ToZoomText(view.viewRect));
            xml.SetAttrib(L"viewKey", std::to_wstring(view.key));
        }
        AddTextItem(xml, L"DiagramDescription", description);
        xml.OutOfElem();
    }
}

// Unlike the thumbnail items, this writes zoom and key for any view, and its own description even
// when empty.
void svgDiagramView::WriteViewBody(const svgDiagramView& view, XmlCursor& xml)
{
    xml.AddElem(L"ViewBody");
    xml.IntoElem();
    for (const wchar_t* outer : {L"Thumbnail", L"Diagram"}) {
        xml.AddElem(outer);
        xml.IntoElem();
        AddTextItem(xml, L"ViewName", view.name);
        AddTextItem(xml, L"ViewDescription", view.description);
        xml.AddElem(L"Diagram");
        xml.SetAttrib(L"datatype", L"fiDrView");
        xml.SetAttrib(L"viewZoomTo", rClip::ToZoomText(view.viewRect));
        xml.SetAttrib(L"viewKey", std::to_wstring(view.key));
        xml.OutOfElem();
    }
    if (!view.legend.empty()) {
        XmlCursor probe;
        // The wrapper gives the probe a single root, so a legend of several elements such as
        // <b>a</b><i>b</i> can pass. The legend itself is added without it.
        if (probe.SetDoc(L"<legend>" + view.legend + L"</legend>") && probe.IsWellFormed())
            xml.AddSubDoc(view.legend);
        else
            LOG_WRN(L"View legend is not well-formed XML; left out: " + view.name);
    }
    xml.OutOfElem();
}

} // namespace Rasterizer
