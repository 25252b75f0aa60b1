// Image buffer, formats and conversions, checked against files Pillow writes and reads.
#include "capture/image/is_extended.h"
#include "capture/image/is_formats.h"
#include "capture/image/is_image.h"
#include "core/appdata_path.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "platform/gdi/device_context.h"
#include "platform/win32/unicode.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace {

// Gives the standard output of a shell command; error output is included when the command itself
// redirects it. A pipe that cannot be opened gives an empty string, the same as a command that
// prints nothing.
std::string RunCmd(const std::string& cmd)
{
    std::string out;
    FILE* f = ::popen(cmd.c_str(), "r");
    if (!f)
        return out;
    char buf[4096];
    size_t n;
    // A pipe may hand over less than a full buffer, so reading goes on until a call returns 0
    // bytes.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    ::pclose(f);
    // Trailing line ends are dropped so that callers can compare with plain literals; line breaks
    // inside the output stay.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Runs a Python snippet with the path as sys.argv[1]; its printed output.
std::string Py(const std::string& code, const std::string& path)
{
    // The directory object has to live until the script has run, which it does because RunCmd
    // waits for the command before the function returns.
    TempDir d("pyscript");
    const std::string script = d.path().string() + "/s.py";
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before Python opens it.
    std::ofstream(script) << "import sys, struct\nfrom PIL import Image\n" << code << "\n";
    // Error output joins the result, so a Python traceback appears in the failed comparison. The
    // single quotes let a list joined with | reach the script as one argument.
    return RunCmd("/usr/bin/python3 " + script + " '" + path + "' 2>&1");
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& b)
{
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // caller reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A 24-bit test card: four coloured quarters.
void MakeCard(CISImageEx& img, uint32_t w, uint32_t h)
{
    // A failed ASSERT leaves this function but not the test that called it; the caller goes on
    // with whatever image it has.
    ASSERT_EQ(img.Allocate(w, h, 24), 0u);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Three bytes make a pixel. The quarters hold 10,10,10 at the top left, 250,10,10 at
            // the top right, 10,250,10 at the bottom left and 250,250,250 at the bottom right.
            uint8_t* p = img.Row(y) + 3 * x;
            // Halves round down: on a 7 x 5 card the right part starts at x = 3 and the bottom
            // part at y = 2.
            const bool right = x >= w / 2, bottom = y >= h / 2;
            p[0] = right ? 250 : 10;
            p[1] = bottom ? 250 : 10;
            p[2] = right && bottom ? 250 : 10;
        }
}

// One directory serves the whole suite: it is filled with generated pictures before the first test
// and released after the last. Files a test writes stay visible to the tests after it, so output
// names must not collide with the generated inputs or with names another test relies on.
class ImageFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The directory must exist before the script runs, since its path is the script's
        // argument.
        s_dir = new TempDir("image_files");
        RunCmd((std::string("/usr/bin/python3 ") + VISTREL_TEST_DATA_DIR + "/capture/make_images.py ") + s_dir->path().string());
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        // Cleared so that a repeated run of the suite starts from null and sets up a new
        // directory.
        s_dir = nullptr;
    }
    // The narrow path goes to the shell, Python and standard streams; W gives the same path in the
    // wide form the image class takes. Both need s_dir to be set.
    static std::string P(const std::string& name) { return s_dir->path().string() + "/" + name; }
    static std::wstring W(const std::string& name) { return Unicode::FromUtf8(P(name)); }
    static TempDir* s_dir;
};
TempDir* ImageFiles::s_dir = nullptr;

} // namespace

TEST(ImageFormats, ExtensionsAndTable)
{
    // The lookup ignores case and gives 0 for a missing or unknown extension. In "dir.d/f" the dot
    // belongs to the folder, so the name counts as having no extension.
    const struct { const wchar_t* name; uint32_t code; } names[] = {
        {L"photo.JPG", 1}, {L"a.Tiff", 12}, {L"b.wbm", 24}, {L"noext", 0}, {L"x.xyz", 0},
        {L"dir.d/f", 0},   {L"c.PSD", 22},  {L"d.emf", 20},
    };
    for (const auto& n : names)
        EXPECT_EQ(CISImageEx::FormatFromExtension(n.name), n.code) << Unicode::ToUtf8(n.name);

    // Depth takes part in the choice: "tif" at 1 bit gives code 25 with option 4, while "TIFF" at
    // 24 bits gives code 12 with option 32773.
    const struct { const char* ext; uint32_t depth; uint32_t code; uint32_t option; } rows[] = {
        {"tif", 1, 25, 4}, {"bmp", 8, 7, 1}, {"gif", 24, 29, 0}, {"Jpeg", 8, 1, 0}, {"TIFF", 24, 12, 32773},
    };
    for (const auto& r : rows) {
        const ImageFormatRow* row = CISImageEx::FindFormat(r.ext, r.depth);
        // Must stop here on null, because the row is dereferenced next.
        ASSERT_NE(row, nullptr) << r.ext;
        EXPECT_EQ(row->code, r.code) << r.ext;
        EXPECT_EQ(row->option, r.option) << r.ext;
    }
    // A known extension is not enough: bmp has a row for 8 bits but none for 1 bit.
    EXPECT_EQ(CISImageEx::FindFormat("bmp", 1), nullptr);
    EXPECT_EQ(CISImageEx::FindFormat("xyz", 0), nullptr);
}

// Codes without a text of their own fall back to "Error #n!", whether they lie between known
// codes, as 8 and 33 do, or far beyond them, as 9999 does.
TEST(ImageFormats, ErrorTexts)
{
    EXPECT_EQ(CISImageEx::GetErrorText(0), L"no err");
    EXPECT_EQ(CISImageEx::GetErrorText(5), L"bad user param");
    EXPECT_EQ(CISImageEx::GetErrorText(32), L"bad TGA File");
    EXPECT_EQ(CISImageEx::GetErrorText(35), L"a call to the fn CreateDIBitmap failed");
    EXPECT_EQ(CISImageEx::GetErrorText(8), L"Error #8!");
    EXPECT_EQ(CISImageEx::GetErrorText(33), L"Error #33!");
    EXPECT_EQ(CISImageEx::GetErrorText(9999), L"Error #9999!");
}

// An image without pixels answers these operations with 5, the code whose text is "bad user
// param". The other arguments, such as the 1 x 1 rectangle and the 10 x 10 box, are valid, so the
// empty image is what is refused.
TEST(ImageBuffer, EmptyImageOperationsGiveFive)
{
    CISImageEx img, other;
    RECT r{0, 0, 1, 1};
    std::vector<uint8_t> dib;
    EXPECT_EQ(img.Rotate(90), 5u);
    EXPECT_EQ(img.Crop(r), 5u);
    EXPECT_EQ(img.ConvertTo8Bit(other), 5u);
    EXPECT_EQ(img.CopyAs24Bit(other), 5u);
    EXPECT_EQ(img.Overlay(other, 0, 0, 1.0), 5u);
    EXPECT_EQ(img.ToDIB(dib), 5u);
    EXPECT_EQ(img.Clear(), 5u);
    EXPECT_EQ(img.ResizeToFit(10, 10), 5u);
    EXPECT_EQ(img.WriteFile(L"/tmp/never.png"), 5u);
    EXPECT_EQ(img.CopyToClipboardData(dib), 5u);
}

TEST(ImageBuffer, RotateCropFlip)
{
    CISImageEx img;
    MakeCard(img, 40, 30);
    // Zero degrees is accepted and leaves the picture alone, while an angle that is not a quarter
    // turn is refused with 5.
    EXPECT_EQ(img.Rotate(0), 0u);
    EXPECT_EQ(img.Rotate(45), 5u);
    // Taken before the turn, because afterwards the picture is 30 x 40 and the corners have moved.
    const COLORREF topLeft = img.GetPixelColor(0, 0), topRight = img.GetPixelColor(39, 0);
    ASSERT_EQ(img.Rotate(90), 0u);
    EXPECT_EQ(img.GetWidth(), 30u);
    EXPECT_EQ(img.GetHeight(), 40u);
    // A quarter turn clockwise: the top-left corner goes to the top-right.
    EXPECT_EQ(img.GetPixelColor(29, 0), topLeft);
    // Under a clockwise turn (x, y) goes to (29 - y, x), so the old top right (39, 0) lands at
    // (29, 39).
    EXPECT_EQ(img.GetPixelColor(29, 39), topRight);
    // 90 and 270 degrees make a full turn, so the picture is 40 x 30 again for the checks below.
    ASSERT_EQ(img.Rotate(270), 0u);
    EXPECT_EQ(img.GetPixelColor(0, 0), topLeft);

    // 1-bit and 8-bit images turn too.
    for (uint32_t bits : {1u, 8u}) {
        CISImageEx t;
        // The sources are converted from the restored card. Its bottom right pixel, 250,250,250,
        // is above the threshold of 128 and becomes white at 1 bit.
        ASSERT_EQ(bits == 1 ? img.ConvertTo1Bit(t, 128) : img.ConvertTo8Bit(t), 0u);
        ASSERT_EQ(t.Rotate(180), 0u);
        // A half turn brings (39, 29) to the origin. The 8-bit image must show the exact colour of
        // the card there, the 1-bit image pure white.
        EXPECT_EQ(t.GetPixelColor(0, 0), bits == 1 ? RGB(255, 255, 255) : img.GetPixelColor(39, 29));
    }

    // The same area given with its corners in order and swapped. Right and bottom are inclusive
    // here: 10 to 19 is 10 columns and 10 to 29 is 20 rows.
    for (RECT r : {RECT{10, 10, 19, 29}, RECT{19, 29, 10, 10}}) {
        CISImageEx c;
        ASSERT_EQ(c.CopyFrom(img), 0u);
        ASSERT_EQ(c.Crop(r), 0u);
        EXPECT_EQ(c.GetWidth(), 10u);
        EXPECT_EQ(c.GetHeight(), 20u);
        // Crop also rewrites the caller's rectangle, with the corners in order and the right and
        // bottom edges exclusive: 19 and 29 become 20 and 30.
        EXPECT_EQ(r, (RECT{10, 10, 20, 30}));
        EXPECT_EQ(c.GetPixelColor(0, 0), img.GetPixelColor(10, 10));
    }
    ASSERT_EQ(img.FlipHorizontal(), 0u);
    // Mirroring left to right brings the former top right pixel to the origin.
    EXPECT_EQ(img.GetPixelColor(0, 0), topRight);
}

