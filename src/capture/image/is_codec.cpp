// Reading and writing files and memory by format code.
#include "capture/image/is_formats.h"
#include "capture/image/is_gm.h"
#include "capture/image/is_image.h"
#include "capture/image/is_probe.h"
#include "platform/win32/unicode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <new>

using namespace isimage;

namespace {

// Upper bound on a file loaded into memory, 1 GiB (1073741824 bytes). ReadWholeFile reports a
// longer file as a read error before it allocates anything.
constexpr size_t kMaxFileBytes = size_t(1) << 30;
// A metafile is drawn at the size its header asks for, which a few bytes can make
// enormous: larger pictures are drawn at a lower density, keeping their aspect.
constexpr double kMaxMetafilePixels = 4096.0 * 4096.0;
constexpr double kMetafileDensity = 72.0;  // the coder's own default

// Coder name for writing a format code, and the fallback for reading. Codes 19, 20, 22 and 23 give
// null because WriteToDest and WritePaletted hand them to the isformats writers. 28 is listed for
// ReadMagickOf alone, since WriteToDest returns before encoding it.
const char* MagickOf(uint32_t code)
{
    switch (code) {
    case 1: case 21: return "JPEG";
    case 3: return "PNG24";
    case 30: return "PNG32";
    case 4: return "PNG8";
    case 26: return "PNG";  // the 8-bit palette coder would widen the two entries to 8 bits
    case 6: case 7: case 27: return "BMP3";
    case 9: case 10: return "PCX";
    case 12: case 13: case 25: return "TIFF";
    case 16: case 17: return "TGA";
    case 24: return "WBMP";
    case 28: return "PCD";
    case 29: return "GIF";
    default: return nullptr;
    }
}

// Coder name for reading. The PNG and BMP variants that differ on writing share one reader each,
// so they collapse to PNG and BMP. 19 appears here and not in MagickOf because metafiles can be
// decoded by the library but are written by isformats::WriteWmf.
const char* ReadMagickOf(uint32_t code)
{
    switch (code) {
    case 3: case 30: case 4: case 26: return "PNG";
    case 6: case 7: case 27: return "BMP";
    case 19: return "WMF";
    default: return MagickOf(code);
    }
}

// Loads the file in one read and sets err when it returns false. An empty file succeeds with an
// empty vector, so rejecting it is left to format detection and the decoders.
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes, uint32_t& err)
{
    // Opening at the end lets tellg give the length directly; the seekg below must then rewind
    // before the read.
    std::ifstream f(Unicode::ToUtf8(path), std::ios::binary | std::ios::ate);
    if (!f) {
        err = kErrFileOpen;
        return false;
    }
    const std::streamoff n = f.tellg();
    if (n < 0 || uint64_t(n) > kMaxFileBytes) {
        err = kErrFileRead;
        return false;
    }
    // The length comes from the file, so a failed allocation is turned into an error code here
    // instead of escaping as an exception.
    try {
        bytes.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        err = kErrMemory;
        return false;
    }
    f.seekg(0);
    if (n && !f.read(reinterpret_cast<char*>(bytes.data()), n)) {
        err = kErrFileRead;
        return false;
    }
    return true;
}

// Narrows a file type to the code that matches its depth, using the probed header. When the header
// cannot be read, the types with several codes fall back to their full-colour one, which the later
// decode then accepts or refuses.
uint32_t Refine(isprobe::FileType t, const ISSource& s)
{
    using isprobe::FileType;
    isprobe::Info i;
    const bool ok = isprobe::GetDims(t, s.data, s.size, i);
    switch (t) {
    // A 1-bit bitmap becomes 27, a 4-bit or 8-bit one 7, and a 24-bit one 6.
    case FileType::Bmp: return !ok ? 6 : i.bitsPerPixel <= 8 ? (i.bitsPerPixel == 1 ? 27 : 7) : 6;
    case FileType::Gif: return 29;
    case FileType::Jpeg: return ok && i.bitsPerPixel <= 8 ? 21 : 1;
    case FileType::Png: {
        if (!ok)
            return 3;
        // The tests run in order and a later one overrides an earlier one. A 1-bit palette PNG
        // goes 3, then 4, then 26, and colour type 6 ends as 30 because its alpha needs the
        // four-byte layout.
        uint32_t c = 3;
        if (i.bitsPerPixel <= 8 && (i.colorType == 0 || i.colorType == 3))
            c = 4;
        if (i.bitsPerPixel == 1)
            c = 26;
        if (i.colorType == 6)
            c = 30;
        return c;
    }
    case FileType::Pcx: return ok && i.bitsPerPixel <= 8 ? 10 : 9;
    case FileType::Tiff: return !ok ? 12 : i.bitsPerPixel <= 8 ? (i.bitsPerPixel == 1 ? 25 : 13) : 12;
    case FileType::Wmf: return 19;
    case FileType::Emf: return 20;
    case FileType::Pcd: return 28;
    case FileType::Psd:
        // Unlike the other types, this compares the probed value with 1, 2 and 8 exactly instead
        // of using an upper limit, so a value such as 4 gives 22.
        return ok && (i.bitsPerPixel == 1 || i.bitsPerPixel == 2 || i.bitsPerPixel == 8) ? 23 : 22;
    case FileType::Wbmp: return 24;
    case FileType::Tga: return ok && i.bitsPerPixel <= 8 ? 17 : 16;
    default: return 0;
    }
}

