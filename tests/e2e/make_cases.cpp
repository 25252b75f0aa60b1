// vistrel_make_cases <folder>: writes the end-to-end suite's cases through the program's
// own case document and save road, so the suite needs no binary fixture in the tree.
//   formsets/E2E.zkvt  a formset master (one empty diagram, version "1.0") written as a
//                      plain archive; every case below embeds it
//   case.vqs         a bare case whose one diagram is a legacy diagram holding a rectangle
//   empty.vqs        a bare case (one empty diagram)
//   streets.vqs      a bare case whose legacy diagram has the layers "Streets" (active,
//                    empty) and "Symbols" (a rectangle, so the view has an extent)
//   street_names.vqs streets.vqs whose document-property XML lists the street names
//                    "Elm Road" (written with a character reference) and "Oak Ave"
//   sheet.vqs        streets.vqs with the layer "Symbols" active (its rectangle selectable)
//   report.vqs       streets.vqs with the form page "Report" before its diagram: an ordinary
//                    case (its first scene no symbol drawing), opening on the form
//   circuit.vqs      streets.vqs with a third layer, "Circuit", active (empty)
//   picture.vqs      streets.vqs with a third layer, "Pictures", active and holding a
//                    bitmap shape of 20 by 30 pixels (red above blue) over the sheet's middle
//   symbol.vqs       streets.vqs with a third layer, "Symbol", active and holding a filled
//                    rectangle: a drawing that makes a symbol (and its icon)
//   symbols.vqs      a bare case of two symbol drawings (Scene Type 9, so it opens in symbol
//                    mode): "Cone", a red box on its "Symbol" layer, then "Barrier", a green one
//   formsets/E2ESymbols.zkvt  a formset master holding the same two symbol drawings
//   countertop.vqs   streets.vqs with a third layer, "Plan", active, holding a counter top
//   polygon.vqs      streets.vqs with a third layer, "Plan", active, holding an L-shaped
//                    closed shape (see AddPolygon)
//   shapes.vqs       sheet.vqs whose active layer "Symbols" also holds a rectangle, a
//                    straight line, a blast crater and a parking-stall line (see AddShapes)
//   attachments.vqs  a bare case with the photo, the PDF and the custom list found in
//                    <folder>/inputs (photo.jpg, attachment.pdf, list.xml) attached
//   thumbs.vqs       a bare case with the photo attached, saved as the program saves it:
//                    the bytes of the photo page's icon only in the attachment's
//                    "Thumbnail" stream
//   linked.vqs       case.vqs with the photo and the PDF attached; its diagram is a
//                    circuit diagram (Scene Type 4, left in layers when opened) holding,
//                    beside the rectangle, a link symbol naming the photo (an evidence link)
//   formsets/E2EXml.zkvt  the same formset under another name, with an XML root name, so
//                    its cases have an XmlContent export (Save as XML)
//   xmlcontent.vqs   a bare case of E2EXml.zkvt with the photo and the PDF attached
//   legacy.vqs       a bare case whose one incident diagram is a legacy diagram (layers
//                    with a rectangle and a circle, no SVG text), as older versions saved it
//   diagrams20.vqs   a bare case with twenty such incident diagrams
//   notes.vqs        a bare case whose legacy diagram holds a rectangle labelled
//                    "Larkspur lane" (a word a case search finds)
//   form.vqs         a bare case whose first page is a form: an outlined page holding
//                    the empty, spell-checked text item "Name" over its upper half
//   ltseq.vqs        form.vqs whose form also holds the light-sequence field "Signal"
//                    over its lower half
//   rows60.vqs       a bare case whose first page is the form "Vehicle Log": a title row,
//                    then a repeating row "Vehicle" grown to 60 occurrences whose text
//                    items "Make" read "Vehicle 01" to "Vehicle 60"
//   rows60_lab.vqs   rows60.vqs set up for the printer "Lab" (its print setup, property 27)
//   narrative.vqs    richtext.vqs with the item holding "The witness saw the van."
//   pair.vqs         a bare case with two SVG diagrams, each a framed rectangle
//   richtext.vqs     a bare case whose first page is a form holding the empty rich-text
//                    item "Narrative" over its upper half
//   formsets/E2ELocal.zkvt  a formset master whose form "Incident Report" holds the text
//                    item "Name" labelled "Name", described "Traffic incident"
//   formsets/E2ELayout.zkvt  a formset master whose form "Incident Report", drawn at
//                    1000 units an inch below the origin (its outline from (0, 0) to
//                    (8000, -10000) on the 8.5 by 11 inch page), holds the text item "Name"
//                    at its top and, on its layer "Form Rows" (the active one), a form
//                    layout: level rules at y -10000, -7000 and -4000 between upright
//                    ones at x 0 and 8000, and a tag on the left rule at a quarter and
//                    at three quarters of its height (no rows are stored yet)
//   formsets/E2EForms.zkvt  a formset of two form groups, "Incident" (label "Incident
//                    Report", at least one) and "Witness" (label "Witness Statement")
//   old.vqs          case.vqs as saved with version "0.9" of E2E.zkvt (the installed
//                    formset is "1.0": opening it upgrades it)
//   formsets/E2ESchema.zkvt  E2EForms.zkvt under another name, with the XML root name
//                    "E2EIncident"
//   required.vqs     form.vqs with "Name" holding "Ann" and, below it, the empty text
//                    item "Badge" that the case requires
//   formsets/E2ERows.zkvt  a formset master whose form "Vehicles" has the repeating row
//                    "Vehicle": the text "Make", the buttons "Add" (a row at the bottom)
//                    and "Del", and a view of the diagram "MasterDiagram"
//   rows.vqs         a case of E2ERows.zkvt: the form with one "Vehicle" row whose view
//                    shows the case's diagram "Crash sketch"
//   rowmemo.vqs      rows.vqs with "Make" holding "Van" and, below the row, the buttons
//                    "Keep" and "Load" remembering and restoring the row "Vehicle" and
//                    "More" adding the formset's form "Vehicles" after this one
//   stamps.vqs       a bare case whose first page is a form: the empty text items "When",
//                    "Lat", "Lon" and "Grid", a date-and-time button "Date" writing
//                    "When" and a GPS button "GPS" writing the other three
//   surfaces.vqs     a bare case whose first page is the form "Surfaces": the text "Note", then the empty combo
//                    "Surface" listing the installed system table "^StreetSurface"
//   remember.vqs     a bare case whose first page is the form "Vehicles": a dynamic-row
//                    table of three rows whose text items "Vehicle[0]" to "Vehicle[2]"
//                    (remembered under "Vehicles") read "Van", "" and "Bus", the
//                    button "Keep" remembering that group, where stamps.vqs has "Date",
//                    and in the table's footer the button "Restore" bringing it back
//   formsets/E2EDynRows.zkvt  a formset master whose form "Vehicles" is a dynamic-row
//                    table (bands on "Form Rows") of one row: the text "Vehicle[0]" and the
//                    row-menu button "Row[0]"
//   dynrows.vqs      a case of E2EDynRows.zkvt whose form "Vehicles" has three rows
//                    reading "Van", "" and "Bus"
//   dynrows_full.vqs dynrows.vqs with a limit of three rows
//   formsets/E2EPhoto.zkvt  a formset master whose photo metadata form is its form
//                    "Photo Details" (wide and low, the text item "Name" across it and
//                    the text item "Attachment_MimeType" in a strip below)
//   photo_form.vqs   a bare case of E2EPhoto.zkvt with the photo attached
//   formsets/E2EBrief.zkvt  a formset master whose settings name the briefing templates
//                    (&PgmFldr/Forms/Briefing) and list, before the two standard targets,
//                    the custom export "To Records": a file prompt (".rec"), the case's
//                    control file delivered to &PgmFldr/record_export with the arguments
//                    "&Destination" and "&Delivery", in the folder &PgmFldr
//   brief.vqs        a bare case of E2EBrief.zkvt whose first page is the form "Briefing":
//                    the items SlideSelector ("Form.pptx"), Title ("Crash on Route 9") and
//                    Narr ("Driver stopped" and "Witness called" on two lines), each
//                    sent to the briefing
//   formsets/BIRS_E2E.zkvt  a formset master of the state reporting system (its name
//                    begins with "BIRS"), with an XML root name
//   birs.vqs         case.vqs as a case of BIRS_E2E.zkvt
//   photo_diagram.vqs  streets.vqs with the photo attached and shown over the whole sheet
//                    of its diagram (layer "Image", active) by a picture that keeps no
//                    bytes of its own: they are read from the attachment's storage
//   sketch.wvq       a legacy diagram document as older versions wrote it: a plain
//                    archive of one incident diagram "Sketch" (a rectangle and a circle in
//                    layers) and no form
//   crossing.qlpt    a legacy diagram template: the same, its diagram "Crossing" carrying
//                    the icon label "Crossing"
//   texts.vqs        legacy.vqs whose incident diagram holds, on the layer "Texts", a text
//                    box of two lines ("Driver side", "Rear bumper") and a rectangle turned
//                    by 0.5 radians labelled "Turned label" on a yellow background
//   families.vqs     legacy.vqs whose incident diagram holds, on the layer "Families", one
//                    shape of each kind the web editor gets (see AddShapeFamilies)
//   formsets/E2EScript.zkvt  E2EForms.zkvt under another name, whose case names come from
//                    the formula =toupper("crash report"); the rows give it its Lua files
//   script.vqs       a case of E2EScript.zkvt whose first page is the form "Report" (name
//                    in formset "Report", of the form group "Incident"): the text items "Name", "Greeting", "Officer"
//                    and "Speed" (needed for a save) down the left, the
//                    combo "County" (table "+Counties") below them, and the button
//                    "Stamp" (action 20: its click event alone) on the right
//   script_rows.vqs  rows60.vqs with three vehicles, of E2EScript.zkvt
//   append.vqs       a case of E2EForms.zkvt whose first page is the form "Report" (group
//                    "Incident") holding the button "Append" that inserts the formset's
//                    forms "Witness", "Ghost" (not in the formset) and "Incident Report"
//   formsets/ScriptLog.zkvt  E2EForms.zkvt under another name: its cases show the script log
//   scriptlog.vqs    richtext.vqs as a case of ScriptLog.zkvt, its form "Report" of the
//                    form group "Incident"
//   marks.vqs        measured.vqs whose diagram also holds a red rectangle on the layer
//                    "Symbols", below the station line and beside the network, and whose
//                    form lies below the origin
//   snaps.vqs        streets.vqs with a third layer, "Plan", active and holding a straight
//                    line, and a "Field Measurements" layer holding a station, a
//                    triangulation marker and a measured point (see AddMeasuredSnaps)
//   curbs.vqs        streets.vqs whose "Streets" layer holds two streets crossing at the
//                    sheet's middle with their four curb returns, and whose empty "Field
//                    Measurements" layer is active (see AddCrossingStreets)
//   formsets/E2EMerge.zkvt  a formset master holding the page "Row Host": the title
//                    "Merged Row Pages" over a "MERGEHOST" area of 20,000 units
//   merged.vqs       a case of E2EMerge.zkvt whose forms, in order, are "Crew" (12 rows
//                    "Crew 01".."Crew 12"), "Cargo" (5 rows "Cargo 01".."Cargo 05"), the
//                    page "Incident Report" (Name "Jane Roe") and "Towing" (3 rows
//                    "Tow 01".."Tow 03"); the three row forms print on "Row Host", each
//                    with a page header "Page head", a row header "<Form> list", a row
//                    footer "End of <form>" and a page footer "Page foot"
//   mergedstory.vqs  a case of E2EMerge.zkvt whose form "Statement" (on "Row Host", bands
//                    as merged.vqs's) has one row: a rich text of 150 paragraphs
//                    "Statement line 001.".."Statement line 150."
//   formsets/E2EPhotoRows.zkvt  a formset master whose photo form (master property 18)
//                    is "Photos": the row "ImageBody" over the repeating row "Image"
//                    holding the picture link "Thumbnail"
//   photos.vqs       a case of E2EPhotoRows.zkvt holding the form "Photos" and no image
//   photostale.vqs   photos.vqs with inputs/photo.jpg attached, its form "Photos" still
//                    empty
//   formsets/E2EViews.zkvt  a formset master (XML root "E2EScene") whose form "Scene
//                    Views" (XML path "SceneViews") has the row "DiagramBody" over the
//                    row "Thumbnail" holding the view item "Diagram" and the text
//                    "DiagramDescription"
//   sceneviews.vqs   a case of E2EViews.zkvt: its SVG diagram first, then "Scene Views"
//                    showing it, its description "Looking north"
//   scenegreen.vqs   sceneviews.vqs whose diagram's frame holds a green (#20c040)
//                    300 x 100 block along its top
// Exits 0 when every case was written, else 1 with the reason on stderr.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "capture/measure/fm_pt.h"
#include "capture/measure/station_ln.h"
#include "capture/measure/triang_net.h"
#include "core/appdata_path.h"
#include "document/attach_icons.h"
#include "document/dossek_doc.h"
#include "document/dossek_doc_host.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/bitmap_shape.h"
#include "figures/cf_wrap.h"
#include "forms/fe_item.h"
#include "forms/fi_form_row.h"
#include "forms/fi_rich_text.h"
#include "forms/fi_btn.h"
#include "forms/fi_combo.h"
#include "lines/image.h"
#include "lines/link_symb.h"
#include "platform/storage/compound_file.h"
#include "forms/fi_dr_view.h"
#include "forms/fi_evid_link.h"
#include "forms/fi_form_row.h"
#include "forms/fi_lt_seq.h"
#include "forms/fi_text.h"
#include "forms/form_services.h"
#include "figures/closed_figures.h"
#include "figures/crosswalk.h"
#include "figures/ol_arc.h"
#include "figures/poly.h"
#include "figures/text_box.h"
#include "lines/callout.h"
#include "lines/crater.h"
#include "lines/ln_wrap.h"
#include "lines/r_symb.h"
#include "lines/parking.h"
#include "platform/win32/unicode.h"
#include "shapes/figure.h"
#include "lines/ln_symb.h"
#include "shapes/text_style.h"
#include "streets/curb_return.h"
#include "streets/street.h"
#include "streets/street_layer.h"
#include "structures/countertop.h"
#include "structures/form_layout.h"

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
    void SetFormsetsFolder(std::wstring folder) { m_formsets = std::move(folder); }
    void DisplayMessageBox(const std::wstring& text) override
    {
        std::fprintf(stderr, "vistrel_make_cases: %s\n", Unicode::ToUtf8(text).c_str());
    }

