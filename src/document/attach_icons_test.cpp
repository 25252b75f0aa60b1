/*
 * Tests the icon handler through the real attachment save and load, on case files in temporary
 * folders. One test follows a bitmap icon into its stream and back, one checks when a stale icon
 * is made again, and one serves link icons from a links file. Much of what they set is
 * process-wide (icon handler, shape makers, folder provider), so it is undone by destructors or at
 * the end of the test.
 */
#include "document/attach_icons.h"

#include <algorithm>

#include "core/file_util.h"
#include "document/doc_storage_test_util.h"
#include "document/dossek_doc.h"
#include "drawing/drawing.h"
#include "drawing/workbook_coll.h"
#include "figures/bitmap_shape.h"
#include "tests/support/wide_path.h"

using namespace doc_test;

namespace {

constexpr wchar_t kGuid[] = L"A0000000-0000-0000-0000-00000000000A";

// "BM" and 200 bytes of a rising pattern: 3, 10, 17 and so on, wrapping at 256. It is long and
// regular enough that finding it inside another stream can be no accident.
const std::vector<uint8_t>& IconBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b{'B', 'M'};
        for (int i = 0; i < 200; ++i)
            b.push_back(uint8_t(i * 7 + 3));
        return b;
    }();
    return bytes;
}

// Builds a workbook with one scene that has an "Image" layer, and gives it the GUID of the storage
// made by IconCase, by which the save finds that storage. The caller receives a raw pointer and
// passes it to the collection.
kWrkBk* PhotoAttachment(std::unique_ptr<kShape> icon, const std::wstring& iconCount)
{
    auto* w = new kWrkBk();
    w->SetProperty(60, kGuid);
    w->SetProperty(8, L"photo.jpg");
    auto* page = new kDrawing(L"Photo", DgmScale());
    page->AddLayer(L"Image");
    page->SetIconShape(std::move(icon));
    page->SetProperty(83, iconCount);
    w->Scenes().AddTail(page);
    return w;
}

kBM* Icon(const kAttachColl& coll)
{
    return dynamic_cast<kBM*>(coll.Workbooks()[0]->GetSceneAt(0)->GetIconShape());
}

// Installs the program's icon handler and takes it away again.
struct InstalledIcons {
    InstalledIcons() { InstallAttachmentIcons(); }
    ~InstalledIcons() { SetAttachmentIcons(nullptr); }
};

// A case file whose "Attachments" holds the storage "one" of the attachment kGuid, with
// the icon handler installed.
struct IconCase {
    // The member order matters: env is built from dir, and destruction runs backwards, closing the
    // root storage first and removing the folder last.
    explicit IconCase(const char* name) : dir(name), env(dir)
    {
        root = CreateCaseFile(dir / "case.vqs");
        AddAttachmentStorage(*root, L"one", kGuid, "jpeg");
    }
    TempDir dir;
    StorageEnv env;
    InstalledIcons icons;
    StoragePtr root;
};

// Gives an empty vector when a storage cannot be opened, so a failure shows up as a mismatch in
// the caller's comparison.
std::vector<uint8_t> Thumbnail(IStorage& root)
{
    StoragePtr att, sub;
    if (FAILED(root.OpenStorage(L"Attachments", DossekStorage::kModeRead, att)) ||
        FAILED(att->OpenStorage(L"one", DossekStorage::kModeRead, sub)))
        return {};
    const std::string bytes = ReadStream(*sub, L"Thumbnail");
    return {bytes.begin(), bytes.end()};
}

bool Holds(const std::string& haystack, const std::vector<uint8_t>& needle)
{
    // Both sides are compared as unsigned bytes; where char is signed, a value such as 0xEC would
    // otherwise be -20 on one side and 236 on the other.
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                       [](char a, uint8_t b) { return uint8_t(a) == b; }) != haystack.end();
}

} // namespace

