// A drawing written to picture files: refused paths and options, BMP with and without
// run-length compression, cropping to the ink, the placeable metafile header and the
// enhanced metafile, each file read back by its bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "capture/image/is_image.h"
#include "core/appdata_path.h"
#include "core/res_string.h"
#include "drawing/drawing.h"
#include "drawing/drawing_event_kinds.h"
#include "drawing/drawing_test_kinds.h"
#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<uint8_t> FileBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | b.at(at + size_t(i));
    return v;
}

// A blue square on a white sheet, 1000 world units wide, one inch to twenty feet.
std::unique_ptr<kDrawing> Square()
{
    auto d = std::make_unique<kDrawing>(L"Square", DgmScale(2, 2, 20.0, 100));
    auto* q = new tQuad(0, 1000, 1000, 0);
    d->AddLayer(L"Symbols")->AddShape(q, false);
    q->GetStyle().SetFillColorRGB(0xFF0000, 1, 0);
    q->GetStyle().SetLineColorRGB(0, 0);
    return d;
}

struct ExportDir {
    TempDir dir{"drawing_export"};
    std::wstring Path(const char* name) const { return Unicode::FromUtf8((dir.path() / name).string()); }
};

} // namespace

TEST(DrawingExport, RefusedPathsAndOptionsNameTheFileAndWriteNothing)
{
    ExportDir out;
    auto d = Square();
    const std::wstring block = L"\nFile Name: %1\nSettings: 8, 96, 96\nOptions: ";
    struct Case {
        const char* file;
        const wchar_t* options;
        std::wstring reason;
    } cases[] = {
        {"noextension", L"", L"(6772)"},
        {"low.png", L"Quality=24", L"(6779)"},
        {"high.jpg", L"Quality=101;", L"(6779)"},
        {"picture.xyz", L"", LoadResString(6781)},
    };
    for (const Case& c : cases) {
        std::wstring error;
        const std::wstring path = out.Path(c.file);
        EXPECT_FALSE(d->ExportToFile(path, 96, c.options, 2540, 2540, 0, error, nullptr)) << c.file;
        std::wstring want = c.reason + block + c.options;
        want.replace(want.find(L"%1"), 2, path);
        EXPECT_EQ(error, want) << c.file;
        EXPECT_FALSE(std::filesystem::exists(out.dir.path() / c.file)) << c.file;
    }
    for (const wchar_t* quality : {L"Quality=25", L"Quality=100"}) {
        std::wstring error = L"old";
        EXPECT_TRUE(d->ExportToFile(out.Path("ok.jpg"), 96, quality, 2540, 2540, 0, error, nullptr)) << quality;
        EXPECT_EQ(error, L"");
    }
}

TEST(DrawingExport, BitmapsAreEightBitAndCompressedOnlyWhenAsked)
{
    ExportDir out;
    auto d = Square();
    std::wstring error;
    ASSERT_TRUE(d->ExportToFile(out.Path("plain.bmp"), 96, L"", 2540, 2540, 140, error, nullptr)) << error;
    ASSERT_TRUE(d->ExportToFile(out.Path("rle.BMP"), 96, L"Compress=1", 2540, 2540, 140, error, nullptr)) << error;
    for (const auto& [name, compression] : {std::pair{"plain.bmp", 0u}, std::pair{"rle.BMP", 1u}}) {
        const std::vector<uint8_t> b = FileBytes(out.dir.path() / name);
        ASSERT_GT(b.size(), 54u) << name;
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(Le(b, 28, 2), 8u) << name;  // bits per pixel
        EXPECT_EQ(Le(b, 30, 4), compression) << name;
        CISImageEx back;
        ASSERT_EQ(back.ReadMemory(b.data(), b.size()), 0u) << name;
        EXPECT_EQ(back.GetPixelColor(back.GetWidth() / 2, back.GetHeight() / 2) & 0xFFFFFF, 0xFF0000u) << name;
    }
}

