/*
 * Runs both converters on small cases made in a temporary folder and checks the files they leave.
 * Archives are built by storing cases as files and packing them with the gsf command-line tool,
 * which makes each file a stream of the same name. SVG output is parsed by short Python commands
 * whose exit code is the result, so both tools must be installed. Between them the tests cover
 * normal items, damaged ones, repeated runs and the placeholder.
 */
#include "interchange/diagram_svg_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "capture/image/is_image.h"
#include "figures/bitmap_shape.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "interchange/briefing_fixture.h"

namespace {

namespace fs = std::filesystem;
using SvgFoldersTest = doc_test::CaseTest;

// A case whose first scene holds one red box on the layer (none: no scene), with the
// text when given.
std::unique_ptr<CDossekDoc> DiagramCase(bool withScene, const std::wstring& layer = L"Streets",
                                        const std::wstring& text = {})
{
    auto doc = std::make_unique<CDossekDoc>();
    doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_SingleDrawing);
    if (withScene) {
        auto* scene = new kDrawing(L"Diagram", DgmScale());
        // Stored as text here; it is the same scene property that marks a drawing as a form
        // elsewhere.
        scene->SetProperty(82, L"9");
        auto* box = new kCfWrap(new cfRect(SPoint(100, 50), 200, 100, 0.0));
        box->GetStyle().SetFillColorRGB(RGB(255, 0, 0), 1, 0);
        kLayer* added = scene->AddLayer(layer);
        added->AddShape(box, false);
        // The text is set by the ids of layer and box, so this comes after the box has been added
        // to its layer.
        if (!text.empty())
            box->SetText(scene, {uint32_t(added->GetId()), uint32_t(box->GetId())}, text);
        doc->GetWorkbook()->Scenes().AddTail(scene);
    }
    return doc;
}

// Builds a command that exits with 0 only if the group under the root has the id "svgroot" and
// exactly one child, with the given layer id. The paths stand in single quotes so that a name with
// a space, such as "Stop Sign.svg", stays one argument.
std::string SvgRootCheck(const fs::path& svg, const std::string& layer)
{
    return "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as ET; ns='{http://www.w3.org/2000/svg}'; "
           "r=ET.parse(sys.argv[1]).getroot(); g=r.find(ns+'g'); "
           "assert r.get('id')=='svgroot' and [x.get('id') for x in g]==[sys.argv[2]], ET.tostring(r)\" '" +
           svg.string() + "' '" + layer + "'";
}

// Of six files two give an SVG. Blank.vqs loads but has no scene, Broken.vqs does not load, and
// noext is a good case that is passed over for its missing extension, as is notes.txt for its own.
TEST_F(SvgFoldersTest, TemplateFolderGivesOneSvgPerDiagramFile)
{
    const fs::path source = dir / "templates", out = dir / "svg";
    fs::create_directories(source);
    fs::create_directories(out);
    ASSERT_TRUE(DiagramCase(true, L"Streets", L"Oak Street")->StoreToFile((source / "Plan.KMW").wstring()));
    ASSERT_TRUE(DiagramCase(true)->StoreToFile((source / "Site.vqs").wstring()));
    ASSERT_TRUE(DiagramCase(false)->StoreToFile((source / "Blank.vqs").wstring()));
    ASSERT_TRUE(DiagramCase(true)->StoreToFile((source / "noext").wstring()));
    std::ofstream(source / "notes.txt") << "notes";
    std::ofstream(source / "Broken.vqs") << "not a case";
    ConvertTemplateFolderToSvg(source.wstring(), out.wstring());
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(out))
        written.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"Plan.svg", "Site.svg"}));
    // The layer was made as "Streets", yet the id expected after storing and loading ends in
    // "Base".
    EXPECT_EQ(std::system(SvgRootCheck(out / "Plan.svg", "korrin-gLayer-Base").c_str()), 0);
    // The box's text, laid out by the one rendering before the SVG is written.
    const std::string textCheck =
        "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as ET; ns='{http://www.w3.org/2000/svg}'; "
        "t=[e.text for e in ET.parse(sys.argv[1]).iter(ns+'text')]; assert t==['Oak Street'], t\" '" +
        (out / "Plan.svg").string() + "'";
    EXPECT_EQ(std::system(textCheck.c_str()), 0);
}