// Saves a photo with a bitmap icon, looks at what landed in the streams, then loads it three ways:
// with thumbnails, without them, and after the stream was deleted.
TEST(AttachmentIcons, BitmapIconLivesInTheThumbnailStreamAndComesBackOnOpen)
{
    IconCase file("attach_icons_test");
    StoragePtr& root = file.root;
    kAttachColl coll;
    coll.InsertAt(PhotoAttachment(std::make_unique<kBM>(WorldRect{0, 100, 100, 0}, IconBytes()), L"0"), 0);
    kAttachmentState state;
    std::wstring error, warning;
    ASSERT_EQ(AttachmentWorkbooksSave(root.get(), coll, state, error, warning), 1) << error;
    ASSERT_EQ(root->Commit(), S_OK);

    EXPECT_EQ(Thumbnail(*root), IconBytes());
    StoragePtr att, sub;
    ASSERT_EQ(root->OpenStorage(L"Attachments", DossekStorage::kModeRead, att), S_OK);
    ASSERT_EQ(att->OpenStorage(L"one", DossekStorage::kModeRead, sub), S_OK);
    // The save leaves its marks on the icon in memory as well: the attachment's GUID as path and
    // the stream's name in property 11201. LoadThumbnail needs both to find the picture again.
    EXPECT_EQ(Icon(coll)->Path(), kGuid);
    EXPECT_EQ(Icon(coll)->GetProperty(11201), L"Thumbnail");
    // the workbook archives the icon's stream, not its bytes
    EXPECT_FALSE(Holds(ReadStream(*sub, L"WorkBk"), IconBytes()));
    // Let go, child before parent, because the load below opens the same storages itself.
    sub.reset();
    att.reset();

    kAttachColl loaded;
    EXPECT_EQ(AttachmentWorkbooksLoad(root.get(), loaded, state, L"case.vqs", true, error), 1);
    ASSERT_EQ(loaded.Workbooks().size(), 1u);
    EXPECT_EQ(Icon(loaded)->Bytes(), IconBytes());
    EXPECT_EQ(Icon(loaded)->GetBounds(), Icon(coll)->GetBounds());
    // With thumbnails off, the icon shape is still loaded but has no bytes. The same collection
    // can be used again because a load empties it first.
    EXPECT_EQ(AttachmentWorkbooksLoad(root.get(), loaded, state, L"case.vqs", false, error), 1);
    EXPECT_TRUE(Icon(loaded)->Bytes().empty());

    // a case without the stream opens with an empty icon
    ASSERT_EQ(root->OpenStorage(L"Attachments", DossekStorage::kModeReadWrite, att), S_OK);
    ASSERT_EQ(att->OpenStorage(L"one", DossekStorage::kModeReadWrite, sub), S_OK);
    ASSERT_EQ(sub->DestroyElement(L"Thumbnail"), S_OK);
    sub.reset();
    att.reset();
    EXPECT_EQ(AttachmentWorkbooksLoad(root.get(), loaded, state, L"case.vqs", true, error), 1);
    ASSERT_EQ(loaded.Workbooks().size(), 1u);
    EXPECT_TRUE(Icon(loaded)->Bytes().empty());
}

