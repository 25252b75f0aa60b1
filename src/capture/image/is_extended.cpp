/*
 * Reads EXIF metadata through libexif, builds 100 x 100 thumbnails, formats GPS positions,
 * resamples images into temporary files and lists document-property values from XML. Raw bytes go
 * through ExifReader::Load, which must succeed before GetString or Thumbnail yield anything. Tag
 * values then travel as text, rationals as "n/d" and several components joined by commas, and the
 * helpers at the top split that text back into numbers. The thumbnail path prefers the picture
 * embedded in the EXIF data and otherwise decodes the whole file. Resampling combines settings
 * filled by LoadSettings with a process-wide lifetime for temporary files.
 */
#include "capture/image/is_extended.h"

#include "core/appdata_path.h"
#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <fstream>

using namespace isimage;

namespace {

// The fallback covers a resource string that comes back empty, so formatted texts keep their unit
// sign.
std::wstring Res(uint32_t id, const wchar_t* fallback)
{
    std::wstring s = LoadResString(id);
    return s.empty() ? std::wstring(fallback) : s;
}

// Nearest whole number, an exact half going toward zero.
long RoundHalfDown(double v)
{
    const double f = std::floor(v);
    return v - f > 0.5 ? long(f) + 1 : long(f);
}

// The result has at least one part, since empty text gives a single empty string; callers rely on
// this when they index part 0 unchecked. "12/" gives "12" and "".
std::vector<std::wstring> Split(const std::wstring& s, wchar_t sep)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        const size_t p = s.find(sep, start);
        parts.push_back(s.substr(start, p == std::wstring::npos ? std::wstring::npos : p - start));
        if (p == std::wstring::npos)
            return parts;
        start = p + 1;
    }
}

// A rational text "n/d" as a number: n / d when d exceeds 1, else n; 0 for text that is
// not a number.
double RationalValue(const std::wstring& text)
{
    const auto nd = Split(text, L'/');
    auto num = [](const std::wstring& s) {
        // std::stod throws on empty, non-numeric or out-of-range text, and it accepts "inf" and
        // "nan"; each of these ends up as 0, so later arithmetic works on finite numbers.
        try {
            size_t used = 0;
            const double v = std::stod(s, &used);
            return std::isfinite(v) ? v : 0.0;
        } catch (...) {
            return 0.0;
        }
    };
    const double n = num(nd[0]);
    const double d = nd.size() > 1 ? num(nd[1]) : 1.0;
    // A denominator of 0 is treated like 1, which avoids the division: "7/0" gives 7, "1/2" gives
    // 0.5.
    return d > 1 ? n / d : n;
}

// The whole part of a value, held within the range of the integer.
long long WholeNumber(double v)
{
    if (!std::isfinite(v))
        return 0;
    // Converting a double that does not fit the integer type is undefined, so the clamp has to
    // come before the cast. The limits lie below 2^53 and are therefore exact as doubles.
    return (long long)std::clamp(std::trunc(v), -9.0e15, 9.0e15);
}