// Maps a code back to the type the probe expects, the reverse of Refine. 19, 20 and 28 have no
// entry and come out as Unknown; GuessSourceFormat returns 19 and 20 before it would ask for them.
isprobe::FileType TypeOfCode(uint32_t code)
{
    using isprobe::FileType;
    switch (code) {
    case 1: case 21: return FileType::Jpeg;
    case 3: case 4: case 26: case 30: return FileType::Png;
    case 6: case 7: case 27: return FileType::Bmp;
    case 9: case 10: return FileType::Pcx;
    case 12: case 13: case 25: return FileType::Tiff;
    case 16: case 17: return FileType::Tga;
    case 22: case 23: return FileType::Psd;
    case 24: return FileType::Wbmp;
    case 29: return FileType::Gif;
    default: return FileType::Unknown;
    }
}

// Error for a failed read when the library gives no more specific reason. Codes without an error
// of their own, such as 22, 24 and 28, share kErrFileRead.
uint32_t DefaultReadError(uint32_t code)
{
    switch (code) {
    case 1: case 21: return kErrBadJpg;
    case 3: case 4: case 26: case 30: return kErrBadPng;
    case 6: case 7: case 27: return kErrBadBmp;
    case 9: case 10: return kErrBadPcx;
    case 12: case 13: case 25: return kErrBadTiff;
    case 16: case 17: return kErrBadTga;
    case 19: case 20: return kErrBadWmf;
    case 29: return kErrBadGif;
    default: return kErrFileRead;
    }
}

// Owns one library ImageInfo for the length of a scope. Copying is deleted because two owners
// would destroy the same pointer twice.
struct GmInfo {
    ImageInfo* p;
    GmInfo() : p(CloneImageInfo(nullptr)) {}
    ~GmInfo() { DestroyImageInfo(p); }
    GmInfo(const GmInfo&) = delete;
    GmInfo& operator=(const GmInfo&) = delete;
    void SetMagick(const char* magick)
    {
        std::snprintf(p->magick, sizeof p->magick, "%s", magick);
        // An explicit prefix: the bytes are decoded by this coder and no other.
        std::snprintf(p->filename, sizeof p->filename, "%s:", magick);
    }
};

// Decodes with the coder of the code; null and *err on failure.
Image* GmDecode(const ISSource& s, uint32_t code, SIZE sizeHint, uint32_t* err)
{
    // Has to come before the other library calls in this function, including the ones made by
    // GmInfo's constructor.
    EnsureLibrary();
    // Reject sizes the headers declare beyond the limits before decoding.
    isprobe::Info info;
    // The product is taken in 64 bits: two sides of 70000 give 4900000000, which would wrap in 32
    // bits and could slip under kMaxPixels.
    if (isprobe::GetDims(TypeOfCode(code), s.data, s.size, info) &&
        (info.width > kMaxSide || info.height > kMaxSide || uint64_t(info.width) * info.height > kMaxPixels)) {
        *err = kErrMemory;
        return nullptr;
    }
    // Codes with no library reader, such as 20, 22 and 23, stop here as unsupported.
    const char* magick = ReadMagickOf(code);
    if (!magick) {
        *err = kErrUnsupported;
        return nullptr;
    }
    GmInfo gi;
    gi.SetMagick(magick);
    char size[64];
    // The hint only ever reduces: it is given for images at least twice its size.
    if (sizeHint.cx > 0 && sizeHint.cy > 0 && (code == 1 || code == 21) && info.width >= 2 * uint32_t(sizeHint.cx) &&
        info.height >= 2 * uint32_t(sizeHint.cy)) {
        // Both sides must qualify: with a hint of 100x100, an 800x600 JPEG passes the size on,
        // while an 800x150 one is decoded in full. Other codes ignore the hint even when the
        // caller supplies one.
        std::snprintf(size, sizeof size, "%dx%d", int(sizeHint.cx), int(sizeHint.cy));
        gi.p->size = size;
    }
    char density[32];
    // Pings the metafile for its size at the default density, then lowers the density if the
    // picture would be too large. If the ping fails, the density stays unset and the real decode
    // below reports the error.
    if (code == 19) {
        GmInfo probe;
        probe.SetMagick(magick);
        GmException pex;
        if (Image* pinged = PingBlob(probe.p, s.data, s.size, &pex.ex)) {
            const double pixels = double(pinged->columns) * double(pinged->rows);
            DestroyImageList(pinged);
            if (pixels > kMaxMetafilePixels) {
                // Pixel count grows with the square of the density, hence the root. A 16384x16384
                // picture has 16 times the allowed pixels, so the density becomes 72 / 4 = 18 and
                // the result 4096x4096.
                std::snprintf(density, sizeof density, "%.4f",
                              kMetafileDensity * std::sqrt(kMaxMetafilePixels / pixels));
                gi.p->density = density;
            }
        }
    }
    GmException ex;
    Image* img = BlobToImage(gi.p, s.data, s.size, &ex.ex);
    // Both fields may point at the local arrays above. DestroyImageInfo frees these strings, so
    // they must be cleared before gi goes out of scope, and before any return.
    gi.p->size = nullptr;
    gi.p->density = nullptr;
    // The library can return a picture together with an error, for instance from truncated data.
    // Such a picture is discarded, while one that came with a mere warning is kept.
    if (!img || ex.ex.severity >= ErrorException) {
        if (img)
            DestroyImageList(img);
        *err = ISCodec::ErrorCode(ex.ex, code);
        return nullptr;
    }
    if (img->columns == 0 || img->rows == 0) {
        DestroyImageList(img);
        *err = DefaultReadError(code);
        return nullptr;
    }
    // One frame only.
    if (Image* rest = img->next) {
        // Detached first: the list functions walk back to the head of a list.
        img->next = nullptr;
        rest->previous = nullptr;
        DestroyImageList(rest);
    }
    return img;
}

} // namespace