TEST_F(SvgFoldersTest, SymbolArchiveGivesSymbolsAndPlaceholders)
{
    const fs::path streams = dir / "streams", thumbs = dir / "thumbs", out = dir / "svg";
    for (const fs::path& p : {streams, thumbs, out})
        fs::create_directories(p);
    ASSERT_TRUE(DiagramCase(true, L"Symbol")->StoreToFile((streams / "Stop Sign").wstring()));
    std::ofstream(streams / "Damaged") << "not a case";
    std::ofstream(out / "_placeholder.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    const fs::path archive = dir / "symbols.vsa";
    // The command changes into the folder first, so the streams get bare names without a path,
    // which the converter requires.
    const std::string make = "cd '" + streams.string() + "' && gsf createole '" + archive.string() +
                             "' 'Stop Sign' Damaged >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);

    ConvertSymbolArchiveToSvg(archive.wstring(), thumbs.wstring(), out.wstring());
    // The layer id is that of the layer the converter adds for the symbol.
    EXPECT_EQ(std::system(SvgRootCheck(out / "Stop Sign.svg", "korrin-gLayer-Symbol").c_str()), 0);
    ASSERT_TRUE(fs::exists(out / "Damaged.svg"));
    EXPECT_EQ(doc_test::ReadAll(out / "Damaged.svg"), doc_test::ReadAll(out / "_placeholder.svg"));
    // No bitmap icons: no thumbnails, and no ".bmp" left behind.
    EXPECT_TRUE(fs::is_empty(thumbs));
    // A second run keeps an existing placeholder copy and rewrites the symbols.
    std::ofstream(out / "Damaged.svg") << "kept";
    // Removed so that its return shows the second run wrote it again, while the edited Damaged.svg
    // has to stay as it is.
    fs::remove(out / "Stop Sign.svg");
    ConvertSymbolArchiveToSvg(archive.wstring(), thumbs.wstring(), out.wstring());
    EXPECT_EQ(doc_test::ReadAll(out / "Damaged.svg"), "kept");
    EXPECT_TRUE(fs::exists(out / "Stop Sign.svg"));
    // An archive that does not open writes nothing.
    ConvertSymbolArchiveToSvg((dir / "missing.vsa").wstring(), thumbs.wstring(), (dir / "nothing").wstring());
    // The output folder is not created either, because the converter returns before it looks at
    // any element.
    EXPECT_FALSE(fs::exists(dir / "nothing"));
}

// A symbol whose icon is a bitmap gets its PNG thumbnail, and no ".bmp" stays behind.
TEST_F(SvgFoldersTest, BitmapIconGivesPngThumbnail)
{
    const fs::path streams = dir / "streams", thumbs = dir / "thumbs", out = dir / "svg";
    for (const fs::path& p : {streams, thumbs, out})
        fs::create_directories(p);
    CISImageEx picture;
    ASSERT_EQ(picture.Allocate(8, 6, 24), 0u);
    ASSERT_EQ(picture.WriteFile((dir / "icon.bmp").wstring(), CISImageEx::FormatFromExtension(L"x.bmp")), 0u);
    // The icon holds the bytes of a complete BMP file, because the converter writes them to disk
    // unchanged and reads them back as an image.
    const std::string bmp = doc_test::ReadAll(dir / "icon.bmp");
    auto doc = DiagramCase(true, L"Symbol");
    doc->GetWorkbook()->GetSceneAt(0)->SetIconShape(std::make_unique<kBM>(
        WorldRect{0, 6, 8, 0}, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size())));
    ASSERT_TRUE(doc->StoreToFile((streams / "Yield").wstring()));
    const fs::path archive = dir / "symbols.vsa";
    const std::string make =
        "cd '" + streams.string() + "' && gsf createole '" + archive.string() + "' Yield >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    ConvertSymbolArchiveToSvg(archive.wstring(), thumbs.wstring(), out.wstring());
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(thumbs))
        written.push_back(e.path().filename().string());
    EXPECT_EQ(written, std::vector<std::string>{"Yield.png"});
    CISImageEx png;
    ASSERT_EQ(png.ReadFile((thumbs / "Yield.png").wstring()), 0u);
    // The width of 8 comes from the picture allocated above, so the PNG really shows the icon.
    EXPECT_EQ(png.GetWidth(), 8u);
}


// A symbol shape of the station-line kind.
struct StationLineShape : kShape {
    // Must equal kStationLineKind in the converter, which is local to that source file and cannot
    // be used here.
    int GetTypeNameId() const override { return 5591; }
};

// A station-line symbol gets the placeholder SVG and still its bitmap icon's thumbnail.
TEST_F(SvgFoldersTest, StationLineGetsPlaceholderAndThumbnail)
{
    const fs::path streams = dir / "streams", thumbs = dir / "thumbs", out = dir / "svg";
    for (const fs::path& p : {streams, thumbs, out})
        fs::create_directories(p);
    std::ofstream(out / "_placeholder.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    CISImageEx picture;
    ASSERT_EQ(picture.Allocate(4, 4, 24), 0u);
    ASSERT_EQ(picture.WriteFile((dir / "icon.bmp").wstring(), CISImageEx::FormatFromExtension(L"x.bmp")), 0u);
    const std::string bmp = doc_test::ReadAll(dir / "icon.bmp");
    auto doc = DiagramCase(true, L"Symbol");
    doc->GetWorkbook()->GetSceneAt(0)->SetIconShape(std::make_unique<kBM>(
        WorldRect{0, 4, 4, 0}, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size())));
    ASSERT_TRUE(doc->StoreToFile((streams / "Milepost").wstring()));
    const fs::path archive = dir / "symbols.vsa";
    const std::string make =
        "cd '" + streams.string() + "' && gsf createole '" + archive.string() + "' Milepost >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);

    // The builder is shared by all drawings, so the old one is kept and put back right after the
    // conversion, before the checks.
    const kDrawing::SymbolShapeBuilder old = kDrawing::GetSymbolShapeBuilder();
    // Whatever the scene holds, this builder returns a station-line shape, so the box in the
    // stored case does not matter.
    kDrawing::SetSymbolShapeBuilder(
        [](kLayer&, const DgmScale&, kDrawing&) { return std::unique_ptr<kShape>(new StationLineShape); });
    ConvertSymbolArchiveToSvg(archive.wstring(), thumbs.wstring(), out.wstring());
    kDrawing::SetSymbolShapeBuilder(old);

    // The symbol was built but then dropped for its kind, so the placeholder is copied although
    // the case loaded without an error.
    EXPECT_EQ(doc_test::ReadAll(out / "Milepost.svg"), doc_test::ReadAll(out / "_placeholder.svg"));
    EXPECT_TRUE(fs::exists(thumbs / "Milepost.png"));
    EXPECT_FALSE(fs::exists(thumbs / "Milepost.bmp"));
}

} // namespace