private:
    std::wstring m_appData;
    std::wstring m_formsets;
};

constexpr const wchar_t* kMakeCasesFormset = L"E2E.zkvt";
constexpr uint16_t kMakeCasesPrintSetupProperty = 27;
constexpr const wchar_t* kMakeCasesXmlFormset = L"E2EXml.zkvt";
constexpr const wchar_t* kMakeCasesFormsFormset = L"E2EForms.zkvt";
constexpr uint16_t kMakeCasesDescriptionProperty = 2;
constexpr uint16_t kMakeCasesVersionProperty = 3;
constexpr uint16_t kMakeCasesXmlRootProperty = 5;
constexpr uint16_t kMakeCasesNameFormatProperty = 8;
constexpr uint16_t kMakeCasesImageMetadataFormProperty = 16;

constexpr uint16_t kMakeCasesIconLabelProperty = 30;

std::wstring MakeCasesW(const std::filesystem::path& p) { return Unicode::FromUtf8(p.string()); }

// A bare case as the fixtures were drawn for: its diagram at 100 world units per foot, as
// cases stored by earlier versions keep it (a new diagram takes the program's units per
// foot, which would shrink the fixtures' shapes, given in world units, to an eighth).
bool CreateFixtureCase(CDossekDoc& doc)
{
    if (!doc.CreateBareCase())
        return false;
    for (kDrawing* scene : doc.GetWorkbook()->GetScenes())
        if (scene->GetSceneType() != 1 && scene->GetScale().paperUnit == 2 && scene->GetScale().worldUnit == 2)
            scene->RescaleTo(DgmScale(2, 2, 20.0, 100));
    return true;
}

std::unique_ptr<CDossekDoc> NewBareCase()
{
    auto doc = std::make_unique<CDossekDoc>();
    if (!CreateFixtureCase(*doc))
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

// A filled rectangle on the diagram's "Symbol" layer.
bool AddSymbolRectangle(CDossekDoc& doc)
{
    for (kDrawing* scene : doc.GetWorkbook()->GetScenes())
        if (kLayer* layer = scene->FindLayer(L"Symbol")) {
            auto* box = new kCfWrap(new cfRect(WorldRect{4000, 12000, 20000, 4000}));
            box->GetStyle().SetFillColorRGB(0x0000FF, 1, 0);
            layer->AddShape(box, false);
            return true;
        }
    std::fprintf(stderr, "vistrel_make_cases: no symbol layer\n");
    return false;
}

// The one diagram of a bare case made the symbol drawing "Cone" (a red box on its "Symbol"
// layer), followed by its copy "Barrier" with a green box.
bool AddSymbolScenes(CDossekDoc& doc)
{
    kWrkBk* workbook = doc.GetWorkbook();
    kDrawing* cone = workbook->GetSceneCount() == 1 ? workbook->GetSceneAt(0) : nullptr;
    if (!cone) {
        std::fprintf(stderr, "vistrel_make_cases: the bare case has no single diagram\n");
        return false;
    }
    cone->SetName(L"Cone");
    cone->SetProperty(82, L"9");
    auto* box = new kCfWrap(new cfRect(WorldRect{4000, 12000, 20000, 4000}));
    box->GetStyle().SetFillColorRGB(0x0000FF, 1, 0);
    cone->AddLayer(L"Symbol")->AddShape(box, false);
    kDrawing* barrier = workbook->SceneClone(0, L"Barrier").Succeeded() ? workbook->FindSceneByName(L"Barrier") : nullptr;
    kLayer* layer = barrier ? barrier->FindLayer(L"Symbol") : nullptr;
    if (!layer || layer->GetShapes().Shapes().empty()) {
        std::fprintf(stderr, "vistrel_make_cases: the second symbol was not added\n");
        return false;
    }
    layer->GetShapes().Shapes().front()->GetStyle().SetFillColorRGB(0x00FF00, 1, 0);
    return true;
}

// A picture as older diagrams hold it (a bitmap shape keeping its own 20 by 30 pixels,
// red above blue) over the middle of the sheet, on the layer "Pictures" (active).
bool AddBitmapPicture(CDossekDoc& doc)
{
    if (!AddStreetLayers(doc, L"Pictures"))
        return false;
    const int32_t w = 20, h = 30, row = (w * 3 + 3) / 4 * 4;
    std::vector<uint8_t> dib(40 + size_t(row) * h, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&dib[at], &v, 4); };
    put32(0, 40);
    put32(4, uint32_t(w));
    put32(8, uint32_t(h));
    dib[12] = 1;
    dib[14] = 24;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &dib[40 + size_t(y) * row + size_t(x) * 3];
            // Rows run bottom-up; blue-green-red.
            if (y < h / 2)
                p[0] = 255;
            else
                p[2] = 255;
        }
    for (kDrawing* scene : doc.GetWorkbook()->GetScenes())
        if (kLayer* layer = scene->FindLayer(L"Pictures")) {
            // As a BMP file: the picture keeps the rectangle it is given.
            std::vector<uint8_t> file{'B', 'M'};
            for (uint32_t v : {uint32_t(dib.size() + 14), 0u, 54u})
                for (int i = 0; i < 4; ++i)
                    file.push_back(uint8_t(v >> (8 * i)));
            file.insert(file.end(), dib.begin(), dib.end());
            layer->AddShape(new kBM(WorldRect{9600, 14400, 19200, 4800}, file), false);
            return true;
        }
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

// streets.vqs with a third layer, "Plan", active and holding an L-shaped closed shape:
// corners (7200, 14400), (21600, 14400), (21600, 9600), (14400, 9600), (14400, 4800) and
// (7200, 4800), a quarter to three quarters of the sheet across and down.
bool AddPolygon(CDossekDoc& doc)
{
    if (!AddStreetLayers(doc, L"Plan"))
        return false;
    for (kDrawing* scene : doc.GetWorkbook()->GetScenes())
        if (kLayer* plan = scene->FindLayer(L"Plan")) {
            const std::vector<SPoint> corners{{7200, 14400}, {21600, 14400}, {21600, 9600},
                                              {14400, 9600}, {14400, 4800}, {7200, 4800}};
            plan->AddShape(new kCfWrap(new cfPolyg(corners)), false);
            return true;
        }
    return false;
}

