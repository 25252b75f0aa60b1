/*
 * Checks SvgPostProcessor at three depths: its attribute handlers and splitters on single strings,
 * the whole pass on a small document, and the picture drawn after the pass against the one drawn
 * before it. The handler table uses a pass object built with kWorldToEditor, while the document
 * tests go through the static Run, which rewrites the XmlCursor in place. Expected numbers come
 * from dividing by 63.5, so 635 becomes 10. The last test draws both documents with the external
 * program rsvg-convert, which has to be on the PATH.
 */
#include "ombrel/svg_post_processor.h"

#include <gtest/gtest.h>

#include "capture/image/is_image.h"
#include "platform/xml/xml_cursor.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The handler takes the pass as its first argument, so a row needs no object of its own; out is
// compared as exact text, spaces and commas included.
struct PostCase {
    SvgAttributeHandler handler;
    std::wstring in, out;
};

} // namespace

TEST(OmbrelPostProcessor, HandlersScaleAsTheEditorReads)
{
    const SvgPostProcessor pass(SvgPostProcessor::kWorldToEditor, false);
    using P = SvgPostProcessor;
    // Plain numbers keep two decimals: 100 / 63.5 = 1.5748 gives 1.57. A px unit stays as typed,
    // pt is dropped, and text that is no finite number comes back unchanged. The stroke rows below
    // 1 come out with one decimal, so 63 gives 1 and 20 gives 0.3. A path segment with a wrong
    // count of numbers disappears, such as A with six or L with three. In an arc the rotation and
    // flags stay, and in rotate the angle stays while its centre is scaled.
    const PostCase cases[] = {
        {&P::ScaleNumber, L"100", L"1.57"},
        {&P::ScaleNumber, L"100px", L"1.57px"},
        {&P::ScaleNumber, L"63.5PX", L"1PX"},
        {&P::ScaleNumber, L"-12.7", L"-0.2"},
        {&P::ScaleNumber, L"10pt", L"0.16"},
        {&P::ScaleNumber, L"0", L"0"},
        {&P::ScaleNumber, L"none", L"none"},
        {&P::ScaleNumber, L"nan", L"nan"},
        {&P::ScaleNumber, L"1e999", L"1e999"},
        {&P::ScaleStrokeWidth, L"127", L"2"},
        {&P::ScaleStrokeWidth, L"63", L"1"},
        {&P::ScaleStrokeWidth, L"20", L"0.3"},
        {&P::ScaleStrokeWidth, L"3", L"0"},
        {&P::ScaleStrokeWidth, L"100", L"1.57"},
        {&P::ScaleStrokeWidth, L"31.75", L"0.5"},
        {&P::ScaleStrokeWidth, L"3.175", L"0"},
        {&P::ScaleStrokeWidth, L"6.35", L"0.1"},
        {&P::ScaleRectRadius, L"1px", L"0.1px"},
        {&P::ScaleNumber, L"1px", L"0.02px"},
        {&P::ScaleNumberList, L"none", L"none"},
        {&P::ScaleNumberList, L"63.5,127", L"1,2"},
        {&P::ScaleViewBox, L"0 0 6350 3175", L"0 0 100 50"},
        {&P::ScaleNumberList, L"635, 317.5", L"10,5"},
        {&P::ScalePathData, L"M 635 0 L 1270 635 Z", L"M10,0 L20,10 Z"},
        {&P::ScalePathData, L"M0 0", L"M0,0"},
        {&P::ScalePathData, L"L635 635 H1270", L"L10,10 H20"},
        {&P::ScalePathData, L"M0 0 A 1 2 3 4 5 6 L 63.5 63.5", L"M0,0 L1,1"},
        {&P::ScalePathData, L"M0 0 L 1 2 3", L"M0,0"},
        {&P::ScalePathData, L"M0 0 H 635 V 635 ", L"M0,0 H10 V10 "},
        {&P::ScalePathData, L"M0,0 S 635 635 1270 1270", L"M0,0 S10,10 20,20"},
        {&P::ScalePathData, L"a 63.5 63.5 0 1 0 127 127", L"a1,1 0 1 0 2,2"},
        {&P::ScaleTransform, L"translate(635 1270) rotate(30 63.5 0), scale(1,-1)",
         L"translate(10,20), rotate(30 1,0), scale(1,-1)"},
        {&P::ScaleTransform, L"matrix(1 0 0 -1 0 0)", L"matrix(1 0 0 -1 0 0)"},
        {&P::ScaleTransform, L"matrix(1,0,0,1,635,0)", L"matrix(1,0,0,1,10,0)"},
        {&P::ScaleTransform, L"rotate(30) translate(635) junk", L"rotate(30), translate(635)"},
    };
    for (const PostCase& c : cases)
        EXPECT_EQ(c.handler(pass, c.in), c.out) << c.in;
}

