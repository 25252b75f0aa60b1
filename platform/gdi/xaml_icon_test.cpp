/*
 * Checks the icon parser and renderer mostly by the pixels they produce. Canvas wraps a fragment
 * in a sized root, Pixels parses and renders it to straight RGBA, and Alpha or MaxDifference reads
 * the result, so the tests don't depend on how a path is stored. Colour texts and refused input go
 * straight to the parse functions. The last two tests walk the shipped icon folder on disk, one
 * drawing through cairo, the other reading the XML with pugixml alone. The tests share no state
 * and can run in any order.
 */
#include "platform/gdi/xaml_icon.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using gdi::XamlIcon;

// The default size matches that of Pixels, so one drawing unit is one pixel and expected
// coordinates can be read off the markup. The body is pasted in unescaped and must already be
// valid XML.
std::string Canvas(const std::string& body, int size = 20)
{
    return "<Canvas xmlns=\"http://schemas.microsoft.com/client/2007\" Width=\"" + std::to_string(size) +
           "\" Height=\"" + std::to_string(size) + "\">" + body + "</Canvas>";
}

std::vector<uint8_t> Pixels(const std::string& text, int size = 20)
{
    std::string error;
    std::optional<XamlIcon> icon = XamlIcon::Parse(text, &error);
    // A failed parse is recorded without stopping the test, and the result is then an empty
    // vector. Two failures would compare as equal in MaxDifference, so this expectation is what
    // reports them.
    EXPECT_TRUE(icon) << error << "\n" << text;
    std::vector<uint8_t> rgba;
    if (icon)
        icon->RenderRgba(size, size, rgba);
    return rgba;
}

uint8_t Alpha(const std::vector<uint8_t>& rgba, int size, int x, int y)
{
    // Four bytes per pixel with alpha last: in a 20-wide image, pixel (10, 10) has its alpha at
    // (10 * 20 + 10) * 4 + 3 = 843. The caller must pass the size the image was rendered with.
    return rgba[size_t((y * size + x) * 4 + 3)];
}

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // 256 is more than two bytes can differ by, so images of unequal size fail whatever the
    // tolerance.
    if (a.size() != b.size())
        return 256;
    int d = 0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    return d;
}

TEST(XamlIcon, PathFormsDrawTheSameAsTheirLongForms)
{
    // The long forms are worked out by hand. Q6,2 from (2,10) to (10,10) puts the cubic controls
    // two thirds of the way to (6,2), at 2 + 2/3 * 4 = 4.6667 and 10 - 2/3 * 8 = 4.6667. T then
    // mirrors (6,2) about (10,10) to (14,18), giving 12.6667 and 15.3333. In the last case "12-0"
    // splits into 12 and -0, so the outline runs up to (12,0) and back, a spur without width that
    // fills nothing.
    struct Case {
        const char* shortForm;
        const char* longForm;
    } cases[] = {
        // relative moves and lines, implicit lines after a move
        {"M2,2 l10,0 0,10 -10,0 z", "M2,2 L12,2 L12,12 L2,12 Z"},
        {"m2 2 12 0 0 12 z", "M2,2 L14,2 L14,14 Z"},
        // horizontal and vertical, absolute and relative
        {"M2,2 H16 V16 h-14 z", "M2,2 L16,2 L16,16 L2,16 Z"},
        {"M2,2 h14 v14 H2 Z", "M2,2 L16,2 L16,16 L2,16 Z"},
        // smooth cubic reflects the last control point
        {"M2,10 C2,2 10,2 10,10 S18,18 18,10 Z", "M2,10 C2,2 10,2 10,10 C10,18 18,18 18,10 Z"},
        {"M2,10 c0,-8 8,-8 8,0 s8,8 8,0 z", "M2,10 C2,2 10,2 10,10 C10,18 18,18 18,10 Z"},
        // quadratic and smooth quadratic as cubics
        {"M2,10 Q6,2 10,10 T18,10 Z", "M2,10 C4.6667,4.6667 7.3333,4.6667 10,10 C12.6667,15.3333 15.3333,15.3333 18,10 Z"},
        // arcs: two half circles make a circle
        {"M4,10 A6,6 0 1 1 16,10 A6,6 0 1 1 4,10 Z",
         "M16,10 C16,13.3137 13.3137,16 10,16 C6.6863,16 4,13.3137 4,10 C4,6.6863 6.6863,4 10,4 C13.3137,4 16,6.6863 16,10 Z"},
        {"M4,10 a6,6 0 0 0 12,0 a6,6 0 0 0 -12,0 z",
         "M16,10 C16,13.3137 13.3137,16 10,16 C6.6863,16 4,13.3137 4,10 C4,6.6863 6.6863,4 10,4 C13.3137,4 16,6.6863 16,10 Z"},
        // numbers with exponents, signs glued and commas
        {"M2e0,2 L+12,2,12-0,1.2e1,12 2 12z", "M2,2 L12,2 L12,12 L2,12 Z"},
    };
    for (const Case& c : cases) {
        const auto a = Pixels(Canvas(std::string("<Path Fill=\"#000\" Data=\"") + c.shortForm + "\"/>"));
        const auto b = Pixels(Canvas(std::string("<Path Fill=\"#000\" Data=\"") + c.longForm + "\"/>"));
        // The tolerance absorbs the four-decimal rounding of the long forms and small differences
        // between arcs and their cubic approximation, which show only in antialiased edge pixels.
        EXPECT_LE(MaxDifference(a, b), 8) << c.shortForm;
    }
}

