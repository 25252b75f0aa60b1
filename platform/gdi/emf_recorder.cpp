/*
 * Turns drawing made through a CDC into the bytes of an enhanced metafile. Both recorders open a
 * backing context in Begin, and their End closes it and wraps the picture records between
 * EmfHeader and EmfEnd. One takes the finished pixels through PackDib as a single bitmap record;
 * the other lets cairo write a temporary SVG and has SvgToEmfRecords convert its text. End
 * consumes the recording, so a further metafile needs a new Begin.
 */
#include "platform/gdi/emf_recorder.h"

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/metafile_target.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/gdi/wmf_writer.h"

namespace {
// Lowest byte first, whatever the host's byte order: 0x464D4520 goes out as 20 45 4D 46.
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Overwrites four bytes already written; at + 3 must lie inside the buffer, as nothing here checks
// it.
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

constexpr uint32_t kEmrHeader = 1, kEmrEof = 14, kEmrStretchDibits = 81;
constexpr uint32_t kSrcCopy = 0x00CC0020;

// The header with both extensions (108 bytes), then the description, 4-byte aligned;
// where the file's byte count goes (EmfEnd fills it in).
size_t EmfHeader(std::vector<uint8_t>& out, int width, int height, int32_t frameW, int32_t frameH,
                 const std::u16string& description, uint32_t records, uint16_t handles)
{
    const uint32_t descBytes = uint32_t(description.size() * 2);
    // The text is padded to a multiple of 4: 5 characters are 10 bytes, take 12, and give a header
    // of 120.
    const uint32_t headerSize = 108 + ((descBytes + 3) & ~3u);
    Put32(out, kEmrHeader);
    Put32(out, headerSize);
    // Bounds and frame hold inclusive edges, hence the minus one: a width of 100 gives a right
    // edge of 99.
    Put32(out, 0), Put32(out, 0), Put32(out, uint32_t(width - 1)), Put32(out, uint32_t(height - 1));
    Put32(out, 0), Put32(out, 0), Put32(out, uint32_t(frameW - 1)), Put32(out, uint32_t(frameH - 1));
    Put32(out, 0x464D4520);  // " EMF"
    Put32(out, 0x10000);
    const size_t totalAt = out.size();
    Put32(out, 0);        // bytes, set at the end
    Put32(out, records);  // records, the header and the end record included
    Put16(out, handles);  // the reserved one included
    Put16(out, 0);
    Put32(out, uint32_t(description.size()));
    Put32(out, description.empty() ? 0 : 108);
    Put32(out, 0);  // palette entries
    // Reference device: the picture's pixels over the frame's millimetres.
    Put32(out, uint32_t(width)), Put32(out, uint32_t(height));
    // Hundredths of a millimetre rounded to whole ones, at least 1 so that a tiny frame never
    // gives a zero size: 2540 gives 25, 30 gives 1.
    Put32(out, uint32_t(std::max(1, (frameW + 50) / 100))), Put32(out, uint32_t(std::max(1, (frameH + 50) / 100)));
    Put32(out, 0), Put32(out, 0), Put32(out, 0);  // no pixel format, no OpenGL
    // One frame unit is 10 micrometres; the product is taken in 64 bits because it can exceed a
    // signed 32-bit value.
    Put32(out, uint32_t(int64_t(frameW) * 10)), Put32(out, uint32_t(int64_t(frameH) * 10));  // micrometres
    for (char16_t c : description)
        Put16(out, uint16_t(c));
    // Compares the size of the whole buffer, so the header has to be the first thing in it; both
    // End methods clear out beforehand.
    while (out.size() < headerSize)
        out.push_back(0);
    return totalAt;
}

// Appends the 20-byte end record, which has no palette entries and repeats its own size as the
// last word. The total is patched after these writes so that it counts them too.
void EmfEnd(std::vector<uint8_t>& out, size_t totalAt)
{
    Put32(out, kEmrEof);
    Put32(out, 20);
    Put32(out, 0);
    Put32(out, 16);
    Put32(out, 20);
    Set32(out, totalAt, uint32_t(out.size()));
}

// Keeps at most 255 characters. The NULs made from "~" stay inside the string and count in its
// size, which the header relies on.
std::u16string StoredDescription(const std::wstring& description)
{
    std::u16string out;
    for (wchar_t c : description.substr(0, 255))
        out.push_back(c == L'~' ? u'\0' : char16_t(c));
    return out;
}
} // namespace

