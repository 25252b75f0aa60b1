// Our image preparation library: reads the request, scales or crops the input into the
// target size less its bands, draws the bands with their text and graphic, writes the
// result at 72 dots per inch.
#include "parvex/ostrim/ostrim.h"

#include "capture/image/is_image.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_objects.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>

#include "core/text_util.h"

namespace fs = std::filesystem;

namespace parvex {

namespace {

constexpr int32_t kOk = 0, kBadRequest = 1, kNoStream = 2, kStreamError = 3, kBadImage = 4, kBadGraphic = 5,
                  kWriteError = 6, kBadColour = 7, kTextTooLong = 8;
// The limit counts UTF-8 bytes, since the length is tested before the text is widened.
constexpr size_t kMaxText = 1024;
constexpr int kMaxSide = 20000;

// Thrown by Colour and DrawBand, which have no result code of their own to return;
// OstrimInt_ProcessImages catches it and hands the code back.
struct Failure {
    int32_t code;
};

// A missing child reads as an empty string, because pugixml's null nodes can be queried, so
// callers cannot tell an absent element from a blank one.
std::string Text(pugi::xml_node node, const char* child)
{
    std::string s = node.child(child).text().get();
    const size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The whole string has to be consumed for the number to count. A decimal comma is accepted, so
// "5,0" gives 5, while "5%" or "1,234.5" gives nothing.
std::optional<double> Number(std::string s)
{
    if (s.empty())
        return std::nullopt;
    std::replace(s.begin(), s.end(), ',', '.');
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Empty text takes the default; anything else has to be three comma-separated parts from 0 to 255,
// such as "0,128,0", or the request fails with the colour code.
COLORREF Colour(const std::string& s, COLORREF def)
{
    if (s.empty())
        return def;
    int rgb[3];
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t comma = s.find(',', start);
        // The first two parts need a comma after them and the third must have none, so both "1,2"
        // and "1,2,3,4" are refused.
        if ((i < 2) != (comma != std::string::npos))
            throw Failure{kBadColour};
        const std::string part = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // At most three characters from digits and spaces keeps atoi far from overflow, leaving
        // just the 255 limit to test.
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789 ") != std::string::npos)
            throw Failure{kBadColour};
        rgb[i] = std::atoi(part.c_str());
        if (rgb[i] > 255)
            throw Failure{kBadColour};
        start = comma + 1;
    }
    return RGB(rgb[0], rgb[1], rgb[2]);
}

// One Frame element as read. rect stays all zero until the locations are resolved, so a band with
// an unknown location fills and draws nothing.
struct Band {
    std::string location;
    COLORREF colour = RGB(0, 0, 0);
    COLORREF textColour = RGB(255, 255, 255);
    double pct = 0;
    double marginPct = 0;
    std::wstring text;
    std::string graphic;
    bool graphicRight = true;
    RECT rect{};
};

// Copies a 24-bit image into another at x, y (clipped).
void Blit(const CISImageEx& src, CISImageEx& dst, int x, int y)
{
    for (uint32_t row = 0; row < src.GetHeight(); ++row) {
        const int ty = y + int(row);
        if (ty < 0 || ty >= int(dst.GetHeight()))
            continue;
        // Both images must hold three bytes per pixel. A negative x skips that many source
        // columns: with x = -30 the copy begins at source column 30 and lands in column 0.
        const int from = std::max(0, -x), to = std::min<int>(int(src.GetWidth()), int(dst.GetWidth()) - x);
        if (to > from)
            std::memcpy(dst.Row(uint32_t(ty)) + 3 * (x + from), src.Row(row) + 3 * from, size_t(to - from) * 3);
    }
}

void Fill(CISImageEx& img, const RECT& r, COLORREF c)
{
    for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, LONG(img.GetHeight())); ++y) {
        uint8_t* p = img.Row(uint32_t(y));
        for (LONG x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, LONG(img.GetWidth())); ++x) {
            p[3 * x] = GetRValue(c);
            p[3 * x + 1] = GetGValue(c);
            p[3 * x + 2] = GetBValue(c);
        }
    }
}