// sheet.vqs with, on the active layer "Symbols" (world units, y up, the sheet 28800 by
// 19200): a rectangle from (3000, 9000) to (9000, 14000); a straight line from
// (12000, 15000) to (20000, 15000); a crater in the box (12000, 7000)-(16000, 11000);
// a parking-stall line from (19000, 6000) to (26000, 6000) with its stalls below it.
bool AddShapes(CDossekDoc& doc)
{
    if (!AddStreetLayers(doc, L"Symbols"))
        return false;
    for (kDrawing* scene : doc.GetWorkbook()->GetScenes())
        if (kLayer* symbols = scene->FindLayer(L"Symbols")) {
            symbols->AddShape(new kCfWrap(new cfRect(WorldRect{3000, 14000, 9000, 9000})), false);
            symbols->AddShape(new kLnWrap(new olLn(SPoint(12000, 15000), SPoint(20000, 15000))), false);
            symbols->AddShape(new kCrater(WorldRect{12000, 11000, 16000, 7000}, 3000.0), false);
            symbols->AddShape(new kLnParking(SPoint(19000, 6000), SPoint(26000, 6000), 900, 1800, SPoint(22500, 5000)),
                              false);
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

// Writes a plain archive holding one legacy incident diagram (a rectangle and a circle in
// layers) and no form; a template's diagram carries its icon label.
bool WriteLegacyDiagramDocument(const std::filesystem::path& path, const std::wstring& name, bool iconLabel)
{
    CDossekDoc doc;
    auto* scene = new kDrawing(name, DgmScale(2, 2, 20.0, 762));
    scene->SetPropertyInt(82, SceneType_Incident);
    if (iconLabel)
        scene->SetProperty(kMakeCasesIconLabelProperty, name);
    kLayer* sketch = scene->AddLayer(L"Sketch");
    sketch->AddShape(new kCfWrap(new cfRect(WorldRect{0, 4000, 6000, 0})), false);
    sketch->AddShape(new kCfWrap(new cfCirc(SPoint{3000, 2000}, 1500)), false);
    doc.GetWorkbook()->Scenes().AddTail(scene);
    std::wstring error;
    if (doc.StoreToLegacyFile(MakeCasesW(path), error))
        return true;
    std::fprintf(stderr, "vistrel_make_cases: cannot write %s: %s\n", path.c_str(), Unicode::ToUtf8(error).c_str());
    return false;
}

// A new layer of the name on the diagram of a case given one legacy incident diagram.
kLayer* AddIncidentDiagramLayer(CDossekDoc& doc, const std::wstring& name)
{
    if (!AddLegacyIncidentDiagrams(doc, 1))
        return nullptr;
    for (kDrawing* scene : doc.GetWorkbook()->GetScenes())
        if (scene->GetSceneType() != 1)
            return scene->AddLayer(name);
    return nullptr;
}

// legacy.vqs's diagram with the layer "Families" holding, left to right: a rectangle, an
// ellipse, a polygon, a line with arrows at both ends, an arc, a crosswalk, a row of
// parking stalls, a callout "Skid marks", a text box "Witness stood here" and a form
// item (a button "Stamp").
bool AddShapeFamilies(CDossekDoc& doc)
{
    kLayer* layer = AddIncidentDiagramLayer(doc, L"Families");
    if (!layer)
        return false;
    layer->AddShape(new kCfWrap(new cfRect(WorldRect{0, 9000, 2000, 7000})), false);
    layer->AddShape(new kCfWrap(new cfEllip(SPoint(3500, 8000), 1200, 600, 0.4)), false);
    layer->AddShape(new kCfWrap(new cfPolyg(std::vector<SPoint>{{5000, 7000}, {7000, 7200}, {6000, 9000}})),
                    false);
    auto* arrow = new kLnWrap(new olLn(SPoint(8000, 7000), SPoint(11000, 9000)));
    arrow->FlagWord |= TermAtStart | TermAtStop;
    arrow->Terminator.Style = 2;
    arrow->Terminator.WidthLu = 200;
    arrow->Recalc();
    layer->AddShape(arrow, false);
    auto* arc = new olArc(SPoint(12000, 7000), SPoint(14000, 9000));
    arc->SetThroughPoint(SPoint(12586, 8414));
    layer->AddShape(new kLnWrap(arc), false);
    layer->AddShape(new kCfWrap(new cfCrossWalk(olLn(SPoint(0, 11000), SPoint(4000, 11000)), 1200)), false);
    layer->AddShape(new kLnParking(SPoint(5000, 11000), SPoint(11000, 11000), 900, 1800, SPoint(8000, 10000)),
                    false);
    auto* note = new kCallout(olLn(SPoint(12000, 11000), SPoint(14000, 13000)));
    note->Term.Style = 1;
    note->Term.WidthLu = 200;
    note->Term.Rebuild(*note, note->Leader, true, false);
    note->SetText(nullptr, {}, L"Skid marks");
    layer->AddShape(note, false);
    auto* box = new kCfTxt(WorldRect{0, 16000, 5000, 14000});
    box->SetText(nullptr, {}, L"Witness stood here");
    layer->AddShape(box, false);
    layer->AddShape(new fiBtn(WorldRect{6000, 16000, 9000, 14500}, L"Stamp"), false);
    return true;
}

// A text box of two lines and a turned rectangle with a label on a yellow background.
bool AddTextShapes(CDossekDoc& doc)
{
    kLayer* layer = AddIncidentDiagramLayer(doc, L"Texts");
    if (!layer)
        return false;
    auto* box = new kCfTxt(WorldRect{0, 9000, 6000, 6000});
    box->SetText(nullptr, {}, L"Driver side\r\nRear bumper");
    layer->AddShape(box, false);
    auto* turned = new kCfWrap(new cfRect(SPoint(10000, 8000), 5000, 1500, 0.5));
    turned->SetText(nullptr, {}, L"Turned label");
    auto* text = static_cast<ksText*>(turned->GetStyle().FindText());
    if (!text)
        return false;
    text->SetBkColorOwn(viColor(0x00FFFF, 0));
    layer->AddShape(turned, false);
    return true;
}

// Gives the case's first diagram two views: the primary one and "North", the strip along
// its sheet's left edge (SVG units: the sheet is 720 x 480 above the origin, its circle
// 180 to 540 across).
bool AddDiagramViews(CDossekDoc& doc)
{
    kDrawing* diagram = doc.GetWorkbook()->GetDiagramAt(0);
    if (!diagram) {
        std::fprintf(stderr, "vistrel_make_cases: no diagram for the views\n");
        return false;
    }
    diagram->SetProperty(1026, L"[{\"key\":1,\"name\":\"Whole\",\"isPrimary\":true},"
                               L"{\"key\":2,\"name\":\"North\",\"viewRect\":{\"left\":-20,\"top\":-500,"
                               L"\"width\":150,\"height\":520}}]");
    return true;
}

// Makes the case's diagram and a second one, "Diagram 2", SVG diagrams whose text is a
// framed rectangle (the sheet the rows find on screen).
bool AddSvgDiagramPair(CDossekDoc& doc)
{
    const std::wstring svg = L"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"400\" "
                             L"viewBox=\"0 0 600 400\"><rect x=\"1\" y=\"1\" width=\"598\" height=\"398\" "
                             L"fill=\"none\" stroke=\"#000000\" stroke-width=\"2\"/></svg>";
    for (kDrawing* scene : doc.GetWorkbook()->GetScenes())
        if (scene->GetSceneType() != 1) {
            scene->SetProperty(82, L"0");
            scene->SetDiagramSvg(svg);
            auto* second = new kDrawing(L"Diagram 2", DgmScale());
            second->SetProperty(82, L"0");
            second->SetDiagramSvg(svg);
            doc.GetWorkbook()->Scenes().AddTail(second);
            return true;
        }
    std::fprintf(stderr, "vistrel_make_cases: the bare case has no diagram\n");
    return false;
}

// A formset master (one empty diagram, version "1.0") written as a plain archive; a
// non-empty root name gives its cases the XmlContent export under that root element.
bool WriteFormsetMaster(const std::filesystem::path& path, const wchar_t* fileName, const std::wstring& xmlRoot,
                        const wchar_t* version = L"1.0")
{
    CDossekDoc master;
    std::wstring error;
    if (!CreateFixtureCase(master)) {
        std::fprintf(stderr, "vistrel_make_cases: no formset master\n");
        return false;
    }
    master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    master.SetDocProperty(DocPropertyId::FormsetFileName, fileName);
    master.SetDocProperty(kMakeCasesVersionProperty, version);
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

// A form page: the outline (layer "Form Lines") that gives the view its extent, and the
// text item "Name" (filled with nameText when given).
kDrawing* MakeFormPage(const std::wstring& pageName, const WorldRect& nameRect = WorldRect{500, 9500, 7500, 5500},
                       const std::wstring& nameText = L"")
{
    auto* form = new kDrawing(pageName, DgmScale(2, 2, 48.0, 100));
    form->SetPropertyInt(82, 1);
    auto* page = new kCfWrap(new cfRect(WorldRect{0, 10000, 8000, 0}));
    page->GetStyle().ClearFill();
    form->AddLayer(L"Form Lines")->AddShape(page, false);
    kLayer* entry = form->AddLayer(L"Form Entry");
    auto* name = new fiText(nameRect, L"Name");
    name->SetPropertyInt(ItemProp::ValidationRule, 0);
    entry->AddShape(name, false);
    name->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(name->GetId())});
    if (!nameText.empty())
        name->SetText(form, {uint32_t(entry->GetId()), uint32_t(name->GetId())}, nameText);
    return form;
}

// A form page "Incident Report" before the case's diagram.
kDrawing* AddFormPage(CDossekDoc& doc, const WorldRect& nameRect = WorldRect{500, 9500, 7500, 5500},
                      const std::wstring& nameText = L"")
{
    kDrawing* form = MakeFormPage(L"Incident Report", nameRect, nameText);
    doc.GetWorkbook()->Scenes().AddHead(form);
    return form;
}


// The "Vehicle Log" form: a title row (key 0) holding the text item "Title", then the
// repeating row "Vehicle" (key 1) holding the text item "Make" and a rule line. The
// title's text is wider than its item, so it prints whole only when fitted.
constexpr int32_t kLogRowHeight = 2000;
constexpr int32_t kLogWidth = 8000;

void AddLogRow(kDrawing& form, const std::wstring& key, const std::wstring& name, int32_t top, int32_t type,
               const std::wstring& itemName)
{
    kLayer* entry = form.FindLayer(L"Form Entry");
    auto* row = new fiFormRow(WorldRect{0, top, kLogWidth, top - kLogRowHeight}, name);
    row->SetProperty(RowProp::RowKey, key);
    row->SetPropertyInt(RowProp::FormRowType, type);
    row->SetProperty(RowProp::FormsetXmlPath, name);
    entry->AddShape(row, false);
    row->SaveFormsetValues();
    row->SetProperty(RowProp::FormsetXmlPath, name);
    auto* item = new fiText(WorldRect{100, top - 50, 6000, top - kLogRowHeight + 50}, itemName);
    // As the form editor makes text items: the text shrinks to fit the item.
    item->Flags |= CfWrapFlag::TextFitToRect | CfWrapFlag::TextConstrain;
    item->SetProperty(RowProp::RowKey, key);
    item->SetProperty(ItemProp::XmlPath, itemName);
    entry->AddShape(item, false);
    item->SaveFormsetValues();
    auto* rule = new kCfWrap(WorldRect{0, top - kLogRowHeight + 10, kLogWidth, top - kLogRowHeight});
    rule->SetProperty(RowProp::RowKey, key);
    form.FindLayer(L"Form Lines")->AddShape(rule, false);
    rule->SaveFormsetValues();
}

std::unique_ptr<kDrawing> BuildVehicleLog()
{
    auto form = std::make_unique<kDrawing>(L"Vehicle Log", DgmScale(2, 2, 48.0, 100));
    form->SetPropertyInt(82, 1);
    form->SetProperty(ItemProp::NameInFormset, L"Vehicle Log");
    form->AddLayer(L"Form Lines");
    form->AddLayer(L"Form Entry");
    AddLogRow(*form, L"0", L"Title", 0, 0, L"Title");
    AddLogRow(*form, L"1", L"Vehicle", -kLogRowHeight, 10, L"Make");
    return form;
}

// Serves the "Vehicle Log" form as the formset master's, so rows grow as they do in the
// program.
class VehicleLogGlobals : public kFormGlobals {
public:
    VehicleLogGlobals() { m_master.Scenes().AddTail(BuildVehicleLog().release()); }
    std::unique_ptr<kDrawing> CloneFormsetMasterForm(kFormDocument*, const std::wstring& name) override
    {
        return name == L"Vehicle Log" ? BuildVehicleLog() : nullptr;
    }
    kWrkBk* GetFormsetMasterWorkbook(kFormDocument*) override { return &m_master; }

private:
    kWrkBk m_master;
};

// The form page with its repeating row grown to `count` occurrences, each named in order.
bool AddVehicleLog(CDossekDoc& doc, int count)
{
    VehicleLogGlobals globals;
    kFormGlobals* previous = SetFormGlobals(&globals);
    kDrawing* form = BuildVehicleLog().release();
    doc.GetWorkbook()->Scenes().AddHead(form);
    kLayer* entry = form->FindLayer(L"Form Entry");
    const kParentResources context(&doc, doc.GetWorkbook(), form, nullptr, nullptr);
    entry->LinkFormRows(&context);
    // Linked items are named by their row's path ("Vehicle[3]:Make").
    auto itemsNamed = [entry](const std::wstring& name) {
        std::vector<fiText*> found;
        for (kShape* shape : entry->GetShapes().Shapes())
            if (auto* item = dynamic_cast<fiText*>(shape)) {
                const std::wstring full = item->GetName();
                if (full == name || (full.size() > name.size() && full.ends_with(L":" + name)))
                    found.push_back(item);
            }
        return found;
    };
    const std::vector<fiText*> titles = itemsNamed(L"Title");
    fiText* title = titles.size() == 1 ? titles.front() : nullptr;
    if (title)
        title->SetText(nullptr, {}, L"Vehicles at the scene");
    bool ok = title != nullptr;
    for (int i = 1; i < count && ok; ++i) {
        std::vector<kShape*> rows;
        entry->GetFormRows(rows);
        auto* last = rows.empty() ? nullptr : dynamic_cast<fiFormRow*>(rows.back());
        ok = last && last->Exec_InsertRowAtBottom(context) != nullptr;
        if (!ok)
            std::fprintf(stderr, "vistrel_make_cases: row %d of the vehicle log was not added (%zu rows)\n", i + 1,
                         rows.size());
        entry->LinkFormRows(&context);
    }
    // Named from the top down (the form's y axis points up).
    std::vector<fiText*> makes = itemsNamed(L"Make");
    std::sort(makes.begin(), makes.end(),
              [](fiText* a, fiText* b) { return a->GetBounds().top > b->GetBounds().top; });
    int n = 0;
    for (fiText* make : makes) {
        wchar_t text[32];
        std::swprintf(text, 32, L"Vehicle %02d", ++n);
        make->SetText(nullptr, {}, text);
    }
    SetFormGlobals(previous);
    if (!ok || n != count) {
        std::fprintf(stderr, "vistrel_make_cases: the vehicle log has %d rows, not %d\n", n, count);
        return false;
    }
    return true;
}

// A form page whose "Form Entry" layer holds one rich-text item over its upper half,
// holding the RTF text when one is given.
bool AddRichTextPage(CDossekDoc& doc, const std::wstring& rtf = {})
{
    auto* form = new kDrawing(L"Narrative Page", DgmScale(2, 2, 48.0, 100));
    form->SetPropertyInt(82, 1);
    auto* page = new kCfWrap(new cfRect(WorldRect{0, 10000, 8000, 0}));
    page->GetStyle().ClearFill();
    form->AddLayer(L"Form Lines")->AddShape(page, false);
    kLayer* entry = form->AddLayer(L"Form Entry");
    auto* narrative = new fiRichText(WorldRect{500, 9500, 7500, 5500}, L"Narrative");
    entry->AddShape(narrative, false);
    narrative->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(narrative->GetId())});
    if (!rtf.empty())
        narrative->SetText(form, {uint32_t(entry->GetId()), uint32_t(narrative->GetId())}, rtf);
    doc.GetWorkbook()->Scenes().AddHead(form);
    return true;
}

// The form page with "Name" filled in and the required, empty "Badge" below it.
bool AddRequiredItem(CDossekDoc& doc)
{
    kDrawing* form = AddFormPage(doc, WorldRect{500, 9500, 7500, 7500}, L"Ann");
    kLayer* entry = form->FindLayer(L"Form Entry");
    auto* badge = new fiText(WorldRect{500, 6500, 6000, 4500}, L"Badge");
    badge->SetProperty(ItemProp::Label, L"Badge");
    badge->SetPropertyInt(ItemProp::ValidationRule, 64);
    entry->AddShape(badge, false);
    badge->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(badge->GetId())});
    return true;
}

// The form "Vehicles": an outlined page with the repeating row "Vehicle" (key 0) holding
// the text "Make", the row buttons "Add" (insert at bottom) and "Del", and a view of
// the diagram.
kDrawing* NewVehiclesForm(const std::wstring& diagram, bool memoButtons = false)
{
    auto* form = new kDrawing(L"Vehicles", DgmScale(2, 2, 48.0, 100));
    form->SetPropertyInt(82, 1);
    form->SetProperty(ItemProp::NameInFormset, L"Vehicles");
    auto* page = new kCfWrap(new cfRect(WorldRect{0, 0, 10000, -4600}));
    page->GetStyle().ClearFill();
    form->AddLayer(L"Form Lines")->AddShape(page, false);
    kLayer* entry = form->AddLayer(L"Form Entry");
    auto* row = new fiFormRow(WorldRect{0, -200, 10000, -2200}, L"Vehicle");
    row->SetProperty(RowProp::RowKey, L"0");
    row->SetPropertyInt(RowProp::FormRowType, 10);
    row->SetProperty(RowProp::FormsetXmlPath, L"Vehicle");
    entry->AddShape(row, false);
    row->SaveFormsetValues();
    row->SetProperty(RowProp::FormsetXmlPath, L"Vehicle");
    auto add = [&](formItem* item) {
        item->SetProperty(RowProp::RowKey, L"0");
        item->SetPropertyInt(ItemProp::ValidationRule, 0);
        entry->AddShape(item, false);
        item->SaveFormsetValues();
        return item;
    };
    auto* make = static_cast<fiText*>(add(new fiText(WorldRect{500, -400, 4500, -1100}, L"Make")));
    make->SetProperty(ItemProp::XmlPath, L"Make");
    make->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(make->GetId())});
    for (const auto& [name, action, left] : {std::tuple{L"Add", 15, 5500}, std::tuple{L"Del", 16, 7500}}) {
        auto* b = new fiBtn(WorldRect{left, -400, left + 1500, -1100}, name);
        b->SetPropertyInt(BtnProp::Action, action);
        add(b);
    }
    auto* view = new fiDrView(WorldRect{500, -1300, 4500, -2100}, L"Diagram");
    view->SetProperty(ItemProp::LinkScene, diagram);
    add(view);
    // Below the row: buttons keeping the row's content and loading it back.
    for (const auto& [name, action, left] :
         {std::tuple{L"Keep", 18, 500}, std::tuple{L"Load", 19, 2500}, std::tuple{L"More", 3, 4500}}) {
        if (!memoButtons)
            break;
        auto* b = new fiBtn(WorldRect{left, -3000, left + 1500, -3700}, name);
        b->SetPropertyInt(BtnProp::Action, action);
        if (action == 3)
            b->SetProperty(BtnProp::InsertForm, L"Vehicles");
        else
            b->SetProperty(BtnProp::RowTag, L"Vehicle");
        b->SetPropertyInt(ItemProp::ValidationRule, 0);
        entry->AddShape(b, false);
        b->SaveFormsetValues();
    }
    return form;
}

kDrawing* NewPlainDiagram(const std::wstring& name)
{
    auto* d = new kDrawing(name, DgmScale(2, 2, 48.0, 100));
    d->SetPropertyInt(82, SceneType_Incident);
    d->AddLayer(L"Sketch")->AddShape(new kCfWrap(new cfRect(WorldRect{0, 4000, 6000, 0})), false);
    return d;
}

bool WriteRowsFormset(const std::filesystem::path& path)
{
    CDossekDoc master;
    std::wstring error;
    if (!CreateFixtureCase(master))
        return false;
    master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    master.SetDocProperty(DocPropertyId::FormsetFileName, L"E2ERows.zkvt");
    master.SetDocProperty(kMakeCasesVersionProperty, L"1.0");
    master.GetWorkbook()->Scenes().AddHead(NewVehiclesForm(L"MasterDiagram"));
    master.GetWorkbook()->Scenes().AddTail(NewPlainDiagram(L"MasterDiagram"));
    if (master.StoreToLegacyFile(MakeCasesW(path), error))
        return true;
    std::fprintf(stderr, "vistrel_make_cases: cannot write the rows formset: %s\n", Unicode::ToUtf8(error).c_str());
    return false;
}