// ---- GraphicsMagick bridge ------------------------------------------------------------

uint32_t ISCodec::ErrorCode(const ExceptionInfo& ex, uint32_t format)
{
    // Memory, open and missing-coder failures keep their own meaning whatever the format. Other
    // severities become the format's bad-file error, or kErrMisc when the caller passes 0 for no
    // format.
    switch (ex.severity) {
    case ResourceLimitError:
    case ResourceLimitFatalError: return kErrMemory;
    case FileOpenError:
    case FileOpenFatalError: return kErrFileOpen;
    case MissingDelegateError:
    case MissingDelegateFatalError: return kErrUnsupported;
    default: return format ? DefaultReadError(format) : kErrMisc;
    }
}

// Builds a library image from img and hands ownership to the caller, or returns null with *err
// set. 24-bit and 32-bit pictures become direct-colour images, the rest palette images. minColors
// asks for a colour table of at least that size, capped by what the depth can index. GmImage holds
// the result until release, so the early returns free a half-built image.
Image* ISCodec::ToGm(const CISImageEx& img, uint32_t* err, uint32_t minColors)
{
    EnsureLibrary();
    *err = 0;
    if (img.IsEmpty()) {
        *err = kErrBadParam;
        return nullptr;
    }
    GmException ex;
    const uint32_t w = img.GetWidth(), h = img.GetHeight();
    GmInfo gi;
    if (img.GetBitsPerPixel() >= 24) {
        const bool alpha = img.GetBitsPerPixel() == 32;
        const uint32_t bpp = alpha ? 4 : 3;
        GmImage gm(AllocateImage(gi.p));
        if (!gm.p) {
            *err = kErrMemory;
            return nullptr;
        }
        gm.p->columns = w;
        gm.p->rows = h;
        gm.p->matte = alpha ? MagickTrue : MagickFalse;
        for (uint32_t y = 0; y < h; ++y) {
            // SetImagePixels gives a row buffer to be filled completely, and SyncImagePixels
            // commits it. A row that is not synced may not reach the image.
            PixelPacket* q = SetImagePixels(gm.p, 0, long(y), w, 1);
            if (!q) {
                *err = ErrorCode(gm.p->exception, 0) == kErrMisc ? kErrMemory : ErrorCode(gm.p->exception, 0);
                return nullptr;
            }
            const uint8_t* s = img.Row(y);
            for (uint32_t x = 0; x < w; ++x, s += bpp) {
                q[x].red = ScaleCharToQuantum(s[0]);
                q[x].green = ScaleCharToQuantum(s[1]);
                q[x].blue = ScaleCharToQuantum(s[2]);
                // The library stores opacity, the inverse of alpha: alpha 255 becomes 0, which is
                // opaque, and alpha 0 becomes MaxRGB.
                q[x].opacity = alpha ? Quantum(MaxRGB - ScaleCharToQuantum(s[3])) : OpaqueOpacity;
            }
            if (!SyncImagePixels(gm.p)) {
                *err = kErrMemory;
                return nullptr;
            }
        }
        return gm.release();
    }
    GmImage gm(AllocateImage(gi.p));
    if (!gm.p) {
        *err = kErrMemory;
        return nullptr;
    }
    gm.p->columns = w;
    gm.p->rows = h;
    // Size of the colour table. An 8-bit picture with 16 palette entries gets 16 for minColors 0
    // and 256 for minColors 256. A 1-bit picture gets 2 in both cases, and a palette count of 0 is
    // treated as 1.
    const uint32_t n = std::max(img.GetBitsPerPixel() == 1 ? 2 : std::clamp<uint32_t>(img.m_paletteCount, 1, 256),
                                std::min<uint32_t>(minColors, img.GetBitsPerPixel() == 1 ? 2 : 256));
    // Also turns the image into a palette image, which is what makes the index array below
    // available.
    if (!AllocateImageColormap(gm.p, n)) {
        *err = kErrMemory;
        return nullptr;
    }
    for (uint32_t i = 0; i < n; ++i) {
        gm.p->colormap[i].red = ScaleCharToQuantum(img.m_palette[i].rgbRed);
        gm.p->colormap[i].green = ScaleCharToQuantum(img.m_palette[i].rgbGreen);
        gm.p->colormap[i].blue = ScaleCharToQuantum(img.m_palette[i].rgbBlue);
        gm.p->colormap[i].opacity = OpaqueOpacity;
    }
    for (uint32_t y = 0; y < h; ++y) {
        PixelPacket* q = SetImagePixels(gm.p, 0, long(y), w, 1);
        // The indexes belong to the row selected by the SetImagePixels call just above, so the two
        // calls must stay in this order.
        IndexPacket* ix = AccessMutableIndexes(gm.p);
        if (!q || !ix) {
            *err = kErrMemory;
            return nullptr;
        }
        const uint8_t* row = img.Row(y);
        for (uint32_t x = 0; x < w; ++x) {
            // 1-bit rows are packed with the leftmost pixel in the highest bit: x = 10 reads byte
            // 1 and shifts it right by 5.
            uint32_t v = img.GetBitsPerPixel() == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
            // An index beyond the table would read past the colormap two lines down, so it is
            // drawn with entry 0.
            if (v >= n)
                v = 0;
            ix[x] = IndexPacket(v);
            // A palette image carries both an index and a colour per pixel, and the two must
            // agree.
            q[x] = gm.p->colormap[v];
        }
        if (!SyncImagePixels(gm.p)) {
            *err = kErrMemory;
            return nullptr;
        }
    }
    return gm.release();
}