TEST(XamlIcon, FillRuleFollowsF0AndF1)
{
    // Two nested squares drawn the same way round: even-odd leaves the middle empty.
    const std::string squares = "M2,2 L18,2 L18,18 L2,18 Z M6,6 L14,6 L14,14 L6,14 Z";
    const auto evenOdd = Pixels(Canvas("<Path Fill=\"#000\" Data=\"F0 " + squares + "\"/>"));
    const auto nonZero = Pixels(Canvas("<Path Fill=\"#000\" Data=\"F1 " + squares + "\"/>"));
    const auto plain = Pixels(Canvas("<Path Fill=\"#000\" Data=\"" + squares + "\"/>"));
    // The middle lies inside both squares, so its winding number is 2: even, hence empty under F0,
    // but not zero, hence filled under F1.
    EXPECT_EQ(Alpha(evenOdd, 20, 10, 10), 0);
    EXPECT_EQ(Alpha(nonZero, 20, 10, 10), 255);
    EXPECT_EQ(Alpha(plain, 20, 10, 10), 0); // paths fill even-odd unless told
    // Pixel (4, 4) lies in the ring between 2 and 6, inside one square only, so it is filled.
    EXPECT_EQ(Alpha(evenOdd, 20, 4, 4), 255);
}

TEST(XamlIcon, ShapesCanvasOffsetsColoursAndScaling)
{
    // A 10x10 drawing scaled into 20x20, placed by nested canvas offsets.
    const std::string text =
        "<Viewbox xmlns=\"http://schemas.microsoft.com/winfx/2006/xaml/presentation\" Stretch=\"Uniform\">"
        "<Canvas Width=\"10\" Height=\"10\"><Canvas Canvas.Left=\"5\" Canvas.Top=\"0\">"
        "<Rectangle Canvas.Left=\"1\" Canvas.Top=\"1\" Width=\"3\" Height=\"3\" Fill=\"#FF0000\"/></Canvas>"
        "<Ellipse Canvas.Left=\"0\" Canvas.Top=\"5\" Width=\"5\" Height=\"5\" Fill=\"#800000FF\"/>"
        "<Line X1=\"5\" Y1=\"9\" X2=\"10\" Y2=\"9\" Stroke=\"#0F0\" StrokeThickness=\"1\"/>"
        "<Polygon Points=\"6,5 9,5 9,7\" Fill=\"Black\"/></Canvas></Viewbox>";
    const auto px = Pixels(text);
    // Points at the R, G, B, A bytes of one pixel. The 10-unit canvas is rendered at 20 pixels, so
    // drawing coordinates double.
    auto at = [&](int x, int y) { return &px[size_t((y * 20 + x) * 4)]; };
    EXPECT_EQ(at(14, 4)[0], 255); // rectangle at (12..18, 2..8)
    EXPECT_EQ(at(14, 4)[3], 255);
    // Without the nested canvas's offset of 5 the rectangle would cover 2..8 both ways and colour
    // this pixel.
    EXPECT_EQ(at(3, 4)[3], 0);    // nothing at the canvas origin
    // Straight alpha keeps blue at 255; premultiplied bytes would show about 128 here.
    EXPECT_EQ(at(5, 15)[2], 255); // half-transparent blue circle
    EXPECT_NEAR(at(5, 15)[3], 128, 2);
    EXPECT_EQ(at(15, 18)[1], 255); // green line at y 9 (pixels 17..19)
    // The triangle's corners land on (12,10), (18,10) and (18,14). At x 17 its slanted edge is at
    // y 13.3, so this pixel is wholly covered.
    EXPECT_EQ(at(17, 11)[3], 255); // triangle

    // A stroked rectangle stays inside its box: the stroke is drawn inset.
    const auto box = Pixels(Canvas("<Rectangle Width=\"20\" Height=\"20\" Stroke=\"#000\" StrokeThickness=\"2\"/>"));
    EXPECT_EQ(Alpha(box, 20, 0, 10), 255);
    // A stroke centred on the edge would reach only 1 pixel inwards and leave this column empty;
    // the inset one covers columns 0 and 1.
    EXPECT_EQ(Alpha(box, 20, 1, 10), 255);
    EXPECT_EQ(Alpha(box, 20, 2, 10), 0);

    // Canvas opacity applies to the group once, not per shape.
    const auto group = Pixels(Canvas("<Canvas Opacity=\"0.5\"><Rectangle Width=\"20\" Height=\"20\" Fill=\"#000\"/>"
                                     "<Rectangle Width=\"20\" Height=\"20\" Fill=\"#000\"/></Canvas>"));
    // One group at half opacity gives about 128. Applying 0.5 to each rectangle would stack to
    // 0.75, about 191.
    EXPECT_NEAR(Alpha(group, 20, 10, 10), 128, 2);
}