TEST(OmbrelPostProcessor, SplittersFollowTheirSeparators)
{
    // Starts as a value that is no separator, so the check below proves that the splitter wrote
    // it.
    wchar_t separator = 0;
    EXPECT_EQ(SvgPostProcessor::SplitNumberList(L"1,  2 ,3", separator), (std::vector<std::wstring>{L"1", L"2", L"3"}));
    EXPECT_EQ(separator, L',');
    EXPECT_TRUE(SvgPostProcessor::SplitNumberList(L"   ", separator).empty());
    // A leading space counts as a separator and yields an empty first item, whereas blanks around
    // a comma are dropped.
    EXPECT_EQ(SvgPostProcessor::SplitNumberList(L" 1 2", separator), (std::vector<std::wstring>{L"", L"1", L"2"}));
    EXPECT_EQ(separator, L' ');
    // H V S T start segments like every other command.
    EXPECT_EQ(SvgPostProcessor::SplitPathSegments(L"M1 2H3V4L5 6ZM7,8"),
              (std::vector<std::wstring>{L"M1 2", L"H3", L"V4", L"L5 6", L"Z", L"M7 8"}));
}

TEST(OmbrelPostProcessor, PassCopiesElementsAndScalesOnlyTheRootViewBox)
{
    XmlCursor doc;
    // The inner svg carries sizes that would turn into 10 if they were scaled, so an unchanged 635
    // shows that nested svg elements are left alone. The line break must come back as a character
    // reference, because an XML parser reads a raw one in an attribute as a space.
    ASSERT_TRUE(doc.SetDoc(L"<?xml version=\"1.0\"?>\n<!--Belvarre diagram-->\n"
                           L"<svg viewBox=\"0 0 6350 3175\" width=\"635\">"
                           L"<metadata sname=\"a&#10;b\"/>"
                           L"<g stroke-width=\"127\"><svg viewBox=\"0 0 635 635\" width=\"635\" height=\"635\"/>"
                           L"<text x=\"635\" textLength=\"99\">hi</text>"
                           L"<rect rx=\"1px\" x=\"63.5\"/><path d=\"M 635 0 L 0 635\"/></g></svg>"));
    SvgPostProcessor::Run(doc);
    const std::wstring text = doc.GetDoc();
    EXPECT_NE(text.find(L"<!--Belvarre diagram-->"), std::wstring::npos) << text;
    EXPECT_EQ(text.find(L"textLength"), std::wstring::npos);
    EXPECT_NE(text.find(L"&#10;"), std::wstring::npos) << text;
    // Makes the searches below independent of where Run left the cursor.
    doc.ResetPos();
    ASSERT_TRUE(doc.FindElem(L"svg"));
    EXPECT_EQ(doc.GetAttrib(L"viewBox"), L"0 0 100 50");
    EXPECT_EQ(doc.GetAttrib(L"width"), L"635");
    ASSERT_TRUE(doc.FindElem(L"/svg/g/svg"));
    EXPECT_EQ(doc.GetAttrib(L"viewBox"), L"0 0 635 635");
    EXPECT_EQ(doc.GetAttrib(L"height"), L"635");
    ASSERT_TRUE(doc.FindElem(L"/svg/g/text"));
    EXPECT_EQ(doc.GetAttrib(L"x"), L"10");
    EXPECT_EQ(doc.GetData(), L"hi");
    ASSERT_TRUE(doc.FindElem(L"/svg/g/rect"));
    EXPECT_EQ(doc.GetAttrib(L"rx"), L"0.1px");
    EXPECT_EQ(doc.GetAttrib(L"x"), L"1");
    ASSERT_TRUE(doc.FindElem(L"/svg/g/path"));
    EXPECT_EQ(doc.GetAttrib(L"d"), L"M10,0 L0,10");
    ASSERT_TRUE(doc.FindElem(L"/svg/g"));
    EXPECT_EQ(doc.GetAttrib(L"stroke-width"), L"2");
}

