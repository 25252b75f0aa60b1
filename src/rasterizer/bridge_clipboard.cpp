/*
 * Moves content between the clipboard and the editor page as JSON text. Reading tries one format
 * after another through a shared helper that opens, converts and closes, and the first non-empty
 * result wins. Writing checks and re-serialises the page's JSON before the clipboard is opened,
 * then stores it as zero-terminated UTF-16LE. Images travel as a JSON object holding a PNG data
 * URL.
 */
#include "src/rasterizer/bridge_clipboard.h"

#include "platform/xml/base64.h"
#include "platform/win32/unicode.h"
#include "src/capture/image/is_image.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Rasterizer {

void ReadClipboardFormat(IClipboard& clipboard, std::string& result, ClipboardFormat format,
                         const ClipboardConverter& converter)
{
    // Open comes last in the chain, so an early return never leaves the clipboard open, and a
    // result found earlier keeps this format from being read.
    if (!result.empty() || !clipboard.IsFormatAvailable(format) || !clipboard.Open())
        return;
    std::vector<uint8_t> data;
    // When the data cannot be had, result stays empty and the caller's next format still gets its
    // turn.
    if (clipboard.GetData(format, data))
        result = converter(data);
    clipboard.Close();
}

std::string ClipboardTextConverter(const std::vector<uint8_t>& data)
{
    size_t n = 0;
    // n counts bytes in steps of two. Both bytes of a unit must be zero to stop, since 'a' is
    // stored as 61 00; an odd last byte is left out, so {'a', 0, 'b'} ends with n = 2.
    while (n + 1 < data.size() && (data[n] | data[n + 1]) != 0)
        n += 2;
    return Unicode::ToUtf8(Unicode::FromUtf16LEBytes(
        std::string_view(reinterpret_cast<const char*>(data.data()), n)));
}

std::string ClipboardDibToImageJson(const std::vector<uint8_t>& dib)
{
    CISImageEx image;
    if (dib.empty() || image.FromDIB(dib.data(), dib.size()) != 0)
        return {};
    std::string url;
    if (ImageToDataUrl(image, url, 3) != 0)
        return {};
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    w.StartObject();
    w.Key("type");
    w.String("image");
    w.Key("width");
    w.Uint(image.GetWidth());
    w.Key("height");
    w.Uint(image.GetHeight());
    w.Key("value");
    w.String(url.c_str(), rapidjson::SizeType(url.size()));
    w.EndObject();
    return std::string(sb.GetString(), sb.GetSize());
}

std::string ClipboardGetContent(IClipboard& clipboard)
{
    std::string result;
    ReadClipboardFormat(clipboard, result, ClipboardFormat::WebShapes, ClipboardTextConverter);
    ReadClipboardFormat(clipboard, result, ClipboardFormat::Dib, ClipboardDibToImageJson);
    return result;
}

bool WriteWebShapesToClipboard(IClipboard& clipboard, std::string_view json)
{
    rapidjson::Document d;
    d.Parse(json.data(), json.size());
    if (d.HasParseError() || !d.IsObject())
        return false;
    // IsString has to come before GetString, which rapidjson allows on strings only;
    // {"type":["shapes"]} is turned down here.
    if (!d.HasMember("type") || !d["type"].IsString() ||
        std::string_view(d["type"].GetString(), d["type"].GetStringLength()) != "shapes")
        return false;
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    d.Accept(w);
    if (!clipboard.Open())
        return true;
    std::string bytes = Unicode::ToUtf16LEBytes(Unicode::FromUtf8(std::string_view(sb.GetString(), sb.GetSize())));
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    // Two zero bytes make one UTF-16 zero character, the end mark at which ClipboardTextConverter
    // stops.
    data.push_back(0);
    data.push_back(0);
    // Emptying first drops the other formats, so an older image is not offered beside the new
    // shapes.
    clipboard.Empty();
    clipboard.SetData(ClipboardFormat::WebShapes, std::move(data));
    clipboard.Close();
    return true;
}

bool ClipboardHasContent(IClipboard& clipboard)
{
    for (auto f : {ClipboardFormat::Bitmap, ClipboardFormat::Dib, ClipboardFormat::WebShapes})
        if (clipboard.IsFormatAvailable(f))
            return true;
    return false;
}

uint32_t EncodeImageToMemory(const CISImageEx& image, std::vector<uint8_t>& bytes, uint32_t format)
{
    return image.EncodeToMemory(bytes, format);
}

uint32_t ImageToDataUrl(const CISImageEx& image, std::string& out, uint32_t format)
{
    return image.ToDataUrl(out, format);
}

} // namespace Rasterizer
