// Export, annotated image and crop tool: names, the save dialog's check (files read back
// by Pillow), the annotated picture's sizes and the three crop actions.
#include <gtest/gtest.h>

#include "core/desktop_open.h"

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#include "core/appdata_path.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/wrap_test_support.h"
#include "lines/image.h"
#include "lines/ln_term.h"
#include "tests/support/archive_fixtures.h"
#include "tests/support/string_table.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace archive_fixtures;

// Runs picture export, the annotated picture and the crop tool against a scripted host. DialogHost
// installs itself as the image host while it lives, answers the save dialog with a preset path and
// filter position, and records requests, messages and texts for the tests to compare. The
// ImageExport fixture owns one such host and points the data folder at a temporary directory. A
// test builds a kImage from fixture files, sets the host's answer, calls an action, then checks
// the recorded values and reads written files back, as bytes or through Pillow.
class DialogHost : public kImageHost {
public:
    ImageSaveRequest last;
    std::wstring answer;  // empty: cancel
    int answerIndex = 0;
    // The last result of the name check: true means the dialog would have stayed open for another
    // name.
    bool kept = false;
    std::wstring error, info;
    std::vector<std::pair<int, std::wstring>> sent;
    // Runs parallel to sent: whether each text named a regular file at the moment the message
    // arrived. It has to be taken there, because the sender deletes the file afterwards.
    std::vector<bool> existed;
    kImageHost* previous = nullptr;
    // The host installed before is put back by the destructor, so hosts nest as long as they are
    // destroyed in reverse order.
    DialogHost() { previous = SetImageHost(this); }
    ~DialogHost() override { SetImageHost(previous); }
    // Stores the request before looking at the answer, so a cancelled export can be inspected too.
    // The check runs once and the path is returned whatever it says; its verdict is only kept in a
    // member.
    bool RunSaveDialog(ImageSaveRequest& r, std::wstring& chosen) override
    {
        last = r;
        if (answer.empty())
            return false;
        if (r.onFileNameOK)
            kept = r.onFileNameOK(answer, answerIndex);
        chosen = answer;
        return true;
    }
    void ShowError(const std::wstring& t) override { error = t; }
    void ShowInformation(const std::wstring& t) override { info = t; }
    intptr_t SendMainMessage(int message, intptr_t, const std::wstring& text) override
    {
        sent.push_back({message, text});
        std::error_code ec;
        // The error_code overload reports a text that is no usable path as false instead of
        // throwing.
        existed.push_back(std::filesystem::is_regular_file(std::filesystem::path(text), ec));
        return 1;
    }
};

// Fixture files are written once for the suite, while the temporary data folder and the host are
// new for each test.
class ImageExport : public ScriptFixtures {
protected:
    static void SetUpTestSuite() { WriteFixtures("lines-img/write_fixtures.py"); }
    void SetUp() override
    {
        kAppdataPath::SetDataFolderProvider([this] { return data.File(); });
    }
    // The provider captures this, so it must be removed before the fixture is destroyed.
    void TearDown() override { kAppdataPath::SetDataFolderProvider(nullptr); }
    static std::wstring Path(const std::string& name) { return (dir->path() / name).wstring(); }
    // Pillow's view of a picture file: "<format> <width> <height> <r>,<g>,<b>" of its
    // top-left pixel.
    static std::string Pillow(const std::filesystem::path& file)
    {
        TempDir t("pillow");
        // The format is read from the opened image, since a converted copy no longer carries it.
        // Converting to RGB makes getpixel return three values for palette pictures such as GIF as
        // well.
        const std::string cmd = "/usr/bin/python3 -c \"import sys; from PIL import Image; i=Image.open(sys.argv[1]); "
                                "p=i.convert('RGB').getpixel((0,0)); print(i.format, i.size[0], i.size[1], "
                                "'%d,%d,%d' % p)\" '" +
                                file.string() + "' > " + (t / "o.txt").string();
        // A nonzero exit means Pillow could not open or read the file, and the returned word then
        // fails the caller's comparison.
        if (std::system(cmd.c_str()) != 0)
            return "unreadable";
        std::ifstream f(t / "o.txt");
        std::string line;
        std::getline(f, line);
        return line;
    }
    TempDir data{"image_export_data"};
    DialogHost host;
};