TEST(DrawingExport, WithoutMarginThePictureIsCroppedToItsInkAndTheExtentShrinks)
{
    ExportDir out;
    auto d = Square();
    std::wstring error;
    WorldRect wide{}, cropped{};
    // A wide page: the square stands in the middle with white on both sides.
    ASSERT_TRUE(d->ExportToFile(out.Path("wide.png"), 96, L"", 5080, 2540, 140, error, &wide)) << error;
    ASSERT_TRUE(d->ExportToFile(out.Path("cropped.png"), 96, L"", 5080, 2540, 0, error, &cropped)) << error;
    CISImageEx a, b;
    ASSERT_EQ(a.ReadFile(out.Path("wide.png")), 0u);
    ASSERT_EQ(b.ReadFile(out.Path("cropped.png")), 0u);
    EXPECT_EQ(a.GetWidth(), 192u);
    EXPECT_LT(b.GetWidth(), 110u);
    EXPECT_EQ(b.GetPixelColor(0, 0) & 0xFFFFFF, 0u);  // the square's black outline is the edge
    // The extent keeps the proportion of the picture it shows.
    const double before = double(a.GetWidth()) / (wide.right - wide.left);
    const double after = double(b.GetWidth()) / (cropped.right - cropped.left);
    EXPECT_LT(cropped.right - cropped.left, wide.right - wide.left);
    EXPECT_NEAR(after / before, 1.0, 0.1);
}

// Ink one pixel wide is still ink: the picture is cropped to that column and the extent
// shrinks with it to the hairline's place.
TEST(DrawingExport, CropToAOnePixelColumnShrinksTheExtent)
{
    ExportDir out;
    auto d = std::make_unique<kDrawing>(L"Line", DgmScale(2, 2, 20.0, 100));
    kLayer* layer = d->AddLayer(L"Symbols");
    auto* sheet = new tQuad(0, 1000, 1000, 0);  // white on white: no ink
    layer->AddShape(sheet, false);
    sheet->GetStyle().SetFillColorRGB(0xFFFFFF, 1, 0);
    sheet->GetStyle().SetLineColorRGB(0xFFFFFF, 0);
    auto* line = new tQuad(500, 1000, 500, 0);
    layer->AddShape(line, false);
    line->GetStyle().SetLineColorRGB(0, 0);
    std::wstring error;
    WorldRect whole{}, cropped{};
    ASSERT_TRUE(d->ExportToFile(out.Path("whole.png"), 96, L"", 2540, 2540, 140, error, &whole)) << error;
    ASSERT_TRUE(d->ExportToFile(out.Path("line.png"), 96, L"", 2540, 2540, 0, error, &cropped)) << error;
    CISImageEx b;
    ASSERT_EQ(b.ReadFile(out.Path("line.png")), 0u);
    EXPECT_EQ(b.GetWidth(), 1u);
    EXPECT_LT(cropped.right - cropped.left, (whole.right - whole.left) / 10);
    EXPECT_NEAR((cropped.left + cropped.right) / 2, 500, 50);
}

