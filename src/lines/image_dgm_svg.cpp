// The editor's SVG form of the image shape: the picture as a data URI in a nested
// svg element of its pixel size, mapped onto the shape's rectangle by a matrix.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "lines/image.h"
#include "lines/symb_dgm_svg.h"
#include "platform/win32/unicode.h"
#include "platform/xml/base64.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/svg_writer.h"

namespace {

// The MIME type of the formats whose stored bytes go in as they are; null for others.
const char* ImageSvgDirectMime(int32_t format)
{
    // Null makes the export encode the picture again as PNG, so a format listed here must be one
    // that browsers show from its raw bytes.
    switch (format) {
    case 1: return "image/jpg";
    case 3:
    case 4: return "image/png";
    case 29: return "image/gif";
    default: return nullptr;
    }
}

// The figure's angle in whole degrees for the writer's decode: exact halves go toward
// zero, and a full turn is 0.
int ImageSvgDecodeDegrees(double radians)
{
    if (!std::isfinite(radians))
        return 0;
    const double d = radians / 0.017453293;
    // Keeps the conversion to int below in range; a finite angle so large that the division
    // overflows to infinity also ends here as 0.
    if (!(std::fabs(d) < 2e9))
        return 0;
    // The remainder keeps the sign of the dividend, so a quarter turn of -90 stays -90 here and
    // becomes 270 below. 90.5 gives 90.
    int r = int(RoundHalfTowardZero(d)) % 360;
    if (r < 0)
        r += 360;
    return r;
}

// Reads without a bounds check: the caller must have made sure that at + bytes lies within b, and
// at most 4 bytes fit the result. 00 00 01 40 gives 320.
uint32_t ImageSvgBigEndian(const std::vector<uint8_t>& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | b[at + size_t(i)];
    return v;
}

// The pixel size a JPEG, PNG or GIF header states; false when it states none.
bool ImageSvgHeaderSize(const std::vector<uint8_t>& b, int32_t format, uint32_t& w, uint32_t& h)
{
    // After a false return the two sizes may still hold refused values, so callers must go by the
    // result and not by w and h.
    w = h = 0;
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (format == 3 || format == 4) {
        // 24 bytes are the signature (8), the chunk's length and type (4 + 4), and width and
        // height (4 + 4). IHDR has to be the first chunk.
        if (b.size() < 24 || !std::equal(kPngSignature, kPngSignature + 8, b.begin()) || b[12] != 'I' || b[13] != 'H' ||
            b[14] != 'D' || b[15] != 'R')
            return false;
        w = ImageSvgBigEndian(b, 16, 4);
        h = ImageSvgBigEndian(b, 20, 4);
    } else if (format == 29) {
        if (b.size() < 10 || b[0] != 'G' || b[1] != 'I' || b[2] != 'F')
            return false;
        // GIF stores the logical screen size low byte first: 40 01 is 320.
        w = uint32_t(b[6] | (b[7] << 8));
        h = uint32_t(b[8] | (b[9] << 8));
    } else if (format == 1) {
        if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
            return false;
        size_t at = 2;
        // Walks from marker to marker after the start marker. Data that runs out before a frame
        // header leaves both sizes 0, which the check at the end refuses.
        while (at + 4 <= b.size()) {
            if (b[at] != 0xFF)
                return false;
            const uint8_t marker = b[at + 1];
            // A marker may be preceded by fill bytes of 0xFF; one step at a time lets the last of
            // them pair with the marker code.
            if (marker == 0xFF) {
                ++at;
                continue;
            }
            // These markers stand alone without a length field, so only their two bytes are
            // skipped.
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
                at += 2;
                continue;
            }
            // End of image or start of scan before a frame header: entropy-coded data would
            // follow, which this walk cannot step through.
            if (marker == 0xD9 || marker == 0xDA)
                return false;
            const size_t length = ImageSvgBigEndian(b, at + 2, 2);
            // C0 to CF are the frame headers except C4 (Huffman tables), C8 (reserved) and CC
            // (arithmetic conditioning), whose bytes would be misread as a size.
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (frame) {
                if (at + 9 > b.size())
                    return false;
                // Behind marker, length and the precision byte comes the height, and only then the
                // width.
                h = ImageSvgBigEndian(b, at + 5, 2);
                w = ImageSvgBigEndian(b, at + 7, 2);
                break;
            }
            if (length < 2)
                return false;
            // The length counts its own two bytes but not the marker: a segment at 2 with length
            // 16 is followed by the next marker at 20.
            at += 2 + length;
        }
    } else {
        return false;
    }
    // Sizes the writer's integers cannot carry are no size.
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF)
        return false;
    return true;
}

} // namespace

