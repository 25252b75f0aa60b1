// The SVG element helpers the shape writers share.
#include "shapes/svg_writer.h"

#include <gtest/gtest.h>

#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/shape.h"

TEST(SvgKit, IntegerAttributesAndNumbers)
{
    struct Case { const wchar_t* tag; const wchar_t* attribute; const wchar_t* text; } cases[] = {
        {L"rect", L"x", L"-12px"}, {L"rect", L"X", L"-12"},   {L"RECT", L"x", L"-12px"},
        {L"circle", L"rx", L"-12"}, {L"g", L"x", L"-12"},      {L"line", L"y2", L"-12px"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SvgUtil::FormatIntAttribute(c.tag, c.attribute, -12), c.text) << c.tag << c.attribute;
    EXPECT_EQ(Scale::FormatNumber(1.5749, 2), L"1.57");
    EXPECT_EQ(Scale::FormatNumber(-0.001, 2), L"0");
    EXPECT_EQ(Scale::FormatNumber(2.0, 2), L"2");
    EXPECT_EQ(Scale::FormatNumber(0.0 / 0.0, 2), L"0");
    EXPECT_EQ(Scale::RoundHalfDown(2.5), 2);
    EXPECT_EQ(Scale::RoundHalfDown(2.51), 3);
    EXPECT_EQ(Scale::RoundHalfDown(-2.6), -3);
    // Only square brackets hide a part, and only while one opens before the first close.
    const std::pair<const wchar_t*, const wchar_t*> identifiers[] = {
        {L"9 Field (old) Measurements!", L"_9FieldoldMeasurements"},
        {L"Arial [Bold]", L"Arial"},
        {L"3D Text", L"_3DText"},
        {L"]a[b", L"ab"},
        {L"a[x]b[y]c", L"abc"},
        {L"Caf\u00e9 \u00c9t\u00e9", L"Caft"},
        {L"[all]", L""},
    };
    for (const auto& [text, want] : identifiers)
        EXPECT_EQ(Scale::MakeIdentifier(text), want) << Unicode::ToUtf8(text);
}

TEST(SvgKit, MetadataChildAndSymbolSources)
{
    XmlCursor markup;
    markup.SetDoc(L"<text>abc</text>\r\n");
    markup.FindElem();
    SvgOptionMap options;
    SvgWriter writer(markup, options);
    SvgUtil::AddMetaString(markup, L"a", L"x");
    SvgUtil::AddMetadataElement(markup, L"sb", L"a\r\nb & c");
    EXPECT_EQ(markup.GetDoc(), L"<text><metadata nversion=\"0\" sa=\"x\" sb=\"a&#10;b &amp; c\"/>abc</text>\r\n");

    struct Case { const wchar_t* file; const wchar_t* source; const wchar_t* value; } cases[] = {
        {L"house.old.sym", L"", L"house.old"},
        {L"house", L"", L""},
        {L"", L"Railroad Tracks", L"Railroad_Tracks"},
        {L"", L"lib\\sub\\Railroad Tracks", L"Railroad_Tracks"},
        {L"", L"railroad tracks", L""},
    };
    for (const Case& c : cases) {
        XmlCursor doc;
        doc.SetDoc(L"<g/>");
        doc.FindElem();
        SvgWriter w(doc, options);
        kShape shape;
        shape.SetProperty(9, c.file);
        shape.SetProperty(32, c.source);
        SvgUtil::AddSymbolSource(w, &shape);
        doc.ResetChildPos();
        const std::wstring value = doc.FindChildElem(L"metadata") ? doc.GetChildAttrib(L"ssource") : L"";
        EXPECT_EQ(value, c.value) << c.file << c.source;
    }
}
