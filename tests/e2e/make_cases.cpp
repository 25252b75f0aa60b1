// vistrel_make_cases <folder>: writes the end-to-end suite's cases through the program's
// own case document and save road, so the suite needs no binary fixture in the tree.
//   formsets/E2E.zkvt  a formset master (one empty diagram, version "1.0") written as a
//                      plain archive; every case below embeds it
//   case.vqs         a bare case whose one diagram is a legacy diagram holding a rectangle
//   empty.vqs        a bare case (one empty diagram)
//   streets.vqs      a bare case whose legacy diagram has the layers "Streets" (active,
//                    empty) and "Symbols" (a rectangle, so the view has an extent)
//   sheet.vqs        streets.vqs with the layer "Symbols" active (its rectangle selectable)
//   circuit.vqs      streets.vqs with a third layer, "Circuit", active (empty)
//   countertop.vqs   streets.vqs with a third layer, "Plan", active, holding a counter top
//   attachments.vqs  a bare case with the photo, the PDF and the custom list found in
//                    <folder>/inputs (photo.jpg, attachment.pdf, list.xml) attached
//   formsets/E2EXml.zkvt  the same formset under another name, with an XML root name, so
//                    its cases have an XmlContent export (Save as XML)
//   xmlcontent.vqs   a bare case of E2EXml.zkvt with the photo and the PDF attached
//   legacy.vqs       a bare case whose one incident diagram is a legacy diagram (layers
//                    with a rectangle and a circle, no SVG text), as older versions saved it
//   diagrams20.vqs   a bare case with twenty such incident diagrams
//   notes.vqs        a bare case whose legacy diagram holds a rectangle labelled
//                    "Larkspur lane" (a word a case search finds)
//   form.vqs         a bare case whose first page is a form: an outlined page holding
//                    the empty text item "Name" over its upper half
// Exits 0 when every case was written, else 1 with the reason on stderr.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/appdata_path.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/cf_wrap.h"
#include "forms/fi_text.h"
#include "figures/closed_figures.h"
#include "platform/win32/unicode.h"
#include "structures/countertop.h"

