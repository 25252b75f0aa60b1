// The SVG element helpers the shape writers share.
#include "shapes/svg_writer.h"

#include <gtest/gtest.h>

#include <numbers>

#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/dgm_scale.h"
#include "shapes/shape.h"
#include "shapes/style.h"

TEST(SvgKit, IntegerAttributesAndNumbers)
{
    // The tag is matched without regard to case but the attribute is not: "RECT" with "x" gets the
    // "px" suffix while "rect" with "X" does not. "rx" on a circle and "x" on a group stay bare
    // numbers.
    struct Case { const wchar_t* tag; const wchar_t* attribute; const wchar_t* text; } cases[] = {
        {L"rect", L"x", L"-12px"}, {L"rect", L"X", L"-12"},   {L"RECT", L"x", L"-12px"},
        {L"circle", L"rx", L"-12"}, {L"g", L"x", L"-12"},      {L"line", L"y2", L"-12px"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SvgUtil::FormatIntAttribute(c.tag, c.attribute, -12), c.text) << c.tag << c.attribute;
    // The second argument is the most decimals kept, and trailing zeros are dropped, so 2.0
    // becomes "2" and not "2.00".
    EXPECT_EQ(Scale::FormatNumber(1.5749, 2), L"1.57");
    // A value that rounds to zero must lose its sign as well; "-0" would be wrong here.
    EXPECT_EQ(Scale::FormatNumber(-0.001, 2), L"0");
    EXPECT_EQ(Scale::FormatNumber(2.0, 2), L"2");
    // 0.0 / 0.0 is NaN, which has to come out as a number an SVG reader accepts.
    EXPECT_EQ(Scale::FormatNumber(0.0 / 0.0, 2), L"0");
    // An exact half goes down to 2, and the least bit above it goes up to 3.
    EXPECT_EQ(Scale::RoundHalfDown(2.5), 2);
    EXPECT_EQ(Scale::RoundHalfDown(2.51), 3);
    EXPECT_EQ(Scale::RoundHalfDown(-2.6), -3);
    // Rotations in degrees: a whole turn is written as 0, other angles as they are.
    const std::pair<double, const wchar_t*> turns[] = {
        {2 * std::numbers::pi, L"0.000000"}, {std::numbers::pi / 2, L"90.000000"},
        {-std::numbers::pi, L"-180.000000"}, {4 * std::numbers::pi, L"720.000000"},
    };
    // The folding is no modulo: one positive turn becomes 0, but two turns stay 720 and a negative
    // half turn stays -180.
    for (const auto& [radians, want] : turns)
        EXPECT_EQ(Scale::FormatFixed(Scale::ToDegrees(radians), 6), want) << radians;
    EXPECT_EQ(Scale::FormatFixed(Scale::ToDegrees(std::numbers::pi / 6), 2), L"30.00");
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
    // Characters other than ASCII letters and digits are dropped, so the accented letters and the
    // space of the sixth case vanish. Round brackets lose only themselves, "(old)" leaving "old".
    // A leading digit gets an underscore in front, and each bracketed part goes separately:
    // "a[x]b[y]c" gives "abc". A name that is all bracketed ends up empty, so callers can't rely
    // on getting a usable identifier.
    for (const auto& [text, want] : identifiers)
        EXPECT_EQ(Scale::MakeIdentifier(text), want) << Unicode::ToUtf8(text);
}

TEST(SvgKit, WholeNumbersAndUnitRatios)
{
    // With no decimals, halves go toward zero on both sides: 1.5 gives 1 and -2.5 gives -2. The
    // result is also limited to the range of a 32-bit integer, which is why 1e12 comes out as
    // 2147483647. With decimals, 1.23456 at four places still rounds up to 1.2346.
    struct Case { double value; int decimals; const wchar_t* text; } cases[] = {
        {0.5, 0, L"0"},   {1.5, 0, L"1"},    {2.5, 0, L"2"},          {-2.5, 0, L"-2"},
        {2.51, 0, L"3"},  {-1.6, 0, L"-2"},  {-0.3, 0, L"0"},         {1e12, 0, L"2147483647"},
        {100, 2, L"100"}, {3.0, 2, L"3"},    {1.23456, 4, L"1.2346"}, {0.004, 2, L"0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scale::FormatNumber(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
    // A foot is 12 inches only up to the last place: truncated, it gives 11.
    const double inchesPerFoot = Scale::MetersPerUnit(2) / Scale::MetersPerUnit(4);
    // The doubles are compared exactly on purpose, so rearranging the unit factors in a way that
    // yields a clean 12 fails here, and so does the truncation below.
    EXPECT_EQ(inchesPerFoot, 11.999999999999998);
    EXPECT_EQ(int(inchesPerFoot), 11);
    EXPECT_EQ(Scale::MetersPerUnit(2) / Scale::MetersPerUnit(2), 1.0);
    EXPECT_EQ(Scale::MetersPerUnit(6), 0.00035277777777777776);
    // Codes 0 and 7 have a factor of 1, so a ratio taken against them stays finite.
    EXPECT_EQ(Scale::MetersPerUnit(0), 1.0);
    EXPECT_EQ(Scale::MetersPerUnit(7), 1.0);
}

TEST(SvgKit, MetadataChildAndSymbolSources)
{
    XmlCursor markup;
    markup.SetDoc(L"<text>abc</text>\r\n");
    markup.FindElem();
    SvgOptionMap options;
    SvgWriter writer(markup, options);
    // The first call creates the metadata child, with version 0 and in front of the text "abc";
    // the second must find and extend that same child. AddMetaString puts the type letter "s"
    // before the name itself, while AddMetadataElement takes the full attribute name.
    SvgUtil::AddMetaString(markup, L"a", L"x");
    SvgUtil::AddMetadataElement(markup, L"sb", L"a\r\nb & c");
    // The pair \r\n becomes a single &#10;, since a raw line break in an attribute value would be
    // read back as a space.
    EXPECT_EQ(markup.GetDoc(), L"<text><metadata nversion=\"0\" sa=\"x\" sb=\"a&#10;b &amp; c\"/>abc</text>\r\n");

    // The file name is tried with its last extension cut off, so "house.old.sym" keeps "house.old"
    // and a name without an extension gives nothing. The source gives its part after the last
    // backslash, with spaces turned into underscores. The all-lowercase source yields no value
    // although it differs from the accepted one only in case.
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
        // The search has to start at the first child again, whatever child position the call above
        // left behind.
        doc.ResetChildPos();
        const std::wstring value = doc.FindChildElem(L"metadata") ? doc.GetChildAttrib(L"ssource") : L"";
        EXPECT_EQ(value, c.value) << c.file << c.source;
    }
}

namespace {

// Reads one attribute of the current element's metadata child and puts the cursor back, so a test
// can go on reading the same element. A missing child and a missing attribute both give an empty
// string.
std::wstring MetaOf(XmlCursor& markup, const wchar_t* name)
{
    markup.SavePos(L"t");
    std::wstring v;
    markup.ResetChildPos();
    if (markup.FindChildElem(L"metadata"))
        v = markup.GetChildAttrib(name);
    markup.RestorePos(L"t");
    return v;
}

} // namespace

TEST(SvgKit, ShapeStrokeWidthAndResizeDelta)
{
    // An inch of 100 units: the minimum width is 10.
    const DgmScale scale(4, 4, 1.0, 100);
    // The rows cover the order of choice: the shape's own width, else the drawing's, and in either
    // case no less than the minimum. A width of 5 is raised to 10. The drawing's no-line flag
    // discards its 40 and leaves the minimum, whereas the same flag on a shape with its own width
    // changes nothing.
    struct Case {
        bool own;
        uint16_t width;
        bool noLine;
        uint16_t drawingWidth;
        bool drawingNoLine;
        const wchar_t* stroke;
    } cases[] = {
        {true, 50, true, 0, false, L"50"},  // a shape's own width counts despite its no-line flag
        {true, 5, false, 0, false, L"10"},
        {false, 0, false, 40, false, L"40"},
        {false, 0, false, 40, true, L"10"},
    };
    SvgOptionMap options;
    for (const Case& c : cases) {
        XmlCursor markup;
        markup.SetDoc(L"<path/>");
        markup.FindElem();
        SvgWriter writer(markup, options);
        kShape shape, drawing;
        // Bit 1 marks the line weight as the shape's own; without it the drawing's style decides.
        shape.GetStyle().IncludeBits = c.own ? 1 : 0;
        shape.GetStyle().LineWeightLu = c.width;
        shape.GetStyle().FlagBits = c.noLine ? 2 : 0;
        drawing.GetStyle().LineWeightLu = c.drawingWidth;
        drawing.GetStyle().FlagBits = c.drawingNoLine ? 2 : 0;
        ShapePathContext state;
        // The context keeps pointers to the drawing and the scale, so both must outlive the call.
        state.drawing = &drawing;
        state.scale = &scale;
        state.shapes = {&shape};
        SvgUtil::AddShapeMetadata(writer, &shape, state);
        EXPECT_EQ(markup.GetAttrib(L"stroke-width"), c.stroke) << c.width << " " << c.drawingWidth;
    }

    // The text is read as a number but strictly: "01" equals 1 and is minor, while a leading space
    // or plus sign makes it major like any other text. Empty text gives no word at all.
    const std::pair<const wchar_t*, const wchar_t*> deltas[] = {
        {L"1", L"minor"}, {L"01", L"minor"}, {L" 1", L"major"}, {L"+1", L"major"},
        {L"7", L"major"}, {L"abc", L"major"}, {L"", L""},
    };
    for (const auto& [delta, word] : deltas) {
        XmlCursor markup;
        markup.SetDoc(L"<path/>");
        markup.FindElem();
        SvgWriter writer(markup, options);
        kShape shape;
        shape.SetProperty(511, delta);
        // This context is given neither a drawing nor a scale; the resize word has to come out
        // without them.
        ShapePathContext state;
        state.shapes = {&shape};
        SvgUtil::AddShapeMetadata(writer, &shape, state);
        EXPECT_EQ(MetaOf(markup, L"sresizeDelta"), word) << Unicode::ToUtf8(delta);
    }
}

// The minimum is the resolution times inches per unit times the factor, rounded half
// down: a foot of 12 units with the larger factor is exactly half a unit.
TEST(SvgKit, MinimumStrokeWidthPerScale)
{
    // What counts is the number of drawing units in an inch, times 0.1, or 0.5 with the option on.
    // For a foot of 24 an inch is 2 units and half of it 1. For unit 3 at 1000 an inch is 25.4
    // units, giving 2.54 and 12.7, so 3 and 13. For unit 5 at 100 it is 254, and half is 127. The
    // option's value is matched without case, but "yes" does not turn it on.
    struct Case {
        int unit;
        int16_t resolution;
        const wchar_t* option;
        const wchar_t* stroke;
    } cases[] = {
        {2, 12, L"true", L"0"},   {2, 24, L"true", L"1"},   {2, 12, nullptr, L"0"},
        {3, 1000, nullptr, L"3"}, {3, 1000, L"true", L"13"}, {4, 100, L"TRUE", L"50"},
        {4, 100, L"yes", L"10"},  {5, 100, L"true", L"127"},
    };
    for (const Case& c : cases) {
        const DgmScale scale(c.unit, c.unit, 1.0, c.resolution);
        SvgOptionMap options;
        // A null option leaves the key out altogether, which must act like a value other than
        // true.
        if (c.option)
            options[L"ensureMinStrokeWidth"] = c.option;
        XmlCursor markup;
        markup.SetDoc(L"<path/>");
        markup.FindElem();
        SvgWriter writer(markup, options);
        kShape shape, drawing;
        // A drawing width of 0 is never above the minimum, so the attribute shows the minimum
        // itself.
        drawing.GetStyle().LineWeightLu = 0;
        ShapePathContext state;
        state.drawing = &drawing;
        state.scale = &scale;
        state.shapes = {&shape};
        SvgUtil::AddShapeMetadata(writer, &shape, state);
        EXPECT_EQ(markup.GetAttrib(L"stroke-width"), c.stroke) << c.unit << " " << c.resolution;
    }
}

TEST(SvgKit, MetadataChildThatIsNotFirst)
{
    XmlCursor markup;
    markup.SetDoc(L"<g><rect/><metadata nversion=\"2\"/></g>");
    markup.FindElem();
    // The metadata child is looked for among all children, not just in first place, and its
    // version of 2 is kept instead of being reset.
    SvgUtil::AddMetadataElement(markup, L"sx", L"y");
    const std::wstring doc = markup.GetDoc();
    // The first and the last occurrence coincide only if no second metadata child was added.
    EXPECT_EQ(doc.find(L"<metadata"), doc.rfind(L"<metadata")) << Unicode::ToUtf8(doc);
    EXPECT_NE(doc.find(L"<rect/><metadata nversion=\"2\" sx=\"y\"/></g>"), std::wstring::npos) << Unicode::ToUtf8(doc);
    // The cursor must be back on the parent, because callers go on writing to it.
    EXPECT_EQ(markup.GetTagName(), L"g");
}

TEST(SvgKit, TextBlockGroupAndBackground)
{
    SvgOptionMap options;
    // The angle is in radians and is negated for the y axis flipped by scale(1,-1): 1.0 becomes
    // -57.30 degrees. An angle of exactly 0 adds no rotate, but minus one turn does, since the
    // check precedes the folding of 360 to 0.
    struct Case {
        const wchar_t* text;
        double angle;
        int sizing;
        bool written;
        const wchar_t* transform;
        bool rect;
    } cases[] = {
        {L"   ", 0.0, 0, false, L"", false},
        {L"Oak", 0.0, 0, true, L"scale(1,-1)", true},
        {L"Oak", -2 * 3.14159265358979323846, 0, true, L"scale(1,-1), rotate(0.00)", true},
        {L"Oak", 1.0, 0, true, L"scale(1,-1), rotate(-57.30)", true},
        {L"Oak", 0.0, 1, true, L"scale(1,-1)", false},  // shrink: no background
    };
    for (const Case& c : cases) {
        XmlCursor markup;
        markup.SetDoc(L"<svg/>");
        markup.FindElem();
        // The cursor steps into the root so that the group is written as its child.
        markup.IntoElem();
        SvgWriter writer(markup, options);
        kShape shape;
        shape.SetText(nullptr, {}, c.text);
        ksText style;
        style.IncludeBits = 16 | 2;
        style.Font.lfHeight = -240;
        style.Font.SetFaceName(L"Arial");
        style.BkColor = viColor(0x00FFFF);
        WorldRect bounds{};
        const bool written = SvgUtil::AddTextBlock(writer, &shape, style, L"", WorldRect{0, 400, 2000, 0}, c.angle,
                                                   c.sizing, true, bounds, L"text");
        EXPECT_EQ(written, c.written) << c.angle;
        // The style keeps the replaced font height once a block is written.
        EXPECT_EQ(style.Font.lfHeight, c.written ? 2000 : -240) << c.angle;
        // Blank text must not leave an empty group behind.
        if (!written) {
            EXPECT_EQ(markup.GetDoc().find(L"<g"), std::wstring::npos);
            continue;
        }
        // On success the new group is the current element, so its attributes can be read without
        // searching for it.
        EXPECT_EQ(markup.GetTagName(), L"g");
        EXPECT_EQ(markup.GetAttrib(L"transform"), c.transform);
        EXPECT_EQ(MetaOf(markup, L"stext"), L"Oak");
        markup.ResetChildPos();
        EXPECT_EQ(markup.FindChildElem(L"rect"), c.rect) << Unicode::ToUtf8(markup.GetDoc());
    }
}

TEST(SvgKit, TemplateMetadataFromItsXml)
{
    // The kit's line breaks between elements are its own.
    auto flat = [](std::wstring doc) {
        // The templates in the cases contain no line breaks, so dropping them all loses nothing
        // that is being tested.
        std::erase_if(doc, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
        return doc;
    };
    // An element that is present but empty still gives an attribute, as Group does with sgroup="",
    // while a missing one gives none. Keywords are joined by semicolons without doubling or ending
    // on one, so "a" and "b;" become "a;b". An empty keyword list adds no attribute, and "label"
    // in lower case is not taken for Label, yet a bare template element is still written. XML that
    // is cut off writes nothing.
    struct Case {
        const wchar_t* xml;
        const wchar_t* element;  // the template element as written; empty when none
    } cases[] = {
        {L"<T><Group/><Label>Ramp</Label><KeywordList><Keyword>a</Keyword><Keyword>b;</Keyword></KeywordList></T>",
         L"<template sgroup=\"\" sname=\"Ramp\" skeywords=\"a;b\"/>"},
        // A list before the label is not looked at once a label is found.
        {L"<T><KeywordList><Keyword>a</Keyword></KeywordList><Label>Ramp</Label></T>", L"<template sname=\"Ramp\"/>"},
        {L"<T><KeywordList><Keyword>a</Keyword></KeywordList><Description>d</Description></T>",
         L"<template sdescription=\"d\" skeywords=\"a\"/>"},
        {L"<T><KeywordList><Keyword/></KeywordList><label>x</label></T>", L"<template/>"},
        {L"<T><Label>", L""},
    };
    SvgOptionMap options;
    for (const Case& c : cases) {
        XmlCursor markup;
        markup.SetDoc(L"<svg><g/></svg>");
        markup.FindElem();
        SvgWriter writer(markup, options);
        SvgUtil::AddTemplateMetadataFromXml(writer, c.xml);
        // The cursor has to stay on the element it was on, although a grandchild was written.
        EXPECT_EQ(markup.GetTagName(), L"svg");
        const std::wstring doc = flat(markup.GetDoc());
        if (!*c.element) {
            EXPECT_EQ(doc, L"<svg><g/></svg>") << Unicode::ToUtf8(c.xml);
            continue;
        }
        // The metadata child comes first, without a version.
        EXPECT_EQ(doc, L"<svg><metadata>" + std::wstring(c.element) + L"</metadata><g/></svg>") << Unicode::ToUtf8(c.xml);
    }
    XmlCursor markup;
    markup.SetDoc(L"<svg/>");
    markup.FindElem();
    SvgWriter writer(markup, options);
    // With a metadata child already there, the template goes inside it and version 3 survives. The
    // name is passed before the group, though the group is written first, and an empty name is
    // still written as sname="".
    SvgUtil::SetMetaInt(markup, L"version", 3);
    SvgUtil::AddTemplateMetadata(writer, L"", L"Roads");
    EXPECT_EQ(flat(markup.GetDoc()), L"<svg><metadata nversion=\"3\"><template sgroup=\"Roads\" sname=\"\"/></metadata></svg>");
}

TEST(SvgKit, AlignmentWordsSelectionLinesAndPlainAttributes)
{
    SvgOptionMap options;
    // -1 stands for a style that sets no alignment; unknown keys take the default word.
    struct Case { int horizontal, vertical; const wchar_t* h; const wchar_t* v; } cases[] = {
        {-1, -1, L"center", L"middle"}, {0, 0, L"left", L"top"}, {1, 1, L"center", L"middle"},
        {2, 2, L"right", L"bottom"},    {5, 5, L"center", L"middle"},
    };
    for (const Case& c : cases) {
        XmlCursor markup;
        markup.SetDoc(L"<g/>");
        markup.FindElem();
        SvgWriter writer(markup, options);
        SvgUtil::AddTextAlignMetadata(writer, c.horizontal, c.vertical);
        EXPECT_EQ(MetaOf(markup, L"stextHorizontalAlign"), c.h) << c.horizontal;
        EXPECT_EQ(MetaOf(markup, L"stextVerticalAlign"), c.v) << c.vertical;
    }
    XmlCursor markup;
    markup.SetDoc(L"<path stroke-linecap=\"round\"/>");
    markup.FindElem();
    SvgWriter writer(markup, options);
    // The round line cap set in the markup is overwritten with butt, in its original place; the
    // other attributes are appended in the order of the calls.
    EXPECT_TRUE(SvgUtil::SetSelectionLineStyle(writer));
    // Trailing blanks and tabs of the path data are cut off.
    SvgUtil::SetPathData(writer, L"M0,0 L10,10 \t ");
    // Unlike AddMetaString, these setters write on the element itself, not on a metadata child.
    // The prefix tells the type, "s" for text and "n" for numbers; text loses its trailing spaces
    // and 12.3456 is rounded to 12.35.
    SvgUtil::SetMetaString(markup, L"name", L"Oak  ");
    SvgUtil::SetMetaNumber(markup, L"angle", 12.3456, 2);
    SvgUtil::SetMetaIntAttr(markup, L"count", -4);
    // An attribute that is there keeps its place.
    EXPECT_EQ(markup.GetDoc(),
              L"<path stroke-linecap=\"butt\" stroke-opacity=\"0\" stroke-dasharray=\"none\" "
              L"class=\"jqv-selection-line\" d=\"M0,0 L10,10\" sname=\"Oak\" nangle=\"12.35\" ncount=\"-4\"/>\r\n");
}