Matrix kImage::ComputeImageMatrix(const WorldRect& bounds, int32_t width, int32_t height)
{
    Matrix m(3, 3);
    m.SetIdentity();
    if (width <= 0 || height <= 0)
        return m;
    // The factor is 1 / 63.5. Bounds 6350 wide and a picture of 100 pixels give a scale of 1. A
    // size of zero has left with the identity above, before the division.
    m.At(0, 0) = (double(bounds.right) - bounds.left) / width * 0.015748031496062992;
    m.At(1, 1) = (double(bounds.top) - bounds.bottom) / height * 0.015748031496062992;
    m.At(2, 0) = bounds.left;
    m.At(2, 1) = bounds.top;
    return m;
}

void kImage::ApplyEffects(CISImageEx& picture) const
{
    ApplyEnhancement(picture);
    ApplyVisibility(picture);
}

void kImage::Dgm_ExportSvg(const SvgWriter& writer, ShapePathContext& state, WorldRect& extent)
{
    const WorldRect bounds = GetBounds();
    // The extent grows even if the picture turns out unusable below and no markup is written.
    SvgUtil::UniteBounds(extent, bounds);
    const double rotation = GetFigure() ? GetFigure()->GetRotation() : 0.0;
    const char* direct = ImageSvgDirectMime(FormatCode);
    const bool plain = rotation == 0 && Brightness == 0 && Contrast == 0 && Midtones == 0 && Visibility == 100;
    std::string uri;
    uint32_t w = 0, h = 0;
    std::wstring error;
    // A decoded picture at the same angle is reused.
    auto decode = [&] {
        const int r = ImageSvgDecodeDegrees(rotation);
        if (m_decoded.GetWidth() && r == m_decodedRotation)
            return true;
        EmptyCache();
        return Decode(r, error);
    };
    if (plain && direct) {
        // The stored bytes as they are; their header gives the pixel size.
        if (!m_bytes.empty() && ImageSvgHeaderSize(m_bytes, FormatCode, w, h))
            uri = std::string("data:") + direct + ";base64," + Base64::Encode(m_bytes.data(), m_bytes.size());
        else if (!m_bytes.empty() && decode()) {
            w = m_decoded.GetWidth();
            h = m_decoded.GetHeight();
            uri = std::string("data:") + direct + ";base64," + Base64::Encode(m_bytes.data(), m_bytes.size());
            UncacheImage();
        }
    } else if (decode()) {
        CISImageEx working;
        if (MakeProcessed(working)) {
            // Formats that go in directly keep their own encoder; all others become PNG (code 3),
            // so encoder and MIME type have to be chosen together.
            const uint32_t encoder = direct ? uint32_t(FormatCode) : 3;
            const char* mime = direct ? direct : "image/png";
            if (working.ToDataUrl(uri, encoder, mime) != 0)
                uri.clear();
            w = working.GetWidth();
            h = working.GetHeight();
        }
        UncacheImage();
    } else if (direct && ImageSvgHeaderSize(m_bytes, FormatCode, w, h)) {
        // Bytes the decoder refuses go in unchanged (unturned and unadjusted).
        uri = std::string("data:") + direct + ";base64," + Base64::Encode(m_bytes.data(), m_bytes.size());
    }
    if (!error.empty())
        std::fprintf(stderr, "Ombrel: picture %d: %s\n", GetId(), Unicode::ToUtf8(error).c_str());
    if (uri.empty() || w == 0 || h == 0)
        return;

    XmlCursor& markup = writer.Markup();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-agent", L"cluster");
    markup.IntoElem();
    markup.AddElem(L"g");
    markup.SetAttrib(L"jqv-role", L"core");
    markup.SetAttrib(L"jqv-agent", L"image");
    markup.SetAttrib(L"transform", SymbSvg::FormatMatrix(ComputeImageMatrix(bounds, int32_t(w), int32_t(h))));
    SvgUtil::SetMetaInt(markup, L"version", GetSvgVersion());
    markup.IntoElem();
    markup.AddElem(L"g");
    // The world's y axis points up and pixel rows run down: the flip sends row n to -n, which lies
    // below the top edge set by the matrix.
    markup.SetAttrib(L"transform", L"scale(1, -1) translate(0, 0)");
    markup.IntoElem();
    markup.AddElem(L"svg");
    markup.SetAttrib(L"width", int(w));
    markup.SetAttrib(L"height", int(h));
    markup.SetAttrib(L"viewBox", L"0 0 " + std::to_wstring(w) + L" " + std::to_wstring(h));
    markup.IntoElem();
    markup.AddElem(L"image");
    markup.SetAttrib(L"width", int(w));
    markup.SetAttrib(L"height", int(h));
    markup.SetAttrib(L"xlink:href", std::wstring(uri.begin(), uri.end()));
    // One step out for each of the four IntoElem calls, so that the metadata below is written from
    // the level at which the outer group was added.
    markup.OutOfElem();
    markup.OutOfElem();
    markup.OutOfElem();
    markup.OutOfElem();
    SvgUtil::AddShapeMetadata(writer, this, state);
    SvgUtil::SetMetaInt(markup, L"txtPosition", 2);
}