// A drawing with the image on layer "Image" and, optionally, a second shape.
struct Scene {
    std::unique_ptr<kDrawing> drawing = std::make_unique<kDrawing>(L"Image", DgmScale());
    // A plain pointer to the shape placed in the drawing's layer, for use only while the Scene
    // lives.
    kImage* image = nullptr;
    // With other null the image is the drawing's only shape, which is the case where the annotated
    // picture is the processed picture itself.
    Scene(const std::wstring& file, const WorldRect& figure, const WorldRect* other)
    {
        kLayer* layer = drawing->AddLayer(L"Image");
        image = new kImage(file, figure);
        layer->GetShapes().AddTail(image);
        if (other)
            layer->GetShapes().AddTail(new kCfWrap(new cfRect(*other)));
    }
};

// The picture size p is fitted into a box of a by b. For 3x2 in 5x100 the width limits: 5 * 2 / 3
// = 3.33 gives 3. For 2x1 in 5x5 the height 2.5 rounds up to 3. The whole box comes back when a
// side of p is zero or negative, or when a side would round to nothing, as 1000x1 in 10x10 does.
TEST(ImageExportSizes, FitSizeKeepingAspect)
{
    struct Case {
        SIZE p;
        int32_t a, b;
        SIZE want;
    } cases[] = {
        {{200, 100}, 1000, 1000, {1000, 500}}, {{100, 200}, 1000, 1000, {500, 1000}},
        {{3, 2}, 5, 100, {5, 3}},              {{0, 5}, 7, 9, {7, 9}},
        {{5, -1}, 7, 9, {7, 9}},               {{1000, 1}, 10, 10, {10, 10}},
        {{2, 1}, 5, 5, {5, 3}},
    };
    for (const Case& c : cases) {
        const SIZE got = FitSizeKeepingAspect(c.p, c.a, c.b);
        EXPECT_EQ(got.cx, c.want.cx) << c.p.cx << "x" << c.p.cy;
        EXPECT_EQ(got.cy, c.want.cy) << c.p.cx << "x" << c.p.cy;
    }
}

TEST_F(ImageExport, ProposedNamesAndTheBytesExport)
{
    // The rectangle is left, top, right, bottom with y growing upwards, so the top is the larger
    // value. Here one world unit equals one pixel.
    kImage img(Path("q64x48.jpg"), WorldRect{0, 48, 64, 0});
    std::wstring name, ext;
    EXPECT_TRUE(img.GetExportFileName(name, ext));
    EXPECT_EQ(name, L"q64x48.jpg");
    EXPECT_EQ(ext, L"jpg");
    img.SetProperty(kImage::kFileProperty, L"");
    // Without a stored location there is no name to propose: the call returns false but still sets
    // the extension from the picture's format, and the export then falls back to the name "image".
    EXPECT_FALSE(img.GetExportFileName(name, ext));
    EXPECT_EQ(ext, L"JPG");
    EXPECT_FALSE(img.Exec_Export(false, nullptr, nullptr));  // cancelled
    EXPECT_EQ(host.last.fileName, L"image.JPG");
    EXPECT_EQ(host.last.filter, L"JPG File|*.jpg||");
    EXPECT_EQ(host.last.defaultExtension, L"jpg");
    // OK writes the bytes as they came from the file.
    host.answer = data.File("copy.jpg");
    EXPECT_TRUE(img.Exec_Export(false, nullptr, nullptr));
    // Comparing bytes shows that the plain export copies the file and does not encode it again.
    EXPECT_EQ(ReadAll(data / "copy.jpg"), ReadAll(dir->path() / "q64x48.jpg"));
    // The annotated export offers the list without metafiles, the file's own type first
    // chosen, and the dialog writes the picture.
    {
        Scene scene(Path("q64x48.jpg"), WorldRect{0, 48, 64, 0}, nullptr);
        host.answer = data.File("annotated");
        // The host inherits the default filter list, whose second entry is *.png, so the bare name
        // "annotated" becomes annotated.png.
        host.answerIndex = 2;
        // The result is false although the picture gets written: the name check writes it while
        // the dialog runs. The file itself is therefore the proof of success.
        EXPECT_FALSE(scene.image->Exec_Export(true, nullptr, scene.drawing.get()));
        EXPECT_EQ(host.last.filterIndex, 1);
        EXPECT_EQ(host.last.filter.find(L"wmf"), std::wstring::npos);
        EXPECT_EQ(host.last.filter.substr(host.last.filter.size() - 2), L"||");
        EXPECT_FALSE(host.kept);
        // The colour is left out of the comparison because the source is a JPEG, whose pixels need
        // not be exact.
        EXPECT_EQ(Pillow(data / "annotated.png").substr(0, 9), "PNG 64 48");
    }
    host.answer = data.File("no/such/folder/x.jpg");
    EXPECT_FALSE(img.Exec_Export(false, nullptr, nullptr));
    EXPECT_EQ(host.error, L"Unable to open " + host.answer);
}