TEST(ImageBuffer, HalfTurnStaysInItsBuffer)
{
    CISImageEx card;
    // Both sides are odd, so the middle row has to be reversed within itself and the pixel (3, 2)
    // stays where it is: 6 - 3 = 3 and 4 - 2 = 2.
    MakeCard(card, 7, 5);
    for (uint32_t bits : {8u, 24u}) {
        CISImageEx img, want;
        ASSERT_EQ(bits == 8 ? card.ConvertTo8Bit(img) : img.CopyFrom(card), 0u);
        // The turned picture is first made in a separate image, which then serves as the expected
        // result for the turn in place.
        ASSERT_EQ(img.RotateInto(180, want), 0u);
        const uint8_t* buffer = img.Pixels();
        ASSERT_EQ(img.Rotate(180), 0u);
        // An unchanged address shows that the half turn worked inside the existing buffer.
        // Pointers into the pixels stay valid across it, which a quarter turn with swapped sides
        // does not promise.
        EXPECT_EQ(img.Pixels(), buffer) << bits;
        EXPECT_EQ(img.GetWidth(), 7u);
        EXPECT_EQ(img.GetHeight(), 5u);
        // Compares the whole buffer through the row size, so the check fits the 8-bit and the
        // 24-bit case alike.
        EXPECT_EQ(std::memcmp(img.Pixels(), want.Pixels(), img.RowSize() * 5), 0) << bits;
    }
}

TEST(ImageBuffer, ThresholdAndDepths)
{
    CISImageEx img;
    ASSERT_EQ(img.Allocate(2, 1, 24), 0u);
    // One light and one dark pixel, on either side of the threshold of 128 used below.
    const uint8_t px[] = {250, 250, 250, 10, 10, 10};
    std::memcpy(img.Pixels(), px, 6);
    CISImageEx one, bilevel, grey, back;
    ASSERT_EQ(img.ConvertTo1Bit(one, 128), 0u);
    ASSERT_EQ(img.ConvertToBilevel8Bit(bilevel, 128), 0u);
    // Both two-colour conversions must give the same colours and a palette of exactly two entries.
    for (const CISImageEx* t : {&one, &bilevel}) {
        EXPECT_EQ(t->GetPixelColor(0, 0), RGB(255, 255, 255));
        EXPECT_EQ(t->GetPixelColor(1, 0), RGB(0, 0, 0));
        EXPECT_EQ(t->m_paletteCount, 2u);
    }
    ASSERT_EQ(img.ConvertToGrayscale(grey), 0u);
    EXPECT_EQ(grey.m_paletteCount, 256u);
    // Equal channels of 250 must stay at grey level 250, which is also the index into the
    // 256-entry palette.
    EXPECT_EQ(grey.Pixels()[0], 250);
    ASSERT_EQ(one.CopyAs24Bit(back), 0u);
    EXPECT_EQ(back.GetBitsPerPixel(), 24u);
    EXPECT_EQ(back.GetPixelColor(1, 0), RGB(0, 0, 0));
    // Converting an image that already has 24 bits counts as success.
    EXPECT_EQ(back.ConvertTo24Bit(), 0u);

    // Resampling to the same size keeps the pixels; 8-bit resampling keeps the palette.
    CISImageEx card, same, pal, half;
    MakeCard(card, 40, 30);
    ASSERT_EQ(same.CopyFrom(card), 0u);
    ASSERT_EQ(same.Resize(SIZE{40, 30}), 0u);
    // 40 x 30 pixels of 3 bytes are 3600 bytes, and none may change; a filter run at equal size
    // could blur the edges between the quarters.
    EXPECT_EQ(0, std::memcmp(same.Pixels(), card.Pixels(), 40 * 30 * 3));
    ASSERT_EQ(card.ConvertTo8Bit(pal), 0u);
    // The card has four colours, so the 8-bit version can hold them exactly, and the check allows
    // no rounding.
    EXPECT_EQ(pal.GetPixelColor(39, 29), RGB(250, 250, 250));
    ASSERT_EQ(half.ResampleInto(pal, 20, 15), 0u);
    EXPECT_EQ(half.GetBitsPerPixel(), 8u);
    // The last pixel of the halved image lies well inside the light quarter, so its palette colour
    // must come out unmixed.
    EXPECT_EQ(half.GetPixelColor(19, 14), RGB(250, 250, 250));
}

