// The image shape: archives of every schema written by an independent struct script,
// attachment streams read back by python3-olefile, quarter turns checked pixel by pixel
// (decoded and drawn), enhancement, icons, the display cache and the undo steps.
#include <numbers>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/appdata_path.h"
#include "core/log.h"
#include "drawing/layer.h"
#include "figures/bitmap_shape.h"
#include "figures/wrap_test_support.h"
#include "lines/image.h"
#include "lines/lines_test_util.h"
#include "platform/archive/archive.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/storage/compound_file.h"
#include "platform/win32/unicode.h"
#include "shapes/broadcast.h"
#include "shapes/cmd.h"
#include "tests/support/archive_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace archive_fixtures;
const std::wstring kGuid = L"{0A1B2C3D-0000-4000-8000-00000000ABCD}";

// Storage names are at most 31 characters: the GUID's first group names it here.
std::wstring StorageName(const std::wstring& guid)
{
    return guid.substr(1, 8);
}

// A host that reads attachment streams from a compound file: <guid>/<stream>.
class FileHost : public kImageHost {
public:
    std::filesystem::path file;
    int reads = 0;
    std::vector<std::pair<int, std::wstring>> sent;
    std::vector<bool> sentFileExisted;
    std::wstring error, info;
    bool propertiesMode = false;
    kImageHost* previous = nullptr;
    FileHost() { previous = SetImageHost(this); }
    ~FileHost() override { SetImageHost(previous); }

    bool ReadAttachmentStream(CDossekDoc*, const std::wstring& guid, const std::wstring& stream,
                              std::vector<uint8_t>& out, std::wstring& err) override
    {
        ++reads;
        StoragePtr root, sub;
        StreamPtr s;
        if (FAILED(StgOpenStorage(file, STGM_READ | STGM_SHARE_DENY_WRITE, root)) ||
            FAILED(root->OpenStorage(StorageName(guid), STGM_READ | STGM_SHARE_EXCLUSIVE, sub)) ||
            FAILED(sub->OpenStream(stream, STGM_READ | STGM_SHARE_EXCLUSIVE, s)) || FAILED(s->ReadAll(out))) {
            err = L"Unable to open " + guid;
            return false;
        }
        return true;
    }
    intptr_t SendMainMessage(int message, intptr_t, const std::wstring& text) override
    {
        sent.push_back({message, text});
        std::error_code ec;
        sentFileExisted.push_back(std::filesystem::is_regular_file(std::filesystem::path(text), ec));
        return 1;
    }
    void ShowError(const std::wstring& t) override { error = t; }
    std::wstring saveAs;  // the save dialog's answer; empty: cancel
    bool RunSaveDialog(ImageSaveRequest&, std::wstring& chosen) override
    {
        chosen = saveAs;
        return !saveAs.empty();
    }
    void ShowInformation(const std::wstring& t) override { info = t; }
    bool IsPropertiesMode() const override { return propertiesMode; }
};

class ImageFixtures : public ScriptFixtures {
protected:
    static void SetUpTestSuite() { WriteFixtures("lines-img/write_fixtures.py"); }
    static std::wstring Path(const std::string& name) { return W(dir->path() / name); }
    static std::wstring W(const std::filesystem::path& p) { return p.wstring(); }
    static kImage* AsImage(std::unique_ptr<kShape>& s) { return dynamic_cast<kImage*>(s.get()); }
    // An image of the file in a rectangle (no decoding yet).
    static std::unique_ptr<kImage> FromFile(const std::string& name, const WorldRect& r)
    {
        auto img = std::make_unique<kImage>(Path(name), r);
        return img;
    }
};

