#pragma once
// The in-memory raster image: one owned buffer of 1, 8, 24 or 32 bits per pixel, rows
// packed without padding (1 bit: (w + 7) / 8 bytes, most significant bit first; 8 bits:
// palette indices; 24 bits: R G B; 32 bits: R G B A), a palette of blue-green-red
// entries, the resolution it was read with and the options it is written with.
// Decoding, encoding, resampling and quantising go through GraphicsMagick (one import
// and one export per operation); byte moves (rotation, crop, flips, depth mapping) are
// done here. Results are 0 or an error code whose text GetErrorText gives; 9999 is an
// unsupported format.
#include "platform/win32/win_types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CDC;
class CBitmap;

namespace isimage {
constexpr uint32_t kErrNone = 0;
constexpr uint32_t kErrMemory = 1;
constexpr uint32_t kErrFileOpen = 2;
constexpr uint32_t kErrFileRead = 3;
constexpr uint32_t kErrFileWrite = 4;
constexpr uint32_t kErrBadParam = 5;
constexpr uint32_t kErrBadBmp = 6;
constexpr uint32_t kErrBadJpg = 9;
constexpr uint32_t kErrBadGif = 12;
constexpr uint32_t kErrBadPng = 15;
constexpr uint32_t kErrMisc = 17;
constexpr uint32_t kErrBadTiff = 20;
constexpr uint32_t kErrBadPcx = 22;
constexpr uint32_t kErrBadWmf = 27;
constexpr uint32_t kErrBadTga = 32;
constexpr uint32_t kErrUnsupported = 9999;

// Largest image accepted from a file or allocated (pixels, and either side).
constexpr uint64_t kMaxPixels = 120'000'000;
constexpr uint32_t kMaxSide = 65'000;

// Resolution units.
constexpr uint32_t kUnitNone = 1;
constexpr uint32_t kUnitInch = 2;
constexpr uint32_t kUnitCm = 3;

// Sets GraphicsMagick up once per process (resource limits, no disk cache).
void EnsureLibrary();
} // namespace isimage

// One row of the output format table.
struct ImageFormatRow {
    const char* extension;  // upper case
    uint32_t depth;         // 0: any
    uint32_t code;
    uint32_t option;        // TIFF compression, or 1 for RLE of the 8-bit BMP
};
extern const ImageFormatRow ImageFormatTable[21];

// Resolution in a format's own fields.
struct ISResolution {
    double x = 0;
    double y = 0;
    uint32_t unit = 0;
};

// Where an image is written: bytes that grow as needed, kept in memory or written to a
// file when the destination is closed.
class ISDest {
public:
    ISDest() = default;
    explicit ISDest(std::wstring path) : m_path(std::move(path)) {}
    std::vector<uint8_t>& Bytes() { return m_bytes; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    size_t GetSize() const { return m_bytes.size(); }
    const std::wstring& Path() const { return m_path; }
    // Writes the bytes to the path (a memory destination has nothing to do): 0 or 4.
    uint32_t Close();

private:
    std::wstring m_path;
    std::vector<uint8_t> m_bytes;
};

// Bytes being read, with the name they came from (empty for memory).
struct ISSource {
    const uint8_t* data = nullptr;
    size_t size = 0;
    std::wstring name;
};

class CISImageEx {
public:
    CISImageEx();
    CISImageEx(const CISImageEx&) = delete;
    CISImageEx& operator=(const CISImageEx&) = delete;
    virtual ~CISImageEx();
    virtual void FreeImage();

    // ---- Buffer.
    uint32_t Allocate(uint32_t width, uint32_t height, uint32_t bits);
    uint32_t MoveFrom(CISImageEx& other);
    uint32_t CopyAttributes(const CISImageEx& other);
    uint32_t CopyFrom(const CISImageEx& other);
    bool IsEmpty() const { return m_pixels.empty(); }
    static size_t RowSize(uint32_t width, uint32_t bits);
    size_t RowSize() const { return RowSize(m_width, m_bits); }
    uint8_t* Pixels() { return m_pixels.data(); }
    const uint8_t* Pixels() const { return m_pixels.data(); }
    uint8_t* Row(uint32_t y) { return m_pixels.data() + y * RowSize(); }
    const uint8_t* Row(uint32_t y) const { return m_pixels.data() + y * RowSize(); }
    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    uint32_t GetBitsPerPixel() const { return m_bits; }
    // Pixel colour as COLORREF (palette looked up; alpha dropped).
    COLORREF GetPixelColor(uint32_t x, uint32_t y) const;

