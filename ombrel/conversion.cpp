/*
 * Picks which scenes of a loaded document to show and turns them into SVG text, either one chosen
 * diagram or every candidate inside a JSON description. Forms name their diagrams through
 * diagram-view items; a document whose forms show nothing falls back to its ordinary scenes. An
 * SVG already stored with a scene is handed out as it stands, otherwise the drawing is prepared,
 * written and post-processed. Preparation and the transfer of titles from form fields change the
 * scenes in memory, so they work on the document itself and not on a copy.
 */
#include "ombrel/conversion.h"

#include <regex>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "core/text_util.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/form_item.h"
#include "ombrel/library_globals.h"
#include "ombrel/merrowind_doc.h"
#include "ombrel/svg_post_processor.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/broadcast.h"

namespace {

// Empty or non-numeric text gives 0, so a scene without a number in property 82 is not a form to
// ConversionIsForm.
int32_t ConversionToInt(const std::wstring& text) { return int32_t(std::wcstol(text.c_str(), nullptr, 10)); }

bool ConversionIsForm(const kDrawing* scene) { return ConversionToInt(scene->GetProperty(82)) == 1; }

// Ids of the scenes a form's direct diagram-view items show, in item order.
void ConversionLinkedSceneIds(kWrkBk& workbook, const std::wstring& formName, std::vector<int32_t>& ids)
{
    kDrawing* form = workbook.FindSceneByName(formName);
    if (!form)
        return;
    for (kShape* item : form->GetDiagramViewItems()) {
        // An item whose property 93 is filled does not count; ConversionFormDiagrams uses the same
        // test, so both agree on a form's items.
        if (!item->GetProperty(93).empty())
            continue;
        // A name that matches no scene is skipped, so the first id is that of the first item that
        // resolves, not of the first item.
        if (kDrawing* scene = workbook.FindSceneByName(item->GetProperty(54)))
            ids.push_back(scene->GetId());
    }
}

// A field of a form's entry layer by its name, else by its export name (both without case).
kShape* ConversionFormField(kLayer& layer, const std::wstring& name)
{
    if (name.empty())
        return nullptr;
    if (kShape* field = layer.FindShapeByName(name))
        return field;
    // The shape's own name wins over the export name; among equal export names the first shape in
    // layer order is taken.
    for (kShape* s : layer.GetShapes().Shapes())
        if (GlobalUtil::EqualsNoCase(s->GetProperty(ItemProp::FormsetName), name))
            return s;
    return nullptr;
}

// The scenes a form's diagram-view items show, in item order. Each scene takes the
// title and description fields beside its item as its title (115) and description (19).
void ConversionFormDiagrams(kWrkBk& workbook, kDrawing& form, std::vector<kDrawing*>& list)
{
    list.clear();
    kLayer* entry = form.FindLayer(L"Form Entry");
    for (kShape* shape : form.GetDiagramViewItems()) {
        if (!shape->GetProperty(93).empty())
            continue;
        kDrawing* scene = workbook.FindSceneByName(shape->GetProperty(54));
        if (!scene)
            continue;
        // Without an entry layer the scene is still listed and keeps the title it had. A scene
        // shown by two items is listed twice, and the fields of the later item overwrite the
        // earlier ones.
        if (auto* item = dynamic_cast<formItem*>(shape); item && entry) {
            if (kShape* title = ConversionFormField(*entry, item->ResolveRelativeName(L"-1:Title:DiagramTitle")))
                scene->SetProperty(115, title->GetText());
            if (kShape* about = ConversionFormField(*entry, item->ResolveRelativeName(L"-1:Thumbnail:DiagramDescription")))
                scene->SetProperty(19, about->GetText());
        }
        list.push_back(scene);
    }
}

std::string ConversionUtf8(const std::wstring& text) { return Unicode::ToUtf8(text); }

void ConversionJsonString(rapidjson::PrettyWriter<rapidjson::StringBuffer>& json, const std::wstring& text)
{
    // The length passed on counts UTF-8 bytes, not wide characters.
    const std::string utf8 = Unicode::ToUtf8(text);
    json.String(utf8.c_str(), rapidjson::SizeType(utf8.size()));
}

} // namespace