TEST_F(ImageFixtures, EverySchemaLoadsAndStoresAsSix)
{
    struct Case {
        const char* name;
        int16_t b, c, m, v;
        bool guid;
        const char* storesAs;
    } cases[] = {
        {"img_s1", 0, 0, 0, 100, false, nullptr},
        {"img_s2", 0, 0, 0, 100, false, nullptr},
        {"img_s3", 0, 0, 0, 100, false, nullptr},
        {"img_s4", 10, -20, 30, 100, false, "img_s4_as6"},
        {"img_s5", 1, 2, 3, 100, true, nullptr},
        {"img_s6", 5, 6, 7, 40, false, "img_s6"},
        {"img_s6_guid_nobytes", 0, 0, 0, 70, true, "img_s6_guid_nobytes"},
    };
    const auto png = ReadAll(dir->path() / "quadrants.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<kShape> s = Load(Bytes(c.name));
        kImage* img = AsImage(s);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->FormatCode, 3);
        EXPECT_EQ(img->Brightness, c.b);
        EXPECT_EQ(img->Contrast, c.c);
        EXPECT_EQ(img->Midtones, c.m);
        EXPECT_EQ(img->Visibility, c.v);
        EXPECT_EQ(img->GetAttachmentGuid(), c.guid ? kGuid : L"");
        if (std::string(c.name) != "img_s6_guid_nobytes") {
            EXPECT_EQ(img->ImageBytes(), png);
        }
        EXPECT_EQ(img->Qry_DimensionString(), L"_height_=100;_width_=200");
        if (c.storesAs) {
            EXPECT_EQ(Store(*img), Bytes(c.storesAs));
        }
    }
    for (const char* bad : {"img_bad_count", "img_s7"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Load(Bytes(bad)), ArchiveException);
    }
}

TEST_F(ImageFixtures, CaseSavesKeepAttachedBytesOutOthersCarryThem)
{
    std::unique_ptr<kShape> s = Load(Bytes("img_s5"));
    kImage* img = AsImage(s);
    ASSERT_TRUE(img && !img->ImageBytes().empty());
    int document = 0;
    CArchive save;
    save.m_pDocument = &document;
    save.WriteObject(img);
    std::unique_ptr<kShape> saved = Load(save.TakeStoredBytes());
    EXPECT_TRUE(AsImage(saved)->ImageBytes().empty());
    EXPECT_EQ(AsImage(saved)->GetAttachmentGuid(), kGuid);
    // Undo snapshots and clipboard blocks carry the bytes.
    std::unique_ptr<kShape> snap = LoadObjectFromMemory(SaveObjectToMemory(*img).get());
    EXPECT_EQ(AsImage(snap)->ImageBytes(), img->ImageBytes());
    // Without bytes a clone keeps the GUID and the flags; with them it drops the lock.
    img->Exec_FlagSet(1, kImage::PositionLocked, true);
    std::unique_ptr<kShape> c1(img->Clone());
    EXPECT_FALSE(c1->Qry_Flag(1, kImage::PositionLocked));
    EXPECT_EQ(AsImage(c1)->GetAttachmentGuid(), L"");
    saved->Exec_FlagSet(1, kImage::PositionLocked, true);
    std::unique_ptr<kShape> c2(saved->Clone());
    EXPECT_TRUE(c2->Qry_Flag(1, kImage::PositionLocked));
    EXPECT_EQ(AsImage(c2)->GetAttachmentGuid(), kGuid);
}

// Colours of the four quadrant pixels: top-left, top-right, bottom-left, bottom-right.
std::array<COLORREF, 4> Corners(const CISImageEx& img)
{
    const uint32_t w = img.GetWidth() - 1, h = img.GetHeight() - 1;
    return {img.GetPixelColor(0, 0), img.GetPixelColor(w, 0), img.GetPixelColor(0, h), img.GetPixelColor(w, h)};
}