bool AddVehicleRows(CDossekDoc& doc, const std::wstring& make = {})
{
    doc.SetDocProperty(DocPropertyId::FormsetFileName, L"E2ERows.zkvt");
    kDrawing* form = NewVehiclesForm(L"Crash sketch", !make.empty());
    doc.GetWorkbook()->Scenes().AddHead(form);
    doc.GetWorkbook()->Scenes().AddTail(NewPlainDiagram(L"Crash sketch"));
    const kParentResources resources(&doc, doc.GetWorkbook(), form, nullptr, nullptr);
    kLayer* entry = form->FindLayer(L"Form Entry");
    entry->LinkFormRows(&resources);
    if (!make.empty())
        for (kShape* shape : entry->GetShapes().Shapes())
            if (auto* text = dynamic_cast<fiText*>(shape))
                text->SetText(nullptr, {}, make);
    return true;
}

// A formset master with one form: "Incident Report" holding the labelled text item
// "Name", and the formset description "Traffic incident".
bool WriteLocalizableFormset(const std::filesystem::path& path)
{
    CDossekDoc master;
    if (!CreateFixtureCase(master))
        return false;
    master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    master.SetDocProperty(DocPropertyId::FormsetFileName, L"E2ELocal.zkvt");
    master.SetDocProperty(kMakeCasesVersionProperty, L"1.0");
    master.SetDocProperty(kMakeCasesDescriptionProperty, L"Traffic incident");
    AddFormPage(master);
    if (kDrawing* form = master.GetWorkbook()->FindSceneByName(L"Incident Report"))
        if (kLayer* entry = form->FindLayer(L"Form Entry"))
            if (kShape* name = entry->FindShapeByName(L"Name"))
                name->SetProperty(18, L"Name");
    std::wstring error;
    if (master.StoreToLegacyFile(MakeCasesW(path), error))
        return true;
    std::fprintf(stderr, "vistrel_make_cases: cannot write the formset: %s\n", Unicode::ToUtf8(error).c_str());
    return false;
}

// The layout formset (see the list at the top).
bool WriteLayoutFormset(const std::filesystem::path& path)
{
    CDossekDoc master;
    if (!CreateFixtureCase(master))
        return false;
    master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    master.SetDocProperty(DocPropertyId::FormsetFileName, L"E2ELayout.zkvt");
    master.SetDocProperty(kMakeCasesVersionProperty, L"1.0");
    // The outline and its item as every fixture form has them, moved below the origin
    // where form pages lie, drawn one inch to the inch: an 8 by 10 inch sheet on the
    // form's 8.5 by 11 inch page.
    kDrawing* form = AddFormPage(master, WorldRect{500, 9500, 7500, 7000});
    constexpr int32_t kDown = -10000;
    for (kLayer* layer : form->GetLayers())
        for (kShape* s : layer->GetShapes().Shapes())
            s->Offset(0, kDown);
    form->SetScale(DgmScale(2, 4, 1.0, 1000));
    auto* layout = new kFormLayout();
    const olLn left(SPoint(0, kDown), SPoint(0, kDown + 6000));
    const int32_t leftId = layout->Network.AddTail(new flLine(left.PtStart, left.PtStop));
    layout->Network.AddTail(new flLine(SPoint(8000, kDown), SPoint(8000, kDown + 6000)));
    for (int32_t y : {0, 3000, 6000})
        layout->Network.AddTail(new flLine(SPoint(0, kDown + y), SPoint(8000, kDown + y)));
    for (double at : {0.25, 0.75}) {
        auto* tag = new flInline(uint32_t(leftId), left, at, 600, new kLnSymb());
        tag->SetProperty(1901, L"0");
        tag->SetProperty(1908, L"0");
        layout->Network.AddTail(tag);
    }
    layout->PropagateStyle();
    layout->Recalc();
    form->AddLayer(L"Form Rows")->AddShape(layout, false);
    form->SetActiveLayer(L"Form Rows", nullptr);
    std::wstring error;
    if (master.StoreToLegacyFile(MakeCasesW(path), error))
        return true;
    std::fprintf(stderr, "vistrel_make_cases: cannot write the layout formset: %s\n", Unicode::ToUtf8(error).c_str());
    return false;
}

// The briefing formset and its case (see the list at the top).
constexpr const wchar_t* kMakeCasesBriefFormset = L"E2EBrief.zkvt";
constexpr uint16_t kMakeCasesCustomSettingsProperty = 9;

bool WriteBriefingFormset(const std::filesystem::path& path)
{
    CDossekDoc master;
    if (!CreateFixtureCase(master))
        return false;
    master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    master.SetDocProperty(DocPropertyId::FormsetFileName, kMakeCasesBriefFormset);
    master.SetDocProperty(kMakeCasesVersionProperty, L"1.0");
    master.SetDocProperty(kMakeCasesDescriptionProperty, L"E2E briefing");
    master.SetDocProperty(
        kMakeCasesCustomSettingsProperty,
        L"<Custom><setting name=\"PptTemplateFolder\">&amp;PgmFldr/Forms/Briefing</setting>"
        L"<Export><MenuText>To Records</MenuText><ExportKey>Records</ExportKey>"
        L"<Prompt><Heading>Export To Records</Heading><Type><File><SaveAsType><Description>Records file</Description>"
        L"<Extension>rec</Extension></SaveAsType></File></Type></Prompt><Delivery><Format>INI</Format></Delivery>"
        L"<ShellExecute><Operation>open</Operation><File>&amp;PgmFldr/record_export</File>"
        L"<Parameters>\"&amp;Destination\" \"&amp;Delivery\"</Parameters><Directory>&amp;PgmFldr</Directory>"
        L"</ShellExecute></Export><Export Standard=\"GenericPdf\"/><Export Standard=\"GenericPpt\"/></Custom>");
    std::wstring error;
    if (master.StoreToLegacyFile(MakeCasesW(path), error))
        return true;
    std::fprintf(stderr, "vistrel_make_cases: cannot write the briefing formset: %s\n", Unicode::ToUtf8(error).c_str());
    return false;
}

bool AddBriefingPage(CDossekDoc& doc)
{
    doc.SetDocProperty(DocPropertyId::FormsetFileName, kMakeCasesBriefFormset);
    kDrawing* form = MakeFormPage(L"Briefing");
    kLayer* entry = form->FindLayer(L"Form Entry");
    int32_t top = 4500;
    for (const auto& [name, text] : {std::pair{L"SlideSelector", L"Form.pptx"}, std::pair{L"Title", L"Crash on Route 9"},
                                     std::pair{L"Narr", L"Driver stopped\r\nWitness called"}}) {
        auto* item = new fiText(WorldRect{500, top, 7500, top - 1000}, name);
        item->SetProperty(ItemProp::Label, name);
        item->SetProperty(ItemProp::BriefingOutput, L"5");
        item->SetPropertyInt(ItemProp::ValidationRule, 0);
        entry->AddShape(item, false);
        const std::vector<uint32_t> path{uint32_t(entry->GetId()), uint32_t(item->GetId())};
        item->EnsureTextElement(form, path);
        item->SetText(form, path, text);
        top -= 1300;
    }
    doc.GetWorkbook()->Scenes().AddHead(form);
    return true;
}

// A formset of two form groups offered in the case wizard: "Incident" (label "Incident
// Report", at least one copy) and "Witness" (label "Witness Statement", none at first,
// no limit), both shown in the form lists.
bool WriteFormsFormset(const std::filesystem::path& path, const wchar_t* fileName, const std::wstring& xmlRoot = {},
                       const std::wstring& nameFormat = {})
{
    CDossekDoc master;
    std::wstring error;
    if (!CreateFixtureCase(master))
        return false;
    master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    master.SetDocProperty(DocPropertyId::FormsetFileName, fileName);
    master.SetDocProperty(kMakeCasesDescriptionProperty, L"E2E forms");
    master.SetDocProperty(kMakeCasesVersionProperty, L"2.0");
    if (!xmlRoot.empty())
        master.SetDocProperty(kMakeCasesXmlRootProperty, xmlRoot);
    if (!nameFormat.empty())
        master.SetDocProperty(kMakeCasesNameFormatProperty, nameFormat);
    struct Group {
        const wchar_t *page, *name, *label, *minimum;
    };
    const Group groups[] = {{L"Witness", L"Witness", L"Witness Statement", L"0"},
                            {L"Incident Report", L"Incident", L"Incident Report", L"1"}};
    for (const Group& g : groups) {
        kDrawing* form = MakeFormPage(g.page);
        form->SetProperty(77, g.name);
        form->SetProperty(75, g.label);
        form->SetProperty(1012, g.minimum);
        form->DrawingFlags |= 0x2; // shown in the form lists
        master.GetWorkbook()->Scenes().AddHead(form);
    }
    if (master.StoreToLegacyFile(MakeCasesW(path), error))
        return true;
    std::fprintf(stderr, "vistrel_make_cases: cannot write the forms formset: %s\n", Unicode::ToUtf8(error).c_str());
    return false;
}

// A form button drawn as a labelled box on the form's lines, the button itself on its
// entry layer over the box.
fiBtn* AddLabelledButton(kLayer* lines, kLayer* entry, const WorldRect& rect, const wchar_t* name)
{
    auto* box = new kCfWrap(new cfRect(rect));
    box->SetText(nullptr, {}, name);
    lines->AddShape(box, false);
    auto* button = new fiBtn(rect, name);
    entry->AddShape(button, false);
    return button;
}

// The form of stamps.vqs, wider than high so that it shows whole: text items down the
// left, the two buttons (drawn as labelled boxes on the form's lines) on the right.
bool AddStampsPage(CDossekDoc& doc)
{
    auto* form = new kDrawing(L"Stamps", DgmScale(2, 2, 48.0, 100));
    form->SetPropertyInt(82, 1);
    auto* page = new kCfWrap(new cfRect(WorldRect{0, 6000, 10000, 0}));
    page->GetStyle().ClearFill();
    kLayer* lines = form->AddLayer(L"Form Lines");
    lines->AddShape(page, false);
    kLayer* entry = form->AddLayer(L"Form Entry");
    int32_t top = 5500;
    for (const wchar_t* name : {L"When", L"Lat", L"Lon", L"Grid"}) {
        auto* item = new fiText(WorldRect{500, top, 5500, top - 1000}, name);
        item->SetProperty(ItemProp::Label, name);
        entry->AddShape(item, false);
        item->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(item->GetId())});
        top -= 1300;
    }
    auto addButton = [&](const wchar_t* name, int32_t buttonTop) {
        return AddLabelledButton(lines, entry, WorldRect{6500, buttonTop, 9000, buttonTop - 1000}, name);
    };
    fiBtn* date = addButton(L"Date", 5500);
    date->SetPropertyInt(BtnProp::Action, 11);
    date->SetProperty(BtnProp::DestDateFull, L"When");
    fiBtn* gps = addButton(L"GPS", 4200);
    gps->SetPropertyInt(BtnProp::Action, 2);
    gps->SetProperty(BtnProp::DestGpsLat, L"Lat");
    gps->SetProperty(BtnProp::DestGpsLong, L"Lon");
    gps->SetProperty(BtnProp::DestGpsMgrs, L"Grid");
    doc.GetWorkbook()->Scenes().AddHead(form);
    return true;
}

// The form of surfaces.vqs, laid out as stamps.vqs: one combo whose list is a table of the
// installed system tables file.
bool AddSurfacesPage(CDossekDoc& doc)
{
    auto* form = new kDrawing(L"Surfaces", DgmScale(2, 2, 48.0, 100));
    form->SetPropertyInt(82, 1);
    auto* page = new kCfWrap(new cfRect(WorldRect{0, 6000, 10000, 0}));
    page->GetStyle().ClearFill();
    form->AddLayer(L"Form Lines")->AddShape(page, false);
    kLayer* entry = form->AddLayer(L"Form Entry");
    // A text field first: the form opens editing it, not the combo with its list open.
    auto* note = new fiText(WorldRect{500, 4000, 5500, 3000}, L"Note");
    note->SetProperty(ItemProp::Label, L"Note");
    entry->AddShape(note, false);
    note->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(note->GetId())});
    auto* surface = new fiCombo(WorldRect{500, 5500, 5500, 4500}, L"Surface");
    surface->SetProperty(ItemProp::EditTable, L"^StreetSurface");
    surface->SetProperty(ItemProp::Label, L"Surface");
    entry->AddShape(surface, false);
    surface->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(surface->GetId())});
    doc.GetWorkbook()->Scenes().AddHead(form);
    return true;
}