// Names are derived from the stored text alone, so the locations need not exist and both kinds of
// slash separate folders. A name without a dot still succeeds and takes the format's extension,
// JPG.
TEST_F(ImageExport, ProposedNameComesFromTheStoredLocation)
{
    kImage img(Path("q64x48.jpg"), WorldRect{0, 48, 64, 0});
    struct Case {
        const wchar_t* file;
        const wchar_t* name;
        const wchar_t* extension;
    } cases[] = {
        {L"C:\\photos\\scene.Jpg", L"scene.Jpg", L"Jpg"},
        {L"/mnt/card/DCIM/noext", L"noext", L"JPG"},
        {L"scene.v2.jpg", L"scene.v2.jpg", L"v2.jpg"},  // no folder: after the first dot
    };
    for (const Case& c : cases) {
        img.SetProperty(kImage::kFileProperty, c.file);
        std::wstring name, ext;
        EXPECT_TRUE(img.GetExportFileName(name, ext));
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(ext, c.extension);
    }
    // The bytes export's filter names the file type with the table's word.
    test_strings::ScopedStringTable strings({{8501, L"Datei"}});
    img.SetProperty(kImage::kFileProperty, L"C:\\photos\\scene.Jpg");
    // The host has no answer, so this export is cancelled, but the request it built is still
    // recorded.
    EXPECT_FALSE(img.Exec_Export(false, nullptr, nullptr));
    EXPECT_EQ(host.last.fileName, L"scene.Jpg");
    EXPECT_EQ(host.last.filter, L"JPG Datei|*.jpg||");
}