// Copies the picture as R, G, B bytes, with a fourth alpha byte if asked. The result is built in a
// temporary and moved at the end, so img is not touched when a row fails. gm stays with the
// caller.
uint32_t ISCodec::FromGmRgb(Image* gm, CISImageEx& img, bool alpha)
{
    CISImageEx t;
    if (uint32_t e = t.Allocate(uint32_t(gm->columns), uint32_t(gm->rows), alpha ? 32 : 24))
        return e;
    GmException ex;
    const uint32_t bpp = alpha ? 4 : 3;
    for (uint32_t y = 0; y < gm->rows; ++y) {
        const PixelPacket* p = AcquireImagePixels(gm, 0, long(y), gm->columns, 1, &ex.ex);
        if (!p)
            return ErrorCode(ex.ex, 0);
        uint8_t* o = t.Row(y);
        for (uint32_t x = 0; x < gm->columns; ++x, o += bpp) {
            o[0] = ScaleQuantumToChar(p[x].red);
            o[1] = ScaleQuantumToChar(p[x].green);
            o[2] = ScaleQuantumToChar(p[x].blue);
            // Turns the library's opacity back into alpha. Without a matte channel the opacity
            // values mean nothing, so the pixel is made opaque.
            if (alpha)
                o[3] = gm->matte ? uint8_t(255 - ScaleQuantumToChar(p[x].opacity)) : 255;
        }
    }
    t.m_paletteCount = 0;
    img.MoveFrom(t);
    return kErrNone;
}

// Copies the picture as 8-bit indexes plus palette. An image that already has 1 to 256 palette
// colours keeps its indexes and colours; another is first reduced in place, so gm itself may be
// changed.
uint32_t ISCodec::FromGmIndexed(Image* gm, CISImageEx& img)
{
    if (gm->storage_class != PseudoClass || gm->colors == 0 || gm->colors > 256) {
        QuantizeInfo qi;
        GetQuantizeInfo(&qi);
        qi.number_colors = 256;
        // Without dithering each pixel goes to a palette colour on its own, with no error spread
        // to its neighbours.
        qi.dither = 0;
        if (!QuantizeImage(&qi, gm) || gm->storage_class != PseudoClass || gm->colors > 256)
            return kErrMisc;
    }
    CISImageEx t;
    if (uint32_t e = t.Allocate(uint32_t(gm->columns), uint32_t(gm->rows), 8))
        return e;
    GmException ex;
    for (uint32_t y = 0; y < gm->rows; ++y) {
        const PixelPacket* p = AcquireImagePixels(gm, 0, long(y), gm->columns, 1, &ex.ex);
        const IndexPacket* ix = p ? AccessImmutableIndexes(gm) : nullptr;
        if (!ix)
            return ErrorCode(ex.ex, 0);
        uint8_t* o = t.Row(y);
        // Indexes are limited to the last colour in use: with 16 colours, an index of 20 is stored
        // as 15.
        for (uint32_t x = 0; x < gm->columns; ++x)
            o[x] = uint8_t(std::min<uint32_t>(ix[x], gm->colors - 1));
    }
    // Clears the table first, so entries past the colours in use are black and not leftovers.
    std::fill(std::begin(t.m_palette), std::end(t.m_palette), RGBQUAD{});
    for (uint32_t i = 0; i < gm->colors; ++i)
        t.m_palette[i] = RGBQUAD{ScaleQuantumToChar(gm->colormap[i].blue), ScaleQuantumToChar(gm->colormap[i].green),
                                 ScaleQuantumToChar(gm->colormap[i].red), 0};
    t.m_paletteCount = uint32_t(gm->colors);
    img.MoveFrom(t);
    return kErrNone;
}