// Saves three attachments with different icon counts and checks the icon, its count and the stored
// stream afterwards.
TEST(AttachmentIcons, AStaleIconIsMadeAgainFromTheImageLayerWhenSaved)
{
    // A copy, taken before the makers are replaced. Restore refers to it and is declared later, so
    // it runs while the copy still exists, also when an ASSERT leaves the test early.
    const kSceneShapeMakers saved = kDrawing::SceneShapeMakers();
    kSceneShapeMakers makers = saved;
    // Stands in for the real drawing of the layer. The result is recognisable by IconBytes, and
    // other layers get no icon.
    makers.imageLayerIcon = [](const kLayer& layer, CDossekDoc*) -> kShape* {
        return layer.GetName() == L"Image" ? new kBM(WorldRect{0, 50, 50, 0}, IconBytes()) : nullptr;
    };
    kDrawing::SetSceneShapeMakers(makers);
    struct Restore {
        const kSceneShapeMakers& makers;
        ~Restore() { kDrawing::SetSceneShapeMakers(makers); }
    } restore{saved};

    // A new scene has change counter 0. An icon count of 4 therefore differs and the icon is
    // remade, while a count of 0 matches and the old five bytes stay.
    struct Case {
        const char* what;
        bool icon;
        const wchar_t* iconCount;
        bool remade;
    } cases[] = {
        {"icon older than its scene", true, L"4", true},
        {"icon of the scene's count", true, L"0", false},
        {"no icon", false, L"4", false},
    };
    for (const Case& c : cases) {
        IconCase file("attach_icons_stale_test");
        StoragePtr& root = file.root;
        kAttachColl coll;
        const std::vector<uint8_t> old{'B', 'M', 1, 2, 3};
        coll.InsertAt(PhotoAttachment(c.icon ? std::make_unique<kBM>(WorldRect{0, 10, 10, 0}, old) : nullptr,
                                      c.iconCount),
                      0);
        kAttachmentState state;
        std::wstring error, warning;
        ASSERT_EQ(AttachmentWorkbooksSave(root.get(), coll, state, error, warning), 1) << c.what << error;
        kDrawing* page = coll.Workbooks()[0]->GetSceneAt(0);
        auto* icon = dynamic_cast<kBM*>(page->GetIconShape());
        EXPECT_EQ(icon != nullptr, c.icon) << c.what;
        // Without an icon the save must not invent one, and there is nothing more to compare.
        if (!icon)
            continue;
        EXPECT_EQ(icon->Bytes() == IconBytes(), c.remade) << c.what;
        // A remade icon takes over the scene's count, so the next save would see it as current.
        EXPECT_EQ(page->GetProperty(83), c.remade ? L"0" : c.iconCount) << c.what;
        // The stream is written whether or not the icon was remade.
        EXPECT_EQ(Thumbnail(*root), icon->Bytes()) << c.what;
    }
}

// Asks for the same link icon before and after the links file exists, then for one the file does
// not hold.
TEST(AttachmentIcons, LinkIconScenesComeFromTheLinksFileOfTheSystemFolder)
{
    TempDir dir("link_icon_scenes");
    // The system folder is pointed at the temporary one. The lambda holds dir by reference, so the
    // provider has to be cleared before the test ends.
    FileUtil::SetFolderProvider({{}, [&] { return W(dir.path()); }, {}});
    // Simple replacements that clone the shapes, so the test depends on the scene lookup and not
    // on how symbols are drawn.
    kDrawing::SetSymbolShapeBuilder([](kLayer& l, const DgmScale&, kDrawing&) {
        return std::unique_ptr<kShape>(l.GetShapes().Shapes().front()->Clone());
    });
    kLayer::SetLinkSymbolMaker([](const kShape& s, const std::wstring&) { return std::unique_ptr<kShape>(s.Clone()); });
    InstallLinkIconScenes();

    kDrawing vehicle(L"Car", DgmScale());
    vehicle.SetProperty(82, L"5");
    kLayer* layer = vehicle.AddLayer(L"Symbols");
    EXPECT_EQ(layer->CreateLinkIcon(vehicle, L"CAMERA", L"guid"), nullptr);  // no links file yet

    CDossekDoc links;
    // The icon CAMERA is looked up under the scene name CAMERA_P.
    auto* scene = new kDrawing(L"CAMERA_P", DgmScale());
    scene->AddLayer(L"Symbol")->AddShape(new kBM(WorldRect{0, 100, 100, 0}, IconBytes()), false);
    links.GetWorkbook()->Scenes().AddTail(scene);
    ASSERT_TRUE(links.StoreToFile(W(dir / "links.qlms")));

    // The same call as before now succeeds: a missing file is not remembered, since the source
    // opens it anew each time.
    std::unique_ptr<kShape> icon = layer->CreateLinkIcon(vehicle, L"CAMERA", L"guid");
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(dynamic_cast<kBM*>(icon.get()), nullptr);
    EXPECT_EQ(layer->CreateLinkIcon(vehicle, L"ARROW", L"guid"), nullptr);  // no ARROW_P scene

    kLayer::SetLinkSceneSource(nullptr);
    kLayer::SetLinkSymbolMaker(nullptr);
    kDrawing::SetSymbolShapeBuilder(nullptr);
    FileUtil::SetFolderProvider({});
}
