/*
 * Checks the request text, the log lines and the finished pictures. Requests are first filled from
 * a template and then rebuilt from stored values, fake libraries return fixed codes to show what
 * is logged for each, and the real library then runs on images made and read back by Pillow. The
 * library factory is shared by the whole program, so the test that replaces it puts the real one
 * back for the next.
 */
#include "parvex/ostrim/ostrim.h"

#include "parvex/driver/error_class.h"
#include "parvex/driver/parvex_test_util.h"

#include <gtest/gtest.h>

#include "core/text_util.h"
#include "tests/support/temp_dir.h"

using namespace parvex;

namespace {

// Error output is merged in, so comparing the result with an empty or exact string also catches a
// script that failed; the exit status is not looked at.
std::string Shell(const std::string& cmd)
{
    std::string out;
    if (FILE* p = ::popen((cmd + " 2>&1").c_str(), "r")) {
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// The directory is declared before the log, so it is destroyed after it and outlives the log's use
// of it.
struct Logged {
    TempDir dir{"ostrim_log"};
    ErrorClass log;
    Logged()
    {
        log.LogFilePath = dir.path().string() + "/";
        log.LogFileName = "o.log";
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> out;
        for (const auto& l : test::ReadLines(dir / "o.log"))
            out.push_back(test::Body(l));
        return out;
    }
};

TEST(Ostrim, RequestTokensAndEscaping)
{
    Ostrim o;
    EXPECT_EQ(o.GetScaleStrategy(), L"None");
    // The template also holds a literal 255,0,0 and a FrameLeft_BkgndColor token; the single frame
    // colour call replaces these too, which is why all five places end as 0,128,0.
    o.SetXMLText(L"<a>Frame_BkgndColor|Frame_BkgndColor|Frame_BkgndColor|255,0,0|FrameLeft_BkgndColor</a>"
                 L"<s>TopFrame_SizePct</s><t>Frame_Text</t><i>Image_ImageFilepathIn</i>");
    o.SetFrameBkgndColor(L"0,128,0");
    o.SetTopFrame_SizePct(L"8");
    // The request stays as it is, but the value is stored and turns up three times once the
    // request is rebuilt below.
    o.SetBottomFrame_SizePct(L"3");  // no token left
    o.SetFrameText(L"R&D <1>");
    o.SetImageFilePathIn(L"/a&b/<c>.jpg");
    EXPECT_EQ(o.RequestText(), L"<a>0,128,0|0,128,0|0,128,0|0,128,0|0,128,0</a><s>8</s><t>R&amp;D &lt;1&gt;</t>"
                               L"<i>/a&amp;b/&lt;c&gt;.jpg</i>");
    o.SetScaleStrategy(L"Crop");  // built-in request from the stored values
    EXPECT_EQ(o.GetScaleStrategy(), L"Crop");
    const std::wstring r = o.RequestText();
    EXPECT_NE(r.find(L"<ImageFilepathIn>/a&amp;b/&lt;c&gt;.jpg</ImageFilepathIn>"), std::wstring::npos);
    EXPECT_NE(r.find(L"<Text>R&amp;D &lt;1&gt;</Text>"), std::wstring::npos);
    EXPECT_NE(r.find(L"<Location>Top</Location><GraphicFilepathIn></GraphicFilepathIn>"), std::wstring::npos);
    // Bottom, left and right bands take the bottom size.
    size_t at = 0, threes = 0;
    // Moving on by one character after each match keeps find from returning the same place again.
    while ((at = r.find(L"<SizePct>3</SizePct>", at)) != std::wstring::npos)
        ++threes, ++at;
    EXPECT_EQ(threes, 3u);
    EXPECT_NE(r.find(L"<SizePct>8</SizePct>"), std::wstring::npos);
}

TEST(Ostrim, ResultCodesAndTheirLogLines)
{
    struct FixedLibrary : IImagePreparation {
        int32_t code;
        explicit FixedLibrary(int32_t c) : code(c) {}
        int32_t ProcessImages(std::string& request) override
        {
            // Changes the request in place, so the "!" in the expected lines shows that the text
            // is logged as the library left it.
            request += "!";
            return code;
        }
    };
    // Success logs nothing and a failure logs the request. Codes 2 and 8 add a message line, while
    // 1 and the unknown 9 do not, though each is still returned to the caller.
    const struct {
        int32_t code;
        std::vector<std::string> log;
    } cases[] = {
        {0, {}},
        {1, {"[] <r/>!"}},
        {2, {"[] <r/>!", "[] 2 (Ostrim.DLL)  Error Creating Stream"}},
        {8, {"[] <r/>!", "[] 8 (Ostrim.DLL)  Text Too Long: "}},
        {9, {"[] <r/>!"}},
    };
    for (const auto& c : cases) {
        InstallImagePreparation([&] { return std::make_unique<FixedLibrary>(c.code); });
        Logged l;
        Ostrim o;
        o.SetXMLText(L"<r/>");
        EXPECT_EQ(o.AddClassificationFrame(l.log), c.code);
        EXPECT_EQ(l.Lines(), c.log) << c.code;
    }
    // A factory that throws gives -1, and the exception's text goes into the log.
    InstallImagePreparation([]() -> std::unique_ptr<IImagePreparation> { throw std::runtime_error("no library"); });
    Logged l;
    Ostrim o;
    EXPECT_EQ(o.AddClassificationFrame(l.log), -1);
    EXPECT_EQ(l.Lines(), std::vector<std::string>{"[] 5 (Ostrim.DLL) no libraryError Line: 0"});
    InstallImagePreparation(MakeOstrimLibrary);
}

TEST(Ostrim, OurLibraryScalesCropsAndDrawsBands)
{
    TempDir dir("ostrim_img");
    // A 400 x 300 photo: left half red, right half blue; a small graphic.
    ASSERT_EQ(Shell("/usr/bin/python3 -c \"from PIL import Image; im = Image.new('RGB', (400, 300), (255, 0, 0)); "
                    "im.paste((0, 0, 255), (200, 0, 400, 300)); im.save('" + (dir / "in.jpg").string() +
                    "', quality=95); Image.new('RGB', (20, 20), (255, 255, 0)).save('" + (dir / "g.png").string() +
                    "')\""),
              "");
    struct Case {
        const char* name;
        const wchar_t* strategy;
        const wchar_t* out;
        const wchar_t* text;
        int32_t code;
    };
    // 2000 characters, well over the library's limit of 1024 bytes.
    const std::wstring longText(2000, L'x');
    const Case cases[] = {
        {"crop", L"Crop", L"crop.png", L"SECRET & NOFORN <b>", 0},
        {"fit", L"Resize", L"fit.png", L"A very long classification text that cannot fit in the band at all", 0},
        {"text too long", L"Crop", L"long.png", longText.c_str(), 8},
        {"over the source", L"Crop", L"in.jpg", L"", 6},
        {"missing input", L"Crop", L"x.png", L"", 2},
    };
    for (const auto& c : cases) {
        Logged l;
        Ostrim o;
        o.SetXMLText(L"");
        o.SetImageFilePathIn(std::string_view(c.name) == "missing input" ? dir.File("none.jpg") : dir.File("in.jpg"));
        o.SetImageFilePathOut(dir.File(GlobalUtil::ToUtf8(c.out)));
        o.SetImageTargetWidth(L"200");
        o.SetImageTargetHeight(L"100");
        o.SetFrameBkgndColor(L"0,128,0");
        o.SetTopFrame_SizePct(L"20");
        // The comma is a decimal sign. Of 200 x 100, this gives 5 rows at the bottom and 10
        // columns at each side, which with the 20 rows on top leaves 180 x 75 for the picture.
        o.SetBottomFrame_SizePct(L"5,0");
        o.SetFrameText(c.text);
        o.SetGraphicFilepathIn(dir.File("g.png"));
        // Has to come after the other setters, since it builds the request from what they stored.
        o.SetScaleStrategy(c.strategy);
        EXPECT_EQ(o.AddClassificationFrame(l.log), c.code) << c.name;
    }
    // Pillow reads what was written: size, resolution, band colour, graphic, picture.
    const std::string report = Shell(
        "/usr/bin/python3 -c \"from PIL import Image\nfor n in ('crop', 'fit'):\n im = Image.open('" +
        dir.path().string() +
        "/' + n + '.png').convert('RGB')\n print(n, im.size, round(Image.open('" + dir.path().string() +
        "/' + n + '.png').info.get('dpi', (0,))[0]), im.getpixel((1, 1)), im.getpixel((100, 98)), "
        "im.getpixel((2, 50)), im.getpixel((189, 10)), im.getpixel((30, 50)), im.getpixel((170, 50)))\"");
    // Crop: the 4:3 picture fills the 180 x 75 area; fit: it is 100 x 75, centred on black.
    EXPECT_EQ(report,
              "crop (200, 100) 72 (0, 128, 0) (0, 128, 0) (0, 128, 0) (255, 255, 0) (254, 0, 0) (0, 0, 254)\n"
              "fit (200, 100) 72 (0, 128, 0) (0, 128, 0) (0, 128, 0) (255, 255, 0) (0, 0, 0) (0, 0, 0)\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "long.png"));
    // The source was not touched.
    EXPECT_EQ(Shell("/usr/bin/python3 -c \"from PIL import Image; print(Image.open('" + (dir / "in.jpg").string() +
                    "').size)\""),
              "(400, 300)\n");

    // Well-formed but without a target size; the next one is cut off in the middle and does not
    // parse. Both give the same code.
    std::string bad = "<Ostrim><ImageList><Image><ImageFilepathIn>x</ImageFilepathIn></Image></ImageList></Ostrim>";
    EXPECT_EQ(OstrimInt_ProcessImages(bad), 1);
    std::string broken = "<Ostrim><ImageList>";
    EXPECT_EQ(OstrimInt_ProcessImages(broken), 1);
}

} // namespace
