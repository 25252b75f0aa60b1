// A drawing written to a picture file: rasters at 8 bits per pixel (cropped to the ink
// when no margin is asked for), enhanced metafiles and placeable Windows metafiles, and
// the picture as nibble text for the conversion tools.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cwctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "capture/image/is_formats.h"
#include "capture/image/is_image.h"
#include "core/appdata_path.h"
#include "core/file_util.h"
#include "core/fs_path.h"
#include "core/k_result.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "drawing/drawing.h"
#include "platform/win32/unicode.h"

namespace {

// Zero stands for success throughout. Any other code is handed to LoadResString by ExportToFile to
// obtain the message, so changing a value here also changes which text the user sees.
constexpr uint32_t kCodeImaging = 1;
constexpr uint32_t kCodeNoBitmap = 6754;
constexpr uint32_t kCodeEmfCreate = 6759;
constexpr uint32_t kCodeEmfCopy = 6760;
constexpr uint32_t kCodeNoRgb = 6766;
constexpr uint32_t kCodeNoExtension = 6772;
constexpr uint32_t kCodeWmfWrite = 6774;
constexpr uint32_t kCodeWmfPicture = 6778;
constexpr uint32_t kCodeQuality = 6779;
constexpr uint32_t kCodeFormat = 6781;

// The value after "key=" up to ";", CR, LF or the end, as an integer (def when absent).
int OptionInt(const std::wstring& options, const wchar_t* key, int def)
{
    // The equals sign is part of the search, which is case-sensitive and takes the first match.
    const std::wstring k = std::wstring(key) + L"=";
    const size_t at = options.find(k);
    if (at == std::wstring::npos)
        return def;
    const size_t from = at + k.size();
    const size_t end = options.find_first_of(L";\r\n", from);
    const std::wstring v = options.substr(from, end == std::wstring::npos ? std::wstring::npos : end - from);
    wchar_t* stop = nullptr;
    const long n = std::wcstol(v.c_str(), &stop, 10);
    // A key that is present but not followed by a number gives 0, not def. "Quality=80;Compress=1"
    // gives 80 for Quality, while "Quality=abc" gives 0, which ExportToFile then rejects as below
    // 25.
    return stop == v.c_str() ? 0 : int(std::clamp<long>(n, INT32_MIN, INT32_MAX));
}

// a * num / den, truncated, then one step away from zero when the dropped part is more
// than one half.
int32_t ScaleRounded(int64_t a, int64_t num, int64_t den)
{
    if (den == 0)
        return 0;
    const int64_t p = a * num;
    int64_t q = p / den;
    const int64_t r = p % den;
    // The remainder has the sign of p, hence the absolute values. For 10 * 2 / 3, q is 6 and r is
    // 2; 4 > 3 moves q to 7. An exact half stays truncated: 5 * 1 / 2 gives 2. The direction comes
    // from p and den because q may be 0, as with -2 / 3, which becomes -1.
    if (2 * std::llabs(r) > std::llabs(den))
        q += (p < 0) != (den < 0) ? -1 : 1;
    return int32_t(q);
}

bool WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(FileUtil::ToFsPath(path), std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Output is buffered, so a disk error may surface only at the flush; testing the stream
    // afterwards also catches a failed write.
    return bool(out.flush());
}

// The rectangle inside the white border (inclusive pixels); false when all is white.
bool InkRect(const CISImageEx& image, RECT& r)
{
    const uint32_t W = image.GetWidth(), H = image.GetHeight();
    // The limits start inverted so that the first ink pixel sets all four. The colour test masks
    // off the top byte, so only the three colour bytes decide what is white.
    LONG left = LONG(W), top = LONG(H), right = -1, bottom = -1;
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x)
            if ((image.GetPixelColor(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                left = std::min(left, LONG(x));
                right = std::max(right, LONG(x));
                top = std::min(top, LONG(y));
                bottom = std::max(bottom, LONG(y));
            }
    // No pixel changed right, so the picture is blank; r is left untouched.
    if (right < 0)
        return false;
    r = RECT{left, top, right, bottom};
    return true;
}

} // namespace

uint32_t kDrawing::ExportWmf(const std::wstring& path, int16_t dpi, int32_t width, int32_t height, int32_t margin)
{
    (void)dpi;
    std::vector<uint8_t> metafile;
    SIZE picture{};
    if (!CreateWindowsMetafile(metafile, width, height, margin, &picture) || metafile.empty())
        return kCodeWmfPicture;
    // Placeable header in twips over the metafile's bits.
    const auto twips = [](int32_t hundredthsOfMm) {
        // There are 2540 hundredths of a millimetre and 1440 twips to the inch: 17500 becomes
        // 9921. The product is formed in 64 bits, and the clamp keeps it within the header's
        // signed 16-bit fields.
        return int16_t(std::clamp<int64_t>(int64_t(hundredthsOfMm) * 1440 / 2540, 0, INT16_MAX));
    };
    // The format fixes the order of these words. The 1440 is the units per inch, which is what
    // makes the right and bottom values twips.
    const uint16_t words[10] = {0xCDD7, 0x9AC6, 0, 0, 0, uint16_t(twips(picture.cx)),
                                uint16_t(twips(picture.cy)), 1440, 0, 0};
    uint16_t sum = 0;
    std::vector<uint8_t> bytes;
    bytes.reserve(metafile.size());
    for (uint16_t w : words) {
        // The checksum is the XOR of the ten words before it and follows them as the eleventh,
        // giving a 22-byte header. Bytes go out low first.
        sum ^= w;
        bytes.push_back(uint8_t(w & 0xFF));
        bytes.push_back(uint8_t(w >> 8));
    }
    bytes.push_back(uint8_t(sum & 0xFF));
    bytes.push_back(uint8_t(sum >> 8));
    bytes.insert(bytes.end(), metafile.begin(), metafile.end());
    return WriteBytes(path, bytes) ? 0 : kCodeWmfWrite;
}

// The file extension picks the writer. Only the raster branch fills extent, and it does so before
// the format lookup and the write, so extent may have changed even when the result is false.
bool kDrawing::ExportToFile(const std::wstring& path, int16_t dpi, const std::wstring& options, int32_t width,
                            int32_t height, int32_t margin, std::wstring& error, WorldRect* extent)
{
    ApplyTextHeightProperty();
    const bool fit = OptionInt(options, L"FitToDrawing", 0) != 0;
    std::wstring ext;
    if (const size_t dot = path.rfind(L'.'); dot != std::wstring::npos) {
        ext = path.substr(dot + 1);
        while (!ext.empty() && std::iswspace(ext.back()))
            ext.pop_back();
    }
    // An empty extension skips both metafile branches and enters the raster one, where nothing is
    // rendered but an out-of-range Quality still replaces this code.
    uint32_t code = ext.empty() ? kCodeNoExtension : 0;
    std::wstring detail;
    const std::wstring upper = GlobalUtil::ToUpper(ext);
    if (code == 0 && upper == L"WMF") {
        code = ExportWmf(path, dpi, width, height, margin);
    } else if (code == 0 && upper == L"EMF") {
        std::vector<uint8_t> emf;
        int32_t w = width, h = height;
        if (!CreateEnhancedMetafile(emf, &w, &h, margin, fit ? 1 : 0)) {
            code = kCodeEmfCreate;
        } else if (!WriteBytes(path, emf)) {
            code = kCodeEmfCopy;
            wchar_t text[24];
            std::swprintf(text, 24, L" (%d)", errno);
            detail = text;
        }
    } else {
        const int compress = OptionInt(options, L"Compress", 0);
        const int quality = OptionInt(options, L"Quality", 75);
        CISImageEx image;
        // The range is checked for every raster format, although only row code 1 uses the value.
        if (quality < 25 || quality > 100) {
            code = kCodeQuality;
        } else if (code == 0) {
            WorldRect rendered{};
            // Rendered in colour, written with a palette of at most 256 colours.
            const std::vector<uint8_t> dib = Qry_Bitmap(24, dpi, width, height, margin, fit ? 1 : 0, &rendered);
            if (dib.empty())
                code = kCodeNoBitmap;
            else if (extent)
                *extent = rendered;
            if (code == 0) {
                CISImageEx rgb;
                if (rgb.FromDIB(dib.data(), dib.size()) != 0 || rgb.ConvertTo8Bit(image) != 0)
                    code = kCodeNoRgb;
            }
        }
        // Read before the crop, because the extent is later trimmed by fractions of the uncropped
        // size.
        const uint32_t W = image.GetWidth(), H = image.GetHeight();
        RECT ink{};
        // An all-white picture makes InkRect return false and keeps its full size.
        if (code == 0 && margin == 0 && W > 0 && H > 0 && InkRect(image, ink)) {
            const RECT inside = ink;
            if (image.Crop(ink) == 0 && extent && inside.right >= inside.left && inside.bottom >= inside.top) {
                // Inclusive pixel rectangle: r and b are the last ink pixels.
                const int64_t w = int64_t(extent->right) - extent->left, h = int64_t(extent->top) - extent->bottom;
                // Adding 1 turns the last ink pixel into an exclusive edge, so W - r counts the
                // white columns on the right. With W = 100, ink in columns 10 to 89 and a world
                // width of 5000, both sides move in by 500.
                const int64_t l = inside.left, t = inside.top, r = inside.right + 1, b = inside.bottom + 1;
                extent->left += ScaleRounded(w, l, W);
                extent->right -= ScaleRounded(w, W - r, W);
                // World y grows upwards, unlike pixel rows, so white rows at the top lower
                // extent->top.
                extent->top -= ScaleRounded(h, t, H);
                extent->bottom += ScaleRounded(h, H - b, H);
            }
        }
        if (code == 0) {
            const ImageFormatRow* row = CISImageEx::FindFormat(Unicode::ToUtf8(upper), 8);
            if (!row || row->code == 0) {
                code = kCodeFormat;
            } else {
                if (compress != 0 && row->code == 7)
                    image.m_bmpRle = true;
                if (compress != 0 && (row->code == 12 || row->code == 13 || row->code == 25))
                    image.m_tiffCompression = row->option;
                if (row->code == 1)
                    image.m_jpegQuality = uint32_t(quality);
                // Starting from a nonzero value makes an empty image count as a failure instead of
                // passing as written.
                uint32_t e = 5;
                if (!image.IsEmpty()) {
                    ISDest dest(path);
                    e = image.WriteToDest(dest, row->code);
                    // The write succeeds only if closing the destination does too.
                    if (e == 0)
                        e = dest.Close();
                }
                if (e != 0) {
                    code = kCodeImaging;
                    detail = CISImageEx::GetErrorText(e);
                }
            }
        }
    }
    if (code == 0) {
        error.clear();
        return true;
    }
    error = LoadResString(code);
    // With no text for the code, the number itself is shown, such as "(6781)".
    if (error.empty()) {
        wchar_t text[24];
        std::swprintf(text, 24, L"(%u)", code);
        error = text;
    }
    wchar_t settings[40];
    std::swprintf(settings, 40, L"8, %d, %d", int(dpi), int(dpi));
    error += detail + GlobalUtil::FormatPlaceholders(LoadResString(6360), {path, settings, options});
    return false;
}

// The picture goes through a temporary file whose extension selects the format in ExportToFile.
// The margin of 0 means rasters are cropped to their ink.
bool kDrawing::Dgm_ExportToString(std::wstring& out, const std::wstring& extension, const std::wstring& options,
                                  std::wstring& error, WorldRect* extent)
{
    out.clear();
    std::wstring path, ignored;
    if (!kAppdataPath::MakeTempFilePath(path, extension, 0, ignored))
        return false;
    if (!ExportToFile(path, 100, options, 17500, 17500, 0, error, extent)) {
        FileUtil::Remove(path);
        return false;
    }
    bool ok = false;
    {
        // The enclosing block closes this stream before the file is removed, since Windows
        // normally refuses to delete an open file.
        std::ifstream in(FileUtil::ToFsPath(path), std::ios::binary);
        if (in) {
            const size_t n = FileToNibbleText(in, out);
            // Each byte becomes two characters, so a 1000-byte file must yield 2000; a short read
            // makes the result false.
            ok = n == 2 * size_t(FileUtil::GetFileSize(path));
        } else {
            // Saved at once, because later calls may overwrite errno.
            const int cause = errno;
            kResult result = KRESULT(0);
            result.AddMessage(5195).ReplaceArg(path, 1);
            result.AddException(Unicode::FromUtf8(std::strerror(cause)));
            result.Log(Log::EXC);
            error = result.GetMessageText();
        }
    }
    FileUtil::Remove(path);
    return ok;
}
