// Images encoded to memory and data URLs.
#include "capture/image/is_image.h"

#include <algorithm>
#include <exception>

#include "platform/xml/base64.h"

namespace {

// Formats missing from this table give nullptr, which the ToDataUrl overload without a MIME
// argument answers with kErrBadParam before any encoding starts.
const char* ImageMimeOfFormat(uint32_t format)
{
    switch (format) {
    case 1: case 2: case 21: return "image/jpeg";
    case 3: case 4: case 5: case 26: case 30: return "image/png";
    case 15: case 29: return "image/gif";
    default: return nullptr;
    }
}

} // namespace

// The result arrives in bytes only after the whole write has succeeded. A failing call therefore
// leaves the vector empty, never holding a partial file.
uint32_t CISImageEx::EncodeToMemory(std::vector<uint8_t>& bytes, uint32_t format) const
{
    bytes.clear();
    const uint64_t perPixel = GetBitsPerPixel() > 24 ? 4 : 3;
    // The 64-bit perPixel comes first so the whole product is computed in 64 bits. A 300 x 200
    // image at 32 bits gives 240000, and the reserve below asks for 264000 bytes.
    const uint64_t n = perPixel * GetWidth() * GetHeight();
    ISDest dest;
    try {
        dest.Bytes().reserve(size_t(n + n / 10));
    } catch (const std::exception&) {
        return isimage::kErrMemory;
    }
    if (uint32_t e = WriteToDest(dest, format))
        return e;
    bytes = std::move(dest.Bytes());
    return 0;
}

// The text is assigned in the last step, so out keeps its old content on every error return.
uint32_t CISImageEx::ToDataUrl(std::string& out, uint32_t format) const
{
    const char* mime = ImageMimeOfFormat(format);
    if (!mime)
        return isimage::kErrBadParam;
    // The encoder's own error code goes back to the caller.
    std::vector<uint8_t> bytes;
    if (uint32_t e = EncodeToMemory(bytes, format))
        return e;
    if (bytes.empty())
        return isimage::kErrBadParam;
    out = "data:" + std::string(mime) + ";base64," + Base64::Encode(bytes.data(), bytes.size());
    return 0;
}

// The format is not looked up in the MIME table here: the caller's mime goes into the URL as
// given, and an empty one yields bare base64 without the "data:" prefix.
uint32_t CISImageEx::ToDataUrl(std::string& out, uint32_t format, std::string_view mime) const
{
    // Only the buffer itself failing answers 1; any failure of the write, 5.
    ISDest dest;
    try {
        const uint64_t n = uint64_t(3) * GetWidth() * GetHeight();
        dest.Bytes().reserve(size_t(n + n / 10));
    } catch (const std::exception&) {
        return isimage::kErrMemory;
    }
    if (WriteToDest(dest, format) != 0)
        return isimage::kErrBadParam;
    const std::vector<uint8_t>& bytes = dest.Bytes();
    if (bytes.empty())
        return isimage::kErrBadParam;
    std::string base64 = Base64::Encode(bytes.data(), bytes.size());
    out = mime.empty() ? std::move(base64) : "data:" + std::string(mime) + ";base64," + base64;
    return 0;
}

// Encodes a black 10 x 10 image as format 3 and reads it back, comparing the size but not the
// pixels. Exceptions also end as -1.
int CISImageEx::TestMemoryRoundTrip()
{
    try {
        isimage::EnsureLibrary();
        CISImageEx image;
        if (image.Allocate(10, 10, 24) != 0)
            return -1;
        for (uint32_t y = 0; y < 10; ++y)
            std::fill_n(image.Row(y), image.RowSize(), uint8_t(0));
        std::vector<uint8_t> bytes;
        if (image.EncodeToMemory(bytes, 3) != 0 || bytes.empty())
            return -1;
        CISImageEx back;
        if (back.ReadMemory(bytes.data(), bytes.size(), 3) != 0)
            return -1;
        return back.GetWidth() == 10 && back.GetHeight() == 10 ? 0 : -1;
    } catch (const std::exception&) {
        return -1;
    }
}