// The form of remember.vqs: the page of stamps.vqs holding a dynamic-row table (bands on
// "Form Rows": a header, three content rows of 1000 units, a footer), the Keep button and
// the Restore button in the footer.
bool AddRememberPage(CDossekDoc& doc)
{
    auto* form = new kDrawing(L"Vehicles", DgmScale(2, 2, 48.0, 100));
    form->SetPropertyInt(82, 1);
    auto* page = new kCfWrap(new cfRect(WorldRect{0, 6000, 10000, 0}));
    page->GetStyle().ClearFill();
    kLayer* lines = form->AddLayer(L"Form Lines");
    lines->AddShape(page, false);
    kLayer* bands = form->AddLayer(L"Form Rows");
    kLayer* entry = form->AddLayer(L"Form Entry");
    auto band = [&](const wchar_t* name, int32_t top, int32_t bottom) {
        auto* r = new kCfWrap(WorldRect{0, top, 10000, bottom});
        r->SetProperty(ItemProp::Name, name);
        bands->AddShape(r, false);
    };
    band(L"DYNROWHEADER", 6000, 4500);
    const wchar_t* makes[] = {L"Van", L"", L"Bus"};
    for (int i = 0; i < 3; ++i) {
        const int32_t top = 4500 - 1000 * i;
        band(L"DYNROWCONTENT", top, top - 1000);
        auto* item = new fiText(WorldRect{500, top - 100, 5500, top - 900}, L"Vehicle[" + std::to_wstring(i) + L"]");
        item->SetProperty(ItemProp::XmlPath, L"Case/Vehicle[+" + std::to_wstring(i) + L"]/Make");
        item->SetProperty(ItemProp::RememberGroup, L"Vehicles");
        entry->AddShape(item, false);
        item->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(item->GetId())});
        if (*makes[i])
            item->SetText(nullptr, {}, makes[i]);
    }
    band(L"DYNROWFOOTER", 1500, 500);
    fiBtn* keep = AddLabelledButton(lines, entry, WorldRect{6500, 5500, 9000, 4500}, L"Keep");
    keep->SetPropertyInt(BtnProp::Action, 8);
    keep->SetProperty(ItemProp::RememberGroup, L"Vehicles");
    fiBtn* restore = AddLabelledButton(lines, entry, WorldRect{6500, 1400, 9000, 600}, L"Restore");
    restore->SetPropertyInt(BtnProp::Action, 9);
    restore->SetProperty(ItemProp::RememberGroup, L"Vehicles");
    doc.GetWorkbook()->Scenes().AddHead(form);
    return true;
}

// The form "Vehicles" of E2EDynRows.zkvt, laid out as remember.vqs: a dynamic-row table
// (bands on "Form Rows": a header, one content row of 1000 units a make, a footer) whose
// rows hold the text "Vehicle[i]" and the row-menu button "Row[i]" (action 6); limit on
// every content row caps the rows (0: none).
kDrawing* NewDynamicRowsForm(const std::vector<std::wstring>& makes, int32_t limit)
{
    auto* form = new kDrawing(L"Vehicles", DgmScale(2, 2, 48.0, 100));
    form->SetPropertyInt(82, 1);
    form->SetProperty(ItemProp::NameInFormset, L"Vehicles");
    auto* page = new kCfWrap(new cfRect(WorldRect{0, 6000, 10000, 0}));
    page->GetStyle().ClearFill();
    form->AddLayer(L"Form Lines")->AddShape(page, false);
    kLayer* bands = form->AddLayer(L"Form Rows");
    kLayer* entry = form->AddLayer(L"Form Entry");
    auto band = [&](const wchar_t* name, int32_t top) {
        auto* r = new kCfWrap(WorldRect{0, top, 10000, top - 1000});
        r->SetProperty(ItemProp::Name, name);
        if (limit)
            r->SetPropertyInt(11005, limit);
        bands->AddShape(r, false);
    };
    band(L"DYNROWHEADER", 6000);
    for (size_t i = 0; i < makes.size(); ++i) {
        const int32_t top = 5000 - 1000 * int32_t(i);
        const std::wstring n = std::to_wstring(i);
        band(L"DYNROWCONTENT", top);
        auto* item = new fiText(WorldRect{500, top - 100, 5500, top - 900}, L"Vehicle[" + n + L"]");
        entry->AddShape(item, false);
        item->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(item->GetId())});
        if (!makes[i].empty())
            item->SetText(nullptr, {}, makes[i]);
        auto* button = new fiBtn(WorldRect{6500, top - 100, 9000, top - 900}, L"Row[" + n + L"]");
        button->SetPropertyInt(BtnProp::Action, 6);
        entry->AddShape(button, false);
    }
    band(L"DYNROWFOOTER", 5000 - 1000 * int32_t(makes.size()));
    return form;
}

// E2EDynRows.zkvt: a formset master holding the form "Vehicles" with one empty row.
bool WriteDynamicRowsFormset(const std::filesystem::path& path)
{
    CDossekDoc master;
    std::wstring error;
    if (!CreateFixtureCase(master))
        return false;
    master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    master.SetDocProperty(DocPropertyId::FormsetFileName, L"E2EDynRows.zkvt");
    master.SetDocProperty(kMakeCasesVersionProperty, L"1.0");
    master.GetWorkbook()->Scenes().AddHead(NewDynamicRowsForm({L""}, 0));
    if (master.StoreToLegacyFile(MakeCasesW(path), error))
        return true;
    std::fprintf(stderr, "vistrel_make_cases: cannot write the dynamic rows formset: %s\n",
                 Unicode::ToUtf8(error).c_str());
    return false;
}

// A case of E2EDynRows.zkvt whose form "Vehicles" has the rows makes.
bool AddDynamicRowsForm(CDossekDoc& doc, const std::vector<std::wstring>& makes, int32_t limit)
{
    doc.SetDocProperty(DocPropertyId::FormsetFileName, L"E2EDynRows.zkvt");
    doc.GetWorkbook()->Scenes().AddHead(NewDynamicRowsForm(makes, limit));
    return true;
}

// The form of script.vqs, laid out as stamps.vqs: what the case's scripts fill and check.
bool AddScriptReportPage(CDossekDoc& doc)
{
    doc.SetDocProperty(DocPropertyId::FormsetFileName, L"E2EScript.zkvt");
    auto* form = new kDrawing(L"Report", DgmScale(2, 2, 48.0, 100));
    form->SetPropertyInt(82, 1);
    form->SetProperty(ItemProp::NameInFormset, L"Report");
    form->SetProperty(77, L"Incident");  // the form group of the formset's "Incident Report"
    form->SetProperty(78, L"1");
    auto* page = new kCfWrap(new cfRect(WorldRect{0, 6000, 10000, 0}));
    page->GetStyle().ClearFill();
    kLayer* lines = form->AddLayer(L"Form Lines");
    lines->AddShape(page, false);
    kLayer* entry = form->AddLayer(L"Form Entry");
    int32_t top = 5700;
    auto place = [&](formItem* item, const wchar_t* text) {
        item->SetProperty(ItemProp::Label, item->GetName());
        entry->AddShape(item, false);
        item->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(item->GetId())});
        if (*text)
            item->SetText(nullptr, {}, text);
        top -= 1100;
    };
    for (const wchar_t* name : {L"Name", L"Greeting", L"Officer"})
        place(new fiText(WorldRect{500, top, 5500, top - 900}, name), L"");
    auto* speed = new fiText(WorldRect{500, top, 5500, top - 900}, L"Speed");
    speed->SetPropertyInt(ItemProp::ValidationRule, 64);
    place(speed, L"");
    auto* county = new fiCombo(WorldRect{500, top, 5500, top - 900}, L"County");
    county->SetProperty(ItemProp::EditTable, L"+Counties");
    place(county, L"");
    fiBtn* stamp = AddLabelledButton(lines, entry, WorldRect{6500, 5700, 9000, 4800}, L"Stamp");
    stamp->SetPropertyInt(BtnProp::Action, 20);
    doc.GetWorkbook()->Scenes().AddHead(form);
    return true;
}

// The form of append.vqs: one add-forms button across the top of an outlined page.
bool AddAppendPage(CDossekDoc& doc)
{
    doc.SetDocProperty(DocPropertyId::FormsetFileName, kMakeCasesFormsFormset);
    auto* form = new kDrawing(L"Report", DgmScale(2, 2, 48.0, 100));
    form->SetPropertyInt(82, 1);
    form->SetProperty(ItemProp::NameInFormset, L"Report");
    form->SetProperty(77, L"Incident");
    form->SetProperty(78, L"1");
    auto* page = new kCfWrap(new cfRect(WorldRect{0, 6000, 10000, 0}));
    page->GetStyle().ClearFill();
    kLayer* lines = form->AddLayer(L"Form Lines");
    lines->AddShape(page, false);
    kLayer* entry = form->AddLayer(L"Form Entry");
    fiBtn* append = AddLabelledButton(lines, entry, WorldRect{1000, 5500, 9000, 4000}, L"Append");
    append->SetPropertyInt(BtnProp::Action, 3);
    append->SetProperty(BtnProp::InsertForm, L"Witness, Ghost, Incident Report");
    doc.GetWorkbook()->Scenes().AddHead(form);
    return true;
}

// The photo attached, and a picture of it over the diagram's sheet whose bytes live only
// in the attachment's storage (as a picture kept with the case is loaded).
bool AddDiagramPhoto(CDossekDoc& doc, const std::filesystem::path& photo, const std::filesystem::path& scratch)
{
    std::wstring guid;
    if (!AddStreetLayers(doc, L"Image") || !doc.Attachments_AddSingleItem(MakeCasesW(photo), guid, -1, false)) {
        std::fprintf(stderr, "vistrel_make_cases: the photo was not attached\n");
        return false;
    }
    auto image = std::make_unique<kImage>(MakeCasesW(photo), WorldRect{0, 19200, 28800, 0});
    StoragePtr root, sub;
    const bool moved = SUCCEEDED(StgCreateDocfile(scratch, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root)) &&
                       SUCCEEDED(root->CreateStorage(L"picture", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, sub)) &&
                       image->StoreToAttachmentStorage(*sub, guid, L"");
    sub = nullptr;
    root = nullptr;
    std::error_code ec;
    std::filesystem::remove(scratch, ec);
    if (!moved) {
        std::fprintf(stderr, "vistrel_make_cases: the diagram's picture was not linked to the attachment\n");
        return false;
    }
    for (kDrawing* scene : doc.GetWorkbook()->GetScenes())
        if (kLayer* layer = scene->FindLayer(L"Image")) {
            layer->AddShape(image.release(), false);
            return true;
        }
    return false;
}

// The formset whose photographs get the metadata form "Photo Details".
bool WritePhotoFormset(const std::filesystem::path& path)
{
    CDossekDoc master;
    if (!CreateFixtureCase(master))
        return false;
    master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    master.SetDocProperty(DocPropertyId::FormsetFileName, L"E2EPhoto.zkvt");
    master.SetDocProperty(kMakeCasesVersionProperty, L"1.0");
    master.SetDocProperty(kMakeCasesImageMetadataFormProperty, L"Photo Details");
    // A wide, low form, so that the photo shows below it.
    auto* form = new kDrawing(L"Photo Details", DgmScale(2, 2, 48.0, 100));
    form->SetPropertyInt(82, 1);
    auto* page = new kCfWrap(new cfRect(WorldRect{0, 2500, 10000, 0}));
    page->GetStyle().ClearFill();
    form->AddLayer(L"Form Lines")->AddShape(page, false);
    kLayer* entry = form->AddLayer(L"Form Entry");
    auto* name = new fiText(WorldRect{500, 2000, 9500, 500}, L"Name");
    entry->AddShape(name, false);
    name->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(name->GetId())});
    // Filled from the installed system table "MimeType" when the form is made.
    auto* mime = new fiText(WorldRect{500, 400, 9500, 100}, L"Attachment_MimeType");
    entry->AddShape(mime, false);
    mime->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(mime->GetId())});
    master.GetWorkbook()->Scenes().AddTail(form);
    std::wstring error;
    if (master.StoreToLegacyFile(MakeCasesW(path), error))
        return true;
    std::fprintf(stderr, "vistrel_make_cases: cannot write the photo formset: %s\n", Unicode::ToUtf8(error).c_str());
    return false;
}

// A row of a supplemental page template: its key, its element name, whether it repeats,
// and the items it holds side by side, text items or (pictures) picture links; a row
// without items spans its child rows.
struct TemplateRow {
    const wchar_t* key;
    const wchar_t* name;
    bool repeats;
    std::vector<const wchar_t*> items;
    bool pictures = false;
};

constexpr int32_t kTemplateRowHeight = 800;
constexpr int32_t kPictureRowHeight = 4000;

// A page template of the book formset: nested rows whose element names follow the XML
// the print book composes into it, each item row ruled below.
kDrawing* MakeRowTemplate(const std::wstring& pageName, const std::vector<TemplateRow>& rows)
{
    auto* form = new kDrawing(pageName, DgmScale(2, 2, 48.0, 100));
    form->SetPropertyInt(82, 1);
    form->SetProperty(ItemProp::NameInFormset, pageName);
    kLayer* lines = form->AddLayer(L"Form Lines");
    kLayer* entry = form->AddLayer(L"Form Entry");
    // Item rows one below the other; a row without items spans those whose key starts
    // with its own.
    std::vector<std::pair<int32_t, int32_t>> extent(rows.size());
    int32_t top = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].items.empty()) {
            const int32_t height = rows[i].pictures ? kPictureRowHeight : kTemplateRowHeight;
            extent[i] = {top, top - height};
            top -= height;
        }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].items.empty())
            continue;
        const std::wstring prefix = std::wstring(rows[i].key) + L".";
        extent[i] = {INT32_MIN, INT32_MAX};
        for (size_t j = 0; j < rows.size(); ++j)
            if (!rows[j].items.empty() && std::wstring(rows[j].key).starts_with(prefix))
                extent[i] = {std::max(extent[i].first, extent[j].first), std::min(extent[i].second, extent[j].second)};
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const TemplateRow& r = rows[i];
        const auto [rowTop, rowBottom] = extent[i];
        auto* row = new fiFormRow(WorldRect{0, rowTop, kLogWidth, rowBottom}, r.name);
        row->SetProperty(RowProp::RowKey, r.key);
        row->SetPropertyInt(RowProp::FormRowType, r.repeats ? 10 : 0);
        row->SetProperty(RowProp::FormsetXmlPath, r.name);
        entry->AddShape(row, false);
        row->SaveFormsetValues();
        row->SetProperty(RowProp::FormsetXmlPath, r.name);
        if (r.items.empty())
            continue;
        const int32_t width = kLogWidth / int32_t(r.items.size());
        int32_t left = 0;
        for (const wchar_t* name : r.items) {
            const WorldRect rect{left + 100, rowTop - 50, left + width - 100, rowBottom + 50};
            formItem* item = r.pictures ? static_cast<formItem*>(new fiEvidLink(rect, name)) : new fiText(rect, name);
            item->Flags |= CfWrapFlag::TextFitToRect | CfWrapFlag::TextConstrain;
            item->SetProperty(RowProp::RowKey, r.key);
            item->SetProperty(ItemProp::XmlPath, name);
            entry->AddShape(item, false);
            item->SaveFormsetValues();
            left += width;
        }
        auto* rule = new kCfWrap(WorldRect{0, rowBottom + 10, kLogWidth, rowBottom});
        rule->SetProperty(RowProp::RowKey, r.key);
        lines->AddShape(rule, false);
        rule->SaveFormsetValues();
    }
    return form;
}