TEST_F(ImageFixtures, PictureTurnsCounterClockwiseWithItsFigure)
{
    struct Case {
        double degrees;
        int16_t decodedAt;
        std::array<COLORREF, 4> corners;
    } cases[] = {
        {0, 0, {kRed, kGreen, kBlue, kWhite}},
        {90, 90, {kGreen, kWhite, kRed, kBlue}},
        {180, 180, {kWhite, kBlue, kGreen, kRed}},
        {270, 270, {kBlue, kRed, kWhite, kGreen}},
        {30, 30, {kRed, kGreen, kBlue, kWhite}},
        {359.6, 0, {kRed, kGreen, kBlue, kWhite}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        auto img = FromFile("quadrants.png", WorldRect{-100, 100, 100, -100});
        img->SetFigure(new cfRect(SPoint(0, 0), 200, 200, c.degrees * std::numbers::pi / 180));
        std::wstring error;
        ASSERT_TRUE(img->EnsureDecoded(error)) << error;
        EXPECT_EQ(img->DecodedRotation(), c.decodedAt);
        EXPECT_EQ(Corners(img->DecodedImage()), c.corners);
    }
}

TEST_F(ImageFixtures, DrawnPictureHasItsTopRowAtTheWorldTop)
{
    for (double degrees : {0.0, 90.0}) {
        SCOPED_TRACE(degrees);
        wtCanvas canvas(100, 100);
        // World (10..90, -10..-90) is device (10..90, 10..90).
        auto img = FromFile("quadrants.png", WorldRect{10, -10, 90, -90});
        img->SetFigure(new cfRect(SPoint(50, -50), 80, 80, degrees * std::numbers::pi / 180));
        img->Draw(*canvas.dc);
        const std::array<COLORREF, 4> got{canvas.Px(20, 20), canvas.Px(80, 20), canvas.Px(20, 80), canvas.Px(80, 80)};
        const std::array<COLORREF, 4> want = degrees == 0 ? std::array<COLORREF, 4>{kRed, kGreen, kBlue, kWhite}
                                                          : std::array<COLORREF, 4>{kGreen, kWhite, kRed, kBlue};
        EXPECT_EQ(got, want);
        EXPECT_EQ(img->CacheState(), 1);
    }
}

TEST_F(ImageFixtures, EnhancementAndVisibility)
{
    struct Case {
        int16_t b, c, m, v;
        uint8_t redChannel, blueOfRed;  // of the red pixel: its red and blue values
    } cases[] = {
        {0, 0, 0, 100, 255, 0},
        {0, 0, 0, 0, 255, 255},      // invisible: white
        {0, 0, 0, 50, 255, 128},     // half way to white
        {-100, 0, 0, 100, 0, 0},     // darkest
        {0, 0, -100, 100, 255, 0},   // gamma 0.01 keeps 0 and 255
        {0, -100, 0, 100, 128, 128}, // no contrast: mid grey
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.b << "," << c.c << "," << c.m << "," << c.v);
        auto img = FromFile("quadrants.png", WorldRect{0, 2, 2, 0});
        img->SetEnhancement(c.b, c.c, c.m);
        img->SetVisibility(c.v);
        std::wstring error;
        ASSERT_TRUE(img->EnsureDecoded(error));
        CISImageEx out;
        ASSERT_TRUE(img->MakeProcessed(out));
        const uint8_t* red = out.Row(0);
        EXPECT_NEAR(red[0], c.redChannel, 1);
        EXPECT_NEAR(red[2], c.blueOfRed, 1);
    }
    // Gamma never falls below 0.01: mid grey almost black at midtones -100.
    auto img = FromFile("quadrants.png", WorldRect{0, 2, 2, 0});
    CISImageEx grey;
    grey.Allocate(1, 1, 24);
    std::fill(grey.Pixels(), grey.Pixels() + 3, uint8_t(128));
    img->SetEnhancement(0, 0, -100);
    img->ApplyEnhancement(grey);
    EXPECT_EQ(grey.Pixels()[0], 0);
}

TEST_F(ImageFixtures, EffectWordsRecordTwoStepsThatMerge)
{
    wtDrawing d;
    auto* img = FromFile("quadrants.png", WorldRect{0, 2, 2, 0}).release();
    img->SetEnhancement(10, 0, 0);
    d.Shapes().AddTail(img);
    const uint32_t id = uint32_t(img->GetId());
    kToolContext ctx;
    kCmdMachine m(&d);
    m.PushId(1);
    m.PushId(id);
    event_shapeAttrib e(&ctx, L"IE_CONT", L"", L"", L"", 40, 1, 0);
    img->Exec_Command(e, m);
    ASSERT_EQ(m.CommandCount(), 2u);
    EXPECT_NE(dynamic_cast<kCmdImageVisibility*>(m.Command(1)), nullptr);
    EXPECT_EQ(img->Contrast, 0);  // the steps change the image when they run
    ASSERT_TRUE(m.Execute(ctx));
    EXPECT_EQ(img->Brightness, 10);
    EXPECT_EQ(img->Contrast, 40);
    EXPECT_EQ(img->Visibility, 100);
    m.Undo(ctx);
    EXPECT_EQ(img->Contrast, 0);
    // A slider run: bit 0 absorbs, bit 1 continues.
    kCmdImageEffect first(&d, m.GetPath(), L"Adjust Contrast", 1, {10, 0, 0, 100}, {10, 5, 0, 100});
    kCmdImageEffect next(&d, m.GetPath(), L"Adjust Contrast", 3, {10, 5, 0, 100}, {10, 10, 0, 100});
    EXPECT_TRUE(first.Matches(&next));
    kCmdImageEffect other(&d, m.GetPath(), L"Adjust Contrast", 0, {10, 5, 0, 100}, {10, 10, 0, 100});
    EXPECT_FALSE(first.Matches(&other));
    // Unknown words do nothing.
    kCmdMachine m2(&d);
    event_shapeAttrib x(&ctx, L"IE_XX", L"", L"", L"", 40, 0, 0);
    img->Exec_Command(x, m2);
    event_shapeAttrib y(&ctx, L"FILLCOLOR", L"", L"", L"", 40, 0, 0);
    img->Exec_Command(y, m2);
    EXPECT_EQ(m2.CommandCount(), 0u);
}