TEST(DrawingExport, MetafilesCarryTheirHeaders)
{
    ExportDir out;
    auto d = Square();
    std::wstring error;
    ASSERT_TRUE(d->ExportToFile(out.Path("square.wmf"), 96, L"", 2540, 5080, 140, error, nullptr)) << error;
    const std::vector<uint8_t> w = FileBytes(out.dir.path() / "square.wmf");
    ASSERT_GT(w.size(), 40u);
    EXPECT_EQ(Le(w, 0, 4), 0x9AC6CDD7u);
    // Asked one inch by two, the picture takes the square's proportion: one by one.
    EXPECT_EQ(Le(w, 10, 2), 1440u);   // right: one inch in twips
    EXPECT_EQ(Le(w, 12, 2), 1440u);   // bottom: one inch
    EXPECT_EQ(Le(w, 14, 2), 1440u);   // units per inch
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2)
        sum ^= uint16_t(Le(w, i, 2));
    EXPECT_EQ(Le(w, 20, 2), sum);
    EXPECT_EQ(Le(w, 22, 2), 1u);      // the metafile header follows: in memory,
    EXPECT_EQ(Le(w, 24, 2), 9u);      // nine words long
    // Another program reads it: wmf2svg draws the picture, as wide as high.
    const std::filesystem::path svgPath = out.dir.path() / "square.svg";
    const std::string command =
        "wmf2svg -o '" + svgPath.string() + "' '" + (out.dir.path() / "square.wmf").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream svgFile(svgPath);
    const std::string svg((std::istreambuf_iterator<char>(svgFile)), std::istreambuf_iterator<char>());
    double width = 0, height = 0;
    const size_t at = svg.find("<svg");
    ASSERT_NE(at, std::string::npos) << svg.substr(0, 200);
    ASSERT_EQ(std::sscanf(svg.c_str() + svg.find("width=\"", at), "width=\"%lf\"", &width), 1);
    ASSERT_EQ(std::sscanf(svg.c_str() + svg.find("height=\"", at), "height=\"%lf\"", &height), 1);
    EXPECT_NEAR(height / width, 1.0, 0.05) << svg.substr(at, 200);
    // Drawn as vector records: the blue square a filled polygon with its black outline,
    // no picture of it.
    EXPECT_EQ(svg.find("<image"), std::string::npos) << svg;
    EXPECT_NE(svg.find("fill:blue"), std::string::npos) << svg;
    EXPECT_NE(svg.find("stroke:black"), std::string::npos) << svg;

    ASSERT_TRUE(d->ExportToFile(out.Path("square.emf"), 96, L"", 2540, 2540, 140, error, nullptr)) << error;
    const std::vector<uint8_t> e = FileBytes(out.dir.path() / "square.emf");
    ASSERT_GT(e.size(), 88u);
    EXPECT_EQ(Le(e, 0, 4), 1u);            // EMR_HEADER
    EXPECT_EQ(Le(e, 40, 4), 0x464D4520u);  // " EMF"
}

// The picture as text for the conversion tools: the PNG that ExportToFile writes at
// 100 dpi, 17500 square, without margin, each byte as two letters (low nibble first),
// from a temporary file that is gone afterwards; no temporary folder, no text.
TEST(DrawingExport, PictureAsNibbleTextIsThePngOfTheExport)
{
    ExportDir out;
    const std::filesystem::path data = out.dir.path() / "data";
    std::filesystem::create_directories(data);
    kAppdataPath::SetDataFolderProvider([&data] { return Unicode::FromUtf8(data.string()); });
    auto d = Square();
    std::wstring text, error;
    const bool made = d->Dgm_ExportToString(text, L"png", L"", error, nullptr);
    std::wstring none, noneError;
    kAppdataPath::SetDataFolderProvider([] { return std::wstring(); });
    const bool withoutFolder = d->Dgm_ExportToString(none, L"png", L"", noneError, nullptr);
    kAppdataPath::SetDataFolderProvider(nullptr);

    ASSERT_TRUE(made) << Unicode::ToUtf8(error);
    EXPECT_TRUE(std::filesystem::is_empty(data));
    ASSERT_EQ(text.size() % 2, 0u);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        ASSERT_TRUE(text[i] >= L'A' && text[i] <= L'P' && text[i + 1] >= L'A' && text[i + 1] <= L'P');
        bytes.push_back(uint8_t((text[i] - L'A') | ((text[i + 1] - L'A') << 4)));
    }
    std::wstring direct;
    ASSERT_TRUE(d->ExportToFile(out.Path("direct.png"), 100, L"", 17500, 17500, 0, direct, nullptr));
    EXPECT_EQ(bytes, FileBytes(out.dir.path() / "direct.png"));
    EXPECT_FALSE(withoutFolder);
    EXPECT_TRUE(none.empty());
}