TEST(XamlIcon, ColourTexts)
{
    // Short forms double each digit, so #8f00 becomes 88 FF 00 00, and a text without alpha gets
    // FF. Surrounding spaces are accepted, while a missing #, a digit count such as five, or a
    // non-hex digit yields nothing.
    struct Case {
        const char* text;
        std::optional<uint32_t> argb;
    } cases[] = {
        {"#FF0000", 0xFFFF0000}, {"#80FF0000", 0x80FF0000}, {"#f00", 0xFFFF0000}, {"#8f00", 0x88FF0000},
        {" #123456 ", 0xFF123456}, {"White", 0xFFFFFFFF}, {"transparent", 0x00FFFFFF}, {"#12345", std::nullopt},
        {"#GG0000", std::nullopt}, {"FF0000", std::nullopt}, {"", std::nullopt}, {"#", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gdi::ParseXamlColor(c.text), c.argb) << c.text;
}

TEST(XamlIcon, RefusesWhatItCannotDraw)
{
    // 40 levels exceed kMaxDepth (32) while staying far below kMaxElements, so depth is the limit
    // under test.
    const std::string deep = [] {
        std::string s;
        for (int i = 0; i < 40; ++i)
            s += "<Canvas>";
        for (int i = 0; i < 40; ++i)
            s += "</Canvas>";
        return s;
    }();
    const char* bad[] = {
        "", "not xml", "<Grid Width=\"16\" Height=\"16\"/>", "<Canvas/>", "<Canvas Width=\"0\" Height=\"16\"/>",
        "<Canvas Width=\"nan\" Height=\"16\"/>", "<Canvas Width=\"1e300\" Height=\"16\"/>",
        "<Viewbox><Canvas/></Viewbox>",
    };
    for (const char* text : bad)
        EXPECT_FALSE(XamlIcon::Parse(std::string(text))) << text;
    // In order: no initial move, half a point, a command without numbers, an unknown command, an
    // arc flag other than 0 or 1, an infinite and an oversized coordinate, numbers before any
    // command, and numbers straight after a close.
    const char* badPaths[] = {
        "L 1 1", "M 1", "M 1 1 L", "M 1 1 X 2 2", "M 1 1 A 1 1 0 2 0 3 3", "M 0 0 L inf 1", "M 0 0 L 1e9 1",
        "3 4", "M 0 0 Z 1 1",
    };
    for (const char* data : badPaths)
        EXPECT_FALSE(XamlIcon::Parse(Canvas(std::string("<Path Fill=\"#000\" Data=\"") + data + "\"/>"))) << data;
    EXPECT_FALSE(XamlIcon::Parse(Canvas("<Polygon Points=\"1,2 3\" Fill=\"#000\"/>")));
    EXPECT_FALSE(XamlIcon::Parse(Canvas(deep)));
    std::string many;
    // The <= makes 4097 elements, one over the limit, in under 30 KB, so kMaxBytes plays no part.
    for (size_t i = 0; i <= XamlIcon::kMaxElements; ++i)
        many += "<Line/>";
    EXPECT_FALSE(XamlIcon::Parse(Canvas(many)));
    // Unknown elements and paints are skipped, not refused.
    std::optional<XamlIcon> skipped = XamlIcon::Parse(Canvas("<TextBlock Text=\"x\"/><Path Fill=\"{Binding}\" Data=\"M0,0 L1,1\"/>"));
    ASSERT_TRUE(skipped);
    // The TextBlock adds no element, so index 0 is the path. It is kept although its fill is not a
    // colour.
    EXPECT_FALSE(skipped->Elements()[0].fill);
}

// Every icon of the resource sources parses, draws something at 16 and 32 pixels and
// stays inside its box.
TEST(XamlIcon, EveryShippedIconDrawsInsideItsBox)
{
    // The iterator does not descend into subfolders, and whatever lies in this folder must parse
    // as an icon.
    const auto dir = std::filesystem::path(VISTREL_TEST_DATA_DIR) / ".." / ".." / "locale" / "en-US" / "xaml";
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        std::optional<XamlIcon> icon = XamlIcon::Parse(text.str(), &error);
        ASSERT_TRUE(icon) << entry.path() << ": " << error;
        ++count;
        for (int size : {16, 32}) {
            // Drawn in the middle of a surface three times as large: nothing outside the
            // middle but an antialiasing fringe of one pixel.
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size * 3, size * 3);
            cairo_t* cr = cairo_create(s);
            icon->Draw(cr, size, size, size, size);
            cairo_destroy(cr);
            // Cairo requires a flush before the pixels are read directly.
            cairo_surface_flush(s);
            const uint8_t* data = cairo_image_surface_get_data(s);
            const int stride = cairo_image_surface_get_stride(s);
            int inside = 0, outside = 0;
            for (int y = 0; y < size * 3; ++y)
                for (int x = 0; x < size * 3; ++x) {
                    // ARGB32 pixels are native-endian 32-bit words, so the shift finds alpha on
                    // either byte order. Rows are stepped by stride, which is in bytes.
                    const uint32_t a = reinterpret_cast<const uint32_t*>(data + y * stride)[x] >> 24;
                    if (!a)
                        continue;
                    // At size 16 the box is pixels 16..31, and 15..32 is allowed.
                    const bool in = x >= size - 1 && x <= 2 * size && y >= size - 1 && y <= 2 * size;
                    (in ? inside : outside)++;
                }
            cairo_surface_destroy(s);
            EXPECT_GT(inside, 0) << entry.path() << " at " << size;
            EXPECT_EQ(outside, 0) << entry.path() << " at " << size;
        }
    }
    // Guards against an empty or wrong folder, where the loop would check nothing and pass.
    EXPECT_GT(count, 600u);
}

