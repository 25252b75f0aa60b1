/*
 * Runs the diagram image export on small workbooks built in memory, with a callback standing in
 * for the rasterizer service. The callback gets the SVG text, the target file and the JSON
 * request, records what the test needs and returns 0 for success or another code for failure. The
 * tests then compare file names, request fields, the SVG handed over, the overall result and the
 * logged errors. Each test has its own temporary folder and settings, so nothing carries over from
 * one to the next.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/json_util.h"
#include "core/log.h"
#include "core/settings_mgr.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "drawing/workbook.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shell/diagram_image_export.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide_path.h"

namespace {

namespace fs = std::filesystem;

// One callback call. The records stay in call order, so a row can compare them by index with its
// expected files.
struct RecordedImage {
    std::string file, request;
};

// Diagrams named as given; each is a one-line SVG naming it, with its views JSON.
std::unique_ptr<kWrkBk> DiagramWorkbook(const std::vector<std::pair<std::wstring, std::wstring>>& diagrams)
{
    auto workbook = std::make_unique<kWrkBk>();
    for (const auto& [name, views] : diagrams) {
        auto* d = new kDrawing(name, DgmScale());
        d->SetProperty(82, L"3");
        // The name in the id lets a callback tell which diagram it is asked to render. As the SVG
        // is not empty, the export uses it directly and tries no conversion.
        d->SetDiagramSvg(L"<svg id=\"" + name + L"\"/>");
        // The export reads the views from this property. An empty text leaves it unset, while "[]"
        // stores an empty list; both give no view images.
        if (!views.empty())
            d->SetProperty(1026, views);
        workbook->Scenes().AddTail(d);
    }
    return workbook;
}

std::string FileOf(const fs::path& folder, const std::string& name) { return (folder / name).string(); }

TEST(DiagramImageExport, NamesFormatsAndRequestsFollowThePathAndSettings)
{
    TempDir dir("diagram_images");
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    // View 1 is primary and is covered by the diagram's main image. View 4 gets its own image, and
    // its name De:tail? is cleaned to Detail, which gives Case12_Detail.png.
    const std::wstring twoViews =
        L"[{\"key\":1,\"name\":\"North\",\"isPrimary\":true},{\"key\":4,\"name\":\"De:tail?\"}]";
    struct Row {
        const char* name;
        std::vector<std::pair<std::wstring, std::wstring>> diagrams;
        std::wstring path, settingExt;
        bool ok;
        std::vector<std::string> files;  // in request order
        std::string format;
    };
    // With one diagram the file is named by the title alone; with two, the diagram name is added.
    // The extension .vqs gives way to the setting, while .JPG is kept as written and picks the
    // format. With two views marked primary the last one counts, so Detail A gets an image and, in
    // the third views row, comes after Detail B. The refused rows fail before the callback is
    // reached, the last one because its path cannot be parsed.
    const Row rows[] = {
        {"one diagram with a view", {{L"Diagram 1", twoViews}}, L"/cases/Case12.vqs", L".png", true,
         {"Case12.png", "Case12_Detail.png"}, "image/png"},
        {"two diagrams", {{L"Diagram 1", L""}, {L"Sce:ne", L"[]"}}, L"/cases/Case12.vqs", L".png", true,
         {"Case12_Diagram 1.png", "Case12_Scene.png"}, "image/png"},
        {"a reserved name stays", {{L"CON", L""}, {L"B", L""}}, L"/cases/c.vqs", L".jpg", true,
         {"c_CON.jpg", "c_B.jpg"}, "image/jpeg"},
        {"the path chooses JPEG", {{L"Diagram 1", L""}}, L"/img/case.JPG", L".png", true, {"case.JPG"}, "image/jpeg"},
        {"no extension", {{L"Diagram 1", L""}}, L"/img/case", L".png", true, {"case.png"}, "image/png"},
        {"an earlier primary view stays as a view",
         {{L"D", L"[{\"key\":2,\"name\":\"Detail A\",\"isPrimary\":true},{\"key\":3,\"name\":\"Main\",\"isPrimary\":true}]"}},
         L"/img/case.png", L".png", true, {"case.png", "case_Detail A.png"}, "image/png"},
        {"views in the order of the views list",
         {{L"D", L"[{\"key\":2,\"name\":\"Detail A\",\"isPrimary\":true},{\"key\":3,\"name\":\"Detail B\"},"
                 L"{\"key\":4,\"name\":\"Main\",\"isPrimary\":true}]"}},
         L"/img/case.png", L".png", true, {"case.png", "case_Detail B.png", "case_Detail A.png"}, "image/png"},
        {"jpeg is refused", {{L"Diagram 1", L""}}, L"/img/case.jpeg", L".png", false, {}, ""},
        {"a gif setting is refused", {{L"Diagram 1", L""}}, L"/img/case.vqs", L".gif", false, {}, ""},
        {"a path without a folder", {{L"Diagram 1", L""}}, L"case.png", L".png", false, {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CSettingsMgr settings;
        // The export is called with an empty folder below, so it has to take this one from the
        // settings.
        settings.WriteProfileStringW(L"Export", L"DefaultFolder", W(out));
        settings.WriteProfileStringW(L"Export", L"DefaultFormatExt", row.settingExt);
        // Measurements are included by default, so the false expected in the request shows that
        // the setting was read.
        settings.WriteProfileInt(L"Export", L"IncludeFMM", 0);
        auto workbook = DiagramWorkbook(row.diagrams);
        std::vector<RecordedImage> images;
        const bool ok = DiagramImages::ExportDiagramsToImages(
            row.path, workbook.get(), L"", settings,
            [&](const std::string&, const std::string& file, const std::string& request, std::string&) {
                images.push_back({file, request});
                std::ofstream(file) << "image";
                return 0;
            });
        EXPECT_EQ(ok, row.ok);
        // Must stop the test on a mismatch, because the loop below indexes row.files by the number
        // of recorded images.
        ASSERT_EQ(images.size(), row.files.size());
        for (size_t i = 0; i < images.size(); ++i) {
            EXPECT_EQ(images[i].file, FileOf(out, row.files[i]));
            const std::string& r = images[i].request;
            EXPECT_NE(r.find("\"format\":\"" + row.format + "\""), std::string::npos) << r;
            EXPECT_NE(r.find("\"context\":\"auto export\""), std::string::npos) << r;
            EXPECT_NE(r.find("\"includeFieldMeasurements\":false"), std::string::npos) << r;
            // No quality is stored here, so the default ".75" is sent, in PNG requests as well.
            EXPECT_NE(r.find("\"imageQuality\":0.75"), std::string::npos) << r;
            // The view key may appear in view requests only. They are recognised by "Detail" in
            // the file name, so a view that gets an image in a new row needs that word in its
            // name.
            EXPECT_EQ(r.find("\"viewKey\"") != std::string::npos, images[i].file.find("Detail") != std::string::npos);
        }
        // Several rows write the same names, such as case.png, so each starts with an empty
        // folder.
        for (const auto& entry : fs::directory_iterator(out))
            fs::remove(entry.path());
    }
}

// The quality setting goes into the request as a number; one that is not finite gives
// the default, so the request stays valid JSON.
TEST(DiagramImageExport, TheJpegQualityReachesTheRequestAsAFiniteNumber)
{
    TempDir dir("diagram_quality");
    // wcstod reads nan and inf in any letter case, so these texts become real non-finite numbers
    // rather than failing to parse.
    const struct {
        const wchar_t* stored;
        const char* sent;
    } rows[] = {{L"0.5", "0.5"}, {L"nan", "0.75"}, {L"inf", "0.75"}, {L"-INF", "0.75"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(Unicode::ToUtf8(row.stored));
        CSettingsMgr settings;
        settings.WriteProfileStringW(L"Export", L"DefaultFolder", W(dir.path()));
        settings.WriteProfileStringW(L"Export", L"DefaultFormatExt", L".jpg");
        settings.WriteProfileStringW(L"Export", L"JPGQuality", row.stored);
        auto workbook = DiagramWorkbook({{L"Diagram 1", L""}});
        // The diagram has no views, so there is one call per row and this holds its request.
        std::string request;
        EXPECT_TRUE(DiagramImages::ExportDiagramsToImages(
            W(dir.path() / "case.jpg"), workbook.get(), L"", settings,
            [&](const std::string&, const std::string& file, const std::string& r, std::string&) {
                request = r;
                std::ofstream(file) << "image";
                return 0;
            }));
        EXPECT_NE(request.find(std::string("\"imageQuality\":") + row.sent), std::string::npos) << request;
        // JSON has no literal for nan or inf, so parsing the whole request would fail if one had
        // slipped in.
        JsonDocument doc;
        EXPECT_TRUE(JsonUtil::ParseJson(Unicode::FromUtf8(request), doc)) << request;
    }
}

TEST(DiagramImageExport, FailuresAreLoggedAndTheRestIsWritten)
{
    TempDir dir("diagram_images");
    std::vector<std::string> lines;
    // The observer refers to the local vector, so it has to be removed before the test ends.
    Log::GetLogger().SetLineObserver([&](std::string_view l) { lines.emplace_back(l); });
    CSettingsMgr settings;
    auto workbook = DiagramWorkbook({{L"A", L"[{\"key\":7,\"name\":\"Close\"}]"}, {L"B", L""}});
    std::vector<std::string> written;
    auto rasterize = [&](const std::string& svg, const std::string& file, const std::string&, std::string& error) {
        // Only the main image of diagram A fails; its view Close and diagram B succeed. Any code
        // other than 0 counts as a failure.
        if (svg.find("\"A\"") != std::string::npos && file.find("Close") == std::string::npos) {
            error = "time-out";
            return 10;
        }
        written.push_back(fs::path(file).filename().string());
        return 0;
    };
    // a stale file of the failing image is gone, the others are written
    std::ofstream(dir.path() / "c_A.png") << "old";
    // One failure makes the result false but does not end the loop, so the images after it are
    // still requested.
    EXPECT_FALSE(DiagramImages::ExportDiagramsToImages(L"/x/c.vqs", workbook.get(), W(dir.path()), settings, rasterize));
    EXPECT_EQ(written, (std::vector<std::string>{"c_A_Close.png", "c_B.png"}));
    // The export removes the target file before it calls the rasterizer, so a failed rendering
    // leaves no outdated picture behind.
    EXPECT_FALSE(fs::exists(dir.path() / "c_A.png"));
    // no folder, no workbook
    EXPECT_FALSE(DiagramImages::ExportDiagramsToImages(L"/x/c.vqs", workbook.get(), L"", settings, rasterize));
    // The folder is checked before the workbook, so a valid one is passed here to reach the
    // workbook check.
    EXPECT_FALSE(DiagramImages::ExportDiagramsToImages(L"/x/c.vqs", nullptr, W(dir.path()), settings, rasterize));
    Log::GetLogger().SetLineObserver({});
    // Searches for a part of a line, so whatever the logger puts around the message does not
    // matter.
    auto logged = [&](const std::string& text) {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    };
    // Drawings are counted from 1 in the message, so the diagram at index 0 is reported as drawing
    // 1.
    EXPECT_TRUE(logged("Error converting drawing 1 to an image: " + (dir.path() / "c_A.png").string() +
                       " message: time-out"));
    EXPECT_TRUE(logged("Unable to export diagrams, destination folder doesn't exist. "));
    EXPECT_TRUE(logged("Unable to export diagrams, workbook is empty."));
}

// The rasterizer crops a view image to the rectangle it finds among the views in the SVG:
// the SVG it gets carries the diagram's views text, whether the SVG held no views (one
// converted from layers) or older ones.
TEST(DiagramImageExport, TheSvgCarriesTheDiagramsViews)
{
    TempDir dir("diagram_images");
    CSettingsMgr settings;
    const std::wstring views =
        L"[{\"key\":1,\"name\":\"Whole\",\"isPrimary\":true},"
        L"{\"key\":2,\"name\":\"North\",\"viewRect\":{\"left\":0,\"top\":-500,\"width\":150,\"height\":150}}]";
    // The first SVG has no views element, so one must be added; the second holds an older list,
    // which must be replaced.
    const std::wstring svgs[] = {
        L"<svg xmlns=\"http://www.w3.org/2000/svg\"><g id=\"a\"/></svg>",
        L"<svg xmlns=\"http://www.w3.org/2000/svg\"><metadata id=\"korrinViews\">[{\"key\":2}]</metadata><g id=\"a\"/></svg>",
    };
    for (const std::wstring& svg : svgs) {
        auto workbook = std::make_unique<kWrkBk>();
        auto* d = new kDrawing(L"D", DgmScale());
        d->SetProperty(82, L"3");
        d->SetDiagramSvg(svg);
        d->SetProperty(1026, views);
        workbook->Scenes().AddTail(d);
        std::vector<std::string> rendered;
        EXPECT_TRUE(DiagramImages::ExportDiagramsToImages(
            L"/x/c.vqs", workbook.get(), W(dir.path()), settings,
            [&](const std::string& s, const std::string&, const std::string&, std::string&) {
                rendered.push_back(s);
                // Success is judged by this code alone; no file is written here and the export
                // still returns true.
                return 0;
            }));
        // The first call is for the whole diagram and the second for the view North; Whole is
        // primary and gets no image of its own.
        ASSERT_EQ(rendered.size(), 2u);
        XmlCursor got;
        ASSERT_TRUE(got.SetDocUtf8(rendered[1])) << rendered[1];
        ASSERT_TRUE(got.FindElem(L"svg"));
        ASSERT_TRUE(got.FindChildElemWithAttrib(L"metadata", L"id", L"korrinViews")) << rendered[1];
        EXPECT_EQ(got.GetChildData(), views);
        // The same search goes on after the element just found, so its failure shows that the
        // older views were replaced and not joined by a second element.
        EXPECT_FALSE(got.FindChildElemWithAttrib(L"metadata", L"id", L"korrinViews")) << rendered[1];
        EXPECT_TRUE(got.FindChildElemWithAttrib(L"g", L"id", L"a")) << rendered[1];
        // The views go into a copy made for the rasterizer; the diagram's own text must stay as it
        // was.
        EXPECT_EQ(d->GetDiagramSvg(), svg);
    }
}

// A diagram kept in layers only (here a circuit diagram, which the conversion to SVG
// leaves alone) is rendered from the picture its layers draw (no rendering library
// here); the diagram keeps no SVG.
TEST(DiagramImageExport, ADiagramWithoutSvgIsDrawnFromItsLayers)
{
    TempDir dir("diagram_images");
    CSettingsMgr settings;
    auto workbook = std::make_unique<kWrkBk>();
    auto* circuit = new kDrawing(L"Circuit", DgmScale());
    circuit->SetProperty(82, L"4");
    // The values 0, 4000, 6000, 0 must come out as a rectangle at 0, 0 with width 6000 - 0 = 6000
    // and height 4000 - 0 = 4000. The layer name Sketch must turn up in the picture too.
    circuit->AddLayer(L"Sketch")->AddShape(new kCfWrap(new cfRect(WorldRect{0, 4000, 6000, 0})), false);
    workbook->Scenes().AddTail(circuit);
    std::string rendered;
    EXPECT_TRUE(DiagramImages::ExportDiagramsToImages(
        L"/x/c.png", workbook.get(), W(dir.path()), settings,
        [&](const std::string& svg, const std::string&, const std::string&, std::string&) {
            rendered = svg;
            return 0;
        }));
    EXPECT_NE(rendered.find("<svg"), std::string::npos) << rendered;
    EXPECT_NE(rendered.find("xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos) << rendered;
    EXPECT_NE(rendered.find("<rect x=\"0\" y=\"0\" width=\"6000\" height=\"4000\"/>"), std::string::npos) << rendered;
    EXPECT_NE(rendered.find("korrin-gLayer-Sketch"), std::string::npos) << rendered;
    // The picture was made for this image only and must not be stored in the diagram.
    EXPECT_TRUE(circuit->GetDiagramSvg().empty());
}

} // namespace