// The EXIF bytes of a file: for a JPEG the APP1 "Exif" segment wherever it sits among the
// segments before the scan; for any other file its first 256 KB.
std::vector<uint8_t> ReadExifBytes(std::ifstream& f)
{
    std::vector<uint8_t> head(256 * 1024);
    f.read(reinterpret_cast<char*>(head.data()), 2);
    if (f.gcount() < 2)
        return {};
    // FF D8 opens a JPEG. From here on the loop expects the file position to stand at the start of
    // a marker on each pass.
    if (head[0] == 0xFF && head[1] == 0xD8) {
        for (;;) {
            uint8_t m[4];
            if (!f.read(reinterpret_cast<char*>(m), 2) || m[0] != 0xFF)
                return {};
            if (m[1] == 0xFF) {
                // A marker may be preceded by extra FF fill bytes. Stepping back one byte lets the
                // second FF serve as the start of the next pair.
                f.seekg(-1, std::ios::cur);
                continue;
            }
            // These markers stand alone without a length field, so reading one would swallow the
            // next marker.
            if (m[1] == 0xD8 || m[1] == 0x01 || (m[1] >= 0xD0 && m[1] <= 0xD7))
                continue;
            // Scan data or the end of the image means that no EXIF segment came before it.
            if (m[1] == 0xDA || m[1] == 0xD9 || !f.read(reinterpret_cast<char*>(m + 2), 2))
                return {};
            // The length is big-endian and counts its own two bytes: 00 10 is 16, leaving 14 bytes
            // of payload. A value below 2 would make the subtractions below wrap around.
            const size_t len = size_t(m[2]) << 8 | m[3];
            if (len < 2)
                return {};
            // A length of 8 guarantees the six payload bytes that the signature comparison reads;
            // a shorter APP1 is skipped like other segments.
            if (m[1] == 0xE1 && len >= 8) {
                std::vector<uint8_t> seg(len - 2);
                if (!f.read(reinterpret_cast<char*>(seg.data()), std::streamsize(seg.size())))
                    return {};
                // The segment is returned with its "Exif" header still in front, because libexif
                // looks for it when loading.
                if (std::equal(seg.begin(), seg.begin() + 6, "Exif\0\0"))
                    return seg;
                // APP1 also carries other data, such as XMP. Its payload has been consumed by the
                // read, so seeking as well would jump over the next segment.
                continue;
            }
            if (!f.seekg(std::streamoff(len - 2), std::ios::cur))
                return {};
        }
    }
    // The two probed bytes stay at the front and the rest is read in behind them. A short file
    // ends the read early, so the size comes from gcount rather than from the request.
    f.read(reinterpret_cast<char*>(head.data()) + 2, std::streamsize(head.size() - 2));
    head.resize(size_t(f.gcount()) + 2);
    return head;
}

} // namespace

// ---- EXIF --------------------------------------------------------------------------------

struct ExifReader::Impl {
    // Null until a Load succeeds. It holds one libexif reference, given back by the destructor or
    // by the next Load.
    ExifData* data = nullptr;
};

ExifReader::ExifReader() : m(std::make_unique<Impl>()) {}
ExifReader::~ExifReader()
{
    if (m->data)
        exif_data_unref(m->data);
}

