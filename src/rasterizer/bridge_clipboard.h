#pragma once
// Web shapes and images between the editor page and the clipboard, and images as data URLs.
// The clipboard itself is behind IClipboard: the window layer gives the system's.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CISImageEx;

namespace Rasterizer {

enum class ClipboardFormat { Bitmap, Dib, WebShapes };

// Name the web-shapes format is registered under; its data is UTF-16LE JSON with a zero
// character at the end.
inline constexpr const char* kWebShapesFormatName = "KMW_QWZ_Web_Shapes";

class IClipboard {
public:
    virtual ~IClipboard() = default;
    // Opens without an owner window; false while another program holds it.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsFormatAvailable(ClipboardFormat format) = 0;
    // False when the data cannot be had.
    virtual bool GetData(ClipboardFormat format, std::vector<uint8_t>& data) = 0;
    virtual void Empty() = 0;
    // False when the data could not be placed (the clipboard is left as it was).
    virtual bool SetData(ClipboardFormat format, std::vector<uint8_t> data) = 0;
};

using ClipboardConverter = std::function<std::string(const std::vector<uint8_t>&)>;

// Only while result is empty: the converted data of the format, when present and readable.
void ReadClipboardFormat(IClipboard& clipboard, std::string& result, ClipboardFormat format,
                         const ClipboardConverter& converter);
// UTF-16LE data up to its first zero character, as UTF-8.
std::string ClipboardTextConverter(const std::vector<uint8_t>& data);
// {"type":"image","width":w,"height":h,"value":<PNG data URL>} of a packed DIB; empty
// text when it does not read or encode.
std::string ClipboardDibToImageJson(const std::vector<uint8_t>& dib);
// What the page gets for "clipboard-get-content": web shapes before an image.
std::string ClipboardGetContent(IClipboard& clipboard);
// False when json is not an object whose "type" is "shapes"; otherwise true, also when the
// clipboard could not be opened.
bool WriteWebShapesToClipboard(IClipboard& clipboard, std::string_view json);
// A bitmap, a DIB or web shapes is available.
bool ClipboardHasContent(IClipboard& clipboard);

// The image encoded in memory in a write format: 0 with exactly the file's bytes, 1
// (bytes emptied), or the writer's error code.
uint32_t EncodeImageToMemory(const CISImageEx& image, std::vector<uint8_t>& bytes, uint32_t format);
// "data:<mime>;base64,<bytes>" of the encoded image: 0; 5 for a format without a MIME type
// here; else the encoder's code. out is left alone on failure.
uint32_t ImageToDataUrl(const CISImageEx& image, std::string& out, uint32_t format);

} // namespace Rasterizer
