/*
 * Builds the JSON text of three kinds of rasterizer request. Each builder opens an object, lets
 * Common write the leading members, adds its own and ends with Finish, which closes the object and
 * copies the text out. They differ mainly in how sizes are treated: the PNG request clamps and
 * refits them, the export request passes pixels through, and the scaled request writes lengths as
 * text.
 */
#include "src/core/rasterizer_requests.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Rasterizer {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Six decimals are always written, so 1.5 becomes 1.500000.
std::string FormatF(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", v);
    return buf;
}

// Must be called right after StartObject, since it writes members into the object that is already
// open.
void Common(Writer& w, const std::string& context)
{
    w.Key("image");
    w.Bool(true);
    w.Key("context");
    w.String(context.data(), rapidjson::SizeType(context.size()));
}

// Has to be the last call on the writer. A viewKey of -1 means none, and the member is then left
// out rather than sent as -1. The text is copied because the buffer is a local of the calling
// builder.
std::string Finish(rapidjson::StringBuffer& sb, Writer& w, int viewKey)
{
    if (viewKey != -1) {
        w.Key("viewKey");
        w.Int(viewKey);
    }
    w.EndObject();
    return std::string(sb.GetString(), sb.GetSize());
}

void Str(Writer& w, const char* key, const std::string& v)
{
    w.Key(key);
    w.String(v.data(), rapidjson::SizeType(v.size()));
}

} // namespace

std::string BuildPngRequest(const std::string& context, bool includeAttachments,
                                                 bool includeFieldMeasurements, int width, int height, int margin,
                                                 const std::string& uom, int resolutionPixels, int viewKey)
{
    // Each side is clamped on its own, which can distort the shape, so one side is then reduced to
    // restore the ratio. For 3000 by 1000 the clamped sides are 2400 and 1000; their ratio 2.4 is
    // below 3, so the height becomes 2400 / 3 = 800.
    double W = std::clamp(width, 600, 2400);
    double H;
    if (height <= 0) {
        // Without a height there is no ratio to keep: the height is 600 and the width is merely
        // clamped.
        H = 600;
    } else {
        H = std::clamp(height, 600, 2400);
        const double R = double(width) / double(height);
        // A width of 0 gives a ratio of 0, which would be the divisor for H below; the clamped
        // sides are kept as they are instead.
        if (R != 0) {
            if (W / H > R)
                W = H * R;
            else if (W / H < R)
                H = W / R;
        }
    }
    rapidjson::StringBuffer sb;
    Writer w(sb);
    w.StartObject();
    Common(w, context);
    Str(w, "format", "image/png");
    w.Key("width");
    // Rounds to the nearest pixel instead of cutting: 2900 by 1000 gives a height of 827.59, sent
    // as 828.
    w.Int(int(std::lround(W)));
    w.Key("height");
    w.Int(int(std::lround(H)));
    w.Key("margin");
    w.Int(margin);
    Str(w, "uom", uom);
    w.Key("includePrefix");
    w.Bool(false);
    w.Key("resolutionPixels");
    w.Int(resolutionPixels);
    w.Key("includeFieldMeasurements");
    w.Bool(includeFieldMeasurements);
    w.Key("includeAttachments");
    w.Bool(includeAttachments);
    w.Key("ignoreMapError");
    w.Bool(true);
    return Finish(sb, w, viewKey);
}

std::string BuildExportRequest(const std::string& context, bool includeAttachments,
                                                    bool includeFieldMeasurements, int width, int height, int margin,
                                                    const std::string& uom, int resolutionPixels,
                                                    const std::string& format, int viewKey)
{
    rapidjson::StringBuffer sb;
    Writer w(sb);
    w.StartObject();
    Common(w, context);
    Str(w, "format", format);
    // Width and height go out exactly as given, with no clamping or ratio step as in
    // BuildPngRequest.
    w.Key("width");
    w.Int(width);
    w.Key("height");
    w.Int(height);
    w.Key("margin");
    w.Int(margin);
    Str(w, "uom", uom);
    w.Key("resolutionPixels");
    w.Int(resolutionPixels);
    Str(w, "resolutionUnit", "inch");
    w.Key("includePrefix");
    w.Bool(false);
    w.Key("includeFieldMeasurements");
    w.Bool(includeFieldMeasurements);
    w.Key("includeAttachments");
    w.Bool(includeAttachments);
    w.Key("ignoreMapError");
    w.Bool(true);
    return Finish(sb, w, viewKey);
}

std::string BuildScaledRequest(const std::string& context, bool includeAttachments,
                                                    bool includeFieldMeasurements, double width, double height,
                                                    double margin, const std::string& uom, int resolutionPixels,
                                                    const std::string& resolutionUnit, int viewKey)
{
    rapidjson::StringBuffer sb;
    Writer w(sb);
    w.StartObject();
    Common(w, context);
    Str(w, "format", "image/png");
    // The three lengths are JSON strings here, while the other two builders send them as integers;
    // a reader of these requests sees a different type under the same keys.
    Str(w, "width", FormatF(width));
    Str(w, "height", FormatF(height));
    Str(w, "margin", FormatF(margin));
    Str(w, "uom", uom);
    w.Key("resolutionPixels");
    w.Int(resolutionPixels);
    Str(w, "resolutionUnit", resolutionUnit);
    w.Key("includePrefix");
    w.Bool(false);
    w.Key("includeFieldMeasurements");
    w.Bool(includeFieldMeasurements);
    w.Key("includeAttachments");
    w.Bool(includeAttachments);
    w.Key("ignoreMapError");
    w.Bool(true);
    return Finish(sb, w, viewKey);
}

} // namespace Rasterizer