TEST_F(ImageExport, DialogCheckAppendsTheShownFiltersExtension)
{
    kImage img(Path("q40x30.png"), WorldRect{0, 30, 40, 0});
    std::wstring error;
    // The name check is handed the decoded picture, so decoding has to come first.
    ASSERT_TRUE(img.EnsureDecoded(error));
    // Metafiles in the middle of the full list: positions count the entries shown.
    std::vector<ImageExportFilter> all = {{1, L"JPEG", L"*.jpg"}, {6676, L"WMF", L"*.wmf"},
                                          {6677, L"EMF", L"*.emf"}, {2, L"PNG", L"*.png"},
                                          {3, L"GIF", L"*.gif"}};
    const auto shown = ShownExportFilters(all);
    // Dropping the two metafile entries leaves JPEG 1, PNG 2 and GIF 3, so position 2 means PNG
    // although PNG is fourth in the full list.
    ASSERT_EQ(shown.size(), 3u);
    struct Case {
        const char* typed;
        int index;
        const char* written;
        const char* pillowFormat;
    } cases[] = {
        {"a.jpg", 2, "a.jpg.png", "PNG"},
        {"b.gif", 3, "b.gif", "GIF"},
        {"c. . ", 3, "c.gif", "GIF"},
        {"d.png", 0, "d.png", "PNG"},
    };
    // A typed extension that differs from the chosen filter's is kept and the filter's is added:
    // a.jpg at position 2 gives a.jpg.png. A matching one is left alone, trailing dots and spaces
    // are cut before .gif is added, and with position 0 the typed extension decides.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::wstring written;
        EXPECT_FALSE(ImageExportFileNameOK(img.DecodedImage(), shown, data.File(c.typed), c.index, &written));
        EXPECT_EQ(written, data.File(c.written));
        EXPECT_EQ(Pillow(data / c.written), std::string(c.pillowFormat) + " 40 30 255,0,0");
    }
    // With no filter chosen and an unknown extension nothing names a format, so the check returns
    // true to keep the dialog open and shows the supported formats.
    EXPECT_TRUE(ImageExportFileNameOK(img.DecodedImage(), shown, data.File("e.xyz"), 0));
    EXPECT_EQ(host.error, L"Supported image formats are: JPG, BMP, PNG, TIF, GIF, PCX, and TGA.");
}

TEST_F(ImageExport, AnnotatedPictureSizes)
{
    // The only shape: the processed picture itself.
    {
        Scene s(Path("q1000x500.png"), WorldRect{0, 100, 200, 0}, nullptr);
        kISImageExtended out;
        std::wstring error;
        // A size limit of 0 by 0 leaves the picture at its full pixel size; the 100 by 100 limit
        // below shrinks 1000x500 to 100x50.
        ASSERT_TRUE(s.image->Exec_CreateAnnotatedImage(nullptr, s.drawing.get(), out, SIZE{0, 0}, error)) << error;
        EXPECT_EQ(out.GetWidth(), 1000u);
        EXPECT_EQ(out.GetHeight(), 500u);
        ASSERT_TRUE(s.image->Exec_CreateAnnotatedImage(nullptr, s.drawing.get(), out, SIZE{100, 100}, error));
        EXPECT_EQ(out.GetWidth(), 100u);
        EXPECT_EQ(out.GetHeight(), 50u);
        EXPECT_EQ(out.m_formatCode, CISImageEx::FormatFromExtension(L"q.png"));
    }
    // A drawing twice as wide as the picture: 2004 pixels, the picture at x 2.
    {
        // Shape bounds reach one unit past their figures: the drawing spans -1 .. 399.
        const WorldRect other{250, 80, 398, 20};
        Scene s(Path("q1000x500.png"), WorldRect{0, 100, 200, 0}, &other);
        const WorldRect d = s.drawing->GetBounds();
        kISImageExtended out;
        std::wstring error;
        ASSERT_TRUE(s.image->Exec_CreateAnnotatedImage(nullptr, s.drawing.get(), out, SIZE{0, 0}, error)) << error;
        // Widening before the subtraction keeps large 32-bit coordinates from overflowing. The
        // height is top minus bottom because y grows upwards.
        const int64_t dW = int64_t(d.right) - d.left, dH = int64_t(d.top) - d.bottom;
        ASSERT_EQ(dW, 400);
        EXPECT_EQ(out.GetWidth(), 2004u);
        EXPECT_EQ(out.GetHeight(), uint32_t(RoundHalfAwayFromZero(500.0 * dH / 100) + 4));
        // The picture's own resolution sets the scale: 1000 pixels over 200 units is 5 per unit,
        // so 400 units give 2000 pixels, plus a margin of 2 on each side.
        EXPECT_EQ(out.GetWidth(), uint32_t(RoundHalfAwayFromZero(1000.0 * dW / 200) + 4));
        EXPECT_EQ(out.GetPixelColor(1, 1), 0xFFFFFFu);  // the margin
        EXPECT_FALSE(s.image->Qry_Flag(1, kImage::SuppressPrint));
        // State 1 means the whole picture is in the display cache; 2 would be only its visible
        // part and 0 an empty cache.
        EXPECT_EQ(s.image->CacheState(), 1);
        // Too large for the limit rule: refused with the 16MB text, then retried smaller.
        ASSERT_TRUE(s.image->Exec_CreateAnnotatedImage(nullptr, s.drawing.get(), out, SIZE{500, 250}, error));
        EXPECT_LE(out.GetWidth(), 500u);
        // The drawn result still names the format the picture was decoded from.
        EXPECT_EQ(out.m_formatCode, CISImageEx::FormatFromExtension(L"q.png"));
    }
}