TEST(OmbrelPostProcessor, FinalDocumentDrawsLikeThePrePassAtItsScale)
{
    // 7620 / 63.5 = 120 and 4445 / 63.5 = 70, the picture size asserted below. The matrix flips y,
    // so shapes at positive y land in the part of the viewBox above zero, which starts at -3810.
    const std::wstring prePass =
        L"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-635 -3810 7620 4445\"><g>"
        L"<g transform=\"matrix(1 0 0 -1 0 0)\" stroke=\"#000000\" stroke-width=\"127\" fill=\"none\">"
        L"<rect x=\"0\" y=\"0\" width=\"3175\" height=\"1905\" fill=\"#FF0000\"/>"
        L"<path d=\"M 0 0 L 6350 3175 H 5000 V 200\" stroke-width=\"254\"/>"
        L"<g transform=\"translate(635 1270) rotate(30 635 0)\"><rect width=\"1270\" height=\"635\" fill=\"#0000FF\"/></g>"
        L"<circle cx=\"5000\" cy=\"1000\" r=\"600\" stroke-dasharray=\"254,127\"/></g></g></svg>";
    XmlCursor doc;
    ASSERT_TRUE(doc.SetDoc(prePass));
    SvgPostProcessor::Run(doc);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("ombrel_ink_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    XmlCursor before(prePass);
    ASSERT_TRUE(before.Save((dir / "pre.svg").wstring()));
    ASSERT_TRUE(doc.Save((dir / "post.svg").wstring()));
    // Gives one flag per pixel, row by row, true where the pixel is not white; the white
    // background keeps transparent areas from counting as ink. An unreadable picture gives an
    // empty vector, which the size checks reject.
    auto render = [&](const char* name, const char* zoom) {
        const std::string command = "rsvg-convert -b white -z " + std::string(zoom) + " -o '" +
                                    (dir / (std::string(name) + ".png")).string() + "' '" +
                                    (dir / (std::string(name) + ".svg")).string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        CISImageEx image;
        EXPECT_EQ(image.ReadFile((dir / (std::string(name) + ".png")).wstring()), 0u);
        return image.IsEmpty() ? std::vector<bool>() : [&] {
            std::vector<bool> ink;
            for (uint32_t y = 0; y < image.GetHeight(); ++y)
                for (uint32_t x = 0; x < image.GetWidth(); ++x)
                    ink.push_back(image.GetPixelColor(x, y) != 0xFFFFFF);
            return ink;
        }();
    };
    // This zoom is 1 / 63.5, which brings the unscaled document to the size the scaled one has at
    // zoom 1.
    const std::vector<bool> pre = render("pre", "0.015748031496062992");
    const std::vector<bool> post = render("post", "1");
    ASSERT_EQ(pre.size(), post.size());
    // Two empty results would also have equal sizes, so the size itself is checked.
    ASSERT_EQ(pre.size(), 120u * 70u);
    size_t inked = 0, differ = 0;
    for (size_t i = 0; i < pre.size(); ++i) {
        inked += pre[i];
        differ += pre[i] != post[i];
    }
    // Two blank pictures would agree perfectly, hence the floor. The limit after it is two percent
    // of the ink: with 5000 inked pixels, up to 100 may differ.
    EXPECT_GT(inked, 500u);
    EXPECT_LE(differ, inked / 50) << differ << " of " << inked;
    std::filesystem::remove_all(dir);
}