TEST(ImageBuffer, FailedResampleLeavesTheTargetEmpty)
{
    CISImageEx card;
    MakeCard(card, 40, 30);
    // A side beyond the buffer's limit cannot be allocated (1), also when the library
    // resamples (24 bits).
    const struct {
        // A side of 0 is a bad parameter (5) and a side of 65001 a buffer that cannot be had (1).
        // The cases repeat this over the three depths so that each resampling path is held to the
        // same codes.
        uint32_t bits, w, h, code;
    } cases[] = {{24, 0, 15, 5},     {24, 20, 0, 5},    {8, 0, 15, 5},     {1, 20, 0, 5},
                 {24, 65001, 1, 1}, {8, 65001, 1, 1}, {1, 1, 65001, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits " << c.w << " x " << c.h);
        CISImageEx source, target;
        if (c.bits == 24)
            ASSERT_EQ(source.CopyFrom(card), 0u);
        else if (c.bits == 8)
            ASSERT_EQ(card.ConvertTo8Bit(source), 0u);
        else
            ASSERT_EQ(card.ConvertTo1Bit(source, 128), 0u);
        // The target starts with a picture, so finding it empty afterwards proves that the failed
        // call cleared it and left no old pixels behind.
        ASSERT_EQ(target.CopyFrom(card), 0u);
        EXPECT_EQ(target.ResampleInto(source, c.w, c.h), c.code);
        EXPECT_TRUE(target.IsEmpty());
        EXPECT_EQ(target.GetWidth(), 0u);
    }
}

TEST(ImageBuffer, DibRoundTripAndOverlay)
{
    CISImageEx card, back;
    MakeCard(card, 7, 5);
    std::vector<uint8_t> dib;
    ASSERT_EQ(card.ToDIB(dib), 0u);
    // At 7 pixels a row has 21 bytes, which a DIB pads to 24. The round trip has to add the
    // padding and take it away again.
    ASSERT_EQ(back.FromDIB(dib.data(), dib.size()), 0u);
    ASSERT_EQ(back.GetWidth(), 7u);
    EXPECT_EQ(0, std::memcmp(back.Pixels(), card.Pixels(), 7 * 5 * 3));
    // A truncated DIB is refused.
    EXPECT_NE(back.FromDIB(dib.data(), dib.size() - 4), 0u);
    // 1-bit images make no DIB, and say so.
    CISImageEx mono;
    ASSERT_EQ(card.ConvertTo1Bit(mono, 128), 0u);
    EXPECT_NE(mono.ToDIB(dib), 0u);
    // The vector still held the DIB of the card, so a failing ToDIB has to clear it, not just
    // leave it alone.
    EXPECT_TRUE(dib.empty());

    CISImageEx canvas;
    ASSERT_EQ(canvas.Allocate(10, 10, 24), 0u);
    // Clear fills the canvas with white, which the check at (7, 7) relies on.
    ASSERT_EQ(canvas.Clear(), 0u);
    ASSERT_EQ(canvas.Overlay(card, 8, 8, 1.0), 0u);  // clipped at the edges
    // With the 7 x 5 card placed at (8, 8) on a 10 x 10 canvas, just 2 x 2 of its pixels land; the
    // rest must not be written past the edges.
    EXPECT_EQ(canvas.GetPixelColor(8, 8), card.GetPixelColor(0, 0));
    EXPECT_EQ(canvas.GetPixelColor(7, 7), RGB(255, 255, 255));
    CISImageEx empty;
    EXPECT_EQ(canvas.Overlay(empty, 0, 0, 1.0), 5u);
}

TEST_F(ImageFiles, ReadsEveryFormatAtItsDepth)
{
    // The code names the format together with its depth, so files with one extension differ: the
    // four PNG files give 4, 26, 30 and 3. A grey PNG with alpha is read as 24 bits.
    const struct { const char* file; uint32_t code, bits, w, h; } cases[] = {
        {"palette.png", 4, 8, 40, 30},      {"mono.png", 26, 1, 33, 9},    {"rgba.png", 30, 32, 20, 10},
        {"grey_alpha.png", 3, 24, 20, 10},  {"four.gif", 29, 8, 16, 16},   {"rgb.tga", 16, 24, 12, 8},
        {"pal.tga", 17, 8, 16, 16},         {"rgb.pcx", 9, 24, 12, 8},     {"pal.pcx", 10, 8, 16, 16},
        {"photo.jpg", 1, 24, 64, 48},       {"grey.jpg", 21, 8, 64, 48},   {"rgb.bmp", 6, 24, 16, 16},
        {"pal.bmp", 7, 8, 16, 16},          {"mono.bmp", 27, 1, 20, 5},    {"near_square.tif", 12, 24, 64, 48},
        {"fax.tif", 13, 8, 1728, 2289},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CISImageEx img;
        ASSERT_EQ(img.ReadFile(W(c.file)), 0u);
        EXPECT_EQ(img.m_formatCode, c.code);
        EXPECT_EQ(img.GetBitsPerPixel(), c.bits);
        EXPECT_EQ(img.GetWidth(), c.w);
        EXPECT_EQ(img.GetHeight(), c.h);
        // The image remembers the path it was read from; bytes from memory get the fixed name
        // "memory" instead.
        EXPECT_EQ(img.m_sourceName, W(c.file));
        // The same bytes from memory, detected without a name.
        const auto bytes = ReadAll(P(c.file));
        CISImageEx mem;
        // TGA has no signature at its start, so its type cannot be found from the bytes alone, and
        // these files are left out of the memory check.
        if (std::string(c.file).find(".tga") == std::string::npos) {
            ASSERT_EQ(mem.ReadMemory(bytes.data(), bytes.size()), 0u);
            EXPECT_EQ(mem.m_formatCode, c.code);
            EXPECT_EQ(mem.m_sourceName, L"memory");
        }
    }
    CISImageEx img;
    ASSERT_EQ(img.ReadFile(W("palette.png")), 0u);
    EXPECT_EQ(img.GetPixelColor(15, 3), RGB(0, 255, 0));
    // The palette may be larger than the colours in use, so this is a lower bound, unlike the
    // exact count for the GIF below.
    EXPECT_GE(img.m_paletteCount, 4u);
    ASSERT_EQ(img.ReadFile(W("mono.png")), 0u);
    EXPECT_EQ(img.GetPixelColor(20, 4), RGB(255, 255, 255));
    EXPECT_EQ(img.GetPixelColor(3, 4), RGB(0, 0, 0));
    ASSERT_EQ(img.ReadFile(W("four.gif")), 0u);
    EXPECT_EQ(img.m_paletteCount, 4u);  // 2 to the power of the file's bits
    ASSERT_EQ(img.ReadFile(W("rgba.png")), 0u);
    // The fourth byte of a 32-bit pixel is its alpha, which must survive reading as it is.
    EXPECT_EQ(img.Pixels()[3], 128);
}

TEST_F(ImageFiles, ResolutionsReadAndWritten)
{
    CISImageEx img;
    ASSERT_EQ(img.ReadFile(W("photo.jpg")), 0u);
    // The resolution comes from the file and is carried into the files written below, in the units
    // of each format.
    EXPECT_EQ(img.m_readResX, 300);
    EXPECT_EQ(img.m_readResUnit, isimage::kUnitInch);
    ASSERT_EQ(img.WriteFile(W("out_res.png")), 0u);
    // PNG stores pixels per metre: 300 / 0.0254 is 11811.02, so 11811, and the final 1 says metre.
    // The data starts 4 bytes after the start of the chunk name.
    EXPECT_EQ(Py("d = open(sys.argv[1], 'rb').read(); i = d.index(b'pHYs'); print(struct.unpack('>IIB', d[i+4:i+13]))",
                 P("out_res.png")),
              "(11811, 11811, 1)");
    ASSERT_EQ(img.WriteFile(W("out_res.tif")), 0u);
    // Tag 296 is the unit, with 2 for inch, and tag 282 the horizontal resolution, so TIFF keeps
    // the 300 without conversion.
    EXPECT_EQ(Py("im = Image.open(sys.argv[1]); print(im.tag_v2[296], float(im.tag_v2[282]))", P("out_res.tif")),
              "2 300.0");
    ASSERT_EQ(img.WriteFile(W("out_res.bmp")), 0u);
    // The two 32-bit fields at byte 38 of a bitmap file are the horizontal and vertical pixels per
    // metre.
    EXPECT_EQ(Py("d = open(sys.argv[1], 'rb').read(); print(struct.unpack('<ii', d[38:46]))", P("out_res.bmp")),
              "(11811, 11811)");
    ASSERT_EQ(img.WriteFile(W("out_res.jpg")), 0u);
    // After "JFIF" come a zero and two version bytes, so the unit is at offset 7, followed by two
    // big-endian 16-bit densities.
    EXPECT_EQ(Py("d = open(sys.argv[1], 'rb').read(); i = d.index(b'JFIF'); print(struct.unpack('>BHH', d[i+7:i+12]))",
                 P("out_res.jpg")),
              "(1, 300, 300)");

    // A new image writes 300 x 300 without unit; the near-square TIFF keeps its size.
    CISImageEx tif;
    ASSERT_EQ(tif.ReadFile(W("near_square.tif")), 0u);
    // The two directions differ, so a reader that copied one value into both would fail here.
    EXPECT_EQ(tif.m_readResX, 200);
    EXPECT_EQ(tif.m_readResY, 180);
}

// A new image's 300 x 300 without unit, and an image read at 300 dpi, in each format's
// own fields: JFIF unit 0, PNG's unknown unit, and no pixels per metre in a bitmap.
TEST_F(ImageFiles, WriteResolutionInEachFormat)
{
    const std::string jfif = "i = d.index(b'JFIF'); print(struct.unpack('>BHH', d[i+7:i+12]))";
    const std::string phys = "i = d.index(b'pHYs'); print(struct.unpack('>IIB', d[i+4:i+13]))";
    const std::string bmp = "print(struct.unpack('<ii', d[38:46]))";
    // Each row holds the text expected without a unit and the one expected with inches. Code 27,
    // the 1-bit bitmap, writes zeros in both cases, while code 6 writes 11811 for inches.
    const struct {
        uint32_t code;
        const char* ext;
        // A reference to one of the three strings above, which must outlive the table.
        const std::string& field;
        const char* none;
        const char* inch;
    } cases[] = {
        {1, "jpg", jfif, "(0, 300, 300)", "(1, 300, 300)"},     {21, "jpg", jfif, "(0, 300, 300)", "(1, 300, 300)"},
        {3, "png", phys, "(300, 300, 0)", "(11811, 11811, 1)"}, {26, "png", phys, "(300, 300, 0)", "(11811, 11811, 1)"},
        {6, "bmp", bmp, "(0, 0)", "(11811, 11811)"},            {27, "bmp", bmp, "(0, 0)", "(0, 0)"},
    };
    CISImageEx card;
    MakeCard(card, 16, 8);
    std::string list, expected;
    for (const bool inch : {false, true}) {
        // Only the unit changes between the two rounds; the 300 x 300 itself is what a new image
        // starts with.
        card.m_writeResUnit = inch ? isimage::kUnitInch : isimage::kUnitNone;
        for (const auto& c : cases) {
            // The code is part of the name because several rows share an extension: res1n.jpg and
            // res21n.jpg must not overwrite each other.
            const std::string name = "res" + std::to_string(c.code) + (inch ? "i." : "n.") + c.ext;
            ASSERT_EQ(card.WriteFile(W(name), c.code), 0u) << name;
            // The field snippet works on the variable d, so the line that reads the file has to
            // come before it.
            EXPECT_EQ(Py("d = open(sys.argv[1], 'rb').read()\n" + c.field, P(name)), inch ? c.inch : c.none) << name;
        }
    }
}

TEST_F(ImageFiles, WritersGiveFilesPillowReads)
{
    CISImageEx card;
    MakeCard(card, 40, 30);
    // The expected text is Pillow's format, mode and size. The card has 24 bits, so the writer
    // must convert it itself to the depth its code asks for, as with P for code 4 and 1 for code
    // 25.
    const struct { uint32_t code; const char* ext; const char* expect; } cases[] = {
        {1, "jpg", "JPEG RGB (40, 30)"},   {3, "png", "PNG RGB (40, 30)"},   {4, "png", "PNG P (40, 30)"},
        {6, "bmp", "BMP RGB (40, 30)"},    {7, "bmp", "BMP P (40, 30)"},     {9, "pcx", "PCX RGB (40, 30)"},
        {10, "pcx", "PCX P (40, 30)"},     {12, "tif", "TIFF RGB (40, 30)"}, {13, "tif", "TIFF P (40, 30)"},
        {16, "tga", "TGA RGB (40, 30)"},   {17, "tga", "TGA P (40, 30)"},    {21, "jpg", "JPEG L (40, 30)"},
        {22, "psd", "PSD RGB (40, 30)"},   {23, "psd", "PSD P (40, 30)"},    {25, "tif", "TIFF 1 (40, 30)"},
        {26, "png", "PNG P (40, 30)"},     {27, "bmp", "BMP 1 (40, 30)"},    {29, "gif", "GIF P (40, 30)"},
        {30, "png", "PNG RGBA (40, 30)"},
    };
    // One Pillow run reads every file.
    std::string expected, list;
    for (const auto& c : cases) {
        const std::string name = "w" + std::to_string(c.code) + "." + c.ext;
        ASSERT_EQ(card.WriteFile(W(name), c.code), 0u) << c.code;
        // The lines are joined without a final line break, because Py strips the one Python prints
        // last.
        expected += std::string(expected.empty() ? "" : "\n") + c.expect;
        list += P(name) + "|";
    }
    // The list ends with a separator, so the split gives an empty last item that [:-1] removes.
    // Opening reads little more than the header; load() makes Pillow decode the pixels too.
    EXPECT_EQ(Py("for f in sys.argv[1].split('|')[:-1]:\n    im = Image.open(f); im.load(); print(im.format, im.mode, im.size)",
                 list),
              expected);
    // The second pass reads the same files back with the class under test, so writer and reader
    // are checked both against Pillow and against each other.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string name = "w" + std::to_string(c.code) + "." + c.ext;
        CISImageEx back;
        ASSERT_EQ(back.ReadFile(W(name)), 0u);
        EXPECT_EQ(back.GetWidth(), 40u);
        // The light quarter stays light whatever the depth.
        EXPECT_GT(GetRValue(back.GetPixelColor(35, 25)), 200);
    }
    // Compression options: PackBits TIFF, group 4 TIFF, RLE8 BMP.
    CISImageEx opts;
    ASSERT_EQ(opts.CopyFrom(card), 0u);
    // The option is a member of the image and applies to the writes that follow it, here as
    // PackBits at 8 bits and then, set to 4, as group 4 at 1 bit.
    opts.m_tiffCompression = 32773;
    ASSERT_EQ(opts.WriteFile(W("pb.tif"), 13), 0u);
    EXPECT_EQ(Py("print(Image.open(sys.argv[1]).info.get('compression'))", P("pb.tif")), "packbits");
    opts.m_tiffCompression = 4;
    ASSERT_EQ(opts.WriteFile(W("g4.tif"), 25), 0u);
    EXPECT_EQ(Py("print(Image.open(sys.argv[1]).info.get('compression'))", P("g4.tif")), "group4");
    // Written before the RLE flag is set, to show that an 8-bit bitmap is uncompressed by default.
    ASSERT_EQ(opts.WriteFile(W("plain8.bmp"), 7), 0u);
    EXPECT_EQ(Py("print(Image.open(sys.argv[1]).info.get('compression'))", P("plain8.bmp")), "0");
    opts.m_bmpRle = true;
    ASSERT_EQ(opts.WriteFile(W("rle.bmp"), 7), 0u);
    // Pillow gives a palette index for the pixel, whose number depends on the order of the
    // palette. The comparison therefore covers just the compression, 1, and the colour is checked
    // through the reader below.
    EXPECT_EQ(Py("im = Image.open(sys.argv[1]); im.load(); print(im.info.get('compression'), im.getpixel((35, 25)))",
                 P("rle.bmp")).substr(0, 2),
              "1 ");
    CISImageEx rle;
    ASSERT_EQ(rle.ReadFile(W("rle.bmp")), 0u);
    EXPECT_EQ(rle.m_formatCode, 7u);
    // RLE loses nothing, so the colour must be exact, unlike the lower bound used for the formats
    // above.
    EXPECT_EQ(rle.GetPixelColor(35, 25), card.GetPixelColor(35, 25));
}