namespace OmbrelConversion {

SvgOptionMap DiagramOptions(bool withTemplate)
{
    SvgOptionMap options{{L"legacyIsect", L"true"}, {L"ensureMinStrokeWidth", L"true"}};
    if (withTemplate)
        options[L"insertDmgTmlMatadata"] = L"true";
    return options;
}

kDrawing* FindDiagramToConvert(CMerrowindDoc& doc)
{
    // The document must have a workbook: the pointer is used unchecked.
    kWrkBk& workbook = *doc.GetWorkbook();
    const std::vector<kDrawing*> scenes = workbook.GetScenes();
    for (kDrawing* form : scenes) {
        if (!ConversionIsForm(form))
            continue;
        std::vector<int32_t> ids;
        ConversionLinkedSceneIds(workbook, form->GetName(), ids);
        // A form that shows nothing is passed over. The first form with a resolved link settles
        // the choice, and the search does not go on to ordinary scenes after it.
        if (ids.empty())
            continue;
        for (kDrawing* scene : scenes)
            if (scene->GetId() == ids.front())
                return scene;
        return nullptr;
    }
    for (kDrawing* scene : scenes)
        if (!ConversionIsForm(scene))
            return scene;
    return nullptr;
}

std::wstring ConvertDrawing(kDrawing& drawing, CMerrowindDoc& doc, const SvgOptionMap& given, bool xmlDeclaration)
{
    // A copy, so that preparation and writer share one option map and the caller's stays as it
    // was.
    SvgOptionMap options = given;
    kBroadcastResources record;
    record.document = &doc;
    record.workbook = doc.GetWorkbook();
    drawing.Dgm_PrepareForSvg(record, options);
    ShapePathContext state;
    state.document = &doc;
    state.workbook = doc.GetWorkbook();
    state.drawing = &drawing;
    state.scale = &drawing.GetScale();
    state.productVersion = OmbrelGlobals::ProductVersion();
    // A template keeps its description (the template record) as the header's trailing text.
    if (doc.GetDocType() == 6 && doc.GetHeader())
        state.templateMetadata = doc.GetHeader()->trailingText;
    XmlCursor markup;
    SvgWriter writer(markup, options);
    drawing.Dgm_WriteSvgDocument(writer, state, xmlDeclaration);
    // The post-pass works on the finished markup, so it has to follow the writer and precede
    // GetDoc.
    SvgPostProcessor::Run(markup);
    return markup.GetDoc();
}

int ConvertDocumentDiagram(CMerrowindDoc& doc, bool withTemplate, std::wstring& text)
{
    text.clear();
    kDrawing* diagram = FindDiagramToConvert(doc);
    if (!diagram)
        return 1;
    // A stored SVG wins over a conversion; withTemplate then has no effect.
    if (!diagram->GetDiagramSvg().empty()) {
        text = diagram->GetDiagramSvg();
        return 0;
    }
    text = ConvertDrawing(*diagram, doc, DiagramOptions(withTemplate), false);
    return 0;
}

std::wstring BuildWorkbookJson(CMerrowindDoc& doc)
{
    kWrkBk& workbook = *doc.GetWorkbook();
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> json(buffer);
    json.StartObject();
    json.Key("Description");
    ConversionJsonString(json, workbook.GetProperty(19));

    const std::vector<kDrawing*> scenes = workbook.GetScenes();
    std::vector<kDrawing*> candidates;
    for (kDrawing* form : scenes) {
        if (!ConversionIsForm(form))
            continue;
        std::vector<kDrawing*> shown;
        // Runs before the JSON objects are written below, because it sets the titles and
        // descriptions they read.
        ConversionFormDiagrams(workbook, *form, shown);
        candidates.insert(candidates.end(), shown.begin(), shown.end());
    }
    if (candidates.empty())
        for (kDrawing* scene : scenes)
            if (!ConversionIsForm(scene))
                candidates.push_back(scene);

    json.Key("Diagrams");
    json.StartArray();
    static const std::wregex drawingName(L"drawing \\d+");
    static const std::wregex sceneName(L"scene \\d+");
    for (kDrawing* scene : candidates) {
        std::wstring svg = scene->GetDiagramSvg();
        // A diagram converted here carries the XML declaration, unlike the one from
        // ConvertDocumentDiagram; a stored SVG is used unchanged.
        if (svg.empty())
            svg = ConvertDrawing(*scene, doc, DiagramOptions(false), true);
        std::wstring title = scene->GetProperty(115);
        // The scene name stands in for a missing title unless it is flagged or is wholly "drawing"
        // or "scene" in small letters, a blank and digits: "drawing 12" leaves the title empty,
        // "drawing 12 north" is used.
        if (title.empty() && !(scene->DrawingFlags & kDrawing::kGuidNameFlag) &&
            !std::regex_match(scene->GetName(), drawingName) && !std::regex_match(scene->GetName(), sceneName))
            title = scene->GetName();
        json.StartObject();
        json.Key("Name");
        ConversionJsonString(json, scene->GetName());
        json.Key("Title");
        ConversionJsonString(json, title);
        json.Key("Description");
        ConversionJsonString(json, scene->GetProperty(19));
        json.Key("Svg");
        const std::string svgText = ConversionUtf8(svg);
        json.String(svgText.c_str(), rapidjson::SizeType(svgText.size()));
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return Unicode::FromUtf8(std::string_view(buffer.GetString(), buffer.GetSize()));
}

} // namespace OmbrelConversion