// Packs the picture to 1 bit per pixel. With whiteIsZero, a light pixel is stored as 0 and the
// palette is white then black. Otherwise a two-colour palette image keeps its own bits and
// colours, and other images are split at half intensity with black as 0.
uint32_t ISCodec::FromGmBilevel(Image* gm, CISImageEx& img, bool whiteIsZero)
{
    CISImageEx t;
    if (uint32_t e = t.Allocate(uint32_t(gm->columns), uint32_t(gm->rows), 1))
        return e;
    const bool twoEntries = !whiteIsZero && gm->storage_class == PseudoClass && gm->colors >= 1 && gm->colors <= 2;
    GmException ex;
    for (uint32_t y = 0; y < gm->rows; ++y) {
        const PixelPacket* p = AcquireImagePixels(gm, 0, long(y), gm->columns, 1, &ex.ex);
        if (!p)
            return ErrorCode(ex.ex, 0);
        const IndexPacket* ix = twoEntries ? AccessImmutableIndexes(gm) : nullptr;
        uint8_t* o = t.Row(y);
        // The loop below sets bits and does not clear them, so the row must start at zero.
        std::memset(o, 0, t.RowSize());
        for (uint32_t x = 0; x < gm->columns; ++x) {
            bool bit;
            if (ix)
                bit = ix[x] & 1;
            else {
                const bool light = PixelIntensityToQuantum(&p[x]) >= MaxRGB / 2;
                bit = whiteIsZero ? !light : light;
            }
            // Highest bit first, matching how ToGm unpacks: x = 10 sets 0x20 in byte 1.
            if (bit)
                o[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
    }
    if (twoEntries) {
        for (uint32_t i = 0; i < 2; ++i) {
            // A colour table with a single entry supplies both palette entries, which keeps the
            // read inside the colormap.
            const PixelPacket& c = gm->colormap[std::min<uint32_t>(i, uint32_t(gm->colors) - 1)];
            t.m_palette[i] = RGBQUAD{ScaleQuantumToChar(c.blue), ScaleQuantumToChar(c.green), ScaleQuantumToChar(c.red), 0};
        }
    } else if (whiteIsZero) {
        t.m_palette[0] = RGBQUAD{255, 255, 255, 0};
        t.m_palette[1] = RGBQUAD{0, 0, 0, 0};
    } else {
        t.m_palette[0] = RGBQUAD{0, 0, 0, 0};
        t.m_palette[1] = RGBQUAD{255, 255, 255, 0};
    }
    t.m_paletteCount = 2;
    img.MoveFrom(t);
    return kErrNone;
}

// ---- Names and tables ------------------------------------------------------------------

uint32_t CISImageEx::FormatFromExtension(std::wstring_view name)
{
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring_view::npos)
        return 0;
    std::wstring ext(name.substr(dot + 1));
    for (auto& c : ext)
        c = wchar_t(std::towlower(c));
    static const struct { const wchar_t* ext; uint32_t code; } map[] = {
        {L"bmp", 6},  {L"wbmp", 24}, {L"wbm", 24}, {L"tga", 16}, {L"jpeg", 1}, {L"jpg", 1},
        {L"tif", 12}, {L"tiff", 12}, {L"pcx", 9},  {L"gif", 29}, {L"png", 3},  {L"wmf", 19},
        {L"emf", 20}, {L"psd", 22},
    };
    for (const auto& m : map)
        if (ext == m.ext)
            return m.code;
    return 0;
}

// Returns the first table row whose extension and depth fit, or null. Only the argument is
// upper-cased, so the table's extensions have to be in capitals. A row depth of 0 accepts any
// requested depth. The pointer refers to the table itself and is not to be freed.
const ImageFormatRow* CISImageEx::FindFormat(std::string_view extension, uint32_t depth)
{
    for (const auto& row : ImageFormatTable) {
        const std::string_view e(row.extension);
        if (e.size() != extension.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < e.size(); ++i)
            same = same && std::toupper(static_cast<unsigned char>(extension[i])) == e[i];
        if (same && (row.depth == 0 || row.depth == depth))
            return &row;
    }
    return nullptr;
}

// The content decides first and the name is consulted only when the content is not recognised, so
// a PNG called photo.jpg is read as PNG. Returns 0 when neither helps; memory reads pass a null
// name.
uint32_t CISImageEx::GuessSourceFormat(const ISSource& s, const std::wstring* name)
{
    const isprobe::FileType t = isprobe::GuessFileType(s.data, s.size);
    if (t != isprobe::FileType::Unknown)
        return Refine(t, s);
    if (!name)
        return 0;
    const uint32_t code = FormatFromExtension(*name);
    // Metafile codes have no depth variants to refine and 0 means the extension is unknown.
    if (code == 19 || code == 20 || code == 0)
        return code;
    return Refine(TypeOfCode(code), s);
}

void CISImageEx::ReadResolution(CISImageEx& img, const ISSource& s, uint32_t code)
{
    // These values stand when the format has no resolution handling below or the header holds
    // none: 300 by 300 with no unit.
    img.m_readResX = 300;
    img.m_readResY = 300;
    img.m_readResUnit = kUnitNone;
    isprobe::Info i;
    switch (code) {
    case 1: case 21:
        if (isprobe::GetDims(isprobe::FileType::Jpeg, s.data, s.size, i) && i.hasResolution) {
            img.m_readResX = i.resX;
            img.m_readResY = i.resY;
            // JFIF numbering: 1 is per inch and 2 per centimetre. TIFF, further down, uses 2 and 3
            // for the same units.
            img.m_readResUnit = i.resUnit == 1 ? kUnitInch : i.resUnit == 2 ? kUnitCm : kUnitNone;
        }
        break;
    case 3: case 4: case 26: case 6: case 7:
        if (isprobe::GetDims(TypeOfCode(code), s.data, s.size, i) && i.hasResolution) {
            img.m_readResX = i.resX;
            img.m_readResY = i.resY;
            img.m_readResUnit = kUnitNone;
            // Unit 1 here means per metre, while this class keeps inches or centimetres: 11811 per
            // metre is stored as 118.11 per centimetre.
            if (i.resUnit == 1) {
                img.m_readResX /= 100;
                img.m_readResY /= 100;
                img.m_readResUnit = kUnitCm;
            }
        }
        break;
    case 12: case 13: case 25:
        if (isprobe::GetDims(isprobe::FileType::Tiff, s.data, s.size, i) && i.hasResolution) {
            img.m_readResX = i.resX;
            img.m_readResY = i.resY;
            img.m_readResUnit = i.resUnit == 2 ? kUnitInch : i.resUnit == 3 ? kUnitCm : kUnitNone;
        }
        break;
    default: break;
    }
}

// ---- Reading ---------------------------------------------------------------------------

uint32_t CISImageEx::ReadFile(const std::wstring& path, uint32_t format)
{
    FreeImage();
    if (path.empty())
        return kErrFileOpen;
    std::vector<uint8_t> bytes;
    uint32_t err = 0;
    if (!ReadWholeFile(path, bytes, err))
        return err;
    // The source points into the local vector, which therefore has to outlive the ReadSource call.
    ISSource s{bytes.data(), bytes.size(), path};
    if (format == 0) {
        format = GuessSourceFormat(s, &path);
        if (format == 0)
            return kErrBadParam;
    }
    const uint32_t r = ReadSource(s, format);
    if (r == 0)
        m_sourceName = path;
    return r;
}

// The same path as ReadFile for bytes already in memory, without a name to fall back on. The bytes
// are borrowed for the call. A null pointer is accepted only with length 0, and then detection has
// to decide.
uint32_t CISImageEx::ReadMemory(const uint8_t* bytes, size_t length, uint32_t format)
{
    FreeImage();
    if (!bytes && length)
        return kErrBadParam;
    ISSource s{bytes, length, {}};
    if (format == 0) {
        format = GuessSourceFormat(s, nullptr);
        if (format == 0)
            return kErrBadParam;
    }
    const uint32_t r = ReadSource(s, format);
    if (r == 0)
        m_sourceName = L"memory";
    return r;
}

// Decodes into a temporary by code and moves it into this object only after success. The metafile
// and PSD codes go to isformats, the others through GmDecode and the FromGm function that suits
// their depth.
uint32_t CISImageEx::ReadSource(const ISSource& s, uint32_t code)
{
    FreeImage();
    CISImageEx t;
    uint32_t err = 0;
    switch (code) {
    case 19: {
        err = isformats::ReadWmfBitmaps(s.data, s.size, t);
        // kErrUnsupported from the bitmap reader means it is a metafile of another kind, not a
        // broken one, so only that error leads to rendering.
        if (err == kErrUnsupported) {
            // Other metafiles are rendered by the library's WMF coder.
            GmImage gm(GmDecode(s, 19, {}, &err));
            err = gm.p ? ISCodec::FromGmRgb(gm.p, t, false) : err;
            if (err == kErrFileRead || err == kErrMisc)
                err = kErrBadWmf;
        }
        break;
    }
    case 20: err = isformats::ReadEmf(s.data, s.size, t); break;
    case 22: case 23: err = isformats::ReadPsd(s.data, s.size, code == 23, t); break;
    case 1: case 3: case 6: case 9: case 12: case 16: case 28: case 30: {
        GmImage gm(GmDecode(s, code, m_jpegSizeHint, &err));
        if (gm.p)
            err = ISCodec::FromGmRgb(gm.p, t, code == 30);
        break;
    }
    case 4: case 7: case 10: case 13: case 17: case 29: {
        GmImage gm(GmDecode(s, code, {}, &err));
        if (gm.p)
            err = ISCodec::FromGmIndexed(gm.p, t);
        // For code 13 the palette is reported as full, whatever number of colours the decoder
        // counted.
        if (!err && code == 13)
            t.m_paletteCount = 256;
        if (!err && code == 29) {
            isprobe::Info i;
            // The count is raised to the size implied by the header's depth: 5 bits give at least
            // 32 entries. The shift is capped at 8 bits, so this step asks for no more than 256.
            if (isprobe::GetDims(isprobe::FileType::Gif, s.data, s.size, i))
                t.m_paletteCount = std::max(t.m_paletteCount, 1u << std::min(i.bitsPerPixel, 8u));
        }
        break;
    }
    case 21: {
        GmImage gm(GmDecode(s, code, m_jpegSizeHint, &err));
        CISImageEx rgb;
        // Decoded as RGB first and then converted, so the grey values come from this class's own
        // conversion.
        if (gm.p && !(err = ISCodec::FromGmRgb(gm.p, rgb, false)))
            err = rgb.ConvertToGrayscale(t);
        break;
    }
    case 24: {
        GmImage gm(GmDecode(s, code, {}, &err));
        CISImageEx bits;
        if (gm.p && !(err = ISCodec::FromGmBilevel(gm.p, bits, false))) {
            // Code 24 is held as 8-bit indexes although the file has 1 bit per pixel, so the count
            // is put back to the two real colours after the conversion.
            if (!(err = bits.ConvertTo8Bit(t)))
                t.m_paletteCount = 2;
        }
        break;
    }
    case 25: case 26: case 27: {
        GmImage gm(GmDecode(s, code, {}, &err));
        if (gm.p)
            err = ISCodec::FromGmBilevel(gm.p, t, code == 25);
        break;
    }
    default: return kErrBadParam;  // an unused code reads nothing, and says so
    }
    if (err || t.IsEmpty())
        return err ? err : DefaultReadError(code);

    ReadResolution(t, s, code);
    t.m_formatCode = code;
    // Saved before the move and set again after it, so the count chosen above holds whatever the
    // move does to it.
    const uint32_t paletteCount = t.m_paletteCount;
    MoveFrom(t);
    m_paletteCount = paletteCount;
    // Writing starts from the resolution that was read, cut to whole numbers: 118.11 per
    // centimetre becomes 118. This must follow the move, which brings in the read values.
    m_writeResX = std::trunc(m_readResX);
    m_writeResY = std::trunc(m_readResY);
    m_writeResUnit = m_readResUnit;

    // TIFF aspect correction: unequal resolutions are made square.
    if ((code == 12 || code == 13) && m_readResX != m_readResY && m_readResX != 0) {
        // Only a mismatch above a quarter is corrected. At 204 by 98, r is about 0.48, so a height
        // of 1000 becomes 2081 while the width stays. A height outside 1 to kMaxSide leaves the
        // picture as it is.
        const double r = m_readResY / m_readResX;
        if (r != 0 && std::fabs(1 - r) > 0.25) {
            const double nh = std::trunc(m_height / r);
            if (nh >= 1 && nh <= kMaxSide) {
                CISImageEx fixed;
                if (uint32_t e = fixed.ResampleInto(*this, m_width, uint32_t(nh))) {
                    FreeImage();
                    return e;
                }
                MoveFrom(fixed);
            }
        }
    }
    return kErrNone;
}

// ---- Writing ---------------------------------------------------------------------------

uint32_t ISDest::Close()
{
    if (m_path.empty())
        return kErrNone;
    std::ofstream f(Unicode::ToUtf8(m_path), std::ios::binary | std::ios::trunc);
    if (!f)
        return kErrFileOpen;
    f.write(reinterpret_cast<const char*>(m_bytes.data()), std::streamsize(m_bytes.size()));
    // Closed before the state is tested, because buffered data may fail to reach the disk only at
    // this point.
    f.close();
    return f ? kErrNone : kErrFileWrite;
}

// Converts the write resolution to the numbers and unit code the format stores. Formats without a
// case get zeros.
void CISImageEx::GetFormatResolution(uint32_t code, ISResolution& r) const
{
    const double x = m_writeResX, y = m_writeResY;
    const uint32_t u = m_writeResUnit;
    r = ISResolution{0, 0, 0};
    switch (code) {
    case 1: case 21:
        r = {x, y, u == kUnitInch ? 1u : u == kUnitCm ? 2u : 0u};
        break;
    case 3: case 4: case 26:
        // PNG stores whole pixels per metre: 300 per inch gives 300 * 100 / 2.54, cut to 11811,
        // with unit 1. Without a known unit the raw values pass through with unit 0.
        if (u == kUnitInch)
            r = {std::trunc(x * 100 / 2.54), std::trunc(y * 100 / 2.54), 1};
        else if (u == kUnitCm)
            r = {std::trunc(x * 100), std::trunc(y * 100), 1};
        else
            r = {x, y, 0};
        break;
    case 6: case 7:
        // Also per metre, but not cut and with unit 0. With no known unit the record stays at
        // zero.
        if (u == kUnitInch)
            r = {x * 100 / 2.54, y * 100 / 2.54, 0};
        else if (u == kUnitCm)
            r = {x * 100, y * 100, 0};
        break;
    case 12: case 13: case 25:
        r = {x, y, u == kUnitInch ? 2u : u == kUnitCm ? 3u : 1u};
        break;
    default: break;
    }
}

namespace {

// Puts the resolution record into the library's fields for the format.
void ApplyResolution(Image* gm, uint32_t code, const ISResolution& r)
{
    gm->units = UndefinedResolution;
    gm->x_resolution = r.x;
    gm->y_resolution = r.y;
    switch (code) {
    case 1: case 21:
        gm->units = r.unit == 1 ? PixelsPerInchResolution : r.unit == 2 ? PixelsPerCentimeterResolution
                                                                         : UndefinedResolution;
        break;
    case 3: case 4: case 26: case 6: case 7: case 27:
        // Pixels per metre in the file: given to the library per centimetre. A bitmap
        // always has them (0 when none is known); the library's default is 75 dpi.
        if (code == 6 || code == 7 || code == 27 || r.unit == 1) {
            gm->units = PixelsPerCentimeterResolution;
            gm->x_resolution = r.x / 100;
            gm->y_resolution = r.y / 100;
        }
        break;
    case 12: case 13: case 25:
        gm->units = r.unit == 2 ? PixelsPerInchResolution : r.unit == 3 ? PixelsPerCentimeterResolution
                                                                         : UndefinedResolution;
        break;
    default: gm->x_resolution = gm->y_resolution = 0; break;
    }
}

// The library writes a density without unit as dots per inch: the unit byte of the
// JFIF segment that opens the file is set to the record's.
void SetJfifUnit(std::vector<uint8_t>& jpeg, uint32_t unit)
{
    static const uint8_t kHead[] = {0xFF, 0xD8, 0xFF, 0xE0};
    if (jpeg.size() < 14 || std::memcmp(jpeg.data(), kHead, 4) != 0 || std::memcmp(jpeg.data() + 6, "JFIF", 5) != 0)
        return;
    jpeg[13] = uint8_t(unit <= 2 ? unit : 0);
}

// Encodes img into dest through the library: convert, set resolution and compression, encode to a
// library buffer, copy. A code without a coder writes nothing and counts as success. img must
// already have the depth the code calls for, which the callers arrange.
uint32_t GmEncode(const CISImageEx& img, ISDest& dest, uint32_t code, const ISResolution& res)
{
    const char* magick = MagickOf(code);
    if (!magick)
        return kErrNone;
    uint32_t err = 0;
    // 8-bit palette files keep 8 bits however few colours the palette holds.
    const bool full = code == 4 || code == 7 || code == 13;
    GmImage gm(ISCodec::ToGm(img, &err, full ? 256 : 0));
    if (!gm.p)
        return err;
    ApplyResolution(gm.p, code, res);
    GmInfo gi;
    gi.SetMagick(magick);
    std::snprintf(gm.p->magick, sizeof gm.p->magick, "%s", magick);
    gi.p->quality = img.m_jpegQuality;
    if (code == 12 || code == 13 || code == 25) {
        // Values other than these three, including 0, write uncompressed data.
        switch (img.m_tiffCompression) {
        case 4: gi.p->compression = Group4Compression; break;
        case 3: gi.p->compression = FaxCompression; break;
        case 32773: gi.p->compression = RLECompression; break;
        default: gi.p->compression = NoCompression; break;
        }
        if (code == 25)
            SetImageType(gm.p, BilevelType);
    } else if (code == 7) {
        // Left undefined, the encoder compresses 8-bit bitmaps on its own.
        gi.p->compression = img.m_bmpRle ? RLECompression : NoCompression;
    } else if (code == 21) {
        SetImageType(gm.p, GrayscaleType);
    }
    GmException ex;
    size_t length = 0;
    void* blob = ImageToBlob(gi.p, gm.p, &length, &ex.ex);
    if (!blob || !length) {
        if (blob)
            MagickFree(blob);
        return ex.ex.severity == ResourceLimitError ? kErrMemory : kErrFileWrite;
    }
    // The buffer belongs to the library and is released with MagickFree on both paths, so an
    // allocation failure in assign must not skip that.
    try {
        auto* b = static_cast<const uint8_t*>(blob);
        dest.Bytes().assign(b, b + length);
    } catch (const std::bad_alloc&) {
        MagickFree(blob);
        return kErrMemory;
    }
    MagickFree(blob);
    if (code == 1 || code == 21)
        SetJfifUnit(dest.Bytes(), res.unit);
    return kErrNone;
}

} // namespace

// Encodes into memory first and opens the file only afterwards, so a failed conversion leaves an
// existing file at the path untouched. With format 0 the extension chooses the code.
uint32_t CISImageEx::WriteFile(const std::wstring& path, uint32_t format) const
{
    if (IsEmpty())
        return kErrBadParam;
    if (path.empty())
        return kErrFileOpen;
    if (format == 0) {
        format = FormatFromExtension(path);
        if (format == 0)
            return kErrBadParam;
    }
    ISDest dest(path);
    if (uint32_t e = WriteToDest(dest, format))
        return e;
    // Codes that write nothing (28 and unused ones) leave no file behind.
    return dest.Bytes().empty() ? kErrNone : dest.Close();
}

// Brings the picture to the depth the code needs and passes it to the encoder; this object is not
// changed. dest is emptied first, so bytes from an earlier write do not remain.
uint32_t CISImageEx::WriteToDest(ISDest& dest, uint32_t code) const
{
    if (IsEmpty())
        return kErrBadParam;
    ISResolution res;
    GetFormatResolution(code, res);
    dest.Bytes().clear();
    switch (code) {
    case 1: case 3: case 6: case 9: case 12: case 16: case 19: case 20: case 22: case 30: {
        CISImageEx copy;
        const CISImageEx* src = this;
        // A copy is made only when the depth does not fit. A 32-bit picture goes out as it is for
        // code 30 and is reduced to 24 bits for the others in this group.
        if (m_bits != 24 && !(m_bits == 32 && code == 30)) {
            if (uint32_t e = CopyAs24Bit(copy))
                return e;
            src = &copy;
        }
        if (code == 30 && m_bits != 32) {
            // RGB with alpha: opaque.
            CISImageEx rgba;
            if (uint32_t e = rgba.Allocate(m_width, m_height, 32))
                return e;
            // src has 24 bits here, either this object or the copy. The loop treats both buffers
            // as packed pixels without row padding: pixel 2 moves from offset 6 to offset 8.
            for (size_t i = 0, n = size_t(m_width) * m_height; i < n; ++i) {
                std::memcpy(rgba.Pixels() + 4 * i, src->Pixels() + 3 * i, 3);
                rgba.Pixels()[4 * i + 3] = 255;
            }
            rgba.CopyAttributes(*this);
            return GmEncode(rgba, dest, code, res);
        }
        if (code == 22)
            return isformats::WritePsd(*src, dest.Bytes());
        if (code == 19)
            return isformats::WriteWmf(*src, dest.Bytes());
        if (code == 20)
            return isformats::WriteEmf(*src, dest.Bytes());
        return GmEncode(*src, dest, code, res);
    }
    case 4: case 7: case 10: case 13: case 17: case 23: case 29: {
        CISImageEx copy;
        if (uint32_t e = ConvertTo8Bit(copy))
            return e;
        // WritePaletted works out the resolution from the object it is called on, so the copy
        // needs this object's values.
        copy.m_writeResX = m_writeResX;
        copy.m_writeResY = m_writeResY;
        copy.m_writeResUnit = m_writeResUnit;
        return copy.WritePaletted(dest, code);
    }
    case 21: case 24: {
        CISImageEx copy;
        // 21 is written from grey levels. 24 needs two levels, split at m_bilevelThreshold but
        // kept at 8 bits per pixel as WritePaletted requires.
        if (uint32_t e = code == 21 ? ConvertToGrayscale(copy) : ConvertToBilevel8Bit(copy, m_bilevelThreshold))
            return e;
        copy.m_writeResX = m_writeResX;
        copy.m_writeResY = m_writeResY;
        copy.m_writeResUnit = m_writeResUnit;
        return copy.WritePaletted(dest, code);
    }
    case 25: case 26: case 27: return WriteMonochrome(dest, code);
    default: return kErrNone;  // 28 and unused codes: nothing is written
    }
}

// Last step for the 8-bit codes. It expects a picture already converted and returns kErrMisc for
// another depth instead of converting it.
uint32_t CISImageEx::WritePaletted(ISDest& dest, uint32_t code) const
{
    if (IsEmpty())
        return kErrNone;
    if (m_bits != 8)
        return kErrMisc;
    ISResolution res;
    GetFormatResolution(code, res);
    switch (code) {
    case 23: return isformats::WritePsd(*this, dest.Bytes());
    case 4: case 7: case 10: case 13: case 17: case 21: case 24: case 29: return GmEncode(*this, dest, code, res);
    default: return kErrNone;
    }
}

// Converts to 1 bit at the threshold and encodes. The TIFF compression and resolution fields are
// carried over to the temporary, since GmEncode reads the compression from the picture it is
// given.
uint32_t CISImageEx::WriteMonochrome(ISDest& dest, uint32_t code) const
{
    if (IsEmpty())
        return kErrNone;
    CISImageEx mono;
    if (uint32_t e = ConvertTo1Bit(mono, m_bilevelThreshold))
        return e;
    mono.m_tiffCompression = m_tiffCompression;
    mono.m_writeResX = m_writeResX;
    mono.m_writeResY = m_writeResY;
    mono.m_writeResUnit = m_writeResUnit;
    ISResolution res;
    GetFormatResolution(code, res);
    return GmEncode(mono, dest, code, res);
}