// An empty result is the failure signal, for a null bitmap or one without area; a good one has at
// least the 40 header bytes.
std::vector<uint8_t> PackDib(const CBitmap& bitmap, int bitCount)
{
    std::vector<uint8_t> out;
    if (bitmap.IsNull())
        return out;
    const SIZE s = bitmap.GetSize();
    if (s.cx <= 0 || s.cy <= 0)
        return out;
    // Any bitCount other than 1 is treated as 24.
    const int bpp = bitCount == 1 ? 1 : 24;
    // Bits rounded up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, so 4 words or 16
    // bytes.
    const size_t stride = ((size_t(s.cx) * size_t(bpp) + 31) >> 5) * 4;
    const size_t image = stride * size_t(s.cy);
    const size_t table = bpp == 1 ? 8 : 0;
    out.reserve(40 + table + image);
    Put32(out, 40);
    Put32(out, uint32_t(s.cx));
    Put32(out, uint32_t(s.cy));
    Put16(out, 1);
    Put16(out, uint16_t(bpp));
    Put32(out, 0);  // BI_RGB
    Put32(out, uint32_t(image));
    Put32(out, 0);  // no resolution, as the system's bitmap reader leaves it
    Put32(out, 0);
    Put32(out, bpp == 1 ? 2 : 0);
    Put32(out, 0);
    if (bpp == 1) {
        // Index 0 is black and 1 is white, so a set bit below means a light pixel.
        Put32(out, 0x000000);
        Put32(out, 0xFFFFFF);
    }
    const size_t start = out.size();
    out.resize(start + image, 0);
    for (int y = 0; y < s.cy; ++y) {
        // A positive height means bottom-up rows, so y = 0 lands in the last one.
        uint8_t* row = out.data() + start + size_t(s.cy - 1 - y) * stride;
        for (int x = 0; x < s.cx; ++x) {
            const COLORREF c = bitmap.GetPixel(x, y);
            const uint8_t r = uint8_t(c & 0xFF), g = uint8_t((c >> 8) & 0xFF), b = uint8_t((c >> 16) & 0xFF);
            if (bpp == 1) {
                // Light means a channel sum of at least 384: grey 128 just reaches it, grey 127
                // gives 381 and stays black. The leftmost pixel is the top bit, so x = 10 sets
                // 0x20 in byte 1.
                if (int(r) + g + b >= 384)
                    row[x / 8] |= uint8_t(0x80 >> (x % 8));
            } else {
                row[size_t(x) * 3] = b;
                row[size_t(x) * 3 + 1] = g;
                row[size_t(x) * 3 + 2] = r;
            }
        }
    }
    return out;
}

bool EmfRecorder::Begin(int width, int height, int dpi, int32_t frameWidth, int32_t frameHeight,
                        const std::wstring& description)
{
    if (width <= 0 || height <= 0 || dpi <= 0 || !CreateImageDC(width, height, dpi))
        return false;
    m_hDC->metafile = true;
    m_width = width, m_height = height, m_dpi = dpi;
    // At least 1, so that the inclusive frame edge in the header cannot go below 0.
    m_frameW = std::max(frameWidth, 1), m_frameH = std::max(frameHeight, 1);
    m_description = StoredDescription(description);
    return true;
}