// The case's diagram, at 100 units to the foot, with a "Field Measurements" layer: a
// station line (stations M1 12 ft along and 3 ft 6 in to its left, K 4 ft 6 in behind
// its zero, M2 25 ft 6 in along and 9 in to its right) and a triangulation network of
// reference points A and B 6 ft apart with marker 7 at 10 ft from A and 5 ft from B.
// The form "Incident Report" shows the diagram.
bool AddFieldMeasurements(CDossekDoc& doc)
{
    kDrawing* diagram = nullptr;
    for (kDrawing* scene : doc.GetWorkbook()->GetScenes())
        if (scene->GetSceneType() != 1) {
            diagram = scene;
            break;
        }
    if (!diagram) {
        std::fprintf(stderr, "vistrel_make_cases: the bare case has no diagram\n");
        return false;
    }
    // An incident diagram drawn in layers: opening the case converts it to SVG.
    diagram->SetPropertyInt(82, SceneType_Incident);
    diagram->SetScale(DgmScale(2, 2, 20.0, 100));
    kLayer* layer = diagram->AddLayer(L"Field Measurements");
    auto* line = new kStationLn;
    line->Origin = SPoint(0, 0);
    line->Angle = 0;
    line->LengthPlus = 3000;
    line->LengthMinus = 600;
    line->Stations.push_back(std::make_unique<kStationPt>(1200, 350, L"M1", L"skid"));
    line->Stations.push_back(std::make_unique<kStationPt>(-450, 0, L"K", L"kerb"));
    line->Stations.push_back(std::make_unique<kStationPt>(2550, -75, L"M2", L"glass"));
    layer->AddShape(line, false);
    auto* net = new kTriangNet;
    net->UpdateUnitsPerMetre(diagram->GetScale());
    auto* a = new kRefPt;
    a->Position = SPoint(0, -2000);
    a->Label = L"A";
    auto* b = new kRefPt;
    b->Position = SPoint(600, -2000);
    b->Label = L"B";
    const int32_t ia = net->Refs.AddTail(a), ib = net->Refs.AddTail(b);
    auto* marker = new kMarkerTrPt;
    marker->Reference1 = ia, marker->Reference2 = ib, marker->Distance1 = 3.048, marker->Distance2 = 1.524;
    marker->Identifier = L"7", marker->Description = L"pole";
    net->Markers.AddTail(marker);
    layer->AddShape(net, false);
    kDrawing* form = AddFormPage(doc);
    kLayer* entry = form->FindLayer(L"Form Entry");
    auto* view = new fiDrView(WorldRect{500, 5000, 7500, 1000}, L"Diagram");
    view->SetProperty(ItemProp::LinkScene, diagram->GetName());
    entry->AddShape(view, false);
    return true;
}

// A red rectangle on the measured diagram's "Symbols" layer: what its printed picture
// shows whether or not the measurements are drawn. The form is moved below the origin,
// where form pages lie and where a PDF draws a diagram view's picture.
bool AddRedRectangleBesideMeasurements(CDossekDoc& doc)
{
    for (kDrawing* scene : doc.GetWorkbook()->GetScenes())
        if (scene->GetSceneType() == 1)
            for (kLayer* layer : scene->GetLayers())
                for (kShape* s : layer->GetShapes().Shapes())
                    s->Offset(0, -10000);
    for (kDrawing* scene : doc.GetWorkbook()->GetScenes())
        if (scene->FindLayer(L"Field Measurements")) {
            kLayer* symbols = scene->FindLayer(L"Symbols");
            if (!symbols)
                symbols = scene->AddLayer(L"Symbols");
            auto* box = new kCfWrap(new cfRect(WorldRect{1500, -1000, 2500, -1800}));
            box->GetStyle().SetFillColorRGB(0x0000FF, 1, 0);
            symbols->AddShape(box, false);
            return true;
        }
    std::fprintf(stderr, "vistrel_make_cases: no measured diagram\n");
    return false;
}

// streets.vqs with the layer "Plan" active, holding a line from (4000, 16000) to
// (9000, 16000), and a "Field Measurements" layer (world units, y up) holding:
// - a station line from (4000, 12000) along +x whose station "M1" lies at (21613, 13587);
// - a triangulation network of A (8000, 4000) and B (14000, 4000) at 1000 units a metre
//   whose marker "7", 3.6 m from A and 4.8 m from B on the left of A to B, lies at
//   (10160, 6880);
// - a symbol holding a measured point at (23333, 4444).
bool AddMeasuredSnaps(CDossekDoc& doc)
{
    if (!AddStreetLayers(doc, L"Plan"))
        return false;
    for (kDrawing* scene : doc.GetWorkbook()->GetScenes())
        if (kLayer* plan = scene->FindLayer(L"Plan")) {
            plan->AddShape(new kLnWrap(new olLn(SPoint(4000, 16000), SPoint(9000, 16000))), false);
            // The bare diagram has its own (empty) "Field Measurements" layer.
            kLayer* fm = scene->FindLayer(L"Field Measurements");
            if (!fm)
                fm = scene->AddLayer(L"Field Measurements");
            auto* line = new kStationLn;
            line->Origin = SPoint(4000, 12000);
            line->Angle = 0;
            line->LengthPlus = 20000;
            line->LengthMinus = 500;
            line->Stations.push_back(std::make_unique<kStationPt>(17613, 1587, L"M1", L"skid"));
            fm->AddShape(line, false);
            auto* net = new kTriangNet;
            net->UnitsPerMetre = 1000;
            auto* a = new kRefPt;
            a->Position = SPoint(8000, 4000);
            auto* b = new kRefPt;
            b->Position = SPoint(14000, 4000);
            const int32_t ia = net->AddRefPt(a), ib = net->AddRefPt(b);
            auto* marker = new kMarkerTrPt;
            marker->Reference1 = ia, marker->Reference2 = ib, marker->Distance1 = 3.6, marker->Distance2 = 4.8;
            marker->Flags = kMarkerTrPt::TakeLeft;
            marker->Identifier = L"7", marker->Description = L"pole";
            net->Markers.AddTail(marker);
            fm->AddShape(net, false);
            fm->AddShape(new kRSymb(new kFMPt(SPoint(23333, 4444), 2, 1)), false);
            return scene->SetActiveLayer(L"Plan", nullptr) == 1;
        }
    return false;
}

// streets.vqs whose "Streets" layer holds a level and an upright two-lane street crossing
// at (14400, 9600), recalculated as a drawing does, so the layer holds their four curb
// returns; the empty "Field Measurements" layer is active. The curb return upper right of
// the crossing has its point at kCurbApex (checked here, so the rows aim at it).
const SPoint kCurbApex(15600, 10800);

bool AddCrossingStreets(CDossekDoc& doc)
{
    if (!AddStreetLayers(doc, L"Field Measurements"))
        return false;
    for (kDrawing* scene : doc.GetWorkbook()->GetScenes())
        if (auto* streets = dynamic_cast<kStrtLayer*>(scene->FindLayer(L"Streets"))) {
            const DgmScale* scale = scene->GetDrawingScale();
            streets->AddShape(new kStrt(SPoint(2000, 9600), SPoint(26800, 9600), scale, 2, 1200, 480, 0), false);
            streets->AddShape(new kStrt(SPoint(14400, 1000), SPoint(14400, 18200), scale, 2, 1200, 480, 0), false);
            kToolContext context;
            context.drawing = scene;
            scene->RecalcStreets(uint32_t(streets->GetId()), context);
            const std::vector<kCrbRet*> curbs = streets->CurbReturns();
            for (const kCrbRet* c : curbs)
                if (c->apex == kCurbApex)
                    return curbs.size() == 4 && scene->SetActiveLayer(L"Field Measurements", nullptr) == 1;
            for (const kCrbRet* c : curbs)
                std::fprintf(stderr, "vistrel_make_cases: a curb return at (%d, %d)\n", int(c->apex.x), int(c->apex.y));
            std::fprintf(stderr, "vistrel_make_cases: no curb return at (%d, %d)\n", int(kCurbApex.x), int(kCurbApex.y));
            return false;
        }
    std::fprintf(stderr, "vistrel_make_cases: the bare case has no street layer\n");
    return false;
}

// The formset whose master holds the supplemental page templates "Evidence Log" (one
// page per custom list: its name, then its items), "Photo Page" (the case's pictures),
// "Other Attachments" (the index of attached files) and "FM Print" (a diagram's station
// line and triangulation tables).
bool WriteBookFormset(const std::filesystem::path& path)
{
    CDossekDoc master;
    if (!CreateFixtureCase(master))
        return false;
    master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    master.SetDocProperty(DocPropertyId::FormsetFileName, L"E2EBook.zkvt");
    master.SetDocProperty(kMakeCasesVersionProperty, L"1.0");
    kWrkBk* book = master.GetWorkbook();
    book->Scenes().AddTail(MakeRowTemplate(L"Evidence Log", {{L"0", L"EvidenceLogBody", false, {}},
                                                            {L"0.0", L"EvidenceLog", false, {}},
                                                            {L"0.0.0", L"CH", false, {L"HeaderName"}},
                                                            {L"0.0.1", L"Item", true, {L"Id", L"Name"}}}));
    book->Scenes().AddTail(MakeRowTemplate(L"Photo Page", {{L"0", L"ImageBody", false, {}},
                                                          {L"0.0", L"Image", true, {L"Viewport"}, true}}));
    book->Scenes().AddTail(MakeRowTemplate(L"Other Attachments", {{L"0", L"AttachmentIndex", false, {}},
                                                                 {L"0.0", L"Item", true, {L"FileName", L"FileType"}}}));
    book->Scenes().AddTail(MakeRowTemplate(
        L"FM Print", {{L"0", L"StationLineBody", false, {}},
                      {L"0.0", L"StationLine", false, {}},
                      {L"0.0.0", L"CH", false, {L"DiagramLabel", L"Increment"}},
                      {L"0.0.1", L"Item", true, {L"Id", L"Description", L"Station", L"Direction", L"Distance"}},
                      {L"1", L"TriangulationBody", false, {}},
                      {L"1.0", L"CH", false, {L"DiagramLabel"}},
                      {L"1.1", L"Item", true, {L"Id", L"Description", L"RefPt1", L"Distance1", L"RefPt2", L"Distance2"}}}));
    std::wstring error;
    if (master.StoreToLegacyFile(MakeCasesW(path), error))
        return true;
    std::fprintf(stderr, "vistrel_make_cases: cannot write the book formset: %s\n", Unicode::ToUtf8(error).c_str());
    return false;
}

// A text item of a merged-row form or its host showing text.
void AddShownText(kDrawing& form, const WorldRect& rect, const std::wstring& name, const std::wstring& text)
{
    kLayer* entry = form.FindLayer(L"Form Entry");
    auto* item = new fiText(rect, name);
    item->Flags |= CfWrapFlag::TextFitToRect | CfWrapFlag::TextConstrain;
    entry->AddShape(item, false);
    item->EnsureTextElement(&form, {uint32_t(entry->GetId()), uint32_t(item->GetId())});
    item->SetText(&form, {uint32_t(entry->GetId()), uint32_t(item->GetId())}, text);
}

// E2EMerge.zkvt's page "Row Host".
kDrawing* NewMergeHostPage()
{
    auto* page = new kDrawing(L"Row Host", DgmScale(2, 2, 48.0, 100));
    page->SetPropertyInt(82, 1);
    page->SetProperty(ItemProp::NameInFormset, L"Row Host");
    auto* area = new kCfWrap(WorldRect{0, -2000, kLogWidth, -22000});
    area->SetProperty(ItemProp::Name, L"MERGEHOST");
    page->AddLayer(L"Form Lines")->AddShape(area, false);
    page->AddLayer(L"Form Entry");
    AddShownText(*page, WorldRect{100, -100, 6000, -1900}, L"Title", L"Merged Row Pages");
    return page;
}