TEST_F(ImageFiles, GifToJpegAndWirelessBitmap)
{
    CISImageEx gif;
    ASSERT_EQ(gif.ReadFile(W("four.gif")), 0u);
    // JPEG has no palette, so the writer has to turn the 8-bit indices into colours first; Pillow
    // then sees RGB.
    ASSERT_EQ(gif.WriteFile(W("gif.jpg"), 1), 0u);
    EXPECT_EQ(Py("im = Image.open(sys.argv[1]); im.load(); print(im.mode, im.size)", P("gif.jpg")), "RGB (16, 16)");

    CISImageEx card, wb;
    MakeCard(card, 16, 8);
    // No code is given, so the extension alone selects the format.
    ASSERT_EQ(card.WriteFile(W("card.wbmp")), 0u);
    ASSERT_EQ(wb.ReadFile(W("card.wbmp")), 0u);
    EXPECT_EQ(wb.m_formatCode, 24u);
    // A wireless bitmap has two colours but is held as 8-bit pixels with a palette of two entries.
    EXPECT_EQ(wb.GetBitsPerPixel(), 8u);
    EXPECT_EQ(wb.m_paletteCount, 2u);
    // The light quarter became white and the dark one black, so the writer reduced the 24-bit card
    // by brightness.
    EXPECT_EQ(wb.GetPixelColor(15, 7), RGB(255, 255, 255));
    EXPECT_EQ(wb.GetPixelColor(0, 0), RGB(0, 0, 0));
}

TEST_F(ImageFiles, PsdAndMetafiles)
{
    CISImageEx card;
    // An odd width gives rows of 63 bytes, which bitmap data aligned to 4 bytes has to pad to 64,
    // so a mistake in the row length would shear the picture.
    MakeCard(card, 21, 13);
    for (const char* name : {"m.psd", "m.wmf", "m.emf"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(card.WriteFile(W(name)), 0u);
        CISImageEx back;
        ASSERT_EQ(back.ReadFile(W(name)), 0u);
        ASSERT_EQ(back.GetWidth(), 21u);
        ASSERT_EQ(back.GetHeight(), 13u);
        // These formats keep the pixels unchanged, so the comparison is byte for byte.
        EXPECT_EQ(0, std::memcmp(back.Pixels(), card.Pixels(), 21 * 13 * 3));
    }
    // A PackBits PSD in grey: two rows of 4 pixels.
    std::vector<uint8_t> psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 8, 0, 1,
                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 2, 0xFD, 0x40, 0xFD, 0xC0};
    CISImageEx grey;
    ASSERT_EQ(grey.ReadMemory(psd.data(), psd.size()), 0u);
    EXPECT_EQ(grey.m_formatCode, 23u);
    EXPECT_EQ(grey.GetPixelColor(3, 1), RGB(0xC0, 0xC0, 0xC0));
    // CMYK is not read: unsupported.
    psd[25] = 4;
    EXPECT_EQ(grey.ReadMemory(psd.data(), psd.size()), 9999u);

    // An EMF with a drawing record beside its bitmap is played: the bitmap, then a black
    // line from the origin over it.
    std::vector<uint8_t> emf = ReadAll(P("m.emf"));
    const std::vector<uint8_t> line = {54, 0, 0, 0, 16, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};  // EMR_LINETO
    // The closing record takes the last 20 bytes, so the line goes in just before it; behind it,
    // playback would already have ended.
    emf.insert(emf.end() - 20, line.begin(), line.end());
    ASSERT_EQ(grey.ReadMemory(emf.data(), emf.size()), 0u);
    EXPECT_EQ(grey.m_formatCode, 20u);
    EXPECT_EQ(grey.GetWidth(), 21u);
    EXPECT_EQ(grey.GetPixelColor(2, 0), RGB(0, 0, 0));
    // Five rows below the line the bitmap must still show, which proves that both records were
    // played and not just the new one.
    EXPECT_EQ(grey.GetPixelColor(2, 5), card.GetPixelColor(2, 5));
}