namespace {

// The application as the fixture tool presents it to the case document: the product
// that wrote the cases (so they open editable), and a data folder for pending docfiles.
class MakeCasesHost : public DossekDocHost {
public:
    MakeCasesHost(std::wstring appData, std::wstring formsets)
        : m_appData(std::move(appData)), m_formsets(std::move(formsets))
    {
    }
    std::wstring GetProductName() const override { return L"Vistrel"; }
    std::wstring GetFormsetsFolder() const override { return m_formsets; }
    std::wstring GetVersionText() const override { return L"8.1.0.0"; }
    std::wstring GetAppDataFolder() const override { return m_appData; }
    void DisplayMessageBox(const std::wstring& text) override
    {
        std::fprintf(stderr, "vistrel_make_cases: %s\n", Unicode::ToUtf8(text).c_str());
    }

private:
    std::wstring m_appData;
    std::wstring m_formsets;
};

constexpr const wchar_t* kMakeCasesFormset = L"E2E.zkvt";
constexpr const wchar_t* kMakeCasesXmlFormset = L"E2EXml.zkvt";
constexpr uint16_t kMakeCasesDescriptionProperty = 2;
constexpr uint16_t kMakeCasesVersionProperty = 3;
constexpr uint16_t kMakeCasesXmlRootProperty = 5;

std::wstring MakeCasesW(const std::filesystem::path& p) { return Unicode::FromUtf8(p.string()); }

std::unique_ptr<CDossekDoc> NewBareCase()
{
    auto doc = std::make_unique<CDossekDoc>();
    if (!doc->CreateBareCase())
        return nullptr;
    doc->SetDocPropertyInt(DocPropertyId::DocType, DocType_Case);
    doc->SetDocProperty(DocPropertyId::FormsetFileName, kMakeCasesFormset);
    return doc;
}

// The case's diagram as a legacy diagram (drawn in layers) with a rectangle, so that its
// pages have something to print.
bool AddRectangle(CDossekDoc& doc)
{
    for (kDrawing* scene : doc.GetWorkbook()->GetScenes())
        if (scene->GetSceneType() != 1) {
            scene->SetProperty(82, L"0");
            scene->AddLayer(L"Sketch")->AddShape(new kCfWrap(new cfRect(WorldRect{0, 4000, 6000, 0})), false);
            return true;
        }
    std::fprintf(stderr, "vistrel_make_cases: the bare case has no diagram\n");
    return false;
}

// The case's diagram as a legacy diagram with a rectangle carrying a label.
bool AddLabelledRectangle(CDossekDoc& doc, const std::wstring& label)
{
    for (kDrawing* scene : doc.GetWorkbook()->GetScenes())
        if (scene->GetSceneType() != 1) {
            scene->SetProperty(82, L"0");
            auto* shape = new kCfWrap(new cfRect(WorldRect{0, 4000, 6000, 0}));
            shape->SetText(nullptr, {}, label);
            scene->AddLayer(L"Sketch")->AddShape(shape, false);
            return true;
        }
    std::fprintf(stderr, "vistrel_make_cases: the bare case has no diagram\n");
    return false;
}

// The case's diagram with a street layer as a new diagram has it, and a symbol layer whose
// rectangle gives the view its extent: 240 by 160 feet at 10 units to the inch.
bool AddStreetLayers(CDossekDoc& doc, const wchar_t* activeLayer = L"Streets")
{
    for (kDrawing* scene : doc.GetWorkbook()->GetScenes())
        if (scene->GetSceneType() != 1) {
            scene->SetProperty(82, L"9"); // drawn in the legacy editor
            // The new diagram's own layers (a second layer of a name would hide the first's
            // shapes under the sheet); the sheet is an outline.
            kLayer* streets = scene->FindLayer(L"Streets");
            kLayer* symbols = scene->FindLayer(L"Symbols");
            if (!streets)
                streets = scene->AddLayer(L"Streets");
            if (!symbols)
                symbols = scene->AddLayer(L"Symbols");
            auto* sheet = new kCfWrap(new cfRect(WorldRect{0, 19200, 28800, 0}));
            sheet->GetStyle().ClearFill();
            symbols->AddShape(sheet, false);
            if (!scene->FindLayer(activeLayer))
                scene->AddLayer(activeLayer);
            return streets && scene->SetActiveLayer(activeLayer, nullptr) == 1;
        }
    std::fprintf(stderr, "vistrel_make_cases: the bare case has no diagram\n");
    return false;
}

// streets.vqs with a third layer, "Plan", active and holding a straight counter top
// across the middle of the sheet: 120 by 20 feet, from a quarter to three quarters of
// the sheet's width.
bool AddCountertop(CDossekDoc& doc)
{
    if (!AddStreetLayers(doc, L"Plan"))
        return false;
    for (kDrawing* scene : doc.GetWorkbook()->GetScenes())
        if (kLayer* plan = scene->FindLayer(L"Plan")) {
            auto* counter = new kCtrTop();
            counter->origin = SPoint(7200, 9600);
            counter->AddSection(14400, 2400, 0.0);
            counter->GetStyle().SetLineWeight(20);
            counter->RebuildOutline();
            plan->AddShape(counter, false);
            return true;
        }
    return false;
}

// Gives the case count legacy incident diagrams (the bare case's diagram, then copies of
// it), each drawn in layers with a rectangle and a circle and without SVG text.
bool AddLegacyIncidentDiagrams(CDossekDoc& doc, int count)
{
    kWrkBk* workbook = doc.GetWorkbook();
    const std::vector<kDrawing*> scenes = workbook->GetScenes();
    int16_t first = -1;
    for (size_t i = 0; i < scenes.size() && first < 0; ++i)
        if (scenes[i]->GetSceneType() != 1)
            first = int16_t(i);
    if (first < 0) {
        std::fprintf(stderr, "vistrel_make_cases: the bare case has no diagram\n");
        return false;
    }
    kDrawing* diagram = scenes[size_t(first)];
    diagram->SetProperty(82, std::to_wstring(SceneType_Incident));
    kLayer* sketch = diagram->AddLayer(L"Sketch");
    sketch->AddShape(new kCfWrap(new cfRect(WorldRect{0, 4000, 6000, 0})), false);
    sketch->AddShape(new kCfWrap(new cfCirc(SPoint{3000, 2000}, 1500)), false);
    for (int i = 1; i < count; ++i)
        if (!workbook->SceneClone(first, L"Diagram " + std::to_wstring(i + 1)).Succeeded()) {
            std::fprintf(stderr, "vistrel_make_cases: diagram %d was not added\n", i + 1);
            return false;
        }
    return true;
}

// A formset master (one empty diagram, version "1.0") written as a plain archive; a
// non-empty root name gives its cases the XmlContent export under that root element.
bool WriteFormsetMaster(const std::filesystem::path& path, const wchar_t* fileName, const std::wstring& xmlRoot)
{
    CDossekDoc master;
    std::wstring error;
    if (!master.CreateBareCase()) {
        std::fprintf(stderr, "vistrel_make_cases: no formset master\n");
        return false;
    }
    master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    master.SetDocProperty(DocPropertyId::FormsetFileName, fileName);
    master.SetDocProperty(kMakeCasesVersionProperty, L"1.0");
    if (!xmlRoot.empty()) {
        master.SetDocProperty(kMakeCasesDescriptionProperty, L"E2E incident");
        master.SetDocProperty(kMakeCasesXmlRootProperty, xmlRoot);
    }
    if (master.StoreToLegacyFile(MakeCasesW(path), error))
        return true;
    std::fprintf(stderr, "vistrel_make_cases: cannot write the formset: %s\n", Unicode::ToUtf8(error).c_str());
    return false;
}

bool SaveCase(CDossekDoc& doc, const std::filesystem::path& path)
{
    if (doc.OnSaveDocument(MakeCasesW(path)))
        return true;
    std::fprintf(stderr, "vistrel_make_cases: cannot write %s: %s\n", path.c_str(),
                 Unicode::ToUtf8(doc.ErrorText()).c_str());
    return false;
}

// A form page before the case's diagram: the outline (layer "Form Lines") that gives the
// view its extent, and one text item.
bool AddFormPage(CDossekDoc& doc)
{
    auto* form = new kDrawing(L"Incident Report", DgmScale(2, 2, 48.0, 100));
    form->SetPropertyInt(82, 1);
    auto* page = new kCfWrap(new cfRect(WorldRect{0, 10000, 8000, 0}));
    page->GetStyle().ClearFill();
    form->AddLayer(L"Form Lines")->AddShape(page, false);
    kLayer* entry = form->AddLayer(L"Form Entry");
    auto* name = new fiText(WorldRect{500, 9500, 7500, 5500}, L"Name");
    name->SetPropertyInt(ItemProp::ValidationRule, 0);
    entry->AddShape(name, false);
    name->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(name->GetId())});
    doc.GetWorkbook()->Scenes().AddHead(form);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vistrel_make_cases <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    const std::filesystem::path data = folder / ".appdata";
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    const std::filesystem::path formsets = folder / "formsets";
    std::filesystem::create_directories(formsets, ec);
    MakeCasesHost host(MakeCasesW(data), MakeCasesW(formsets));
    SetDossekDocHost(&host);
    const std::wstring dataFolder = MakeCasesW(data);
    kAppdataPath::SetDataFolderProvider([dataFolder] { return dataFolder; });

    bool ok = false;
    {
        // The formset master: a diagram-only workbook in the plain archive form.
        CDossekDoc master;
        std::wstring error;
        ok = master.CreateBareCase();
        master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
        // Its own file name and version, as an installed formset carries them.
        master.SetDocProperty(DocPropertyId::FormsetFileName, kMakeCasesFormset);
        master.SetDocProperty(kMakeCasesVersionProperty, L"1.0");
        if (ok && !master.StoreToLegacyFile(MakeCasesW(formsets / kMakeCasesFormset), error)) {
            std::fprintf(stderr, "vistrel_make_cases: cannot write the formset: %s\n", Unicode::ToUtf8(error).c_str());
            ok = false;
        }
    }
    if (ok) {
        auto bare = NewBareCase();
        ok = bare && SaveCase(*bare, folder / "empty.vqs");
        auto drawn = NewBareCase();
        ok = ok && drawn && AddRectangle(*drawn) && SaveCase(*drawn, folder / "case.vqs");
        auto streets = NewBareCase();
        ok = ok && streets && AddStreetLayers(*streets) && SaveCase(*streets, folder / "streets.vqs");
        auto sheet = NewBareCase();
        ok = ok && sheet && AddStreetLayers(*sheet, L"Symbols") && SaveCase(*sheet, folder / "sheet.vqs");
        auto circuit = NewBareCase();
        ok = ok && circuit && AddStreetLayers(*circuit, L"Circuit") && SaveCase(*circuit, folder / "circuit.vqs");
        auto counter = NewBareCase();
        ok = ok && counter && AddCountertop(*counter) && SaveCase(*counter, folder / "countertop.vqs");
        auto labelled = NewBareCase();
        ok = ok && labelled && AddLabelledRectangle(*labelled, L"Larkspur lane") &&
             SaveCase(*labelled, folder / "notes.vqs");
    }
    if (ok) {
        auto withFiles = NewBareCase();
        ok = withFiles != nullptr;
        const std::filesystem::path inputs = folder / "inputs";
        std::wstring guid, shown;
        if (ok && !withFiles->Attachments_AddSingleItem(MakeCasesW(inputs / "photo.jpg"), guid, -1, false)) {
            std::fprintf(stderr, "vistrel_make_cases: the photo was not attached\n");
            ok = false;
        }
        if (ok && !withFiles->Attachments_AddSingleItem(MakeCasesW(inputs / "attachment.pdf"), guid, -1, false)) {
            std::fprintf(stderr, "vistrel_make_cases: the PDF was not attached\n");
            ok = false;
        }
        if (ok && !withFiles->Attachments_ImportCustomListFile(MakeCasesW(inputs / "list.xml"), L"", shown)) {
            std::fprintf(stderr, "vistrel_make_cases: the custom list was not attached\n");
            ok = false;
        }
        ok = ok && SaveCase(*withFiles, folder / "attachments.vqs");
    }
    if (ok)
        ok = WriteFormsetMaster(formsets / kMakeCasesXmlFormset, kMakeCasesXmlFormset, L"E2EIncident");
    if (ok) {
        auto xmlCase = NewBareCase();
        ok = xmlCase != nullptr;
        if (ok)
            xmlCase->SetDocProperty(DocPropertyId::FormsetFileName, kMakeCasesXmlFormset);
        const std::filesystem::path inputs = folder / "inputs";
        std::wstring guid;
        ok = ok && xmlCase->Attachments_AddSingleItem(MakeCasesW(inputs / "photo.jpg"), guid, -1, false) &&
             xmlCase->Attachments_AddSingleItem(MakeCasesW(inputs / "attachment.pdf"), guid, -1, false);
        if (!ok)
            std::fprintf(stderr, "vistrel_make_cases: the XML case's attachments were not added\n");
        ok = ok && SaveCase(*xmlCase, folder / "xmlcontent.vqs");
    }
    if (ok) {
        auto legacy = NewBareCase();
        ok = legacy && AddLegacyIncidentDiagrams(*legacy, 1) && SaveCase(*legacy, folder / "legacy.vqs");
        auto twenty = NewBareCase();
        ok = ok && twenty && AddLegacyIncidentDiagrams(*twenty, 20) && SaveCase(*twenty, folder / "diagrams20.vqs");
    }
    if (ok) {
        auto withForm = NewBareCase();
        ok = withForm && AddFormPage(*withForm) && SaveCase(*withForm, folder / "form.vqs");
    }
    kAppdataPath::SetDataFolderProvider(nullptr);
    SetDossekDocHost(nullptr);
    std::filesystem::remove_all(data, ec);
    return ok ? 0 : 1;
}
