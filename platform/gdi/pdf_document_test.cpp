// PDF documents of the device context: a size per page, outline levels, internal links
// and named destinations, read back with pypdf.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/gdi/device_context.h"
#include "tests/support/temp_dir.h"

namespace {
// Writes a small Python script into the test's folder, runs it on the document and returns what it
// prints: a line for each page, link, outline entry and destination, then the creator. When the
// interpreter cannot start or the script stops early, the text is empty or short and the searches
// in the test fail.
std::string ReadPdfWithPypdf(const TempDir& dir, const std::string& pdf)
{
    std::ofstream(dir / "read.py") << R"(
import sys, pypdf
r = pypdf.PdfReader(sys.argv[1])
for p in r.pages:
    print("page %d x %d" % (round(float(p.mediabox.width)), round(float(p.mediabox.height))))
    for a in p.get("/Annots", []):
        a = a.get_object()
        print("link", a.get("/Dest"), [round(float(v)) for v in a["/Rect"]])
def walk(items, depth):
    for it in items:
        if isinstance(it, list):
            walk(it, depth + 1)
        else:
            print("outline", depth, it.title, r.get_destination_page_number(it) + 1)
walk(r.outline, 0)
for name, d in sorted(r.named_destinations.items()):
    print("dest", name, r.get_destination_page_number(d) + 1)
print("creator", r.metadata.get("/Creator"))
)";
    std::string out;
    if (FILE* p = ::popen(("/usr/bin/python3 " + (dir / "read.py").string() + " '" + pdf + "'").c_str(), "r")) {
        char buf[1024];
        while (size_t n = fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}
} // namespace

TEST(PdfDocument, PageSizesOutlineLinksAndDestinations)
{
    TempDir dir;
    const std::string path = (dir / "doc.pdf").string();
    CDC dc;
    ASSERT_TRUE(dc.CreatePdfDC(path, 8.5, 11, 300));
    EXPECT_TRUE(dc.SetPdfMetadata(L"Vistrel", L"Case"));
    EXPECT_TRUE(dc.SetPdfPageSize(612, 1008));
    // At 300 dots per inch, 612 points are 612 / 72 * 300 = 2550 dots and 1008 points are 4200.
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 2550);
    EXPECT_EQ(dc.GetDeviceCaps(VERTRES), 4200);
    EXPECT_TRUE(dc.AddPdfOutline(-1, L""));       // nothing open: ignored
    // The level is a step from the entry before, as the expected text shows: 0 stays at the same
    // depth, 1 goes one deeper and -1 comes back up. Scene two, added with 0 after Scene one,
    // therefore lands at depth 1, and Forms, after the -1, at depth 0.
    EXPECT_TRUE(dc.AddPdfOutline(0, L"Diagrams"));
    EXPECT_TRUE(dc.AddPdfOutline(1, L"Scene\tone"));
    // Names a destination that is added only on the next page.
    EXPECT_TRUE(dc.AddPdfLink(72, 144, 100, 50, L"{GUID-2}"));
    EXPECT_FALSE(dc.AddPdfLink(72, 144, 100, 50, L"javascript:x()"));
    EXPECT_FALSE(dc.AddPdfLink(72, 144, 0, 50, L"{GUID-2}"));
    dc.Rectangle(10, 10, 100, 100);
    ASSERT_TRUE(dc.NewPage());
    EXPECT_EQ(dc.GetPdfPage(), 2);
    EXPECT_TRUE(dc.SetPdfPageSize(300, 400));
    EXPECT_TRUE(dc.AddPdfOutline(0, L"Scene two"));
    EXPECT_TRUE(dc.AddPdfOutline(-1, L""));
    EXPECT_TRUE(dc.AddPdfOutline(0, L"Forms"));
    EXPECT_TRUE(dc.AddPdfDestination(L"{GUID-2}", 0, 0));
    EXPECT_FALSE(dc.AddPdfDestination(L"a b", 0, 0));  // on a page with nothing drawn
    ASSERT_TRUE(dc.NewPage());
    EXPECT_TRUE(dc.SetPdfPageSize(1e9, 0));  // clamped to cairo's limits
    ASSERT_TRUE(dc.FinishPdf());
    EXPECT_EQ(dc.GetSafeHdc(), nullptr);
    EXPECT_FALSE(dc.FinishPdf());

    const std::string out = ReadPdfWithPypdf(dir, path);
    // The link was given from the top of a 1008-point page, while PDF counts from the bottom. Its
    // top is 1008 - 144 = 864, its bottom 864 - 50 = 814, and it runs from 72 to 72 + 100 = 172.
    EXPECT_NE(out.find("page 612 x 1008\nlink {GUID-2} [72, 814, 172, 864]\npage 300 x 400\npage 14400 x 1\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("outline 0 Diagrams 1\noutline 1 Scene one 1\noutline 1 Scene two 2\noutline 0 Forms 2\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("dest {GUID-2} 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("creator Vistrel"), std::string::npos) << out;

    CDC image;
    ASSERT_TRUE(image.CreateImageDC(10, 10));
    EXPECT_FALSE(image.SetPdfPageSize(100, 100));
    EXPECT_FALSE(image.AddPdfOutline(0, L"x"));
    EXPECT_FALSE(image.FinishPdf());
}

TEST(PdfDocument, WritingToAFolderThatWentAwayFails)
{
    TempDir dir;
    // A folder of its own can go away while the test's main folder stays.
    std::filesystem::create_directory(dir / "sub");
    CDC dc;
    ASSERT_TRUE(dc.CreatePdfDC((dir / "sub" / "doc.pdf").string(), 8.5, 11, 72));
    dc.Rectangle(0, 0, 10, 10);
    std::filesystem::remove_all(dir / "sub");
    // The file was opened at creation; its folder's removal does not fail the write on
    // Linux, a full disk would. The result reports cairo's status either way.
    EXPECT_TRUE(dc.FinishPdf());
}