namespace {
// An enhanced metafile of records (type, then 32-bit parameters) under a header whose
// bounds are (left, top) - (right, bottom) in device pixels.
std::vector<uint8_t> Emf(RECT bounds, const std::vector<std::vector<int32_t>>& records)
{
    std::vector<uint8_t> out;
    // Writes a value as four bytes, lowest first, whatever the byte order of the machine. Negative
    // values pass through uint32_t so that the shifts are well defined.
    auto put = [&](int32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    };
    // The 88 is the size of the header in bytes: 6 values here, 4 for the frame, 8 and 4 in the
    // two lines after it make 22 values of 4 bytes.
    put(1), put(88), put(bounds.left), put(bounds.top), put(bounds.right), put(bounds.bottom);
    for (int i = 0; i < 4; ++i)
        put(0);  // frame
    put(0x464D4520), put(0x10000), put(0), put(0), put(0), put(0), put(0), put(0);
    put(1024), put(768), put(271), put(203);
    for (const auto& r : records) {
        put(r[0]);
        // The length counts the type, the length itself and the parameters: {27, 100, 78} has 3
        // values, so 4 x (3 + 1) = 16 bytes.
        put(int32_t(4 * (r.size() + 1)));
        for (size_t i = 1; i < r.size(); ++i)
            put(r[i]);
    }
    put(14), put(20), put(0), put(16), put(20);
    // The total is known only after the closing record is written, so the zero put at byte 48 of
    // the header is replaced now.
    const int32_t total = int32_t(out.size());
    for (int i = 0; i < 4; ++i)
        out[48 + i] = uint8_t(uint32_t(total) >> (8 * i));
    return out;
}
} // namespace