// The text forms of the shipped icons: what each begins with, its root, namespace,
// size attributes and the two rectangles with a transform origin.
TEST(XamlIcon, ShippedIconsKeepTheirTextForms)
{
    const auto dir = std::filesystem::path(VISTREL_TEST_DATA_DIR) / ".." / ".." / "locale" / "en-US" / "xaml";
    std::map<std::string, int> counts;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string text = buffer.str();
        // rfind with position 0 tests for a prefix without searching the rest of the text.
        ++counts[text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0) == 0 ? "decl"
                 : text.rfind("<!--", 0) == 0                                    ? "comment"
                                                                                 : "root"];
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(text.c_str())) << entry.path();
        const pugi::xml_node root = doc.document_element();
        const std::string ns = root.attribute("xmlns").value();
        const std::string name = root.name();
        // An unexpected root name creates its own key and so fails the final comparison.
        ++counts[name];
        if (name == "Viewbox" && root.attribute("Width"))
            ++counts["sized viewbox"];
        if (name == "Canvas") {
            // Needs both the namespace and an xmlns:x attribute; any other Canvas root counts as
            // presentation.
            ++counts[ns == "http://schemas.microsoft.com/client/2007" && root.attribute("xmlns:x") ? "client canvas"
                                                                                                   : "presentation canvas"];
            counts["named canvas"] += bool(root.attribute("Name"));
        }
        // local-name() matches Rectangle whatever its namespace prefix.
        counts["origin"] += int(doc.select_nodes("//*[local-name()='Rectangle'][@RenderTransformOrigin]").size());
    }
    // The comparison is exact, so adding or removing an icon means updating these numbers. The
    // three openings and the two root names must each add up to the same total: 522 + 104 + 10 =
    // 520 + 116 = 636.
    EXPECT_EQ(counts, (std::map<std::string, int>{{"decl", 522},
                                                  {"comment", 104},
                                                  {"root", 10},
                                                  {"Viewbox", 520},
                                                  {"sized viewbox", 454},
                                                  {"Canvas", 116},
                                                  {"client canvas", 108},
                                                  {"presentation canvas", 8},
                                                  {"named canvas", 6},
                                                  {"origin", 2}}));
}

} // namespace