// Text and graphic of a band, drawn on its own small surface and copied in.
void DrawBand(const Band& band, CISImageEx& out)
{
    const int w = band.rect.right - band.rect.left, h = band.rect.bottom - band.rect.top;
    // A band with neither text nor graphic needs no surface; its colour is already in the output
    // from Fill.
    if (w <= 0 || h <= 0 || (band.text.empty() && band.graphic.empty()))
        return;
    CDC dc;
    if (!dc.CreateImageDC(w, h, 72))
        throw Failure{kWriteError};
    dc.FillSolidRect(RECT{0, 0, w, h}, band.colour);
    int textLeft = 0, textRight = w;
    if (!band.graphic.empty()) {
        CISImageEx graphic;
        if (graphic.ReadFile(GlobalUtil::FromUtf8(band.graphic)) != 0 || graphic.GetWidth() == 0)
            throw Failure{kBadGraphic};
        // The graphic takes 80% of the band height and keeps its proportions. In a band 200 x 20 a
        // square graphic becomes 16 x 16 with a gap of 2, so on the right it starts at 200 - 16 -
        // 2 = 182.
        const int gh = std::max(1, int(std::lround(h * 0.8)));
        const int gw = std::max(1, int(std::lround(double(graphic.GetWidth()) * gh / graphic.GetHeight())));
        const int gx = band.graphicRight ? w - gw - (h - gh) / 2 : (h - gh) / 2;
        graphic.StretchDraw(&dc, RECT{gx, (h - gh) / 2, gx + gw, (h - gh) / 2 + gh});
        if (band.graphicRight)
            textRight = gx;
        else
            textLeft = gx + gw;
    }
    if (!band.text.empty()) {
        LOGFONTW lf;
        // A negative height asks GDI for the character height without internal leading, here 60%
        // of the band.
        lf.lfHeight = -std::max(1, int(std::lround(h * 0.6)));
        lf.lfWeight = FW_BOLD;
        lf.SetFaceName(L"Arial");
        CFont font;
        font.CreateFontIndirectW(&lf);
        CFont* old = dc.SelectObject(&font);
        dc.SetTextColor(band.textColour);
        dc.SetBkMode(TRANSPARENT);
        // The margin is a share of the band's height, not its width, and is taken off both sides
        // of what the graphic leaves.
        const int margin = int(std::lround(h * band.marginPct / 100.0));
        const int avail = std::max(0, textRight - textLeft - 2 * margin);
        std::wstring text = band.text;
        SIZE size = dc.GetTextExtent(text);
        if (size.cx > avail) {
            const std::wstring ellipsis = L"...";
            int fit = 0;
            // The width of the dots is set aside first, so the cut text and the dots fit together.
            // If not even the dots fit, no characters are kept and just the dots are drawn.
            dc.GetTextExtentExPointW(text, std::max(0, avail - int(dc.GetTextExtent(ellipsis).cx)), &fit, nullptr, nullptr);
            text = text.substr(0, size_t(std::max(fit, 0))) + ellipsis;
            size = dc.GetTextExtent(text);
        }
        dc.TextOut(textLeft + margin + (avail - size.cx) / 2, (h - size.cy) / 2, text);
        // The font is destroyed at the end of this block, before the device context, so it must no
        // longer be selected by then.
        dc.SelectObject(old);
    }
    CISImageEx shot;
    if (shot.CaptureDC(&dc, RECT{0, 0, w, h}) != 0)
        throw Failure{kWriteError};
    Blit(shot, out, band.rect.left, band.rect.top);
}