// The earlier data is released first, so a failed Load leaves the reader empty instead of still
// answering for the previous file.
bool ExifReader::Load(const uint8_t* bytes, size_t size)
{
    if (m->data) {
        exif_data_unref(m->data);
        m->data = nullptr;
    }
    // libexif takes the length as an unsigned int; a larger size would be cut short by the cast
    // below.
    if (!bytes || !size || size > 0xFFFFFFFFu)
        return false;
    ExifData* d = exif_data_new();
    if (!d)
        return false;
    // Read as stored: nothing added or corrected.
    exif_data_unset_option(d, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(d, bytes, unsigned(size));
    // exif_data_load_data returns no status, so success is judged by the outcome: an embedded
    // thumbnail or at least one entry in some directory.
    bool any = d->data && d->size;
    for (int i = 0; i < EXIF_IFD_COUNT && !any; ++i)
        any = d->ifd[i] && d->ifd[i]->count;
    if (!any) {
        exif_data_unref(d);
        return false;
    }
    m->data = d;
    return true;
}

bool ExifReader::IsLoaded() const { return m->data != nullptr; }

std::vector<uint8_t> ExifReader::Thumbnail() const
{
    if (!m->data || !m->data->data || !m->data->size)
        return {};
    // Returns a copy, which stays valid after the reader is reloaded or destroyed.
    return std::vector<uint8_t>(m->data->data, m->data->data + m->data->size);
}

std::wstring ExifReader::GetString(uint32_t tag, int directory) const
{
    if (!m->data)
        return {};
    ExifEntry* e = nullptr;
    // GPS tags have small numbers that other directories reuse, for example 1 and 2 in the
    // interoperability directory, so they are looked up in the GPS directory alone.
    if (directory == kGpsDirectory)
        e = m->data->ifd[EXIF_IFD_GPS] ? exif_content_get_entry(m->data->ifd[EXIF_IFD_GPS], ExifTag(tag)) : nullptr;
    else
        e = exif_data_get_entry(m->data, ExifTag(tag));
    if (!e || !e->data)
        return {};
    const ExifByteOrder order = exif_data_get_byte_order(m->data);
    const size_t unit = exif_format_get_size(e->format);
    // The numeric cases below read components times unit bytes, so an entry holding less is
    // refused: three rationals need 24 bytes. The text cases go by the entry's size and are
    // exempt.
    if (!unit || e->size < unit * e->components) {
        if (e->format != EXIF_FORMAT_ASCII && e->format != EXIF_FORMAT_UNDEFINED)
            return {};
    }
    std::string out;
    char buf[64];
    // Puts commas between components, so a GPS triple becomes "48/1,51/1,30/1", the form that
    // FormatGpsCoordinate splits.
    auto join = [&](const char* s) {
        if (!out.empty())
            out += ',';
        out += s;
    };
    switch (e->format) {
    case EXIF_FORMAT_ASCII:
    case EXIF_FORMAT_UNDEFINED: {
        out.assign(reinterpret_cast<const char*>(e->data), e->size);
        // The text ends at the first NUL, which drops the terminator and whatever padding follows
        // it.
        out.erase(std::find(out.begin(), out.end(), '\0'), out.end());
        return Unicode::FromWindows1252(out);
    }
    case EXIF_FORMAT_RATIONAL:
    case EXIF_FORMAT_SRATIONAL:
        for (unsigned long i = 0; i < e->components; ++i) {
            if (e->format == EXIF_FORMAT_RATIONAL) {
                const ExifRational r = exif_get_rational(e->data + 8 * i, order);
                std::snprintf(buf, sizeof buf, "%u/%u", unsigned(r.numerator), unsigned(r.denominator));
            } else {
                const ExifSRational r = exif_get_srational(e->data + 8 * i, order);
                std::snprintf(buf, sizeof buf, "%d/%d", int(r.numerator), int(r.denominator));
            }
            join(buf);
        }
        break;
    case EXIF_FORMAT_SHORT:
        for (unsigned long i = 0; i < e->components; ++i) {
            std::snprintf(buf, sizeof buf, "%u", unsigned(exif_get_short(e->data + 2 * i, order)));
            join(buf);
        }
        break;
    case EXIF_FORMAT_LONG:
        for (unsigned long i = 0; i < e->components; ++i) {
            std::snprintf(buf, sizeof buf, "%u", unsigned(exif_get_long(e->data + 4 * i, order)));
            join(buf);
        }
        break;
    case EXIF_FORMAT_BYTE:
        for (unsigned long i = 0; i < e->components; ++i) {
            std::snprintf(buf, sizeof buf, "%u", unsigned(e->data[i]));
            join(buf);
        }
        break;
    // Formats without a case, such as signed integers and floating point, read as an absent tag.
    default: return {};
    }
    return Unicode::FromUtf8(out);
}

// ---- Thumbnails and GPS --------------------------------------------------------------------

uint32_t kISImageExtended::LoadThumbnail(const std::wstring& path, int32_t* pixelSize)
{
    // pixelSize may be null; otherwise it points to two integers. They stay 0 unless the EXIF data
    // supplies them, as the decoded image is not used to fill them.
    if (pixelSize)
        pixelSize[0] = pixelSize[1] = 0;
    bool haveThumb = false;
    {
        // The inner scope closes this stream before ReadFile opens the same path again.
        std::ifstream f(Unicode::ToUtf8(path), std::ios::binary);
        if (f) {
            const std::vector<uint8_t> head = ReadExifBytes(f);
            ExifReader exif;
            if (exif.Load(head.data(), head.size())) {
                const std::vector<uint8_t> thumb = exif.Thumbnail();
                if (!thumb.empty()) {
                    // Decoded no larger than needed, whatever size it claims.
                    const SIZE hint = m_jpegSizeHint;
                    // The hint is a member that later reads also use, so the old value is put back
                    // whether or not the decoding worked.
                    m_jpegSizeHint = SIZE{100, 100};
                    haveThumb = ReadMemory(thumb.data(), thumb.size(), 0) == 0;
                    m_jpegSizeHint = hint;
                }
                if (pixelSize) {
                    auto dimension = [&exif](uint32_t tag) {
                        const double v = RationalValue(exif.GetString(tag, ExifReader::kAnyDirectory));
                        // The tag is unsigned and may exceed the result type: 4294967295 is stored
                        // as 2147483647.
                        return int32_t(std::clamp<long long>(WholeNumber(v), 0, INT32_MAX));
                    };
                    pixelSize[0] = dimension(40962);
                    pixelSize[1] = dimension(40963);
                }
            }
        }
    }
    if (!haveThumb) {
        // A large JPEG is decoded at a reduced scale: the thumbnail needs little.
        const SIZE hint = m_jpegSizeHint;
        m_jpegSizeHint = SIZE{100, 100};
        const uint32_t e = ReadFile(path, 0);
        m_jpegSizeHint = hint;
        if (e)
            return kErrBadParam;
    }
    // Brings the image to the canvas depth before scaling and overlaying.
    if (m_bits != 24 && ConvertTo24Bit())
        return kErrBadParam;
    // Smaller images keep their size and are merely centred.
    if (m_width > 100 || m_height > 100) {
        const double a = m_height ? double(m_width) / m_height : 1.0;
        // The longer side becomes 100 and the other follows the aspect ratio: 400 x 300 gives 100
        // x 75. For 1000 x 3 the height rounds to 0, which the lines below raise to 1.
        SIZE s = a > 1 ? SIZE{100, LONG(RoundHalfDown(100 / a))} : SIZE{LONG(RoundHalfDown(a * 100)), 100};
        s.cx = std::max<LONG>(s.cx, 1);
        s.cy = std::max<LONG>(s.cy, 1);
        if (Resize(s))
            return kErrBadParam;
    }
    CISImageEx canvas;
    if (canvas.Allocate(100, 100, 24) || canvas.Clear())
        return kErrBadParam;
    canvas.m_paletteCount = 0;
    // Centres the image, with an odd remainder rounded down: 100 x 75 is placed at 0, 12.
    if (canvas.Overlay(*this, int(100 - m_width) / 2, int(100 - m_height) / 2, 1.0))
        return kErrBadParam;
    // The finished canvas replaces this object's image, so the frame is drawn on the full 100 x
    // 100 area.
    MoveFrom(canvas);
    DrawFrame();
    return kErrNone;
}

std::wstring kISImageExtended::FormatGpsCoordinate(const ExifReader& reader, uint32_t refTag, uint32_t valueTag)
{
    // The reference text, such as "N", decides whether a coordinate exists. With a reference but
    // no value, the parts count as 0 and the result reads as zero degrees.
    const std::wstring ref = reader.GetString(refTag, ExifReader::kGpsDirectory);
    if (ref.empty())
        return {};
    const auto parts = Split(reader.GetString(valueTag, ExifReader::kGpsDirectory), L',');
    const double deg = RationalValue(parts[0]);
    const double min = parts.size() > 1 ? RationalValue(parts[1]) : 0.0;
    const double sec = parts.size() > 2 ? RationalValue(parts[2]) : 0.0;
    // The fraction of the degrees is carried into the minutes.
    const double whole = std::trunc(deg);
    // "48/1,51/1,30/1" gives 51 + 30 / 60, shown as 51.500. "4885/100,0/1,0/1" has 0.85 degrees
    // left over, shown as 51.000.
    const double minutes = (deg - whole) * 60 + min + sec / 60;
    wchar_t minutesText[64];
    std::swprintf(minutesText, std::size(minutesText), L"%0.3f", minutes);
    return ref + L" " + std::to_wstring(WholeNumber(whole)) + Res(5722, L"\u00b0") + L" " + minutesText;
}

uint32_t kISImageExtended::ReadExifLocation(const uint8_t* bytes, size_t length, std::wstring& latitude,
                                            std::wstring& longitude, std::wstring& altitude, std::wstring& timeStamp,
                                            std::wstring& direction)
{
    if (!bytes || !length)
        return kErrFileRead;
    ExifReader exif;
    // Missing EXIF data is no error. Outputs that are not reached keep what the caller passed in,
    // here and at the return for a missing latitude.
    if (!exif.Load(bytes, length))
        return kErrNone;
    latitude = FormatGpsCoordinate(exif, 1, 2);
    if (latitude.empty())
        return kErrNone;
    longitude = FormatGpsCoordinate(exif, 3, 4);
    const std::wstring alt = exif.GetString(6, ExifReader::kGpsDirectory);
    if (!alt.empty()) {
        const auto nd = Split(alt, L'/');
        if (!nd[0].empty()) {
            long long v = 0;
            try {
                const long long n = std::stoll(nd[0]);
                const long long d = nd.size() > 1 ? std::stoll(nd[1]) : 1;
                // Integer division drops the fraction: "12345/100" gives 123. Text that does not
                // parse gives 0 through the handler.
                v = d > 1 ? n / d : n;
            } catch (...) {
                v = 0;
            }
            // Below sea level when the reference says so.
            if (exif.GetString(5, ExifReader::kGpsDirectory) == L"1")
                v = -v;
            altitude = std::to_wstring(v) + L" " + Res(5863, L"m");
        }
    }
    timeStamp = exif.GetString(7, ExifReader::kGpsDirectory);
    const std::wstring dir = exif.GetString(17, ExifReader::kGpsDirectory);
    if (!dir.empty()) {
        direction = std::to_wstring(WholeNumber(RationalValue(dir))) + Res(5722, L"\u00b0");
    }
    return kErrNone;
}

// ---- Conversion settings and resampling ---------------------------------------------------

namespace {
// In seconds, so the default is four hours. It is atomic so that one thread may set it while
// another is resampling.
std::atomic<int64_t> g_resampleTempLifetime{14400};
} // namespace

void SetResampleTempLifetime(int64_t seconds) { g_resampleTempLifetime.store(seconds); }

int64_t ResampleTempLifetime() { return g_resampleTempLifetime.load(); }

void kImageConversionSettings::LoadSettings(CSettingsMgr& settings, const std::wstring& prefix,
                                            const std::wstring& suffix, const std::wstring& defaultExtension,
                                            int defaultSize, int defaultDepth)
{
    m_sizeMode = m_resolutionPixels = m_resolutionDpi = m_quality = m_colorBits = m_formatCode = 0;
    const std::wstring section = prefix + L"_" + suffix;
    // The defaults apply when the profile lacks a value; the section name is prefix and suffix
    // joined by an underscore.
    m_colorBits = settings.GetProfileIntW(section, L"ColorBits", defaultDepth);
    m_resolutionPixels = settings.GetProfileIntW(section, L"ResolutionPixels", defaultSize);
    m_resolutionDpi = settings.GetProfileIntW(section, L"ResolutionDpi", 200);
    m_quality = settings.GetProfileIntW(section, L"Quality", 75);
    // Mode 0 means no pixel limit, 1 to 3 stand for the preset sizes, and 4 for another positive
    // size.
    m_sizeMode = 0;
    if (m_resolutionPixels > 0) {
        switch (m_resolutionPixels) {
        case 800: m_sizeMode = 1; break;
        case 1200: m_sizeMode = 2; break;
        case 1600: m_sizeMode = 3; break;
        default: m_sizeMode = 4; break;
        }
    }
    m_formatCode = 0;
    m_formatExtension.clear();
    std::wstring lower = prefix;
    for (auto& c : lower)
        c = wchar_t(std::towlower(c));
    // For this prefix, compared without regard to case, the format code stays 0 and the extension
    // empty, which makes ResampleImage keep the source format. An unknown format has the same
    // effect.
    if (lower != L"imageconversion_onattach") {
        const std::string format = Unicode::ToUtf8(settings.GetProfileStringW(section, L"Format", defaultExtension));
        if (const ImageFormatRow* row = CISImageEx::FindFormat(format, uint32_t(std::max(m_colorBits, 0)))) {
            m_formatCode = int(row->code);
            // std::tolower is undefined for negative values, hence the cast through unsigned char.
            for (const char* p = row->extension; *p; ++p)
                m_formatExtension.push_back(wchar_t(std::tolower(static_cast<unsigned char>(*p))));
        }
    }
}

kResult ResampleImage(const std::wstring& sourcePath, std::wstring& outputPath,
                      const kImageConversionSettings& settings)
{
    // The path is non-empty only on success; the failure paths below clear it again.
    outputPath.clear();
    kISImageExtended img;
    // A JPEG is decoded no larger than it will be written.
    if (settings.m_resolutionPixels > 0)
        img.m_jpegSizeHint = SIZE{settings.m_resolutionPixels, settings.m_resolutionPixels};
    const uint32_t e = img.ReadFile(sourcePath, 0);
    if (e) {
        kResult res(0, "ResampleImage", __FILE__, __LINE__);
        if (e == kErrUnsupported)
            res.AddMessage(5185);
        else
            res.AddMessage(5187).AppendToLastMessage(L" - " + CISImageEx::GetErrorText(e));
        res.AppendToLastMessage(L" (" + sourcePath + L")");
        return res;
    }
    // An image that cannot be fitted (a side would shrink to nothing) is written as read.
    if (settings.m_resolutionPixels > 0 &&
        std::max(img.GetWidth(), img.GetHeight()) > uint32_t(settings.m_resolutionPixels))
        img.ResizeToFit(uint32_t(settings.m_resolutionPixels), uint32_t(settings.m_resolutionPixels));
    std::wstring suffix = settings.m_formatCode ? settings.m_formatExtension : std::wstring();
    if (!settings.m_formatCode) {
        const size_t slash = sourcePath.find_last_of(L"/\\");
        const size_t dot = sourcePath.rfind(L'.');
        // The dot must come after the last separator, so "a.b/photo" yields no suffix while
        // "a.b/photo.jpg" yields "jpg".
        if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
            suffix = sourcePath.substr(dot + 1);
    }
    std::wstring error;
    if (!kAppdataPath::MakeTempFilePath(outputPath, suffix, g_resampleTempLifetime.load(), error)) {
        // No temporary path: the image cannot be converted.
        outputPath.clear();
        kResult res(0, "ResampleImage", __FILE__, __LINE__);
        res.AddMessage(6533).AppendToLastMessage(error.empty() ? std::wstring() : L" - " + error);
        return res;
    }
    // Settings may hold any integer: 0 becomes 1 and 150 becomes 100.
    img.m_jpegQuality = uint32_t(std::clamp(settings.m_quality, 1, 100));
    // The configured format wins, then the code held by the image, then a guess from the temporary
    // file's extension. If all three give 0, nothing is written and the call fails.
    uint32_t code = settings.m_formatCode ? uint32_t(settings.m_formatCode) : img.m_formatCode;
    if (!code)
        code = CISImageEx::FormatFromExtension(outputPath);
    const uint32_t w = code ? img.WriteFile(outputPath, code) : kErrBadParam;
    if (w) {
        outputPath.clear();
        kResult res(0, "ResampleImage", __FILE__, __LINE__);
        res.AddMessage(6533).AppendToLastMessage(L" - " + CISImageEx::GetErrorText(w));
        return res;
    }
    return kResult();
}

// ---- Document-property value lists ----------------------------------------------------------

void GetDocPropValueList(const std::wstring& docPropXml, const std::wstring& name, std::vector<std::wstring>& values)
{
    // Clearing first means that empty, malformed or unrelated XML yields an empty list rather than
    // old values.
    values.clear();
    if (docPropXml.empty())
        return;
    XmlCursor xml;
    if (!xml.SetDoc(docPropXml))
        return;
    // The list element is looked up in upper case, the entries inside it by the name as passed:
    // "Color" searches COLORLIST for "Color" elements.
    std::wstring list = name + L"LIST";
    for (auto& c : list)
        c = wchar_t(std::towupper(c));
    if (!xml.FindElem(L"DOCPROP") || !xml.IntoElem() || !xml.FindElem(list) || !xml.IntoElem())
        return;
    while (xml.FindElem(name)) {
        const std::wstring text = xml.GetData();
        // The copy without spaces serves just to detect blank entries. Accepted text is stored
        // with its spaces, and duplicates are kept.
        std::wstring bare;
        for (wchar_t c : text)
            if (c != L' ')
                bare.push_back(c);
        if (!bare.empty())
            values.push_back(text);
    }
}
