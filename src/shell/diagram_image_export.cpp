#include "shell/diagram_image_export.h"

#include <cmath>
#include <cwchar>
#include <exception>
#include <memory>
#include <vector>

#include "core/file_util.h"
#include "core/json_util.h"
#include "core/log.h"
#include "core/product_family.h"
#include "core/resource_path.h"
#include "core/settings_mgr.h"
#include "core/text_util.h"
#include "document/dossek_doc_host.h"
#include "drawing/diagram_svg.h"
#include "drawing/drawing.h"
#include "drawing/workbook.h"
#include "forms/diagram_views.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "core/svg_diagram_view.h"
#include "rasterizer/rasterizer_proxy.h"
#include "shapes/shape.h"

namespace DiagramImages {
namespace {

constexpr const char* kExportScope = "CDossekDoc::ExportDiagramsToImages";
constexpr uint16_t kViewsJsonProp = 1026;

void LogExportError(const std::wstring& text) { LOG_SCOPE(Log::ERR, kExportScope, text); }

// A name cleaned for a file name; one that would end empty or reserved stays as it was.
std::wstring CleanImageName(const std::wstring& name)
{
    std::wstring cleaned = name;
    return FileUtil::IsValidFileName(cleaned) ? cleaned : name;
}

struct ExportView {
    int key = -1;
    std::wstring name;
};

// The non-primary views of the diagram in the order of its views list (the primary
// view first, the others in the order of the views text).
std::vector<ExportView> OtherViews(kDrawing& diagram)
{
    std::vector<ExportView> views;
    for (const DiagramViewEntry& view : DiagramViews::GetViews(diagram, nullptr))
        if (!view.isPrimary)
            views.push_back({view.key, view.name});
    return views;
}

// The SVG text an image is rendered from: the diagram's own. A diagram that has none
// (kept in layers only: a circuit diagram, a kind the conversion on opening leaves
// alone, or one whose conversion failed) is converted for the image by the rendering
// library, else drawn by its layers' own writer; the diagram itself is not changed.
std::string ImageSvgOf(kDrawing& diagram)
{
    if (!diagram.GetDiagramSvg().empty())
        return Unicode::ToUtf8(diagram.GetDiagramSvg());
    std::unique_ptr<ShapeMemBlock> block;
    try {
        block = SaveObjectToMemory(diagram);
    } catch (const std::exception&) {
        block.reset();
    }
    std::wstring svg;
    if (block && GetDossekDocHost().ConvertSingleDiagram(*block, false, svg) == 0 && !svg.empty()) {
        LOG_SCOPE(Log::INF, kExportScope, L"Diagram without SVG text converted for its image: " + diagram.GetDisplayName());
        return Unicode::ToUtf8(svg);
    }
    XmlCursor picture;
    DrawingSvg::WriteSvg(diagram, picture, nullptr, 1);
    LOG_SCOPE(Log::INF, kExportScope, L"Diagram without SVG text drawn from its layers: " + diagram.GetDisplayName());
    return Unicode::ToUtf8(picture.GetDoc());
}

// The SVG handed over for a diagram's view images carries the diagram's views text: the
// rasterizer crops to a view's rectangle from the views it finds in the SVG, and an SVG
// converted from layers holds none.
std::string WithViews(const std::string& svg, const std::wstring& viewsJson)
{
    XmlCursor doc;
    if (!doc.SetDocUtf8(svg) || !doc.FindElem(L"svg"))
        return svg;
    if (!doc.FindChildElemWithAttrib(L"metadata", L"id", L"korrinViews")) {
        doc.ResetChildPos();
        if (!doc.InsertChildElem(L"metadata") || !doc.SetChildAttrib(L"id", L"korrinViews"))
            return svg;
    }
    return doc.SetChildData(viewsJson) ? doc.GetDocUtf8() : svg;
}

std::string ImageRequest(CSettingsMgr& settings, const std::string& format, int viewKey)
{
    int width = 1200, height = 1200, margin = 10, ppi = 150;
    settings.GetExportImageSize(width, height, margin, ppi);
    const bool withMeasurements = settings.GetProfileIntW(L"Export", L"IncludeFMM", 1) != 0;
    const std::string request = Rasterizer::CSvgRasterizerProxy::BuildExportRequest(
        "auto export", true, withMeasurements, width, height, margin, Unicode::ToUtf8(settings.GetEditorUnitType()),
        ppi, format, viewKey);
    double quality = std::wcstod(settings.GetProfileStringW(L"Export", L"JPGQuality", L".75").c_str(), nullptr);
    if (!std::isfinite(quality))
        quality = .75; // "nan" or "inf" typed into the settings file: the default
    JsonDocument doc;
    if (!JsonUtil::ParseJson(Unicode::FromUtf8(request), doc))
        return request;
    JsonUtil::SetNamedValue(doc, L"imageQuality", quality, doc.GetAllocator());
    return Unicode::ToUtf8(JsonUtil::ToJsonString(doc));
}

} // namespace

bool ExportDiagramsToImages(const std::wstring& path, kWrkBk* workbook, std::wstring folder,
                            CSettingsMgr& settings, const RasterizeFn& rasterize)
{
    if (folder.empty())
        folder = settings.GetProfileStringW(L"Export", L"DefaultFolder", L"");
    const std::wstring settingExt = settings.GetProfileStringW(L"Export", L"DefaultFormatExt", L".png");
    if (!FileUtil::FileExists(folder)) {
        LogExportError(L"Unable to export diagrams, destination folder doesn't exist. " + folder);
        return false;
    }
    if (!workbook) {
        LogExportError(L"Unable to export diagrams, workbook is empty.");
        return false;
    }
    const int count = workbook->CountDiagrams();
    bool allWritten = true;
    for (int i = 0; i < count; ++i) {
        kDrawing* diagram = workbook->GetDiagramAt(i);
        if (!diagram)
            continue;
        const std::wstring diagramName = CleanImageName(diagram->GetDisplayName());
        kResourcePath parsed;
        if (!parsed.SetPath(path)) {
            LogExportError(L"Unable to process path: " + path);
            return false;
        }
        const std::wstring title = parsed.GetTitle(), x = parsed.GetExtension();
        std::wstring ext, key;
        if (!x.empty() && !FileUtil::HasExtension(x, DocumentExtensions())) {
            ext = L"." + x;
            key = x;
        } else {
            ext = settingExt;
            key = GlobalUtil::Trim(settingExt, L".");
        }
        const std::wstring base =
            FileUtil::JoinPath(folder, count < 2 ? title : title + L"_" + diagramName);
        const std::wstring imageFile = base + ext;
        std::string format;
        if (GlobalUtil::EqualsNoCase(key, L"png"))
            format = "image/png";
        else if (GlobalUtil::EqualsNoCase(key, L"jpg"))
            format = "image/jpeg";
        else {
            LogExportError(L"Unable to export diagram (" + imageFile + L") extension is not supported.");
            return false;
        }
        const std::vector<ExportView> views = OtherViews(*diagram);
        std::string svg = ImageSvgOf(*diagram);
        if (!views.empty())
            svg = WithViews(svg, diagram->GetProperty(kViewsJsonProp));
        auto render = [&](const std::wstring& file, int viewKey, const std::wstring& failure) {
            FileUtil::Remove(file, false);
            std::string error;
            if (rasterize(svg, Unicode::ToUtf8(file), ImageRequest(settings, format, viewKey), error) != 0) {
                LogExportError(failure + L" to an image: " + file + L" message: " + Unicode::FromUtf8(error));
                allWritten = false;
            }
        };
        render(imageFile, -1, L"Error converting drawing " + std::to_wstring(i + 1));
        for (const ExportView& view : views)
            render(base + L"_" + CleanImageName(view.name) + ext, view.key,
                   L"Error converting view " + std::to_wstring(view.key));
    }
    return allWritten;
}

} // namespace DiagramImages