// The last argument of Exec_CropRegion selects the action: 0 extracts to a file for the frame, 1
// copies to the clipboard and 2 crops in place.
TEST_F(ImageExport, CropActions)
{
    wtUi ui;
    kToolContext ctx;
    wtDrawing d;
    kCmdMachine m(&d);
    auto* img = new kImage(Path("q1000x500.png"), WorldRect{0, 100, 200, 0});
    d.Shapes().AddTail(img);
    img->SetEnhancement(0, 0, 0);
    // Half visibility gives the in-place crop an adjustment to burn into the pixels, which the
    // colour check further down relies on.
    img->SetVisibility(50);
    // Misses and slivers fail silently.
    EXPECT_FALSE(img->Exec_CropRegion(nullptr, &ctx, m, WorldRect{300, 100, 400, 0}, 2));
    EXPECT_FALSE(img->Exec_CropRegion(nullptr, &ctx, m, WorldRect{10, 100, 10, 0}, 2));
    EXPECT_FALSE(img->Exec_CropRegion(nullptr, &ctx, m, WorldRect{0, 100, 200, 0}, 3));
    // Copy: the cropped picture on the clipboard.
    ASSERT_TRUE(img->Exec_CropRegion(nullptr, &ctx, m, WorldRect{0, 100, 100, 50}, 1));
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateFromDib(ui.clipboardDib.data(), ui.clipboardDib.size()));
    EXPECT_EQ(bmp.GetSize().cx, 501);  // the pixel rectangle holds both edges
    EXPECT_EQ(host.info, L"Image has been placed on the clipboard");
    // Extract: the frame gets a file that exists while it is told, gone afterwards.
    ASSERT_TRUE(img->Exec_CropRegion(nullptr, &ctx, m, WorldRect{100, 100, 200, 0}, 0));
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].first, ImageFrameMsg::AddAttachment);
    EXPECT_TRUE(host.existed[0]);
    // The file was there when the message arrived and is gone now, so a receiver must take its
    // contents during the call.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(host.sent[0].second)));
    EXPECT_EQ(std::filesystem::path(host.sent[0].second).extension(), ".png");
    // In place: adjustments burnt in, neutral values, no GUID, the figure is the region.
    m.PushId(1);
    // The id path has to lead to the image before the crop records its command, so that running
    // and undoing it can find the shape.
    m.PushId(uint32_t(img->GetId()));
    // The region starts 50 units left of the picture and is clipped to it, so the new figure runs
    // from 0 to 100.
    ASSERT_TRUE(img->Exec_CropRegion(nullptr, &ctx, m, WorldRect{-50, 100, 100, 50}, 2));
    EXPECT_EQ(m.CommandCount(), 1u);
    // The new values are visible before the command machine executes anything: the crop changes
    // the image at once and records one step for undo.
    EXPECT_EQ(img->Visibility, 100);
    EXPECT_EQ(img->Brightness, 0);
    EXPECT_EQ(img->GetAttachmentGuid(), L"");
    const WorldRect b = img->GetFigure()->GetBoundRect();
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.right, 100);
    EXPECT_EQ(b.top, 100);
    EXPECT_EQ(b.bottom, 50);
    std::wstring error;
    ASSERT_TRUE(img->EnsureDecoded(error));
    EXPECT_EQ(img->DecodedImage().GetWidth(), 501u);
    // The colour holds red in its low byte. At visibility 50 red stays 255 while green and blue
    // move from 0 half-way to 255, which is 128 or 0x80.
    EXPECT_EQ(img->DecodedImage().GetPixelColor(0, 0), 0x8080FFu);  // red half-way to white
    EXPECT_EQ(img->GetProperty(kImage::kFileProperty), Path("q1000x500.png"));
    // No temporary file of the crop actions may stay behind in the data folder.
    EXPECT_TRUE(std::filesystem::is_empty(data.path()));
    // Undo brings the picture back.
    ASSERT_TRUE(m.Execute(ctx));
    m.Undo(ctx);
    EXPECT_EQ(img->Visibility, 50);
    EXPECT_EQ(img->GetFigure()->GetBoundRect().right, 200);
}