// A form of merged.vqs: bands on "Form Rows" (page header, row header, one content row
// a text, row footer, page footer), 1000 units each and 2000 a row; host "Row Host".
// With storyRtf, one row of 3000 units holding a rich text "Story" with it instead.
kDrawing* NewMergedRowsForm(const std::wstring& name, const std::wstring& rowText, int rows,
                            const std::wstring& storyRtf = {})
{
    auto* form = new kDrawing(name, DgmScale(2, 2, 48.0, 100));
    form->SetPropertyInt(82, 1);
    form->SetProperty(ItemProp::NameInFormset, name);
    form->SetProperty(1016, L"Row Host");
    form->AddLayer(L"Form Lines");
    kLayer* bands = form->AddLayer(L"Form Rows");
    form->AddLayer(L"Form Entry");
    int32_t top = 0;
    auto band = [&](const wchar_t* kind, int32_t height, const std::wstring& itemName, const std::wstring& text) {
        auto* r = new kCfWrap(WorldRect{0, top, kLogWidth, top - height});
        r->SetProperty(ItemProp::Name, kind);
        bands->AddShape(r, false);
        AddShownText(*form, WorldRect{100, top - 50, 6000, top - height + 50}, itemName, text);
        top -= height;
    };
    std::wstring lower = name;
    for (wchar_t& c : lower)
        c = wchar_t(std::towlower(c));
    band(L"DYNPAGEHEADER", 1000, L"Head", L"Page head");
    band(L"DYNROWHEADER", 1000, L"Heading", name + L" list");
    for (int i = 1; i <= rows; ++i) {
        wchar_t text[32];
        std::swprintf(text, 32, L"%ls %02d", rowText.c_str(), i);
        band(L"DYNROWCONTENT", 2000, L"Entry[" + std::to_wstring(i - 1) + L"]", text);
    }
    if (!storyRtf.empty()) {
        auto* r = new kCfWrap(WorldRect{0, top, kLogWidth, top - 3000});
        r->SetProperty(ItemProp::Name, L"DYNROWCONTENT");
        bands->AddShape(r, false);
        kLayer* entry = form->FindLayer(L"Form Entry");
        auto* story = new fiRichText(WorldRect{100, top - 50, kLogWidth - 100, top - 2950}, L"Story");
        entry->AddShape(story, false);
        story->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(story->GetId())});
        story->SetText(form, {uint32_t(entry->GetId()), uint32_t(story->GetId())}, storyRtf);
        top -= 3000;
    }
    band(L"DYNROWFOOTER", 1000, L"End", L"End of " + lower);
    band(L"DYNPAGEFOOTER", 1000, L"Foot", L"Page foot");
    return form;
}

// A formset master named fileName holding the scenes, with its document properties set
// as given.
bool WriteFormsetOf(const std::filesystem::path& path, const std::wstring& fileName,
                    const std::vector<kDrawing*>& scenes, const std::vector<std::pair<uint16_t, std::wstring>>& properties)
{
    CDossekDoc master;
    if (!CreateFixtureCase(master)) {
        for (kDrawing* scene : scenes)
            delete scene;
        return false;
    }
    master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
    master.SetDocProperty(DocPropertyId::FormsetFileName, fileName);
    master.SetDocProperty(kMakeCasesVersionProperty, L"1.0");
    for (const auto& [id, value] : properties)
        master.SetDocProperty(id, value);
    for (kDrawing* scene : scenes)
        master.GetWorkbook()->Scenes().AddTail(scene);
    std::wstring error;
    if (master.StoreToLegacyFile(MakeCasesW(path), error))
        return true;
    std::fprintf(stderr, "vistrel_make_cases: cannot write %s: %s\n", path.c_str(), Unicode::ToUtf8(error).c_str());
    return false;
}

// E2EHosted.zkvt's page "Log Host": a title above the content area, a text item named
// "Body" whose text must never print.
kDrawing* NewLogHostPage()
{
    auto* page = new kDrawing(L"Log Host", DgmScale(2, 2, 48.0, 100));
    page->SetPropertyInt(82, 1);
    page->SetProperty(ItemProp::NameInFormset, L"Log Host");
    page->AddLayer(L"Form Lines");
    page->AddLayer(L"Form Entry");
    AddShownText(*page, WorldRect{100, -500, 6000, -2500}, L"Title", L"Hosted log page");
    AddShownText(*page, WorldRect{0, -3000, kLogWidth, -20000}, L"Body", L"Body area");
    return page;
}

// E2EPhotoRows.zkvt's (and photos.vqs's) form "Photos".
kDrawing* NewPhotosForm()
{
    return MakeRowTemplate(L"Photos", {{L"0", L"ImageBody", false, {}}, {L"0.0", L"Image", true, {L"Thumbnail"}, true}});
}

// E2EViews.zkvt's form "Scene Views": the view item shows the diagram named diagram.
kDrawing* NewSceneViewsForm(const std::wstring& diagram)
{
    kDrawing* form = MakeRowTemplate(L"Scene Views", {{L"0", L"DiagramBody", false, {}},
                                                      {L"0.0", L"Thumbnail", false, {L"DiagramDescription"}}});
    auto* view = new fiDrView(WorldRect{kLogWidth / 2, -50, kLogWidth - 100, -kTemplateRowHeight + 50}, L"Diagram");
    view->SetProperty(RowProp::RowKey, L"0.0");
    view->SetProperty(ItemProp::XmlPath, L"Diagram");
    view->SetProperty(ItemProp::LinkScene, diagram);
    form->FindLayer(L"Form Entry")->AddShape(view, false);
    view->SaveFormsetValues();
    // The form's XML path roots its rows' paths in the XmlContent export.
    form->SetProperty(ItemProp::XmlPath, L"SceneViews");
    return form;
}

// The SVG of sceneviews.vqs's diagram: a black frame round a 600 x 400 view box.
const wchar_t* const kSceneViewsSvg =
    L"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"400\" "
    L"viewBox=\"0 0 600 400\"><rect x=\"1\" y=\"1\" width=\"598\" height=\"398\" "
    L"fill=\"none\" stroke=\"#000000\" stroke-width=\"2\"/></svg>";

// sceneviews.vqs: the case's diagram in SVG, then the form showing it.
bool AddSceneViewsForm(CDossekDoc& doc, const wchar_t* svg = kSceneViewsSvg)
{
    doc.SetDocProperty(DocPropertyId::FormsetFileName, L"E2EViews.zkvt");
    for (kDrawing* scene : doc.GetWorkbook()->GetScenes())
        if (scene->GetSceneType() != 1) {
            scene->SetProperty(82, L"0");
            scene->SetDiagramSvg(svg);
            kDrawing* form = NewSceneViewsForm(scene->GetName());
            doc.GetWorkbook()->Scenes().AddTail(form);
            kLayer* entry = form->FindLayer(L"Form Entry");
            for (kShape* s : entry->GetShapes().Shapes())
                if (auto* text = dynamic_cast<fiText*>(s); text && text->GetName() == L"DiagramDescription") {
                    const std::vector<uint32_t> at{uint32_t(entry->GetId()), uint32_t(text->GetId())};
                    text->EnsureTextElement(form, at);
                    text->SetText(form, at, L"Looking north");
                }
            return true;
        }
    std::fprintf(stderr, "vistrel_make_cases: the bare case has no diagram\n");
    return false;
}

bool AddMergedRowForms(CDossekDoc& doc)
{
    doc.SetDocProperty(DocPropertyId::FormsetFileName, L"E2EMerge.zkvt");
    kSceneList& scenes = doc.GetWorkbook()->Scenes();
    scenes.AddTail(NewMergedRowsForm(L"Crew", L"Crew", 12));
    scenes.AddTail(NewMergedRowsForm(L"Cargo", L"Cargo", 5));
    scenes.AddTail(MakeFormPage(L"Incident Report", WorldRect{500, 9500, 7500, 5500}, L"Jane Roe"));
    scenes.AddTail(NewMergedRowsForm(L"Towing", L"Tow", 3));
    return true;
}