    // ---- Conversions into a destination (this image unchanged).
    uint32_t ConvertTo1Bit(CISImageEx& dest, uint32_t threshold) const;
    uint32_t ConvertTo8Bit(CISImageEx& dest) const;
    uint32_t ConvertToBilevel8Bit(CISImageEx& dest, uint32_t threshold) const;
    uint32_t ConvertToGrayscale(CISImageEx& dest) const;
    uint32_t CopyAs24Bit(CISImageEx& dest) const;
    uint32_t ConvertTo24Bit();

    // ---- Pixel operations.
    uint32_t Resize(SIZE size);
    uint32_t ResampleInto(const CISImageEx& source, uint32_t width, uint32_t height);
    uint32_t Rotate(int degrees);
    uint32_t RotateInto(int degrees, CISImageEx& dest) const;
    uint32_t FlipHorizontal();
    uint32_t Overlay(const CISImageEx& source, int x, int y, double opacity);
    uint32_t Clear();
    uint32_t Crop(RECT& rect);

    // ---- Drawing and exchange. A DIB is a packed device-independent bitmap.
    uint32_t Draw(CDC* dc, POINT at) const;
    uint32_t StretchDraw(CDC* dc, const RECT& rect) const;
    uint32_t ToBitmap(CBitmap& bitmap) const;
    uint32_t FromDIB(const uint8_t* dib, size_t size);
    uint32_t ToDIB(std::vector<uint8_t>& dib) const;
    uint32_t CaptureDC(CDC* dc, const RECT& rect);
    uint32_t DrawFrame();
    static std::wstring GetErrorText(uint32_t code);

    // ---- Files and memory.
    uint32_t ReadFile(const std::wstring& path, uint32_t format = 0);
    uint32_t ReadMemory(const uint8_t* bytes, size_t length, uint32_t format = 0);
    uint32_t ReadSource(const ISSource& source, uint32_t format);
    static uint32_t GuessSourceFormat(const ISSource& source, const std::wstring* name);
    static uint32_t FormatFromExtension(std::wstring_view name);
    static const ImageFormatRow* FindFormat(std::string_view extension, uint32_t depth);
    static void ReadResolution(CISImageEx& image, const ISSource& source, uint32_t format);
    uint32_t WriteFile(const std::wstring& path, uint32_t format = 0) const;
    uint32_t WriteToDest(ISDest& dest, uint32_t format) const;
    uint32_t WritePaletted(ISDest& dest, uint32_t format) const;
    // The image encoded in the format into a growing buffer: 0 or the error code.
    uint32_t EncodeToMemory(std::vector<uint8_t>& bytes, uint32_t format) const;
    // The encoded image as a data URL of the format's MIME type, or as bare Base64 when
    // mime is given empty; 5 for a format without a MIME type.
    uint32_t ToDataUrl(std::string& out, uint32_t format) const;
    uint32_t ToDataUrl(std::string& out, uint32_t format, std::string_view mime) const;
    // A small test image encoded to memory and decoded back: 0, or -1 on any failure.
    static int TestMemoryRoundTrip();
    uint32_t WriteMonochrome(ISDest& dest, uint32_t format) const;
    void GetFormatResolution(uint32_t format, ISResolution& res) const;

    // ---- Extended operations available on every image.
    uint32_t ResizeToFit(uint32_t width, uint32_t height);
    uint32_t SaveToPngBuffer(std::vector<uint8_t>& buffer) const;
    // The image as CF_DIB bytes for the clipboard: 0, or 5 when there is no image.
    uint32_t CopyToClipboardData(std::vector<uint8_t>& cfDib) const;

    // ---- Fields.
    double m_readResX = 0;
    double m_readResY = 0;
    uint32_t m_readResUnit = isimage::kUnitNone;
    uint32_t m_paletteCount = 0;
    RGBQUAD m_palette[256] = {};
    uint32_t m_formatCode = 0;
    std::wstring m_sourceName;
    uint32_t m_bilevelThreshold = 128;
    uint32_t m_jpegQuality = 75;
    double m_writeResX = 300;
    double m_writeResY = 300;
    uint32_t m_writeResUnit = isimage::kUnitNone;
    uint32_t m_tiffCompression = 1;
    bool m_bmpRle = false;
    // JPEG only: decode at a reduced scale when the image is at least this large
    // (0 x 0: full size).
    SIZE m_jpegSizeHint{};

protected:
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_bits = 0;
    std::vector<uint8_t> m_pixels;

    friend struct ISCodec;
};

// The extended image: EXIF, thumbnails (see is_extended.h).
class CISImageUtility : public CISImageEx {};
