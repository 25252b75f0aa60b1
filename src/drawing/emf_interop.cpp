// The enhanced metafile of a drawing opened by an independent reader: LibreOffice
// converts it headless to PNG, and the picture shows the drawing's colours.
#include <gtest/gtest.h>

#include <cairo.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

#include "drawing/drawing.h"
#include "drawing/drawing_event_kinds.h"
#include "tests/support/temp_dir.h"

// Draws a red and a blue square into a layer, saves them as a metafile and has soffice turn that
// into a PNG, whose pixels are then measured. The test goes strictly forward, each step feeding
// the next, so the ASSERT checks stop it where a later step would have nothing to work on. The
// comparison uses ratios and positions between the two squares, not absolute pixel sizes, so the
// resolution the converter picks does not matter much.
IMPLEMENT_SERIAL(tQuad, kShape, 1)

extern char** environ;

namespace {

// Looks the program up on PATH and blocks until it ends. The result is its exit code, or -1 when
// it could not be started or was ended by a signal.
int RunProgram(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The argument array must end in a null pointer. The other entries point into args, which
    // outlives the call.
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(EmfInterop, LibreOfficeDrawsTheMetafile)
{
    kDrawing d(L"Render", DgmScale(2, 2, 20.0, 100));
    kLayer* l = d.AddLayer(L"Symbols");
    auto add = [&](tQuad* q, COLORREF fill) {
        l->AddShape(q, false);
        q->GetStyle().SetFillColorRGB(fill, 1, 0);
    };
    add(new tQuad(0, 1000, 1000, 0), 0x0000FF);      // red
    add(new tQuad(1500, 1000, 2500, 0), 0xFF0000);   // blue
    std::vector<uint8_t> emf;
    int32_t w = 2 * 2540, h = 2 * 2540;
    ASSERT_TRUE(d.CreateEnhancedMetafile(emf, &w, &h, 0, 1));

    TempDir dir("vistrel_emf");
    const std::filesystem::path root(dir.path());
    const std::filesystem::path file = root / "drawing.emf";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the converter opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(emf.data()), std::streamsize(emf.size()));
    // A profile folder of its own keeps the run apart from the user's settings and from an office
    // instance already open.
    const int rc = RunProgram({"soffice", "-env:UserInstallation=file://" + (root / "profile").string(), "--headless",
                        "--convert-to", "png", "--outdir", root.string(), file.string()});
    ASSERT_EQ(rc, 0);
    const std::filesystem::path png = root / "drawing.png";
    ASSERT_TRUE(std::filesystem::exists(png));
    // The copy is made before the pixel checks, so the picture is kept even when they fail.
    if (const char* keep = std::getenv("VISTREL_KEEP_EMF"))
        std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.string().c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    const int pw = cairo_image_surface_get_width(s), ph = cairo_image_surface_get_height(s);
    cairo_surface_flush(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Boxes of the red and the blue pixels (x0, y0, x1, y1) and their counts.
    int box[2][4] = {{pw, ph, -1, -1}, {pw, ph, -1, -1}}, count[2] = {0, 0};
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x) {
            const uint32_t v = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
            const int a = (v >> 24) & 0xFF, r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
            // Class 0 is red, 1 is blue and -1 anything else. Blended edge pixels drop out: half
            // red on white is about (255, 128, 128), and its green is over 60.
            const int k = a > 200 && r > 200 && g < 60 && b < 60 ? 0 : a > 200 && b > 200 && r < 60 && g < 60 ? 1 : -1;
            if (k < 0)
                continue;
            ++count[k];
            box[k][0] = std::min(box[k][0], x), box[k][1] = std::min(box[k][1], y);
            box[k][2] = std::max(box[k][2], x), box[k][3] = std::max(box[k][3], y);
        }
    cairo_surface_destroy(s);
    // Without matching pixels a box would keep its inverted start values, so the counts are
    // checked before the boxes are compared.
    ASSERT_GT(count[0], 1000);
    ASSERT_GT(count[1], 1000);
    // Two squares of one size side by side, red on the left, as drawn.
    EXPECT_LT(box[0][2], box[1][0]);
    EXPECT_NEAR(box[0][1], box[1][1], 2);
    EXPECT_NEAR(box[0][2] - box[0][0], box[0][3] - box[0][1], 3);
    // In drawing units red spans 0 to 1000 and blue 1500 to 2500, so both are 1000 wide with 500
    // between them.
    EXPECT_NEAR(box[0][2] - box[0][0], box[1][2] - box[1][0], 2);
    // The gap is half a square wide.
    EXPECT_NEAR(2.0 * (box[1][0] - box[0][2]), box[0][2] - box[0][0], 8);
}

} // namespace
