// The program's use of the rendering library: its start, the legacy diagrams of an
// opened case, and legacy templates of the template library, on files the program
// itself writes.
#include "shell/ombrel_hooks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "document/dossek_doc.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "platform/win32/unicode.h"
#include "platform/xml/base64.h"
#include "platform/xml/xml_cursor.h"
#include "shell/dossek_app.h"
#include "templates/template_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wide_path.h"

namespace {

kDrawing* AddLegacyScene(kWrkBk& workbook, const std::wstring& name)
{
    auto* scene = new kDrawing(name, DgmScale(2, 2, 20.0, 762));
    scene->SetPropertyInt(82, SceneType_Incident);
    scene->AddLayer(L"Symbols")->GetShapes().AddTail(new kCfWrap(new cfRect(SPoint(0, 0), 800, 400, 0.0)));
    workbook.Scenes().AddTail(scene);
    return scene;
}

} // namespace

TEST(OmbrelHooks, StartCaseDiagramsAndTemplatesGoThroughTheLibrary)
{
    TempDir dir("ombrel_hooks");
    CDossekApp app;
    InstallOmbrelHooks(app);
    ASSERT_TRUE(app.m_initializeOmbrel && app.m_finalizeOmbrel);
    std::wstring error = L"x";
    EXPECT_TRUE(app.m_initializeOmbrel(error));
    EXPECT_EQ(error, L"");

    // An opened case's legacy diagrams become SVG through the document host.
    CDossekDoc doc;
    kDrawing* scene = AddLegacyScene(*doc.GetWorkbook(), L"Site plan");
    CDossekDoc::ConvertLegacyToSVGDrawings(*doc.GetWorkbook(), L"");
    XmlCursor svg;
    ASSERT_TRUE(svg.SetDoc(scene->GetDiagramSvg())) << scene->GetDiagramSvg();
    EXPECT_TRUE(svg.FindElem(L"/svg/g/g[@data-dojo-attach-point='viewport']"));

    // A legacy template written by the program becomes an SVG template.
    CDossekDoc legacy;
    AddLegacyScene(*legacy.GetWorkbook(), L"Crossing");
    const std::wstring source = W(dir.path() / "crossing.kmw");
    std::wstring why;
    ASSERT_TRUE(legacy.StoreToLegacyFile(source, why)) << why;
    auto converter = GetLegacyTemplateConverter();
    ASSERT_TRUE(converter);
    const std::wstring target = W(dir.path() / "crossing.svg");
    EXPECT_EQ(converter->ConverLegacyTemplateToSvgTemplate(source, target, L"Roads"), 0);
    XmlCursor made;
    ASSERT_TRUE(made.Load(target));
    ASSERT_TRUE(made.FindElem(L"/svg/metadata/template"));
    EXPECT_EQ(made.GetAttrib(L"sgroup"), L"Roads");
    EXPECT_EQ(made.GetAttrib(L"sname"), L"Crossing");

    // The compound form the program saves cases in reads as well.
    CDossekDoc compound;
    AddLegacyScene(*compound.GetWorkbook(), L"Case scene");
    const std::wstring caseFile = W(dir.path() / "case.vqs");
    ASSERT_TRUE(compound.StoreToFile(caseFile));
    EXPECT_EQ(converter->ConverLegacyTemplateToSvgTemplate(caseFile, W(dir.path() / "case.svg"), L""), 0);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "case.svg"));

    app.m_finalizeOmbrel();
    SetLegacyTemplateConverter(nullptr);
}

TEST(OmbrelHooks, PageLegacyDocumentTextBecomesItsDiagramsSvg)
{
    TempDir dir("ombrel_page_convert");
    CDossekApp app;
    InstallOmbrelHooks(app);
    std::wstring error;
    ASSERT_TRUE(app.m_initializeOmbrel(error)) << error;

    CDossekDoc compound;
    AddLegacyScene(*compound.GetWorkbook(), L"Case scene");
    const std::filesystem::path caseFile = dir.path() / "case.vqs";
    ASSERT_TRUE(compound.StoreToFile(W(caseFile)));
    std::ifstream in(caseFile, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string base64 = Base64::Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());

    // The file as a data URL, as a page reads a file given to it.
    const std::string svg = ConvertLegacyDiagramText("data:application/octet-stream;base64," + base64);
    XmlCursor made;
    ASSERT_TRUE(made.SetDoc(Unicode::FromUtf8(svg))) << svg;
    EXPECT_TRUE(made.FindElem(L"/svg")) << svg;
    EXPECT_NE(svg.find(R"(data-dojo-attach-point="viewport")"), std::string::npos) << svg;

    // Text that is no document converts to nothing.
    for (const std::string bad : {std::string(), std::string("<svg/>"), std::string("QUJD"),
                                  base64.substr(0, base64.size() / 2)})
        EXPECT_EQ(ConvertLegacyDiagramText(bad), "") << bad.substr(0, 20);
    app.m_finalizeOmbrel();
}