bool EmfRecorder::End(std::vector<uint8_t>& out)
{
    out.clear();
    CBitmap* image = GetImage();
    if (!image || image->IsNull())
        return false;
    // The pixels are copied out before DeleteDC, because the image belongs to the context.
    const std::vector<uint8_t> dib = PackDib(*image, 24);
    DeleteDC();
    if (dib.size() < 40)
        return false;

    // Three records (header, bitmap, end) and only the reserved handle.
    const size_t totalAt = EmfHeader(out, m_width, m_height, m_frameW, m_frameH, m_description, 3, 1);

    // The picture.
    const uint32_t bmiSize = 40, bitsSize = uint32_t(dib.size() - 40);
    // 80 is the fixed part of the record. A 10 x 10 picture has 32-byte rows, so 320 bytes of
    // pixels and a record of 440; padded rows keep it a multiple of 4.
    const uint32_t recSize = 80 + bmiSize + bitsSize;
    Put32(out, kEmrStretchDibits);
    Put32(out, recSize);
    Put32(out, 0), Put32(out, 0), Put32(out, uint32_t(m_width - 1)), Put32(out, uint32_t(m_height - 1));
    Put32(out, 0), Put32(out, 0);                                     // destination
    Put32(out, 0), Put32(out, 0);                                     // source
    Put32(out, uint32_t(m_width)), Put32(out, uint32_t(m_height));    // source size
    Put32(out, 80), Put32(out, bmiSize), Put32(out, 80 + bmiSize), Put32(out, bitsSize);
    Put32(out, 0);  // DIB_RGB_COLORS
    Put32(out, kSrcCopy);
    Put32(out, uint32_t(m_width)), Put32(out, uint32_t(m_height));    // destination size
    out.insert(out.end(), dib.begin(), dib.end());

    EmfEnd(out, totalAt);
    return true;
}

// Removes the temporary file when End did not get to it. The context goes first, since closing it
// may still write to the file; the error code keeps remove from throwing here.
EmfVectorRecorder::~EmfVectorRecorder()
{
    DeleteDC();
    if (!m_svgPath.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_svgPath, ec);
    }
}

bool EmfVectorRecorder::Begin(int width, int height, int dpi, int32_t frameWidth, int32_t frameHeight,
                              const std::wstring& description)
{
    if (width <= 0 || height <= 0 || dpi <= 0)
        return false;
    // The process id separates processes and the atomic counter separates recorders within one,
    // across threads too.
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    m_svgPath = (std::filesystem::temp_directory_path(ec) /
                 ("vistrel-emf-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".svg"))
                    .string();
    // The SVG size is passed in inches: 960 pixels at 96 dpi are 10.
    if (!CreateSvgDC(m_svgPath, double(width) / dpi, double(height) / dpi, dpi))
        return false;
    m_hDC->metafile = true;
    m_width = width, m_height = height;
    m_frameW = std::max(frameWidth, 1), m_frameH = std::max(frameHeight, 1);
    m_description = StoredDescription(description);
    return true;
}

bool EmfVectorRecorder::End(std::vector<uint8_t>& out)
{
    out.clear();
    if (!m_hDC || m_svgPath.empty())
        return false;
    // Cairo completes the SVG only when its surface is finished, so the context must go before the
    // file is read.
    DeleteDC();
    std::string svg;
    {
        std::ifstream in(m_svgPath, std::ios::binary);
        svg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ec;
    std::filesystem::remove(m_svgPath, ec);
    // With the path cleared, a second End returns false and the destructor has nothing left to
    // remove.
    m_svgPath.clear();
    std::vector<uint8_t> records;
    uint32_t count = 0;
    if (!SvgToEmfRecords(svg, m_width, m_height, records, count))
        return false;
    // The converted records plus the header and the end record.
    const size_t totalAt = EmfHeader(out, m_width, m_height, m_frameW, m_frameH, m_description, count + 2, 3);  // a pen and a brush
    out.insert(out.end(), records.begin(), records.end());
    EmfEnd(out, totalAt);
    return true;
}

bool IsMetafileTarget(const CDC& dc)
{
    return dc.m_hDC && dc.m_hDC->metafile;
}
