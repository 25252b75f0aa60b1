#pragma once
// The case's diagrams and their named views as image files, rendered from each
// diagram's SVG text (a diagram without one: the picture of its layers) by the
// rasterizer service (after a save with [Export] ExportOnSave, and in the batch image
// export).
#include <functional>
#include <string>

class CSettingsMgr;
class kWrkBk;

namespace DiagramImages {

// Renders svg into the file at outputPath as the JSON request asks; 0 when the file was
// written, otherwise an error code with its text in error.
using RasterizeFn = std::function<int(const std::string& svg, const std::string& outputPath,
                                      const std::string& request, std::string& error)>;

// Writes one image per diagram of the workbook and one per non-primary view, named
// after path's file title (and the diagram and view names when there are several) in
// folder ([Export] DefaultFolder when empty). Failures are logged; true only when every
// image was written.
bool ExportDiagramsToImages(const std::wstring& path, kWrkBk* workbook, std::wstring folder,
                            CSettingsMgr& settings, const RasterizeFn& rasterize);

} // namespace DiagramImages