// mergedstory.vqs: the form "Statement" whose one row is a rich text of 150 numbered
// lines, printed on "Row Host".
bool AddMergedStoryForm(CDossekDoc& doc)
{
    doc.SetDocProperty(DocPropertyId::FormsetFileName, L"E2EMerge.zkvt");
    std::wstring rtf = L"{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Liberation Sans;}}\\f0\\fs24 ";
    for (int i = 1; i <= 150; ++i) {
        wchar_t line[48];
        std::swprintf(line, 48, L"Statement line %03d.\\par ", i);
        rtf += line;
    }
    doc.GetWorkbook()->Scenes().AddTail(NewMergedRowsForm(L"Statement", L"", 0, rtf + L"}"));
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
        ok = CreateFixtureCase(master);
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
        auto named = NewBareCase();
        if (named)
            named->SetDocProperty(26, L"<DOCPROP><STREETLIST><STREET>Elm&#32;Road</STREET><STREET>Oak Ave</STREET>"
                                      L"</STREETLIST></DOCPROP>");
        ok = ok && named && AddStreetLayers(*named) && SaveCase(*named, folder / "street_names.vqs");
        auto sheet = NewBareCase();
        ok = ok && sheet && AddStreetLayers(*sheet, L"Symbols") && SaveCase(*sheet, folder / "sheet.vqs");
        auto report = NewBareCase();
        ok = ok && report && AddStreetLayers(*report);
        if (ok)
            report->GetWorkbook()->Scenes().AddHead(MakeFormPage(L"Report"));
        ok = ok && SaveCase(*report, folder / "report.vqs");
        auto circuit = NewBareCase();
        ok = ok && circuit && AddStreetLayers(*circuit, L"Circuit") && SaveCase(*circuit, folder / "circuit.vqs");
        auto picture = NewBareCase();
        ok = ok && picture && AddBitmapPicture(*picture) && SaveCase(*picture, folder / "picture.vqs");
        auto symbol = NewBareCase();
        ok = ok && symbol && AddStreetLayers(*symbol, L"Symbol") && AddSymbolRectangle(*symbol) &&
             SaveCase(*symbol, folder / "symbol.vqs");
        auto symbols = NewBareCase();
        ok = ok && symbols && AddSymbolScenes(*symbols) && SaveCase(*symbols, folder / "symbols.vqs");
        if (ok) {
            CDossekDoc master;
            std::wstring error;
            ok = CreateFixtureCase(master) && AddSymbolScenes(master);
            master.SetDocPropertyInt(DocPropertyId::DocType, DocType_FormsetMaster);
            master.SetDocProperty(DocPropertyId::FormsetFileName, L"E2ESymbols.zkvt");
            ok = ok && master.StoreToLegacyFile(MakeCasesW(formsets / "E2ESymbols.zkvt"), error);
        }
        auto counter = NewBareCase();
        ok = ok && counter && AddCountertop(*counter) && SaveCase(*counter, folder / "countertop.vqs");
        auto polygon = NewBareCase();
        ok = ok && polygon && AddPolygon(*polygon) && SaveCase(*polygon, folder / "polygon.vqs");
        auto shapes = NewBareCase();
        ok = ok && shapes && AddShapes(*shapes) && SaveCase(*shapes, folder / "shapes.vqs");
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
    if (ok) {
        auto thumbs = NewBareCase();
        std::wstring guid;
        InstallAttachmentIcons();
        ok = thumbs && thumbs->Attachments_AddSingleItem(MakeCasesW(folder / "inputs" / "photo.jpg"), guid, -1, false) &&
             SaveCase(*thumbs, folder / "thumbs.vqs");
        SetAttachmentIcons(nullptr);
    }
    if (ok) {
        auto linked = NewBareCase();
        const std::filesystem::path inputs = folder / "inputs";
        std::wstring photo, pdf;
        ok = linked && AddRectangle(*linked) &&
             linked->Attachments_AddSingleItem(MakeCasesW(inputs / "photo.jpg"), photo, -1, false) &&
             linked->Attachments_AddSingleItem(MakeCasesW(inputs / "attachment.pdf"), pdf, -1, false);
        kDrawing* diagram = nullptr;
        for (kDrawing* scene : ok ? linked->GetWorkbook()->GetScenes() : std::vector<kDrawing*>())
            if (scene->FindLayer(L"Sketch"))
                diagram = scene;
        if (diagram) {
            diagram->SetProperty(82, L"4");  // a circuit diagram: kept in layers when opened
            std::vector<kShape*> parts{new kCfWrap(new cfRect(WorldRect{7000, 1000, 8000, 0}))};
            diagram->FindLayer(L"Sketch")->AddShape(new kLinkSymb(kRSymb(parts), photo), false);
        } else {
            std::fprintf(stderr, "vistrel_make_cases: the linked case was not made\n");
            ok = false;
        }
        ok = ok && SaveCase(*linked, folder / "linked.vqs");
    }
    if (ok) {
        // Two photos and a diagram whose link symbol names the second under an old label.
        auto labelled = NewBareCase();
        const std::filesystem::path photo = folder / "inputs" / "photo.jpg";
        std::wstring first, second;
        ok = labelled && AddRectangle(*labelled) &&
             labelled->Attachments_AddSingleItem(MakeCasesW(photo), first, -1, false) &&
             labelled->Attachments_AddSingleItem(MakeCasesW(photo), second, -1, false);
        kDrawing* diagram = nullptr;
        for (kDrawing* scene : ok ? labelled->GetWorkbook()->GetScenes() : std::vector<kDrawing*>())
            if (scene->FindLayer(L"Sketch"))
                diagram = scene;
        if (diagram) {
            std::vector<kShape*> parts{new kCfWrap(new cfRect(WorldRect{7000, 1000, 8000, 0}))};
            auto* link = new kLinkSymb(kRSymb(parts), second);
            LOGFONTW font;
            InitDefaultLogFont(font);
            font.lfHeight = -240;
            link->GetStyle().FindOrAddText(font, 1, 1)->SetText(L"stale label");
            diagram->FindLayer(L"Sketch")->AddShape(link, false);
        } else {
            std::fprintf(stderr, "vistrel_make_cases: the link label case was not made\n");
            ok = false;
        }
        ok = ok && SaveCase(*labelled, folder / "linklabel.vqs");
    }
    if (ok) {
        // Two forms before a drawn diagram, and a photo: a case to move through.
        auto browse = NewBareCase();
        std::wstring guid;
        ok = browse && AddRectangle(*browse);
        if (ok) {
            browse->GetWorkbook()->Scenes().AddHead(MakeFormPage(L"Witness Statement"));
            browse->GetWorkbook()->Scenes().AddHead(MakeFormPage(L"Incident Report"));
        }
        ok = ok && browse->Attachments_AddSingleItem(MakeCasesW(folder / "inputs" / "photo.jpg"), guid, -1, false) &&
             SaveCase(*browse, folder / "browse.vqs");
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
        ok = ok && WriteLegacyDiagramDocument(folder / "sketch.wvq", L"Sketch", false) &&
             WriteLegacyDiagramDocument(folder / "crossing.qlpt", L"Crossing", true);
        auto families = NewBareCase();
        ok = ok && families && AddShapeFamilies(*families) && SaveCase(*families, folder / "families.vqs");
        auto texts = NewBareCase();
        ok = ok && texts && AddTextShapes(*texts) && SaveCase(*texts, folder / "texts.vqs");
        auto viewed = NewBareCase();
        ok = ok && viewed && AddLegacyIncidentDiagrams(*viewed, 2) && AddDiagramViews(*viewed) &&
             SaveCase(*viewed, folder / "views.vqs");
    }
    if (ok) {
        auto withForm = NewBareCase();
        kDrawing* nameForm = withForm ? AddFormPage(*withForm) : nullptr;
        // "Name" is spell-checked as it is typed.
        if (nameForm)
            for (kShape* shape : nameForm->FindLayer(L"Form Entry")->GetShapes().Shapes())
                if (auto* name = dynamic_cast<fiText*>(shape))
                    name->ItemFlags |= ItemFlag::ShellCheck;
        ok = nameForm && SaveCase(*withForm, folder / "form.vqs");
        auto withSignal = NewBareCase();
        kDrawing* signalForm = withSignal ? AddFormPage(*withSignal) : nullptr;
        if (signalForm)
            signalForm->FindLayer(L"Form Entry")->AddShape(new fiLtSeq(WorldRect{500, 4500, 7500, 500}, L"Signal"), false);
        ok = ok && signalForm && SaveCase(*withSignal, folder / "ltseq.vqs");
        auto sixtyRows = NewBareCase();
        ok = ok && sixtyRows && AddVehicleLog(*sixtyRows, 60) && SaveCase(*sixtyRows, folder / "rows60.vqs");
        auto sixtyOnLab = NewBareCase();
        ok = ok && sixtyOnLab && AddVehicleLog(*sixtyOnLab, 60);
        if (ok)
            sixtyOnLab->SetDocProperty(kMakeCasesPrintSetupProperty, L"Lab|1|1|7||||");
        ok = ok && SaveCase(*sixtyOnLab, folder / "rows60_lab.vqs");
        auto pair = NewBareCase();
        ok = ok && pair && AddSvgDiagramPair(*pair) && SaveCase(*pair, folder / "pair.vqs");
        auto withRichText = NewBareCase();
        ok = ok && withRichText && AddRichTextPage(*withRichText) && SaveCase(*withRichText, folder / "richtext.vqs");
        auto narrative = NewBareCase();
        ok = ok && narrative &&
             AddRichTextPage(*narrative, L"{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Liberation Sans;}}\\f0\\fs24 "
                                         L"The witness saw the van.\\par}") &&
             SaveCase(*narrative, folder / "narrative.vqs");
        ok = ok && WriteLocalizableFormset(formsets / "E2ELocal.zkvt");
        ok = ok && WriteLayoutFormset(formsets / "E2ELayout.zkvt");
        auto required = NewBareCase();
        ok = ok && required && AddRequiredItem(*required) && SaveCase(*required, folder / "required.vqs");
        ok = ok && WriteRowsFormset(formsets / "E2ERows.zkvt");
        auto withRows = NewBareCase();
        ok = ok && withRows && AddVehicleRows(*withRows) && SaveCase(*withRows, folder / "rows.vqs");
        auto rowMemo = NewBareCase();
        ok = ok && rowMemo && AddVehicleRows(*rowMemo, L"Van") && SaveCase(*rowMemo, folder / "rowmemo.vqs");
        auto stamps = NewBareCase();
        ok = ok && stamps && AddStampsPage(*stamps) && SaveCase(*stamps, folder / "stamps.vqs");
        auto surfaces = NewBareCase();
        ok = ok && surfaces && AddSurfacesPage(*surfaces) && SaveCase(*surfaces, folder / "surfaces.vqs");
        auto remember = NewBareCase();
        ok = ok && remember && AddRememberPage(*remember) && SaveCase(*remember, folder / "remember.vqs");
        ok = ok && WriteDynamicRowsFormset(formsets / "E2EDynRows.zkvt");
        auto dynRows = NewBareCase();
        ok = ok && dynRows && AddDynamicRowsForm(*dynRows, {L"Van", L"", L"Bus"}, 0) &&
             SaveCase(*dynRows, folder / "dynrows.vqs");
        auto dynRowsFull = NewBareCase();
        ok = ok && dynRowsFull && AddDynamicRowsForm(*dynRowsFull, {L"Van", L"", L"Bus"}, 3) &&
             SaveCase(*dynRowsFull, folder / "dynrows_full.vqs");
        ok = ok && WritePhotoFormset(formsets / "E2EPhoto.zkvt");
        auto photoForm = NewBareCase();
        std::wstring photoGuid;
        ok = ok && photoForm != nullptr;
        if (ok) {
            photoForm->SetDocProperty(DocPropertyId::FormsetFileName, L"E2EPhoto.zkvt");
            ok = photoForm->Attachments_AddSingleItem(MakeCasesW(folder / "inputs" / "photo.jpg"), photoGuid, -1, false) &&
                 SaveCase(*photoForm, folder / "photo_form.vqs");
        }
        auto photoDiagram = NewBareCase();
        ok = ok && photoDiagram &&
             AddDiagramPhoto(*photoDiagram, folder / "inputs" / "photo.jpg", data / "picture.cfb") &&
             SaveCase(*photoDiagram, folder / "photo_diagram.vqs");
    }
    if (ok) {
        ok = WriteBriefingFormset(formsets / kMakeCasesBriefFormset);
        auto brief = NewBareCase();
        ok = ok && brief && AddBriefingPage(*brief) && SaveCase(*brief, folder / "brief.vqs");
        ok = ok && WriteFormsetMaster(formsets / "BIRS_E2E.zkvt", L"BIRS_E2E.zkvt", L"BirsIncident");
        auto birs = NewBareCase();
        ok = ok && birs && AddRectangle(*birs);
        if (ok)
            birs->SetDocProperty(DocPropertyId::FormsetFileName, L"BIRS_E2E.zkvt");
        ok = ok && SaveCase(*birs, folder / "birs.vqs");
    }
    if (ok) {
        // A case of the book formset: a form, a form whose repeating row grew to thirty
        // occurrences, a custom list, a photo and a PDF.
        ok = WriteBookFormset(formsets / "E2EBook.zkvt");
        auto book = ok ? NewBareCase() : nullptr;
        ok = book && AddVehicleLog(*book, 30) && AddFormPage(*book, WorldRect{500, 9500, 7500, 5500}, L"Jane Roe");
        std::wstring guid, shown;
        if (ok) {
            book->SetDocProperty(DocPropertyId::FormsetFileName, L"E2EBook.zkvt");
            ok = book->Attachments_AddSingleItem(MakeCasesW(folder / "inputs" / "photo.jpg"), guid, -1, false) &&
                 book->Attachments_AddSingleItem(MakeCasesW(folder / "inputs" / "attachment.pdf"), guid, -1, false) &&
                 book->Attachments_ImportCustomListFile(MakeCasesW(folder / "inputs" / "list.xml"), L"", shown);
            if (!ok)
                std::fprintf(stderr, "vistrel_make_cases: the book case's attachments were not added\n");
        }
        ok = ok && SaveCase(*book, folder / "book.vqs");
    }
    if (ok) {
        // A case of the book formset whose form shows a diagram holding measurements.
        auto measured = NewBareCase();
        ok = measured && AddFieldMeasurements(*measured);
        if (ok)
            measured->SetDocProperty(DocPropertyId::FormsetFileName, L"E2EBook.zkvt");
        ok = ok && SaveCase(*measured, folder / "measured.vqs");
        auto marks = NewBareCase();
        ok = ok && marks && AddFieldMeasurements(*marks) && AddRedRectangleBesideMeasurements(*marks);
        if (ok)
            marks->SetDocProperty(DocPropertyId::FormsetFileName, L"E2EBook.zkvt");
        ok = ok && SaveCase(*marks, folder / "marks.vqs");
        auto snaps = NewBareCase();
        ok = ok && snaps && AddMeasuredSnaps(*snaps) && SaveCase(*snaps, folder / "snaps.vqs");
        auto curbs = NewBareCase();
        ok = ok && curbs && AddCrossingStreets(*curbs) && SaveCase(*curbs, folder / "curbs.vqs");
    }
    if (ok) {
        ok = WriteFormsFormset(formsets / "E2EScript.zkvt", L"E2EScript.zkvt", L"", L"=toupper(\"crash report\")");
        auto scripted = NewBareCase();
        ok = ok && scripted && AddScriptReportPage(*scripted) && SaveCase(*scripted, folder / "script.vqs");
        auto scriptedRows = NewBareCase();
        ok = ok && scriptedRows && AddVehicleLog(*scriptedRows, 3);
        if (ok)
            scriptedRows->SetDocProperty(DocPropertyId::FormsetFileName, L"E2EScript.zkvt");
        ok = ok && SaveCase(*scriptedRows, folder / "script_rows.vqs");
    }
    if (ok)
        ok = WriteFormsFormset(formsets / kMakeCasesFormsFormset, kMakeCasesFormsFormset) &&
             WriteFormsFormset(formsets / "E2ESchema.zkvt", L"E2ESchema.zkvt", L"E2EIncident");
    if (ok) {
        auto append = NewBareCase();
        ok = append && AddAppendPage(*append) && SaveCase(*append, folder / "append.vqs");
    }
    if (ok) {
        ok = WriteFormsFormset(formsets / "ScriptLog.zkvt", L"ScriptLog.zkvt");
        auto log = NewBareCase();
        ok = ok && log && AddRichTextPage(*log);
        if (ok) {
            log->SetDocProperty(DocPropertyId::FormsetFileName, L"ScriptLog.zkvt");
            kDrawing* form = log->GetWorkbook()->GetSceneAt(0);
            form->SetName(L"Report");
            form->SetProperty(ItemProp::NameInFormset, L"Report");
            form->SetProperty(77, L"Incident");
            form->SetProperty(78, L"1");
        }
        ok = ok && SaveCase(*log, folder / "scriptlog.vqs");
    }
    if (ok) {
        ok = WriteFormsetOf(formsets / "E2EMerge.zkvt", L"E2EMerge.zkvt", {NewMergeHostPage()}, {});
        auto merged = NewBareCase();
        ok = ok && merged && AddMergedRowForms(*merged) && SaveCase(*merged, folder / "merged.vqs");
        auto story = NewBareCase();
        ok = ok && story && AddMergedStoryForm(*story) && SaveCase(*story, folder / "mergedstory.vqs");
    }
    if (ok) {
        ok = WriteFormsetOf(formsets / "E2EPhotoRows.zkvt", L"E2EPhotoRows.zkvt", {NewPhotosForm()}, {{18, L"Photos"}});
        auto photos = NewBareCase();
        if (ok && photos) {
            photos->SetDocProperty(DocPropertyId::FormsetFileName, L"E2EPhotoRows.zkvt");
            photos->GetWorkbook()->Scenes().AddTail(NewPhotosForm());
        }
        ok = ok && photos && SaveCase(*photos, folder / "photos.vqs");
        // The same case with the photo attached but its photo form not yet refilled.
        std::wstring guid;
        ok = ok && photos->Attachments_AddSingleItem(MakeCasesW(folder / "inputs" / "photo.jpg"), guid, -1, false) &&
             SaveCase(*photos, folder / "photostale.vqs");
    }
    if (ok) {
        ok = WriteFormsetOf(formsets / "E2EViews.zkvt", L"E2EViews.zkvt", {NewSceneViewsForm(L"MasterDiagram")},
                            {{kMakeCasesDescriptionProperty, L"E2E views"}, {kMakeCasesXmlRootProperty, L"E2EScene"}});
        auto viewed = NewBareCase();
        ok = ok && viewed && AddSceneViewsForm(*viewed) && SaveCase(*viewed, folder / "sceneviews.vqs");
        // The same with a green block along the top of the frame, which shows once rendered
        // (above the prompt along the bottom of a form's view item).
        auto green = NewBareCase();
        ok = ok && green &&
             AddSceneViewsForm(*green, L"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"400\" "
                                       L"viewBox=\"0 0 600 400\"><rect x=\"1\" y=\"1\" width=\"598\" "
                                       L"height=\"398\" fill=\"none\" stroke=\"#000000\" stroke-width=\"2\"/>"
                                       L"<rect x=\"150\" y=\"20\" width=\"300\" height=\"100\" "
                                       L"fill=\"#20c040\"/></svg>") &&
             SaveCase(*green, folder / "scenegreen.vqs");
    }
    if (ok) {
        // A vehicle log of 24 rows naming the host page "Log Host".
        ok = WriteFormsetOf(formsets / "E2EHosted.zkvt", L"E2EHosted.zkvt", {NewLogHostPage()}, {});
        auto hosted = NewBareCase();
        ok = ok && hosted && AddVehicleLog(*hosted, 24);
        if (ok) {
            hosted->SetDocProperty(DocPropertyId::FormsetFileName, L"E2EHosted.zkvt");
            hosted->GetWorkbook()->FindSceneByName(L"Vehicle Log")->SetProperty(1016, L"Log Host");
        }
        ok = ok && SaveCase(*hosted, folder / "hosted.vqs");
    }
    if (ok) {
        // A case saved with an older version of E2E.zkvt, kept in a folder of its own.
        const std::filesystem::path older = folder / ".older";
        std::filesystem::create_directories(older, ec);
        host.SetFormsetsFolder(MakeCasesW(older));
        ok = WriteFormsetMaster(older / kMakeCasesFormset, kMakeCasesFormset, L"", L"0.9");
        auto oldCase = NewBareCase();
        ok = ok && oldCase && AddRectangle(*oldCase) && SaveCase(*oldCase, folder / "old.vqs");
        host.SetFormsetsFolder(MakeCasesW(formsets));
        std::filesystem::remove_all(older, ec);
    }
    kAppdataPath::SetDataFolderProvider(nullptr);
    SetDossekDocHost(nullptr);
    std::filesystem::remove_all(data, ec);
    return ok ? 0 : 1;
}