// Handles one Image element. The request's own values are checked first, then the paths, then the
// input is opened, so a request with several faults reports the earliest: text that is too long
// wins over a missing input. The output is written last, so a failure before that leaves no file
// behind.
int32_t ProcessOne(pugi::xml_node image)
{
    const std::string in = Text(image, "ImageFilepathIn"), out = Text(image, "ImageFilepathOut");
    const auto width = Number(Text(image, "TargetWidth")), height = Number(Text(image, "TargetHeight"));
    // The limits apply before rounding, so a width of 0.6 is refused although it would round to 1.
    if (in.empty() || !width || !height || *width < 1 || *height < 1 || *width > kMaxSide || *height > kMaxSide)
        return kBadRequest;
    const int W = int(std::lround(*width)), H = int(std::lround(*height));
    const bool crop = Text(image, "ScaleStrategy") == "Crop";
    const COLORREF background = Colour(Text(image, "BkgndColor"), RGB(0, 0, 0));

    std::vector<Band> bands;
    for (auto f : image.children("Frame")) {
        Band b;
        b.location = Text(f, "Location");
        b.colour = Colour(Text(f, "BkgndColor"), RGB(0, 0, 0));
        b.textColour = Colour(Text(f, "TextColor"), RGB(255, 255, 255));
        const std::string pct = Text(f, "SizePct");
        // A missing size means a band of no height or width, but unreadable text refuses the
        // request. An unreadable margin, by contrast, just counts as 0.
        const auto p = pct.empty() ? std::optional<double>(0) : Number(pct);
        if (!p || *p < 0 || *p > 45)
            return kBadRequest;
        b.pct = *p;
        b.marginPct = std::clamp(Number(Text(f, "MarginPct")).value_or(0), 0.0, 45.0);
        const std::string text = f.child("Text").text().get();
        if (text.size() > kMaxText)
            return kTextTooLong;
        b.text = GlobalUtil::FromUtf8(text);
        b.graphic = Text(f, "GraphicFilepathIn");
        b.graphicRight = Text(f, "GraphicPosition") != "Left";
        if (Text(f, "GraphicPosition") == "None")
            b.graphic.clear();
        bands.push_back(std::move(b));
    }

    if (out.empty())
        return kWriteError;
    std::error_code ec;
    if (fs::exists(out, ec) && fs::equivalent(in, out, ec))
        return kWriteError;  // never over the source
    // Compares the paths as text as well, which also works when neither file exists yet; the test
    // above needs real files but sees through links.
    if (fs::absolute(in, ec).lexically_normal() == fs::absolute(out, ec).lexically_normal())
        return kWriteError;

    // Band rectangles: top and bottom take a share of the height, left and right of the width.
    int top = 0, bottom = 0, left = 0, right = 0;
    // Sizes come first because the side bands lie between the top and bottom ones, whatever order
    // the frames have. If a location is repeated, the last size holds for both bands.
    for (auto& b : bands) {
        if (b.location == "Top")
            top = int(std::lround(H * b.pct / 100));
        else if (b.location == "Bottom")
            bottom = int(std::lround(H * b.pct / 100));
        else if (b.location == "Left")
            left = int(std::lround(W * b.pct / 100));
        else if (b.location == "Right")
            right = int(std::lround(W * b.pct / 100));
    }
    const int aw = W - left - right, ah = H - top - bottom;
    // The 45% limit alone does not ensure room for the picture: at a width of 2, two side bands of
    // 45% round to 1 pixel each and leave 0.
    if (aw < 1 || ah < 1)
        return kBadRequest;
    for (auto& b : bands) {
        if (b.location == "Top")
            b.rect = RECT{0, 0, W, top};
        else if (b.location == "Bottom")
            b.rect = RECT{0, H - bottom, W, H};
        else if (b.location == "Left")
            b.rect = RECT{0, top, left, H - bottom};
        else if (b.location == "Right")
            b.rect = RECT{W - right, top, W, H - bottom};
    }

    CISImageEx source;
    if (!fs::is_regular_file(in, ec))
        return kNoStream;
    source.m_jpegSizeHint = SIZE{aw, ah};
    switch (source.ReadFile(GlobalUtil::FromUtf8(in))) {
    case 0: break;
    case isimage::kErrFileOpen: return kNoStream;
    case isimage::kErrFileRead: return kStreamError;
    default: return kBadImage;
    }
    if (source.GetBitsPerPixel() != 24 && source.ConvertTo24Bit() != 0)
        return kBadImage;
    const double iw = source.GetWidth(), ih = source.GetHeight();
    // The larger ratio covers the area, the smaller one fits inside it. For 400 x 300 into 180 x
    // 75 the ratios are 0.45 and 0.25: a crop scales to 180 x 135, a fit to 100 x 75.
    const double scale = crop ? std::max(aw / iw, ah / ih) : std::min(aw / iw, ah / ih);
    const uint32_t sw = uint32_t(std::max(1L, std::lround(iw * scale))), sh = uint32_t(std::max(1L, std::lround(ih * scale)));
    CISImageEx scaled;
    if (scaled.ResampleInto(source, sw, sh) != 0)
        return kBadImage;
    if (scaled.GetBitsPerPixel() != 24 && scaled.ConvertTo24Bit() != 0)
        return kBadImage;

    CISImageEx result;
    if (result.Allocate(uint32_t(W), uint32_t(H), 24) != 0)
        return kBadImage;
    Fill(result, RECT{0, 0, W, H}, background);
    for (const auto& b : bands)
        Fill(result, b.rect, b.colour);
    // Centred in the area; a cropped image is cut by the area's edges.
    CISImageEx area;
    area.Allocate(uint32_t(aw), uint32_t(ah), 24);
    Fill(area, RECT{0, 0, aw, ah}, background);
    // For a crop the offset is negative: 135 rows in an area of 75 give -30, so 30 rows are lost
    // at the top and 30 at the bottom.
    Blit(scaled, area, (aw - int(sw)) / 2, (ah - int(sh)) / 2);
    // Blit clips at the edges of its target alone, so copying a crop straight into the result
    // would run over the bands; going through the area prevents that.
    Blit(area, result, left, top);
    for (const auto& b : bands)
        DrawBand(b, result);

    result.m_writeResX = result.m_writeResY = 72;
    result.m_writeResUnit = isimage::kUnitInch;
    result.m_jpegQuality = 90;
    if (result.WriteFile(GlobalUtil::FromUtf8(out)) != 0)
        return kWriteError;
    return kOk;
}

class OstrimLibrary : public IImagePreparation {
public:
    int32_t ProcessImages(std::string& request) override { return OstrimInt_ProcessImages(request); }
};

} // namespace

// Images are processed in order up to the first failure; outputs written before it stay on disk.
// pugixml parses a copy here, so the request text is left unchanged.
int32_t OstrimInt_ProcessImages(std::string& request)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(request.data(), request.size()))
        return kBadRequest;
    const auto list = doc.child("Ostrim").child("ImageList");
    if (!list.child("Image"))
        return kBadRequest;
    try {
        for (auto image : list.children("Image"))
            if (const int32_t code = ProcessOne(image))
                return code;
    } catch (const Failure& f) {
        return f.code;
    }
    return kOk;
}

// The image library is set up here and not in OstrimInt_ProcessImages, so code calling that
// function directly has to come through here first.
std::unique_ptr<IImagePreparation> MakeOstrimLibrary()
{
    isimage::EnsureLibrary();
    return std::make_unique<OstrimLibrary>();
}

} // namespace parvex
