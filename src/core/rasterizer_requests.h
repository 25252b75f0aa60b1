#pragma once
// Request options of the rasterizer service, one JSON object per request: PNG requests in
// whole pixels (each side kept within 600..2400 at the drawing's aspect ratio), export
// requests in pixels, and requests sized in a unit of length (texts written "%f").
#include <string>

namespace Rasterizer {

std::string BuildPngRequest(const std::string& context, bool includeAttachments, bool includeFieldMeasurements,
                            int width, int height, int margin, const std::string& uom, int resolutionPixels,
                            int viewKey);
std::string BuildExportRequest(const std::string& context, bool includeAttachments, bool includeFieldMeasurements,
                               int width, int height, int margin, const std::string& uom, int resolutionPixels,
                               const std::string& format, int viewKey);
std::string BuildScaledRequest(const std::string& context, bool includeAttachments, bool includeFieldMeasurements,
                               double width, double height, double margin, const std::string& uom,
                               int resolutionPixels, const std::string& resolutionUnit, int viewKey);

} // namespace Rasterizer