// Pictures load from, and export to, folders and files named outside ASCII whatever the
// process locale (the C locale's own wide conversion throws on them).
TEST_F(ImageExport, FoldersNamedOutsideAsciiLoadAndExport)
{
    const std::vector<uint8_t> jpeg = ReadAll(dir->path() / "q64x48.jpg");
    for (const char* folder : {"Fälle", "Straße", "Папка"}) {
        SCOPED_TRACE(folder);
        const std::string f(folder);
        std::filesystem::create_directories(data / f);
        std::ofstream(data / f / "Bild ä.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        std::wstring error;
        // This constructor reports a load failure through error, so an empty text together with
        // format code 1, JPEG, shows that the file was opened and recognised.
        kImage img(data.File(f + "/Bild ä.jpg"), WorldRect{0, 48, 64, 0}, error, nullptr);
        EXPECT_EQ(error, L"");
        ASSERT_EQ(img.FormatCode, 1);
        // The bytes as they came, and the decoded picture through the dialog's check.
        host.answer = data.File(f + "/Kopie ß.jpg");
        EXPECT_TRUE(img.Exec_Export(false, nullptr, nullptr));
        EXPECT_EQ(host.error, L"");
        EXPECT_EQ(ReadAll(data / f / "Kopie ß.jpg"), jpeg);
        ASSERT_TRUE(img.EnsureDecoded(error)) << error;
        const auto shown = ShownExportFilters({{1, L"JPEG", L"*.jpg"}, {2, L"PNG", L"*.png"}});
        std::wstring written;
        // Position 2 is PNG, so the typed .jpg is kept and .png is added, here behind a name
        // outside ASCII.
        EXPECT_FALSE(ImageExportFileNameOK(img.DecodedImage(), shown, data.File(f + "/ü.jpg"), 2, &written));
        EXPECT_EQ(written, data.File(f + "/ü.jpg.png"));
        EXPECT_EQ(Pillow(data / f / "ü.jpg.png").substr(0, 9), "PNG 64 48");
    }
}

TEST_F(ImageExport, LinkedFilesOpenOnlyWhenPlainAndPresent)
{
    // The opener is replaced by a program that does nothing and succeeds, so no desktop
    // application starts during the test.
    SetDesktopOpener("/bin/true");
    const std::filesystem::path plain = data / "note.txt", exe = data / "run.sh";
    std::ofstream(plain) << "x";
    std::ofstream(exe) << "#!/bin/sh\n";
    ::chmod(exe.c_str(), 0755);
    EXPECT_TRUE(OpenWithDesktop(plain.wstring()));
    // The execute permission alone makes this file refused; the folder, the missing file and the
    // empty path below fail because none is a plain file.
    EXPECT_FALSE(OpenWithDesktop(exe.wstring()));
    EXPECT_FALSE(OpenWithDesktop(data.File()));
    EXPECT_FALSE(OpenWithDesktop(data.File("missing.txt")));
    EXPECT_FALSE(OpenWithDesktop(L""));
    SetDesktopOpener("");
}

} // namespace