// Metafiles that draw (pens, brushes, shapes, paths, mapping) are rendered at their bounds.
TEST(ImageMetafile, VectorEmfIsPlayed)
{
    // Colours are 0x00BBGGRR, so red sits in the lowest byte and blue in the highest of the three.
    const int32_t red = 0x0000FF, blue = 0xFF0000;
    // The three cases reach the same 40 x 30 picture by different routes. In the first, x from 110
    // to 130 less the left bound of 100 gives 10 to 30; in the second, coordinates are ten times
    // the pixels, so 100 to 300 gives 10 to 30 as well. The blue line ends up in row 28 in all
    // three.
    const struct {
        const char* what;
        RECT bounds;
        std::vector<std::vector<int32_t>> records;
    } cases[] = {
        {"device pixels away from the origin",
         {100, 50, 139, 79},
         {{39, 1, 0, red, 0}, {37, 1}, {37, int32_t(0x80000008)}, {43, 110, 55, 130, 75},
          {38, 2, 0, 1, 0, blue}, {37, 2}, {27, 100, 78}, {54, 139, 78}}},
        {"anisotropic mapping",
         {0, 0, 39, 29},
         {{17, 8}, {9, 400, 300}, {11, 40, 30}, {39, 1, 0, red, 0}, {37, 1}, {37, int32_t(0x80000008)},
          {43, 100, 50, 300, 250}, {38, 2, 0, 1, 0, blue}, {37, 2}, {27, 0, 280}, {54, 399, 280}}},
        {"a filled path of lines and a bezier",
         {0, 0, 39, 29},
         {{39, 1, 0, red, 0}, {37, 1}, {38, 2, 0, 1, 0, blue}, {37, 2}, {59}, {27, 10, 5}, {54, 30, 5},
          // POLYBEZIERTO16 down the right side to (30, 25)
          {88, 0, 0, 0, 0, 3, 0x000A001E, 0x0014001E, 0x0019001E}, {54, 10, 25}, {61}, {60}, {62},
          {27, 0, 28}, {54, 39, 28}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> emf = Emf(c.bounds, c.records);
        CISImageEx img;
        ASSERT_EQ(img.ReadMemory(emf.data(), emf.size()), 0u);
        EXPECT_EQ(img.m_formatCode, 20u);
        // Bounds include their last pixel: 100 to 139 is 40 columns and 50 to 79 is 30 rows.
        ASSERT_EQ(img.GetWidth(), 40u);
        ASSERT_EQ(img.GetHeight(), 30u);
        // The three probes are the middle of the red shape, the background outside it and the line
        // below it, so one set of points serves all cases.
        EXPECT_EQ(img.GetPixelColor(20, 15), RGB(255, 0, 0));
        EXPECT_EQ(img.GetPixelColor(5, 5), RGB(255, 255, 255));
        EXPECT_EQ(img.GetPixelColor(20, 28), RGB(0, 0, 255));
    }
    // Shapes far outside the picture are dropped, not handed to the renderer (a pie of
    // this size clipped to a path brought the renderer down).
    const std::vector<uint8_t> far =
        Emf({0, 0, 39, 29}, {{17, 8}, {9, 400, 300}, {11, 40, 30}, {39, 1, 0, red, 0}, {37, 1}, {33}, {59},
                             {42, 1, 1, 30, 20}, {45, 1, 1, 20, 20, 0, 0, 20, 20}, {60}, {67, 1},
                             {47, 1, 1, 20, 2130706452, 0, 0, 20, 20}, {34, -1}, {42, -2000000000, 0, 2000000000, 20},
                             {27, 0, 0}, {54, 2000000000, 2000000000}, {43, 100, 50, 300, 250}});
    CISImageEx drawn;
    // Dropping shapes must not make the whole read fail.
    ASSERT_EQ(drawn.ReadMemory(far.data(), far.size()), 0u);
    // The rectangle at the end of the list is ordinary and must still be drawn after the shapes
    // that were dropped.
    EXPECT_EQ(drawn.GetPixelColor(20, 15), RGB(255, 0, 0));
    EXPECT_EQ(drawn.GetPixelColor(35, 28), RGB(255, 255, 255));
    // Bounds too large to render, and a header without bounds or frame.
    std::vector<uint8_t> huge = Emf({0, 0, 1 << 20, 1 << 20}, {{54, 1, 1}});
    CISImageEx img;
    // Sides of more than a million pixels give 1, the same code as a buffer that cannot be
    // allocated.
    EXPECT_EQ(img.ReadMemory(huge.data(), huge.size()), 1u);
    std::vector<uint8_t> none = Emf({0, 0, -1, -1}, {{54, 1, 1}});
    // Here right and bottom lie before left and top, and the frame is zero, so no size can be
    // derived and the code is 27.
    EXPECT_EQ(img.ReadMemory(none.data(), none.size()), 27u);
    EXPECT_TRUE(img.IsEmpty());
}

TEST_F(ImageFiles, BrokenInputsGiveCodes)
{
    CISImageEx img;
    // An empty name and a missing file share code 2, while bytes that no format recognizes give 5.
    EXPECT_EQ(img.ReadFile(L""), 2u);
    EXPECT_EQ(img.ReadFile(W("missing.png")), 2u);
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    EXPECT_EQ(img.ReadMemory(junk, sizeof junk), 5u);
    EXPECT_EQ(img.ReadMemory(junk, sizeof junk, 8), 5u);  // an unused code
    // The same bytes as an existing file: opening succeeds, so the answer must be 5 and not 2.
    WriteAll(P("junk.xyz"), std::vector<uint8_t>(std::begin(junk), std::end(junk)));
    EXPECT_EQ(img.ReadFile(W("junk.xyz")), 5u);
    for (const char* f : {"photo.jpg", "palette.png", "fax.tif", "four.gif", "rgb.bmp", "rgb.pcx"}) {
        SCOPED_TRACE(f);
        auto bytes = ReadAll(P(f));
        // Keeping the first third leaves the beginning of the file intact and cuts the data after
        // it.
        bytes.resize(bytes.size() / 3);
        // The same image object is used for each file, so after an error it must also have lost
        // the picture of the file before.
        const uint32_t e = img.ReadMemory(bytes.data(), bytes.size());
        // The rule for callers is that 0 comes with pixels and any other code with an empty image;
        // which of the two a cut file gives is left to the decoder.
        if (e == 0)
            EXPECT_FALSE(img.IsEmpty());  // decoders may give the rows they had
        else
            EXPECT_TRUE(img.IsEmpty());
    }
    // A PNG header of 100000 x 100000 pixels.
    auto png = ReadAll(P("palette.png"));
    // PNG keeps width and height as big-endian values at bytes 16 and 20: 00 01 86 A0 is 65536 +
    // 34464 = 100000.
    png[16] = 0; png[17] = 1; png[18] = 0x86; png[19] = 0xA0;
    png[20] = 0; png[21] = 1; png[22] = 0x86; png[23] = 0xA0;
    EXPECT_EQ(img.ReadMemory(png.data(), png.size()), 1u);
    EXPECT_TRUE(img.IsEmpty());
}

TEST(ImageFit, ResizeToFitAndPngBuffer)
{
    // The columns are source, box and expected size. 400 x 300 in a box of 80 x 80 is limited by
    // its width: factor 0.2, so 80 x 60; the upright picture is limited by its height.
    const struct { uint32_t w, h, bw, bh, ew, eh; } cases[] = {
        {400, 300, 80, 80, 80, 60}, {300, 400, 80, 80, 60, 80}, {4000, 3000, 800, 800, 800, 600},
    };
    for (const auto& c : cases) {
        CISImageEx img;
        MakeCard(img, c.w, c.h);
        ASSERT_EQ(img.ResizeToFit(c.bw, c.bh), 0u);
        EXPECT_EQ(img.GetWidth(), c.ew);
        EXPECT_EQ(img.GetHeight(), c.eh);
    }
    CISImageEx img;
    MakeCard(img, 4, 4);
    EXPECT_EQ(img.ResizeToFit(0, 10), 5u);

    // Noise compresses badly: the buffer grows as needed and decodes to the same pixels.
    CISImageEx noise, back;
    ASSERT_EQ(noise.Allocate(64, 64, 24), 0u);
    // The fixed seed gives the same noise in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (size_t i = 0; i < 64 * 64 * 3; ++i)
        noise.Pixels()[i] = uint8_t(rng());
    std::vector<uint8_t> png;
    ASSERT_EQ(noise.SaveToPngBuffer(png), 0u);
    ASSERT_EQ(back.ReadMemory(png.data(), png.size()), 0u);
    EXPECT_EQ(0, std::memcmp(back.Pixels(), noise.Pixels(), 64 * 64 * 3));
}

TEST(ImageConversion, SettingsSizeModesAndFormat)
{
    CSettingsMgr settings;
    // Pairs of a stored pixel count and the mode it must give; 0 and a negative count both end in
    // mode 0.
    const struct { int pixels; int mode; } modes[] = {{1200, 2}, {1000, 4}, {0, 0}, {800, 1}, {-5, 0}};
    for (const auto& m : modes) {
        // The section name is the prefix, an underscore and the file name, which LoadSettings
        // receives as two separate arguments.
        settings.WriteProfileInt(L"ImageConversion_Xml_case.vqs", L"ResolutionPixels", m.pixels);
        kImageConversionSettings s;
        s.LoadSettings(settings, L"ImageConversion_Xml", L"case.vqs", L"jpg", 800, 8);
        EXPECT_EQ(s.m_sizeMode, m.mode) << m.pixels;
        EXPECT_EQ(s.m_formatCode, 1);
        EXPECT_EQ(s.m_formatExtension, L"jpg");
        // Neither the quality nor the resolution was stored by this test, so 75 and 200 are the
        // values that apply without a setting.
        EXPECT_EQ(s.m_quality, 75);
        EXPECT_EQ(s.m_resolutionDpi, 200);
    }
    settings.WriteProfileStringW(L"ImageConversion_OnAttach_case.vqs", L"Format", L"png");
    kImageConversionSettings a;
    // With an empty format argument the code stays 0 and the extension empty, although a Format
    // value was stored above. The colour depth of 24 is the last argument.
    a.LoadSettings(settings, L"IMAGECONVERSION_ONATTACH", L"case.vqs", L"", 0, 24);
    EXPECT_EQ(a.m_formatCode, 0);
    EXPECT_TRUE(a.m_formatExtension.empty());
    EXPECT_EQ(a.m_colorBits, 24);
}

TEST_F(ImageFiles, ResampleImageOnAttach)
{
    TempDir data("resample_data");
    // The lambda refers to the local directory object, so the provider must be replaced before
    // that object goes away.
    kAppdataPath::SetDataFolderProvider([&] { return Unicode::FromUtf8(data.path().string()); });
    // Just the three texts that the conversion can report are supplied; other ids give an empty
    // string.
    SetResStringLoader([](uint32_t id) -> std::wstring {
        switch (id) {
        case 5185: return L"File format is not supported";
        case 5187: return L"Image file open error";
        case 6533: return L"Image save failed.";
        default: return {};
        }
    });
    kImageConversionSettings s;
    s.m_resolutionPixels = 1600;
    s.m_quality = 60;
    // Source size, then expected size. 3200 x 2400 is halved to fit 1600, while 1200 x 900 already
    // fits and must not be enlarged.
    for (auto [w, h, ew, eh] : {std::array<uint32_t, 4>{3200, 2400, 1600, 1200}, {1200, 900, 1200, 900}}) {
        CISImageEx src;
        MakeCard(src, w, h);
        const std::wstring path = W("big" + std::to_string(w) + ".jpg");
        ASSERT_EQ(src.WriteFile(path), 0u);
        std::wstring out;
        const kResult r = ResampleImage(path, out, s);
        ASSERT_TRUE(r.Succeeded());
        ASSERT_FALSE(out.empty());
        // The converted copy keeps the kind of file it came from, here and for the PNG strip
        // below.
        EXPECT_TRUE(out.ends_with(L".jpg"));
        CISImageEx back;
        ASSERT_EQ(back.ReadFile(out), 0u);
        EXPECT_EQ(back.GetWidth(), ew);
        EXPECT_EQ(back.GetHeight(), eh);
        // Re-encoded at the configured quality: 60 scales the first luminance step 16 to 13.
        EXPECT_EQ(Py("print(Image.open(sys.argv[1]).quantization[0][0])", Unicode::ToUtf8(out)), "13");
    }
    // The converted file is stamped with the application's lifetime. A strip whose short
    // side would fit to nothing is written as read, not refused.
    SetResampleTempLifetime(300);
    {
        CISImageEx strip;
        // Fitting 4000 x 1 into 1600 would leave a height of 0.4, so nothing.
        MakeCard(strip, 4000, 1);
        ASSERT_EQ(strip.WriteFile(W("strip.png")), 0u);
        std::wstring converted;
        const kResult r = ResampleImage(W("strip.png"), converted, s);
        ASSERT_TRUE(r.Succeeded()) << r.GetMessageText();
        // The lifetime is part of the file name: 300 appears as 000005, that is, divided by 60.
        EXPECT_NE(converted.find(L"tmp!000005!"), std::wstring::npos) << converted;
        EXPECT_TRUE(converted.ends_with(L".png"));
        CISImageEx back;
        ASSERT_EQ(back.ReadFile(converted), 0u);
        EXPECT_EQ(back.GetWidth(), 4000u);
        EXPECT_EQ(back.GetHeight(), 1u);
    }
    // The lifetime is held outside the test, so it is set again for whatever runs later.
    SetResampleTempLifetime(14400);

    // Not an image: message with the path, nothing written.
    WriteAll(P("notes.txt"), {'h', 'e', 'l', 'l', 'o'});
    // Starts with text in it, so that finding it empty shows the failed call cleared it.
    std::wstring out = L"x";
    kResult r = ResampleImage(W("notes.txt"), out, s);
    EXPECT_TRUE(r.Failed());
    EXPECT_TRUE(out.empty());
    // The message joins the loaded string 5187, the text of image error 5 and the path in
    // brackets.
    EXPECT_EQ(r.GetMessageText(), L"Image file open error - bad user param (" + W("notes.txt") + L")");

    // No data folder: a failure, never a success with no file.
    kAppdataPath::SetDataFolderProvider([] { return std::wstring(); });
    // The picture itself is valid, so the missing folder is what makes this call fail.
    r = ResampleImage(W("photo.jpg"), out, s);
    EXPECT_TRUE(r.Failed());
    EXPECT_TRUE(out.empty());
    // Both hooks outlive the test and are taken out, so that later tests do not run these lambdas.
    kAppdataPath::SetDataFolderProvider(nullptr);
    SetResStringLoader(nullptr);
}

TEST(DocProp, ValueLists)
{
    // Holds one ordinary value, one of blanks only, one under a name in lower case and one with
    // blanks around it. The second and third must be left out, and the last keeps its blanks.
    const std::wstring xml = L"<DOCPROP><COLORLIST><Color>red</Color><Color>   </Color><color>no</color>"
                             L"<Color> a b </Color></COLORLIST></DOCPROP>";
    // The old entry must vanish: the function replaces the list and does not append to it.
    std::vector<std::wstring> v{L"old"};
    GetDocPropValueList(xml, L"Color", v);
    EXPECT_EQ(v, (std::vector<std::wstring>{L"red", L" a b "}));
    // Malformed XML empties the list filled by the call before, as does a name that does not
    // occur.
    GetDocPropValueList(L"<DOCPROP><broken", L"Color", v);
    EXPECT_TRUE(v.empty());
    GetDocPropValueList(xml, L"Shape", v);
    EXPECT_TRUE(v.empty());
}

namespace {
// A bare EXIF block (little-endian TIFF) whose GPS directory holds the latitude
// 47.5 / 1, 6 / 1, 0 / 1 north, altitude 250 / 10 below sea level, and whose
// interoperability directory repeats tags 1 and 2 with other values.
std::vector<uint8_t> GpsExifBlock()
{
    std::vector<uint8_t> b;
    // The length is given because the literal contains zero bytes, at which the plain constructor
    // would stop.
    for (char c : std::string("Exif\0\0II*\0", 10))
        b.push_back(uint8_t(c));
    // Offsets inside the block count from the "II" mark, which follows the 6 bytes of "Exif" and
    // two zeros.
    const size_t base = 6;
    auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    // An entry takes 12 bytes, so a directory of n entries takes 2 + 12n + 4. The first, at 8 with
    // two entries, ends at 38, and the GPS directory, at 38 with four, ends at 92; adding an entry
    // shifts the offsets that follow.
    auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) { u16(tag); u16(type); u32(count); u32(value); };
    u32(8);
    // IFD0 at 8: GPS pointer, EXIF pointer.
    u16(2);
    entry(0x8825, 4, 1, 38);
    entry(0x8769, 4, 1, 140);
    u32(0);
    // GPS IFD at 38: four entries.
    u16(4);
    // Values of up to 4 bytes stand in the entry itself. A rational takes 8, so tags 2 and 6 hold
    // the offsets 92 and 116 instead.
    entry(1, 2, 2, 'N');
    entry(2, 5, 3, 92);
    entry(5, 1, 1, 1);
    entry(6, 5, 1, 116);
    u32(0);
    // Rationals at 92 and 116.
    while (b.size() - base < 92) b.push_back(0);
    // 95 / 2 is the 47.5 degrees. The three pairs fill 24 bytes, so the altitude starts at 92 + 24
    // = 116.
    u32(95); u32(2); u32(6); u32(1); u32(0); u32(1);
    u32(250); u32(10);
    // EXIF IFD at 140 with the interoperability pointer.
    while (b.size() - base < 140) b.push_back(0);
    u16(1);
    entry(0xA005, 4, 1, 158);
    u32(0);
    // Interoperability IFD at 158: tag 1 "R98", tag 2 UNDEFINED "0100".
    u16(2);
    // Uses the same tag numbers as the GPS latitude, so a reader that mixes the directories would
    // return these values in its place.
    entry(1, 2, 4, 0x00383952);
    entry(2, 7, 4, 0x30303130);
    u32(0);
    return b;
}
} // namespace

TEST(Exif, GpsFromTheGpsDirectoryWithDegreeFractions)
{
    const auto block = GpsExifBlock();
    ExifReader exif;
    ASSERT_TRUE(exif.Load(block.data(), block.size()));
    // The directory argument decides which tag 2 is meant, and rationals come back as fractions,
    // not as decimals.
    EXPECT_EQ(exif.GetString(2, ExifReader::kGpsDirectory), L"95/2,6/1,0/1");
    std::wstring lat, lon, alt, time, dir;
    ASSERT_EQ(kISImageExtended::ReadExifLocation(block.data(), block.size(), lat, lon, alt, time, dir), 0u);
    // 47.5 degrees carry 30 minutes over.
    EXPECT_EQ(lat, L"N 47\u00b0 36.000");
    // 250 / 10 is 25, and the reference value 1 turns it negative.
    EXPECT_EQ(alt, L"-25 m");
    // The block has no longitude and no direction, and absent tags give empty texts without an
    // error.
    EXPECT_TRUE(lon.empty());
    EXPECT_TRUE(dir.empty());

    // Texts are Windows-1252: 0x80 is the euro sign.
    auto ansi = block;
    *std::find(ansi.begin() + 40, ansi.end(), uint8_t('N')) = 0x80;
    ASSERT_EQ(kISImageExtended::ReadExifLocation(ansi.data(), ansi.size(), lat, lon, alt, time, dir), 0u);
    EXPECT_EQ(lat, L"\u20ac 47\u00b0 36.000");

    // Broken blocks give empty texts, never a crash.
    for (size_t cut : {size_t(10), size_t(50), size_t(100), block.size() - 3}) {
        // The cuts fall after the byte order mark, inside the GPS directory, inside the rationals
        // and near the end. The result stays 0, since missing location data is not a failure.
        std::wstring a, b, c, d, e;
        EXPECT_EQ(kISImageExtended::ReadExifLocation(block.data(), cut, a, b, c, d, e), 0u);
    }
}

TEST_F(ImageFiles, ExifThumbnailAndGpsWrittenByExiftool)
{
    // The picture is blue and its thumbnail red, so a colour tells which of the two was used. The
    // script prints nothing unless it fails.
    ASSERT_EQ(Py("Image.new('RGB', (400, 300), (0, 0, 255)).save(sys.argv[1] + '/exif.jpg')\n"
                 "Image.new('RGB', (160, 120), (255, 0, 0)).save(sys.argv[1] + '/thumb.jpg')\n"
                 "Image.new('RGB', (60, 40), (0, 128, 0)).save(sys.argv[1] + '/small.png')",
                 s_dir->path().string()),
              "");
    // The EXIF size of 4000 x 3000 deliberately differs from the real 400 x 300, to show which one
    // is reported.
    const std::string cmd = "exiftool -q -overwrite_original '-ThumbnailImage<=" + P("thumb.jpg") +
                            "' -ExifImageWidth=4000 -ExifImageHeight=3000 -GPSLatitudeRef=N '-GPSLatitude=47 36 7.38'"
                            " -GPSLongitudeRef=W '-GPSLongitude=122 19 59.1' -GPSAltitude=12.34 '-GPSAltitudeRef=Below Sea Level'"
                            " -GPSImgDirection=271.5 -GPSTimeStamp=10:20:30 " + P("exif.jpg") + " 2>&1";
    ASSERT_EQ(RunCmd(cmd), "");

    kISImageExtended thumb;
    // Starts at -1 so that values left unset would be noticed.
    int32_t size[2] = {-1, -1};
    ASSERT_EQ(thumb.LoadThumbnail(W("exif.jpg"), size), 0u);
    EXPECT_EQ(size[0], 4000);
    EXPECT_EQ(size[1], 3000);
    ASSERT_EQ(thumb.GetWidth(), 100u);
    ASSERT_EQ(thumb.GetHeight(), 100u);
    EXPECT_EQ(thumb.m_formatCode, 0u) << "the canvas was not read from a file";
    // 100 x 75 centred at y 12, from the red EXIF thumbnail, in a grey frame on white.
    EXPECT_EQ(thumb.GetPixelColor(0, 0), RGB(128, 128, 128));
    EXPECT_EQ(thumb.GetPixelColor(99, 50), RGB(128, 128, 128));
    // The 75 rows of the picture start at 12 and end before 87, so rows 6 and 93 lie in the white
    // bands above and below.
    EXPECT_EQ(thumb.GetPixelColor(50, 6), RGB(255, 255, 255));
    EXPECT_EQ(thumb.GetPixelColor(50, 93), RGB(255, 255, 255));
    EXPECT_GT(GetRValue(thumb.GetPixelColor(50, 13)), 200);
    // Little blue in the middle shows that the red thumbnail was drawn and not the blue picture.
    EXPECT_LT(GetBValue(thumb.GetPixelColor(50, 50)), 50);

    ASSERT_EQ(thumb.LoadThumbnail(W("small.png"), size), 0u);
    // A file without EXIF reports 0, so the -1 and the values of the previous file are both
    // overwritten.
    EXPECT_EQ(size[0], 0);
    // A 60 x 40 picture is centred without being enlarged: (100 - 60) / 2 = 20 and (100 - 40) / 2
    // = 30, so its first pixel is (20, 30) and the neighbours on both sides are white.
    EXPECT_EQ(thumb.GetPixelColor(20, 30), RGB(0, 128, 0));
    EXPECT_EQ(thumb.GetPixelColor(19, 30), RGB(255, 255, 255));
    EXPECT_EQ(thumb.GetPixelColor(20, 29), RGB(255, 255, 255));
    // A missing file gives 5 here, while ReadFile gives 2 for one.
    EXPECT_EQ(thumb.LoadThumbnail(W("notes-missing.txt"), size), 5u);

    // EXIF behind 320 KB of other segments is still found.
    ASSERT_EQ(Py("d = open(sys.argv[1] + '/exif.jpg', 'rb').read()\n"
                 "pad = b''.join(b'\\xff\\xe2\\xff\\xff' + bytes(65533) for _ in range(5))\n"
                 "open(sys.argv[1] + '/late.jpg', 'wb').write(d[:2] + pad + d[2:])",
                 s_dir->path().string()),
              "");
    // Each of the five segments takes 2 bytes of marker and 65535 counted by its length field,
    // 327685 bytes together, so a search of just the start of the file would miss the EXIF data.
    ASSERT_EQ(thumb.LoadThumbnail(W("late.jpg"), size), 0u);
    EXPECT_EQ(size[0], 4000);
    EXPECT_EQ(size[1], 3000);
    EXPECT_GT(GetRValue(thumb.GetPixelColor(50, 13)), 200) << "from the EXIF thumbnail";

    const auto bytes = ReadAll(P("exif.jpg"));
    std::wstring lat, lon, alt, time, dir;
    ASSERT_EQ(kISImageExtended::ReadExifLocation(bytes.data(), bytes.size(), lat, lon, alt, time, dir), 0u);
    // Seconds become a fraction of the minutes: 7.38 / 60 = 0.123, and for the longitude 59.1 / 60
    // = 0.985.
    EXPECT_EQ(lat, L"N 47\u00b0 36.123");
    EXPECT_EQ(lon, L"W 122\u00b0 19.985");
    // The altitude of 12.34 and the direction of 271.5 lose their fractions; the second shows that
    // the value is cut off, not rounded up.
    EXPECT_EQ(alt, L"-12 m");
    EXPECT_EQ(dir, L"271\u00b0");
    // The time is passed on as its three raw fractions.
    EXPECT_EQ(time, L"10/1,20/1,30/1");
}

TEST(ImageDrawing, StretchDrawAndCaptureThroughTheDeviceContext)
{
    CISImageEx card;
    MakeCard(card, 8, 8);
    CDC dc;
    ASSERT_TRUE(dc.CreateImageDC(40, 40));
    // The stretched picture comes first and the unscaled one over it, so the top left 8 x 8 pixels
    // belong to the second call.
    ASSERT_EQ(card.StretchDraw(&dc, RECT{0, 0, 40, 40}), 0u);
    ASSERT_EQ(card.Draw(&dc, POINT{0, 0}), 0u);
    CISImageEx shot;
    ASSERT_EQ(shot.CaptureDC(&dc, RECT{0, 0, 40, 40}), 0u);
    EXPECT_EQ(shot.GetPixelColor(2, 2), card.GetPixelColor(2, 2));    // drawn unscaled on top
    EXPECT_EQ(shot.GetPixelColor(35, 35), card.GetPixelColor(7, 7));  // stretched below
    // Stretching by 5 makes (35, 2) show the card's pixel (7, 0), in the top right quarter.
    EXPECT_EQ(shot.GetPixelColor(35, 2), card.GetPixelColor(7, 0));
    CISImageEx empty;
    EXPECT_EQ(empty.StretchDraw(&dc, RECT{0, 0, 4, 4}), 5u);
    // Palette images draw too.
    CISImageEx pal;
    ASSERT_EQ(card.ConvertTo8Bit(pal), 0u);
    ASSERT_EQ(pal.StretchDraw(&dc, RECT{0, 0, 40, 40}), 0u);
    // Taken again after the palette image has covered the whole area, so the colour checked below
    // comes from that drawing.
    ASSERT_EQ(shot.CaptureDC(&dc, RECT{0, 0, 40, 40}), 0u);
    EXPECT_EQ(shot.GetPixelColor(35, 35), card.GetPixelColor(7, 7));
}

// A rasterized diagram comes as 32-bit pixels with transparency; as a bitmap (a PDF
// page's picture) its transparent pixels are white and the others keep their colour.
TEST(ImageDrawing, ImagesWithTransparencyBecomeBitmapsOnWhite)
{
    CISImageEx rgba;
    ASSERT_EQ(rgba.Allocate(3, 1, 32), 0u);
    // One opaque pixel, one fully transparent and one blue with alpha 128.
    const uint8_t pixels[] = {200, 10, 20, 255, 0, 0, 0, 0, 0, 0, 255, 128};
    std::memcpy(rgba.Row(0), pixels, sizeof pixels);
    CBitmap bitmap;
    ASSERT_EQ(rgba.ToBitmap(bitmap), 0u);
    EXPECT_EQ(bitmap.GetPixel(0, 0), RGB(200, 10, 20));
    EXPECT_EQ(bitmap.GetPixel(1, 0), RGB(255, 255, 255));
    // On white, alpha 128 leaves 127 / 255 of the background: red and green become 127, while blue
    // is 255 in both layers and stays.
    EXPECT_EQ(bitmap.GetPixel(2, 0), RGB(127, 127, 255));
}

TEST(ImageFormats, MetafileWithDrawingIsRenderedByTheLibrary)
{
    // A red rectangle drawn with a brush: not a bitmap, so the WMF coder renders it.
    CISImageEx img;
    ASSERT_EQ(img.ReadFile(Unicode::FromUtf8(std::string(VISTREL_TEST_DATA_DIR) + "/capture/rect.wmf")), 0u);
    EXPECT_EQ(img.m_formatCode, 19u);
    EXPECT_EQ(img.GetBitsPerPixel(), 24u);
    // The size depends on how the metafile is rendered, so there is just a lower bound, and the
    // colour is taken at the centre.
    ASSERT_GT(img.GetWidth(), 10u);
    EXPECT_EQ(img.GetPixelColor(img.GetWidth() / 2, img.GetHeight() / 2), RGB(255, 0, 0));
}

TEST(ImageFormats, HugeMetafileIsDrawnWithinItsPixelBudget)
{
    // The same metafile with a placeable header asking for 24,000 x 15,000 pixels: drawn
    // smaller with the same aspect (before, the pixel limit refused it, and a header just
    // under the limit took seconds and a gigabyte).
    std::ifstream in(std::string(VISTREL_TEST_DATA_DIR) + "/capture/rect.wmf", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The bytes changed below lie in the 22-byte placeable header, so the file must be longer than
    // that.
    ASSERT_GT(bytes.size(), 22u);
    // The header stores 16-bit values with the low byte first: 32000 is split into 0x00 and 0x7D,
    // 20000 into 0x20 and 0x4E.
    bytes[10] = 32000 & 0xFF, bytes[11] = 32000 >> 8;  // right
    bytes[12] = 20000 & 0xFF, bytes[13] = 20000 >> 8;  // bottom
    CISImageEx img;
    ASSERT_EQ(img.ReadMemory(bytes.data(), bytes.size(), 19), 0u);
    const double pixels = double(img.GetWidth()) * img.GetHeight();
    // The budget is 4096 x 4096 = 16,777,216 pixels. At an aspect of 32000 / 20000 = 1.6 that is
    // about 5181 x 3238; the margins allow for rounding to whole pixels.
    EXPECT_LE(pixels, 4096.0 * 4096.0 * 1.001);
    EXPECT_GE(pixels, 4096.0 * 4096.0 * 0.99);
    EXPECT_NEAR(double(img.GetWidth()) / img.GetHeight(), 1.6, 0.01);
}

TEST(ImageFormats, FilesOfSeveralFramesGiveTheFirst)
{
    for (const char* f : {"two_frames.gif", "two_pages.tif"}) {
        CISImageEx img;
        ASSERT_EQ(img.ReadFile(Unicode::FromUtf8((std::string(VISTREL_TEST_DATA_DIR) + "/capture/") + f)), 0u) << f;
        EXPECT_EQ(img.GetWidth(), 8u);
    }
}

// Palette files keep the depth of their code however few colours the palette holds, and
// a two-colour palette image keeps its colours through a TIFF of 8 bits.
TEST_F(ImageFiles, PaletteWritersKeepTheirDepth)
{
    CISImageEx two;
    // The pixels alternate between palette entries 0 and 1. A writer that chose the depth from the
    // number of colours would save this as 1 bit even for the 8-bit codes.
    ASSERT_EQ(two.Allocate(8, 4, 8), 0u);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            two.Row(y)[x] = uint8_t(x & 1);
    // RGBQUAD lists blue, green, red, so the 255 in third place is red.
    two.m_palette[0] = RGBQUAD{0, 0, 255, 0};  // red
    two.m_palette[1] = RGBQUAD{255, 0, 0, 0};  // blue
    two.m_paletteCount = 2;
    const struct {
        uint32_t code;
        const char* name;
        const char* depth;  // as the file's header gives it (PNG: bit depth, colour type)
    } cases[] = {
        {7, "d7.bmp", "BMP 8"}, {13, "d13.tif", "TIFF P"}, {4, "d4.png", "PNG (8, 3)"},
        {26, "d26.png", "PNG (1, 3)"}, {27, "d27.bmp", "BMP 1"}, {10, "d10.pcx", "PCX P"},
        {17, "d17.tga", "TGA P"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_EQ(two.WriteFile(W(c.name), c.code), 0u);
        // Bitmaps keep the bits per pixel at byte 28, PNG files the bit depth and colour type at
        // bytes 24 and 25. For the others the raw mode of Pillow's first tile is printed.
        EXPECT_EQ(Py("b = open(sys.argv[1], 'rb').read()\nim = Image.open(sys.argv[1])\n"
                     "print(im.format, b[28] if b[:2] == b'BM' else (b[24], b[25]) if b[:4] == b'\\x89PNG'\n"
                     "      else im.tile[0][3][0])",
                     P(c.name)),
                  c.depth);
    }
    CISImageEx back;
    ASSERT_EQ(back.ReadFile(W("d13.tif")), 0u);
    EXPECT_EQ(back.m_formatCode, 13u);
    // Red and blue must return in their own columns, so neither the palette order nor the indices
    // may have changed in the TIFF.
    EXPECT_EQ(back.GetPixelColor(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(back.GetPixelColor(1, 0), RGB(0, 0, 255));
    ASSERT_EQ(back.ReadFile(W("d7.bmp")), 0u);
    EXPECT_EQ(back.m_formatCode, 7u);
}