TEST_F(ImageFixtures, IconsOfSmallAndLargePictures)
{
    struct Case {
        const char* file;
        LONG w, h;
    } cases[] = {{"q40x30.png", 100, 36}, {"q400x200.png", 100, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto img = FromFile(c.file, WorldRect{0, 10, 10, 0});
        std::unique_ptr<kBM> icon(img->CreateBitmapShape(nullptr));
        ASSERT_NE(icon, nullptr);
        const CBitmap* bmp = icon->GetBitmap();
        ASSERT_NE(bmp, nullptr);
        EXPECT_EQ(bmp->GetSize().cx, c.w);
        EXPECT_EQ(bmp->GetSize().cy, c.h);
        if (c.w == 100 && c.h == 36) {
            EXPECT_EQ(bmp->GetPixel(29, 3), kWhite);
            EXPECT_EQ(bmp->GetPixel(30, 3), kRed);
            EXPECT_EQ(bmp->GetPixel(30, 2), kWhite);
        }
    }
}

TEST_F(ImageFixtures, FilesThatAreNoPictures)
{
    kImage img;
    std::wstring error;
    const std::wstring text = Path("not_an_image.txt");
    EXPECT_FALSE(img.Exec_LoadMemfileFromExternalFile(text, error));
    EXPECT_EQ(error, L"Import error: unrecognized file format  (" + text + L")");
    EXPECT_TRUE(img.ImageBytes().empty());
    EXPECT_EQ(img.FormatCode, 0);
    kImage missing(Path("nothing.png"), WorldRect{0, 1, 1, 0}, error, nullptr);
    EXPECT_EQ(error, L"Unable to open " + Path("nothing.png"));
    kImage jpeg(Path("q64x48.jpg"), WorldRect{0, 48, 64, 0}, error, nullptr);
    EXPECT_EQ(error, L"");
    EXPECT_EQ(jpeg.FormatCode, 1);
    EXPECT_EQ(jpeg.DecodedImage().GetWidth(), 64u);
    EXPECT_EQ(jpeg.GetProperty(kImage::kFileProperty), Path("q64x48.jpg"));
    // EXIF orientation is not applied: figures were sized from the raw pixel grid.
    kImage turned(Path("q64x48_exif6.jpg"), WorldRect{0, 48, 64, 0}, error, nullptr);
    EXPECT_EQ(error, L"");
    EXPECT_EQ(turned.DecodedImage().GetWidth(), 64u);
    EXPECT_EQ(turned.DecodedImage().GetHeight(), 48u);
    // Bytes that do not decode draw nothing and say nothing.
    std::vector<uint8_t> junk(50, 7);
    kImage broken(std::move(junk), WorldRect{0, 10, 10, 0});
    wtCanvas canvas(20, 20);
    broken.Draw(*canvas.dc);
    EXPECT_FALSE(broken.EnsureDecoded(error));
    EXPECT_EQ(canvas.Px(5, 5), kWhite);
}

// A file that cannot be opened says so with its cause, in the error text and in the log;
// one that opens but holds no picture is an unrecognised format.
TEST_F(ImageFixtures, AFileThatCannotBeOpenedIsNoFormatError)
{
    TempDir folder("image_open");
    std::filesystem::create_directory(folder.path() / "photo.jpg");
    const std::wstring open = L"File open error: ", unknown = L"Import error: unrecognized file format  (";
    const struct {
        std::wstring path;
        std::wstring expected;  // the error text's start
        const char* cause;      // in the text and the log; null: nothing logged
    } cases[] = {
        {Path("not_an_image.txt"), unknown + Path("not_an_image.txt") + L")", nullptr},
        {Path("nothing.png"), open + Path("nothing.png") + L"\n", "No such file or directory"},
        {W(folder.path() / "photo.jpg"), open + W(folder.path() / "photo.jpg") + L"\n", "Is a directory"},
    };
    for (const auto& c : cases) {
        TempDir logs("image_open_log");
        Log::Logger& logger = Log::GetLogger();
        const uint32_t mask = logger.GetMask();
        logger.SetMask(Log::kDefaultMask);
        logger.InitLogFile(Unicode::FromUtf8(logs.path().string()), 0, L"img");
        kImage img;
        std::wstring error = L"stale";
        EXPECT_FALSE(img.Exec_LoadMemfileFromExternalFile(c.path, error));
        logger.Flush();
        std::ifstream in(Unicode::ToUtf8(logger.GetLogFilePath()), std::ios::binary);
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        logger.Close();
        logger.SetMask(mask);
        const std::string path = Unicode::ToUtf8(c.path);
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << Unicode::ToUtf8(error);
        EXPECT_TRUE(img.ImageBytes().empty());
        EXPECT_EQ(img.FormatCode, 0);
        if (c.cause) {
            EXPECT_NE(error.find(Unicode::FromUtf8(c.cause)), std::wstring::npos) << Unicode::ToUtf8(error);
            EXPECT_NE(log.find("[EXC]"), std::string::npos) << log;
            EXPECT_NE(log.find("File open error: " + path), std::string::npos) << log;
            EXPECT_NE(log.find(c.cause), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("[EXC]"), std::string::npos) << log;
        }
    }
}

// Decoding failures name their cause: no format, no bytes, a format the reader does not
// support (with the code), or the reader's own text.
TEST_F(ImageFixtures, DecodeErrorsNameTheirCause)
{
    std::vector<uint8_t> psb{'8', 'B', 'P', 'S', 0, 2};  // a large-document PSD: version 2
    psb.resize(40, 0);
    const std::wstring uninitialised = LoadResString(5186), unsupported = LoadResString(5185);
    struct Case {
        int32_t format;
        std::vector<uint8_t> bytes;
        std::wstring error;  // empty: any text that is none of the others
    } cases[] = {
        {0, {1, 2, 3}, uninitialised},
        {3, {}, uninitialised + L" (2)"},
        {22, psb, unsupported + L" (22)"},
        {3, std::vector<uint8_t>(50, 7), L""},
    };
    for (const Case& c : cases) {
        kImage img(std::vector<uint8_t>(c.bytes), WorldRect{0, 10, 10, 0});
        img.FormatCode = c.format;
        std::wstring error = L"stale";
        EXPECT_FALSE(img.Decode(90, error)) << c.format;
        if (c.error.empty()) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(error.find(uninitialised), std::wstring::npos);
            EXPECT_EQ(error.find(unsupported), std::wstring::npos);
        } else {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(img.DecodedImage().GetWidth(), 0u);
        EXPECT_EQ(img.DecodedRotation(), 0);
    }
}

TEST_F(ImageFixtures, AttachmentStreamHoldsTheBytesUntilFirstUse)
{
    FileHost host;
    TempDir tmp("image_attach");
    host.file = tmp / "case.cfb";
    auto img = FromFile("quadrants.png", WorldRect{0, 0, 20, -20});
    const std::vector<uint8_t> bytes = img->ImageBytes();
    {
        StoragePtr root, sub;
        ASSERT_TRUE(SUCCEEDED(StgCreateDocfile(host.file, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root)));
        ASSERT_TRUE(SUCCEEDED(root->CreateStorage(StorageName(kGuid), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, sub)));
        ASSERT_TRUE(img->StoreToAttachmentStorage(*sub, kGuid, L""));
        ASSERT_TRUE(SUCCEEDED(root->Commit()));
    }
    EXPECT_TRUE(img->ImageBytes().empty());
    EXPECT_EQ(img->GetAttachmentGuid(), kGuid);
    EXPECT_EQ(img->GetProperty(kImage::kStreamProperty), L"Contents");
    // An independent reader finds the bytes.
    const std::string cmd = "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                            "sys.stdout.buffer.write(o.openstream(['" +
                            std::string("0A1B2C3D") + "','Contents']).read())\" " +
                            host.file.string() + " > " + (tmp / "out.bin").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(ReadAll(tmp / "out.bin"), bytes);

    // First drawing reads them; FRIMGMEM drops them again; the next drawing re-reads.
    wtCanvas canvas(40, 40);
    int doc = 0;
    canvas.dc->m_document = reinterpret_cast<CDossekDoc*>(&doc);
    img->Draw(*canvas.dc);
    EXPECT_EQ(host.reads, 1);
    EXPECT_EQ(img->ImageBytes(), bytes);
    EXPECT_EQ(canvas.Px(1, 1), kRed);
    kBroadcastResources record;
    img->Ntfy_Broadcast(L"frImgMem", L"", record);
    EXPECT_TRUE(img->ImageBytes().empty());
    EXPECT_EQ(img->DecodedImage().GetWidth(), 0u);
    img->Draw(*canvas.dc);
    EXPECT_EQ(host.reads, 2);
    // Saving the original after the bytes were released writes them, read back.
    img->UncacheImage();
    ASSERT_TRUE(img->ImageBytes().empty());
    host.saveAs = (tmp / "original.png").wstring();
    EXPECT_TRUE(img->Exec_Export(false, reinterpret_cast<CDossekDoc*>(&doc), nullptr));
    EXPECT_EQ(ReadAll(tmp / "original.png"), bytes);
    EXPECT_EQ(host.reads, 3);
    // Renamed storages re-target the GUID.
    std::map<std::wstring, std::wstring> map{{kGuid, L"{NEW}"}};
    record.guidMap = &map;
    img->Ntfy_Broadcast(std::wstring(BroadcastCode::GuidsAttachReplaced), L"", record);
    EXPECT_EQ(img->GetAttachmentGuid(), L"{NEW}");
    img->UncacheImage();
    std::wstring error;
    EXPECT_FALSE(img->LoadFromDocument(nullptr, error));
    EXPECT_FALSE(error.empty());

    // A stream that cannot be created leaves the bytes with the shape.
    auto keep = FromFile("quadrants.png", WorldRect{0, 20, 20, 0});
    StoragePtr ro;
    ASSERT_TRUE(SUCCEEDED(StgOpenStorage(host.file, STGM_READ | STGM_SHARE_DENY_WRITE, ro)));
    EXPECT_FALSE(keep->StoreToAttachmentStorage(*ro, kGuid, L"Other"));
    EXPECT_EQ(keep->ImageBytes(), bytes);
    EXPECT_EQ(keep->GetAttachmentGuid(), L"");
}

TEST_F(ImageFixtures, DisplayCacheKeepsTheVisiblePartWhenZoomedIn)
{
    wtCanvas canvas(100, 100);
    canvas.dc->m_interactive = 1;
    // Fits: the whole picture at device size.
    auto img = FromFile("q400x200.png", WorldRect{0, 0, 80, -40});
    img->Draw(*canvas.dc);
    EXPECT_EQ(img->CacheState(), 1);
    EXPECT_EQ(img->CacheSize().cx, 80);
    // Much larger than the view: only the visible part plus a quarter margin.
    img->SetFigure(new cfRect(WorldRect{0, 0, 1000, -500}));
    img->Draw(*canvas.dc);
    ASSERT_EQ(img->CacheState(), 2);
    EXPECT_EQ(img->CachePixelRect().left, 0);
    EXPECT_EQ(img->CachePixelRect().top, 0);
    EXPECT_EQ(img->CachePixelRect().right, 50);  // 125 of 1000 units of 400 pixels
    EXPECT_EQ(img->CacheSize().cx, 125);
    EXPECT_EQ(canvas.Px(5, 5), kRed);
    // A small scroll inside the cached part reuses it; the enhancement empties it.
    const RECT before = img->CachePixelRect();
    canvas.dc->ScrollBy(nullptr, -10, 0);
    img->Draw(*canvas.dc);
    EXPECT_EQ(img->CacheState(), 2);
    EXPECT_EQ(img->CachePixelRect().right, before.right);
    img->SetEnhancement(5, 0, 0);
    EXPECT_EQ(img->CacheState(), 0);
}

// A recorded metafile is no window: the whole picture goes in, also when it is far
// larger than the recording's view, and no display cache stays behind.
TEST_F(ImageFixtures, MetafileOutputDrawsTheWholePictureAndKeepsNoCache)
{
    for (const WorldRect r : {WorldRect{10, -10, 90, -90}, WorldRect{0, 0, 4000, -4000}}) {
        SCOPED_TRACE(r.right);
        EmfRecorder emf;
        ASSERT_TRUE(emf.Begin(100, 100, 96, 2646, 2646, L"test"));
        DgmScale pixels(1, 1, 1.0, 1);
        auto img = FromFile("q400x200.png", r);
        {
            SDC dc(&emf, &pixels, 1);
            dc.SetWorldWindow(RECT{0, 0, 100, 100}, SPoint());
            img->Draw(dc);
        }
        EXPECT_EQ(img->CacheState(), 0);
        EXPECT_EQ(emf.GetImage()->GetPixel(20, 20), kRed);
        std::vector<uint8_t> out;
        EXPECT_TRUE(emf.End(out));
    }
}

TEST_F(ImageFixtures, ClipboardCarriesPictureAndShape)
{
    wtUi ui;
    auto img = FromFile("quadrants.png", WorldRect{0, 20, 20, 0});
    img->SetVisibility(0);
    ASSERT_TRUE(img->CopyToClipboard(nullptr, std::vector<uint8_t>(24, 0)));
    CBitmap bmp;
    ASSERT_TRUE(bmp.CreateFromDib(ui.clipboardDib.data(), ui.clipboardDib.size()));
    EXPECT_EQ(bmp.GetPixel(0, 0), kWhite);
    EXPECT_EQ(img->DecodedImage().GetWidth(), 0u);
    DgmScale scale;
    std::vector<std::unique_ptr<kShape>> shapes;
    ReadShapeClipboardBlock(ui.clipboardShapes, scale, shapes);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(dynamic_cast<kImage&>(*shapes[0]).ImageBytes(), img->ImageBytes());
}

TEST_F(ImageFixtures, ImageListFramesAndPackedDibs)
{
    TempDir tmp("image_list");
    kAppdataPath::SetDataFolderProvider([&] { return tmp.File(); });
    // A strip of two 2 x 2 frames read from a bitmap: the second frame is green.
    CISImageEx strip;
    strip.Allocate(4, 2, 24);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            uint8_t* p = strip.Row(y) + 3 * x;
            p[0] = x < 2 ? 255 : 0;
            p[1] = x < 2 ? 0 : 255;
            p[2] = 0;
        }
    kImageStrip list;
    ASSERT_EQ(strip.ToDIB(list.dib), 0u);
    list.imageWidth = 2;
    kImage img;
    std::wstring error;
    ASSERT_TRUE(img.LoadFromImageList(list, 1, SIZE{4, 4}, WorldRect{0, 40, 40, 0}, error)) << error;
    EXPECT_EQ(img.FormatCode, 3);
    ASSERT_TRUE(img.EnsureDecoded(error));
    EXPECT_EQ(img.DecodedImage().GetPixelColor(0, 0), kWhite);
    EXPECT_EQ(img.DecodedImage().GetPixelColor(1, 1), kGreen);
    EXPECT_FALSE(img.LoadFromImageList(list, 2, SIZE{4, 4}, WorldRect{0, 40, 40, 0}, error));
    EXPECT_EQ(error, L"Error occurred while loading an image list element into a kImage object");
    // Filling an image again keeps its enhancement and drops the old decoded picture.
    img.SetEnhancement(20, 0, 0);
    ASSERT_TRUE(img.LoadFromImageList(list, 0, SIZE{6, 6}, WorldRect{0, 40, 40, 0}, error)) << error;
    EXPECT_EQ(img.Brightness, 20);
    EXPECT_EQ(img.DecodedImage().GetWidth(), 0u);
    ASSERT_TRUE(img.EnsureDecoded(error));
    EXPECT_EQ(img.DecodedImage().GetWidth(), 6u);

    // A packed DIB becomes PNG bytes, one pixel a device pixel.
    wtCanvas canvas(50, 50);
    kImage fromDib(list.dib, *canvas.dc, error);
    EXPECT_EQ(error, L"");
    EXPECT_EQ(fromDib.FormatCode, 3);
    EXPECT_EQ(fromDib.GetFigure()->GetBoundRect().right - fromDib.GetFigure()->GetBoundRect().left, 4);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
    kImage bad(std::vector<uint8_t>(10, 1), *canvas.dc, error);
    EXPECT_EQ(error, L"Import error: unrecognized file format");
    // Pictures pasted over a bitmap shape come through the installed maker.
    ASSERT_TRUE(WrapNeighbourMakers::Image());
    std::unique_ptr<kShape> pasted(WrapNeighbourMakers::Image()(list.dib, error));
    EXPECT_EQ(error, L"");
    EXPECT_NE(dynamic_cast<kImage*>(pasted.get()), nullptr);
    kAppdataPath::SetDataFolderProvider(nullptr);
}

TEST_F(ImageFixtures, CommandsMenusAndStatus)
{
    FileHost host;
    auto img = FromFile("quadrants.png", WorldRect{0, 20, 20, 0});
    EXPECT_TRUE(img->Qry_CommandEnabled(33152));
    EXPECT_FALSE(img->Qry_CommandEnabled(33150));
    EXPECT_FALSE(img->Qry_CommandEnabled(33154));
    EXPECT_FALSE(img->Qry_CommandEnabled(33350));
    img->Exec_FlagSet(1, kImage::RotationLocked, true);
    EXPECT_FALSE(img->Qry_CommandEnabled(33156));
    host.propertiesMode = true;
    EXPECT_TRUE(img->Qry_CommandEnabled(33350));
    // The status bar asks the shape's status-text slot: the size without a memo, the
    // memo once there is one.
    const kShape& asShape = *img;
    std::wstring size, status;
    asShape.AppendStatusText(size, DgmScale());
    EXPECT_FALSE(size.empty());
    img->SetProperty(kImage::kMemosProperty, L"a~b~c");
    EXPECT_EQ(img->GetStatusText(), L"a=b=c");
    asShape.AppendStatusText(status, DgmScale());
    EXPECT_EQ(status, L"a=b=c");
    EXPECT_FALSE(img->Qry_AddsRotateHandle());
    img->EnsureDecoded(*std::make_unique<std::wstring>());
    // The window's state notification reaches the image as a shape; only a released
    // drawing (3) drops the decoded picture.
    kShape& shape = *img;
    event_drawWndState scrolled(nullptr, 2);
    shape.Ntfy_DrawWndState(scrolled);
    EXPECT_NE(img->DecodedImage().GetWidth(), 0u);
    // The layer hands a released drawing's notice to each of its shapes.
    kLayer layer;
    kImage* held = img.get();
    layer.AddShape(img.release(), false);
    event_drawWndState released(nullptr, 3);
    layer.Ntfy_DrawWndState(released);
    EXPECT_EQ(held->DecodedImage().GetWidth(), 0u);
    EXPECT_FALSE(held->ImageBytes().empty());  // no GUID: the bytes stay
}

// A dragged picture erases its drag feedback before a scroll and draws it again after.
TEST_F(ImageFixtures, WindowStateRedrawsTheFeedbackOfADraggedImage)
{
    struct RecordingImage : kImage {
        std::vector<int> passes;
        void DrawDragFeedback(SDC&, int pass) override { passes.push_back(pass); }
    } image;
    image.SetFigure(new cfRect(WorldRect{0, 10, 10, 0}));
    SDC dc;
    kToolContext ctx;
    ctx.dc = &dc;
    event_mouse down(&ctx, MouseKind::LeftDown, 0, SPoint(5, 5), SPoint(5, 5));
    image.Ntfy_DragBegin(down);
    ASSERT_TRUE(image.Qry_IsBeingDragged());
    kShape& shape = image;
    for (int state : {0, 1, 2, 3}) {
        event_drawWndState e(&ctx, state);
        shape.Ntfy_DrawWndState(e);
    }
    EXPECT_EQ(image.passes, (std::vector<int>{0, 1}));
}

} // namespace
