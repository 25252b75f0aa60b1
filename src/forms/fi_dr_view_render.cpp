// Diagram view items on their three targets: the form-entry window (asynchronous
// requests, spinner, cached image), printing (a wait at the device's resolution) and
// PDF pages (a wait, the image and the attachment links).
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>
#include <optional>

#include "capture/image/is_image.h"
#include "core/json_util.h"
#include "core/log.h"
#include "core/rasterizer_requests.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "forms/diagram_view.h"
#include "forms/fi_dr_view.h"
#include "forms/form_services.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/resources/dib.h"
#include "platform/resources/resource_library.h"
#include "platform/win32/unicode.h"
#include "drawing/workbook.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/text_style.h"

namespace {

// The caption of the offscreen wait.
constexpr uint32_t kStrProcessingDiagram = 5459;

// Ticks come from the host's clock, the same one RequestRender stamps requests with, so the two
// can be compared.
uint32_t Now()
{
    kDiagramViewHost* host = DiagramViewHost();
    return host ? host->TickCount() : 0;
}

// a is at or after b on the wrapping 32-bit clock.
bool TickReached(uint32_t a, uint32_t b)
{
    // The unsigned difference wraps and its sign decides: with a = 5 and b = 0xFFFFFFFB it is 10,
    // so a counts as later although its value is smaller. This holds while the two ticks are less
    // than 2^31 apart.
    return int32_t(a - b) >= 0;
}

// The default goes in as text and comes back when the setting is absent. Text that does not start
// with a number also yields def, while a value such as "12abc" yields 12.
int DrViewSettingInt(const wchar_t* section, const wchar_t* key, int def)
{
    const std::wstring v = FormGlobals().GetProfileString(section, key, std::to_wstring(def));
    wchar_t* end = nullptr;
    const long n = wcstol(v.c_str(), &end, 10);
    return end == v.c_str() ? def : int(std::clamp<long>(n, INT_MIN, INT_MAX));
}

// Both image calls report success as 0. On false the reason is already logged, and the caller
// chooses what to show instead.
bool DecodePng(const std::vector<uint8_t>& bytes, CBitmap& bitmap)
{
    CISImageUtility image;
    if (image.ReadMemory(bytes.data(), bytes.size()) != 0) {
        LOG_ERR(L"CISImageUtility::load() returned an error.");
        return false;
    }
    if (image.ToBitmap(bitmap) != 0 || bitmap.IsNull()) {
        LOG_ERR(L"CISImageUtility::CopyToCBitmap() returned an error.");
        return false;
    }
    return true;
}

// src fitted into dst keeping the aspect ratio, centred.
RECT FitRect(int srcW, int srcH, const RECT& dst)
{
    const double dw = double(dst.right) - dst.left, dh = double(dst.bottom) - dst.top;
    // An empty source or target has no scale, so dst is returned unchanged; this also keeps zero
    // out of the divisions below.
    if (srcW <= 0 || srcH <= 0 || dw == 0 || dh == 0)
        return dst;
    // The smaller ratio makes both sides fit. A 200 x 100 image in a 100 x 100 square gets s = 0.5
    // and becomes 100 x 50, running from y 25 to 75. The signs taken from dw and dh keep a
    // mirrored rectangle mirrored.
    const double s = std::min(std::fabs(dw) / srcW, std::fabs(dh) / srcH);
    const double w = srcW * s * (dw < 0 ? -1 : 1), h = srcH * s * (dh < 0 ? -1 : 1);
    const double cx = (double(dst.left) + dst.right) / 2, cy = (double(dst.top) + dst.bottom) / 2;
    return RECT{LONG(std::lround(cx - w / 2)), LONG(std::lround(cy - h / 2)), LONG(std::lround(cx + w / 2)),
                LONG(std::lround(cy + h / 2))};
}

} // namespace

// ---- geometry and requests -------------------------------------------------------------

RECT fiDrView::GetItemDeviceRect(SDC& dc) const
{
    const WorldRect b = GetBounds();
    RECT r{b.left, b.top, b.right, b.bottom};
    dc.LPtoDP(&r);
    return r;
}

double fiDrView::WidthInches(SDC& dc) const
{
    const WorldRect b = GetBounds();
    // An inch has 1440 twips. The inch size depends on the drawing's scale and not on the
    // resolution of the device.
    return dc.GetScale().LuToTwips(b.right - b.left) / 1440.0;
}

double fiDrView::HeightInches(SDC& dc) const
{
    const WorldRect b = GetBounds();
    // World y grows upward, so the height is top minus bottom, the reverse of the width's order.
    return dc.GetScale().LuToTwips(b.top - b.bottom) / 1440.0;
}

bool fiDrView::Qry_CachedImageFits(kDrawing& scene) const
{
    // The test compares revisions and nothing else: a failure symbol that carries the scene's
    // revision fits too, which stops a failed diagram from being requested again at each repaint.
    // Image size is not part of the test.
    return m_cached && m_cached->revision == scene.GetProperty(DrViewProp::SvgRevision);
}

namespace {

bool IncludeFieldMeasurements()
{
    return DrViewSettingInt(L"PrintMeasurements", L"InclFmMarkers", 0) != 0;
}

std::string HostUom()
{
    kDiagramViewHost* host = DiagramViewHost();
    return host ? host->EditorUnitType() : std::string("feet");
}

} // namespace

// Form entry asks for a fixed 150 pixels per inch, whatever the zoom of the window. An item 2
// inches wide gives w = 300, and fractions of a pixel are cut off.
std::string fiDrView::BuildThumbnailRequest(SDC& dc) const
{
    const int w = int(std::trunc(WidthInches(dc) * 150));
    const int h = int(std::trunc(HeightInches(dc) * 150));
    // A missing or non-numeric view key becomes 0 here.
    const int viewKey = int(wcstol(GetProperty(DrViewProp::ViewKey).c_str(), nullptr, 10));
    return Rasterizer::BuildPngRequest("thumbnail", true, IncludeFieldMeasurements(), w, h, 0, HostUom(), 150,
                                       viewKey);
}

// Unlike the thumbnail request, this one passes the size in inches and leaves the pixel count to
// follow from the resolution.
std::string fiDrView::BuildInchRequest(SDC& dc, const std::string& context, int resolution) const
{
    const int viewKey = int(wcstol(GetProperty(DrViewProp::ViewKey).c_str(), nullptr, 10));
    return Rasterizer::BuildScaledRequest(context, true, IncludeFieldMeasurements(), WidthInches(dc),
                                          HeightInches(dc), 0.0, HostUom(), resolution, "in", viewKey);
}

// ---- the cached image --------------------------------------------------------------------

bool fiDrView::MakeImageFromBytes(std::vector<uint8_t> bytes, int32_t width, int32_t height,
                                  const std::wstring& revision)
{
    // The bytes are stored undecoded, and a fresh object replaces the old one, so a bitmap decoded
    // from the previous image cannot survive. DrawCachedImage decodes at the first drawing and
    // deals with bytes that are no image.
    auto image = std::make_unique<CachedImage>();
    image->bytes = std::move(bytes);
    image->width = width;
    image->height = height;
    image->revision = revision;
    m_cached = std::move(image);
    return true;
}

// The revision is left empty. A caller that wants the symbol to count as the answer for a revision
// must set it afterwards, as AsyncRenderStatus and DrawCachedImage do.
void fiDrView::SetFailureImage()
{
    m_cached = std::make_unique<CachedImage>();
    m_cached->failure = true;
    m_cached->width = m_cached->height = 100;
}

void fiDrView::DrawCachedImage(SDC& dc, kDrawing& scene, const RECT& device)
{
    if (!m_cached)
        return;
    if (m_cached->failure) {
        // The failure symbol: a red X in a 100 x 100 square.
        const RECT r = FitRect(100, 100, device);
        // Maps symbol coordinates from 0 to 100 into the fitted device rectangle, then to logical
        // units, which the pen width and the line calls expect.
        auto at = [&](int x, int y) {
            POINT p{LONG(r.left + (r.right - r.left) * x / 100), LONG(r.top + (r.bottom - r.top) * y / 100)};
            dc.DPtoLP(&p);
            return p;
        };
        // The weight of 4 belongs to the symbol's world and scales with it.
        const POINT o = at(0, 0), w = at(4, 0);
        // Four hundredths of the symbol's width: in a symbol 500 pixels wide that is 20 pixels,
        // converted to logical units. The absolute value covers a mirrored axis, and the minimum
        // of 1 below keeps a tiny symbol's pen from becoming zero.
        const long weight = std::labs(long(w.x) - long(o.x));
        CPen pen(PS_SOLID, int(std::max(1L, weight)), RGB(255, 0, 0));
        // The pen is local, so the old one must be selected back before this block is left.
        CPen* old = dc.CDC::SelectObject(&pen);
        const POINT a = at(25, 25), b = at(75, 75), c = at(75, 25), d = at(25, 75);
        dc.CDC::MoveTo(a.x, a.y);
        dc.CDC::LineTo(b.x, b.y);
        dc.CDC::MoveTo(c.x, c.y);
        dc.CDC::LineTo(d.x, d.y);
        dc.CDC::SelectObject(old);
        return;
    }
    if (!m_cached->bitmap) {
        auto bitmap = std::make_shared<CBitmap>();
        if (!DecodePng(m_cached->bytes, *bitmap)) {
            // An answer that is no image shows the failure symbol for its revision.
            const std::wstring revision = m_cached->revision;
            // SetFailureImage replaces the whole cache object, hence the copy of the revision
            // taken first. The nested call ends at once because failure is now set and the symbol
            // branch returns.
            SetFailureImage();
            m_cached->revision = revision;
            DrawCachedImage(dc, scene, device);
            return;
        }
        m_cached->bitmap = std::move(bitmap);
    }
    const CBitmap& bitmap = *m_cached->bitmap;
    // The size stored with the image decides the aspect ratio, and the bitmap's own size steps in
    // where none was stored. For form entry that is the item's device size at the time of the
    // request, so a later change of the item's shape leaves margins and does not stretch the
    // picture.
    RECT r = FitRect(m_cached->width > 0 ? m_cached->width : bitmap.GetSize().cx,
                     m_cached->height > 0 ? m_cached->height : bitmap.GetSize().cy, device);
    dc.DPtoLP(&r);
    dc.DrawBitmap(bitmap, r);
}

// ---- drawing --------------------------------------------------------------------------------

void fiDrView::Draw(SDC& dc)
{
    // The designer window is what remains when the context is interactive and is neither form
    // entry, PDF nor offscreen. It gets the ordinary item drawing and no rendering request.
    const bool designer = dc.m_interactive && !dc.m_formEntry && !dc.m_pdfTarget && !dc.m_offscreen;
    if (designer) {
        formItem::Draw(dc);
        return;
    }
    kDiagramViewHost* host = DiagramViewHost();
    kParentResources resources(host ? host->DocumentOf(dc) : nullptr, dc.m_workbook, nullptr, nullptr, nullptr);
    // The linked scene is looked up relative to the form being drawn, so that form is put into the
    // resources before the lookup.
    if (dc.m_workbook)
        if (kDrawing* form = dc.m_workbook->FindSceneById(dc.m_sceneId))
            resources.drawing = form;
    kDrawing* scene = Qry_LinkedScene(resources, false);
    if (!scene)
        return;
    // Form entry is tested first, then PDF; everything else, offscreen output included, takes the
    // waiting printer path.
    if (dc.m_formEntry)
        PaintToFormEditor(dc, *scene);
    else if (dc.m_pdfTarget)
        PaintToPdf(dc, *scene);
    else
        PaintToPrinter(dc, *scene);
}

void fiDrView::PaintToFormEditor(SDC& dc, kDrawing& scene)
{
    // A scene without SVG has nothing to send. The earlier rendering is dropped so that an old
    // picture does not stay under the overlay.
    if (scene.GetDiagramSvg().empty()) {
        DropRendering();
        PaintFormEntryOverlay(dc);
        return;
    }
    RECT r = GetItemDeviceRect(dc);
    const int w = std::abs(int(r.right - r.left)), h = std::abs(int(r.bottom - r.top));
    // The margin is 1.8 percent of the longer side: an item of 400 x 100 pixels moves each side in
    // by 7.
    const int shrink = int(std::trunc(0.018 * std::max(w, h)));
    // Each side moves inward, never past the middle: a very thin item keeps an empty
    // picture rectangle at its centre.
    const int sx = std::min(shrink, w / 2), sy = std::min(shrink, h / 2);
    // Device rectangles can be mirrored, so the direction of each axis decides the sign that moves
    // a side inward.
    const bool ltr = r.left <= r.right, ttb = r.top <= r.bottom;
    r.left += ltr ? sx : -sx;
    r.right -= ltr ? sx : -sx;
    r.top += ttb ? sy : -sy;
    r.bottom -= ttb ? sy : -sy;

    const std::wstring revision = scene.GetProperty(DrViewProp::SvgRevision);
    // The order matters: a fitting image ends the search, a pending request for this revision is
    // waited for, and anything else leads to a new request. A request still pending for an older
    // revision is replaced, so its answer is no longer polled.
    if (Qry_CachedImageFits(scene)) {
        DrawCachedImage(dc, scene, r);
    } else if (m_pending && m_pending->revision == revision) {
        const uint32_t now = Now();
        if (!TickReached(now, m_pending->firstPoll)) {
            // too early for a spinner
        } else if (!TickReached(now, m_pending->deadline)) {
            PaintSpinner(dc);
        } else {
            // Late: the failure symbol stands in until an answer arrives; logged once
            // per request.
            if (m_timeoutLogged != m_pending->deadline || !m_cached) {
                LOG_ERR(L"Rasterizer timed out while preparing diagram thumbnail");
                m_timeoutLogged = m_pending->deadline;
            }
            // The symbol has no revision here and the request stays pending, so a late answer can
            // still replace it through AsyncRenderStatus.
            if (!m_cached || !m_cached->failure)
                SetFailureImage();
            DrawCachedImage(dc, scene, r);
        }
    } else {
        RequestRender(dc, scene, BuildThumbnailRequest(dc));
    }
    PaintFormEntryOverlay(dc);
}

// Nothing is changed until the service has accepted the request. After a false return the earlier
// pending request and cached image are still there, and the next paint in form entry tries again.
bool fiDrView::RequestRender(SDC& dc, kDrawing& scene, const std::string& request)
{
    kDiagramViewHost* host = DiagramViewHost();
    if (!host)
        return false;
    const std::string id = host->NewRequestId();
    if (host->RequestRasterize(id, Unicode::ToUtf8(scene.GetDiagramSvg()), request) != RasterizeCode::Ok)
        return false;
    // The item's device size is recorded now because the answer is handled later, in
    // AsyncRenderStatus, where no drawing context is at hand.
    const RECT r = GetItemDeviceRect(dc);
    auto pending = std::make_unique<PendingRequest>();
    pending->id = id;
    pending->revision = scene.GetProperty(DrViewProp::SvgRevision);
    pending->width = std::abs(int(r.right - r.left));
    pending->height = std::abs(int(r.bottom - r.top));
    // With a tick of 10000 the spinner may appear from 10500 and the timeout symbol from 40500.
    // The sums may wrap, which TickReached allows for.
    pending->firstPoll = host->TickCount() + kFirstPollDelay;
    pending->deadline = pending->firstPoll + kRenderTimeout;
    m_pending = std::move(pending);
    host->ImageRequested(dc);
    return true;
}

// The first-poll tick and the deadline are not checked here; they steer the painting. A request
// past its deadline can therefore still be completed by a poll.
bool fiDrView::AsyncRenderStatus()
{
    kDiagramViewHost* host = DiagramViewHost();
    if (!m_pending)
        return true;
    if (!host)
        return false;
    std::vector<uint8_t> bytes;
    std::string reply, error;
    const int result = host->GetImage(m_pending->id, bytes, reply, error);
    if (result == RasterizeCode::NotReady)
        return false;
    // A success without bytes counts as a failure, as there would be nothing to decode.
    if (result != RasterizeCode::Ok || bytes.empty()) {
        LOG_ERR(L"Rasterizer call failed with error: " + Unicode::FromUtf8(error));
        SetFailureImage();
    } else {
        MakeImageFromBytes(std::move(bytes), m_pending->width, m_pending->height, m_pending->revision);
    }
    // Both branches have just created m_cached. Giving the failure symbol the request's revision
    // makes it fit the scene, so no new request starts until the revision changes.
    m_cached->revision = m_pending->revision;
    m_pending.reset();
    return true;
}

bool fiDrView::MakeSpinnerFrame(int count, CBitmap& bitmap)
{
    const ResourceLibrary* lib = ResourceLibrary::Current();
    std::optional<Dib> strip = lib ? Dib::Decode(lib->LoadBitmap(248)) : std::nullopt;
    // The strip holds frames of 32 x 32 side by side, so one smaller than a single frame is
    // refused; this also keeps the modulo below from dividing by zero.
    if (!strip || strip->width < 32 || strip->height < 32)
        return false;
    // A strip 608 pixels wide has 19 frames, so count 20 shows frame 1, read from x = 32.
    const int frames = strip->width / 32, frame = count % frames;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Pixels arrive with red in the high byte and are repacked through RGB for SetPixel.
            // Skipped black pixels keep the caller's background, so the bitmap must already exist
            // and be filled.
            const uint32_t p = strip->Pixel(frame * 32 + x, y) & 0xFFFFFF;
            if (p != 0) // black is the mask colour
                bitmap.SetPixel(x, y, RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
        }
    return true;
}

void fiDrView::PaintSpinner(SDC& dc)
{
    if (!m_pending)
        return;
    CBitmap bitmap;
    if (!bitmap.CreateImage(32, 32, RGB(255, 255, 255))) {
        LOG_ERR(L"Error in fiDrView::PaintSpinner(): the frame image could not be made");
        return;
    }
    if (!MakeSpinnerFrame(m_pending->count, bitmap)) {
        LOG_ERR(L"Error in fiDrView::PaintSpinner(): the spinner images (bitmap 248) could not be loaded");
        // Without the resource strip: one of 19 positions on a ring of dots.
        const int frame = m_pending->count % kSpinnerFrames;
        for (int i = 0; i < kSpinnerFrames; ++i) {
            // The dots lie on a circle of radius 11 around (16, 16), the first at (27, 16). With a
            // dot reaching 2 pixels further, the ring stays inside the 32 x 32 bitmap.
            const double a = 2 * M_PI * i / kSpinnerFrames;
            const int cx = 16 + int(std::lround(11 * std::cos(a))), cy = 16 + int(std::lround(11 * std::sin(a)));
            const COLORREF c = i == frame ? RGB(64, 64, 64) : RGB(200, 200, 200);
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (dx * dx + dy * dy <= 5)
                        bitmap.SetPixel(cx + dx, cy + dy, c);
        }
    }
    const WorldRect b = GetBounds();
    // The whole item is cleared first, so the previous frame or picture does not show around the
    // small spinner.
    dc.FillSolidRect(RECT{b.left, b.top, b.right, b.bottom}, RGB(255, 255, 255));
    RECT device = GetItemDeviceRect(dc);
    const LONG cx = (device.left + device.right) / 2, cy = (device.top + device.bottom) / 2;
    // The square is laid out in device pixels and then converted, which keeps the spinner at 32 x
    // 32 pixels at any zoom.
    RECT r{cx - 16, cy - 16, cx + 16, cy + 16};
    dc.DPtoLP(&r);
    dc.DrawBitmap(bitmap, r);
    // The count moves with each painting, so the speed of the animation is the rate of repaints
    // and not the clock.
    ++m_pending->count;
}

std::wstring fiDrView::FormEntryOverlayText(bool readOnly)
{
    return LoadResString(readOnly ? 134 : 8419);
}

void fiDrView::PaintFormEntryOverlay(SDC& dc)
{
    const WorldRect b = GetBounds();
    // Ten twips are half a point, and the pen below is at least one unit wide at scales where this
    // rounds to 0.
    const int weight = dc.GetScale().TwipsToLu(10);
    // The grey frame without fill; drawn again over the text's white ground.
    auto frame = [&] {
        CPen pen(PS_SOLID, std::max(1, weight), RGB(128, 128, 128));
        CPen* oldPen = dc.CDC::SelectObject(&pen);
        // The brush in use is remembered before the null brush replaces it, and brush and pen are
        // both put back before the local pen goes out of scope.
        CBrush* oldBrush = dc.CDC::GetCurrentBrush();
        dc.SelectStockObject(NULL_BRUSH);
        dc.CDC::Rectangle(b.left, b.top, b.right, b.bottom);
        if (oldBrush)
            dc.CDC::SelectObject(oldBrush);
        dc.CDC::SelectObject(oldPen);
    };
    frame();

    kDiagramViewHost* host = DiagramViewHost();
    kDocumentServices* document = host ? host->DocumentOf(dc) : nullptr;
    const bool readOnly = document && document->IsReadOnly();
    const std::wstring text = FormEntryOverlayText(readOnly);
    // The program's default font, whatever the context holds from the last shape drawn.
    LOGFONTW font;
    InitDefaultLogFont(font);
    font.lfHeight = -120;
    font.lfWeight = 700;
    // Font, colours and alignment belong to the shared context, so each is saved here and restored
    // after the text; otherwise they would carry over into the next shape drawn.
    LOGFONTW oldFont = dc.m_logFont;
    dc.SelectLogFont(font);
    // Grey on a white ground, centred along the bottom.
    const COLORREF oldText = dc.SetTextColor(RGB(128, 128, 128));
    const COLORREF oldBk = dc.m_textBkColor;
    const uint8_t oldH = dc.m_hAlign, oldV = dc.m_vAlign;
    dc.m_textBkColor = RGB(255, 255, 255);
    dc.m_hAlign = 1;
    dc.m_vAlign = 2;
    SPointQuad box{};
    dc.DrawTextLines(box, {text}, b, 0.0);
    dc.SetTextColor(oldText);
    dc.m_textBkColor = oldBk;
    dc.m_hAlign = oldH;
    dc.m_vAlign = oldV;
    dc.SelectLogFont(oldFont);
    // The box around the four text corners. World y grows upward, so the top is the largest y and
    // the bottom the smallest, and FocusRect keeps that orientation in world units.
    LONG l = box.pt[0].x, t = box.pt[0].y, r = box.pt[0].x, bo = box.pt[0].y;
    for (const SPoint& p : box.pt) {
        l = std::min<LONG>(l, p.x);
        r = std::max<LONG>(r, p.x);
        t = std::max<LONG>(t, p.y);
        bo = std::min<LONG>(bo, p.y);
    }
    FocusRect = RECT{l, t, r, bo};
    frame();
}

// Prints from the cache when its revision matches and otherwise blocks until the service answers
// or the timeout passes. A new image is cached, so a further page or preview of the same revision
// needs no second request.
void fiDrView::PaintToPrinter(SDC& dc, kDrawing& scene)
{
    const RECT r = GetItemDeviceRect(dc);
    kDiagramViewHost* host = DiagramViewHost();
    if (!Qry_CachedImageFits(scene) && !scene.GetDiagramSvg().empty() && host) {
        // The coarser axis sets the resolution, with 300 as the ceiling: a 600 dpi printer gets
        // 300 and a 96 dpi device 96. A device that reports none also gets 300.
        int resolution = std::min(dc.GetDeviceCaps(LOGPIXELSX), dc.GetDeviceCaps(LOGPIXELSY));
        if (resolution <= 0 || resolution >= 300)
            resolution = 300;
        const std::string request = BuildInchRequest(dc, "print|preview", resolution);
        const std::string id = host->NewRequestId();
        std::vector<uint8_t> bytes;
        std::string reply, error;
        // Offscreen output shows a progress window when the answer is slow.
        std::function<void()> progress;
        if (dc.m_offscreen)
            progress = host->BeginProgress(kStrProcessingDiagram, 1000);
        int result = host->RequestRasterize(id, Unicode::ToUtf8(scene.GetDiagramSvg()), request);
        // The wait follows only an accepted request. EndProgress runs whatever the result, under
        // the same condition as BeginProgress, so the two stay paired.
        if (result == RasterizeCode::Ok)
            result = host->WaitForImage(id, bytes, reply, error, progress, int(kRenderTimeout));
        if (dc.m_offscreen)
            host->EndProgress();
        // A failure leaves the cache as it was, so no symbol is printed for it and the next
        // attempt sends the request again.
        if (result == RasterizeCode::Ok && !bytes.empty())
            MakeImageFromBytes(std::move(bytes), std::abs(int(r.right - r.left)), std::abs(int(r.bottom - r.top)),
                               scene.GetProperty(DrViewProp::SvgRevision));
        else
            LOG_ERR(L"diagramRasterize call failed with error: " + Unicode::FromUtf8(error));
    }
    if (Qry_CachedImageFits(scene))
        DrawCachedImage(dc, scene, r);
}

// ---- PDF ----------------------------------------------------------------------------------

std::vector<JsonAttachment> ParseAttachmentPositions(const std::string& reply)
{
    // A reply that is not a JSON object, or has no marker list, gives an empty result, so the
    // image is placed without links.
    std::vector<JsonAttachment> out;
    JsonDocument doc;
    if (!JsonUtil::ParseJson(Unicode::FromUtf8(reply), doc) || !doc.IsObject())
        return out;
    const JsonValue* list = JsonUtil::FindValueByPath(doc, L"attachmentPositions");
    if (!list)
        return out;
    JsonUtil::ForEachArrayElement(*list, [&](const JsonValue& v) {
        if (!v.IsObject())
            return;
        auto number = [&](const wchar_t* name) -> int64_t {
            // A missing or non-numeric field reads as 0. The clamp to a billion either way keeps
            // the cast to an integer defined and leaves room for the later differences; fractions
            // are cut, so 2.7 becomes 2.
            auto it = v.FindMember(name);
            if (it == v.MemberEnd() || !it->value.IsNumber())
                return 0;
            const double d = it->value.GetDouble();
            return std::isfinite(d) ? int64_t(std::clamp(d, -1e9, 1e9)) : 0;
        };
        JsonAttachment a;
        a.left = number(L"left");
        a.top = number(L"top");
        a.right = number(L"right");
        a.bottom = number(L"bottom");
        a.id = JsonUtil::GetString(v, L"id");
        a.label = JsonUtil::GetString(v, L"label");
        out.push_back(std::move(a));
    });
    return out;
}

namespace {

// Page points of world points for an item on a PDF page. A form laid out down from the
// origin takes its points straight from the world (1/2540 inch a unit, y flipped); an
// item above the origin, where that gives a negative height, is placed through the
// page's mapping, where the form's other items are drawn.
class PdfPagePoints {
public:
    PdfPagePoints(SDC& dc, const WorldRect& item)
        : m_dc(dc), m_dpiX(dc.GetDeviceCaps(LOGPIXELSX)), m_dpiY(dc.GetDeviceCaps(LOGPIXELSY))
    {
        // The mapping is used for an item whose top lies above the origin, provided the device
        // reports a resolution, because the conversion divides by it.
        m_mapped = item.top > 0 && m_dpiX > 0 && m_dpiY > 0;
    }
    bool Mapped() const { return m_mapped; }
    // Unmapped, each quotient is truncated toward zero.
    POINT operator()(double x, double y) const
    {
        const auto clamp = [](double v) { return LONG(std::clamp(std::isfinite(v) ? v : 0.0, -1e9, 1e9)); };
        // Multiplying before dividing keeps the precision: x = 4000 gives 288000 / 2540 = 113
        // points. For y = -1000 the quotient is -28, and the absolute value turns it into 28
        // points down the page.
        if (!m_mapped)
            return POINT{LONG(int64_t(x) * 72 / 2540), LONG(std::llabs(int64_t(y) * 72 / 2540))};
        POINT p{clamp(x), clamp(y)};
        m_dc.LPtoDP(&p, 1);
        // Device pixels become points at 72 to the inch: pixel 300 at 150 dpi is point 144.
        return POINT{clamp(double(p.x) * 72.0 / m_dpiX), clamp(double(p.y) * 72.0 / m_dpiY)};
    }

private:
    SDC& m_dc;
    int m_dpiX, m_dpiY;
    bool m_mapped = false;
};

} // namespace

// Converts the two corners and subtracts, so width and height come from truncated corners and
// match the rectangle PaintToPdf uses for the image.
void FormPdfPlacement(SDC& dc, const WorldRect& rect, int64_t& x, int64_t& y, int64_t& width, int64_t& height)
{
    const PdfPagePoints page(dc, rect);
    const POINT tl = page(rect.left, rect.top), br = page(rect.right, rect.bottom);
    x = tl.x;
    y = tl.y;
    width = int64_t(br.x) - tl.x;
    height = int64_t(br.y) - tl.y;
}

void fiDrView::HandleAttachmentPosition(SDC& dc, const JsonAttachment& m, double s)
{
    kFormPdfTarget* target = FormPdfTargetOf(dc);
    const WorldRect b = GetBounds();
    // The marker is in image pixels and s is world units per pixel. With s = 12.7, a left edge of
    // 10 lies 127 units right of the item's left edge; y runs down in the image and up in the
    // world, hence the subtraction below.
    const double X = std::trunc(m.left * s) + b.left;
    const double Y = b.top - std::trunc(m.top * s);
    const double W = std::trunc((m.right - m.left) * s);
    const double H = std::trunc((m.bottom - m.top) * s);
    // An empty label passes this test as well, while a label with any other character gets no
    // link.
    const bool digits = m.label.find_first_not_of(L"0123456789") == std::wstring::npos;
    if (!target || m.id.empty() || W <= 0 || H <= 0 || !digits)
        return;
    // The link lies in the page's point space, as the image does.
    const PdfPagePoints page(dc, b);
    double x = 0, y = 0, w = 0, h = 0;
    if (page.Mapped()) {
        const POINT tl = page(X, Y), br = page(X + W, Y - H);
        x = tl.x, y = tl.y, w = br.x - tl.x, h = br.y - tl.y;
    } else {
        // Here fractions are kept until the casts in AddLink's arguments: a width of 254 units is
        // 7.2 points and becomes 7.
        auto pt = [](double v) { return v * 72.0 / 2540.0; };
        x = pt(X), y = std::fabs(pt(Y)), w = pt(W), h = pt(H);
    }
    // The limits keep the casts to int in range when a marker has extreme coordinates.
    if (!std::isfinite(x + y + w + h) || std::fabs(x) > 1e7 || y > 1e7 || w > 1e7 || h > 1e7)
        return;
    target->AddLink(int(x), int(y), int(w), int(h), m.id);
}

// The cache is neither read nor filled: the attachment markers come with the reply, and
// CachedImage has no place for them, so each PDF drawing sends its own request.
void fiDrView::PaintToPdf(SDC& dc, kDrawing& scene)
{
    kDiagramViewHost* host = DiagramViewHost();
    kFormPdfTarget* target = FormPdfTargetOf(dc);
    if (scene.GetDiagramSvg().empty() || !host || !target)
        return;
    const int dpi = DrViewSettingInt(L"ImageConversion_Pdf", L"ResolutionDpi", 200);
    const std::string request = BuildInchRequest(dc, "PDF", dpi);
    const std::string id = host->NewRequestId();
    std::vector<uint8_t> bytes;
    std::string reply, error;
    int result = host->RequestRasterize(id, Unicode::ToUtf8(scene.GetDiagramSvg()), request);
    // The empty callback means that this wait shows no progress window.
    if (result == RasterizeCode::Ok)
        result = host->WaitForImage(id, bytes, reply, error, {}, int(kRenderTimeout));
    if (result != RasterizeCode::Ok) {
        LOG_ERR(L"Rasterizer export image call failed with error: " + Unicode::FromUtf8(error));
        return;
    }
    const WorldRect b = GetBounds();
    CBitmap bitmap;
    if (DecodePng(bytes, bitmap)) {
        const PdfPagePoints page(dc, b);
        const POINT tl = page(b.left, b.top), br = page(b.right, b.bottom);
        target->DrawBitmap(bitmap, int(tl.x), int(tl.y), int(br.x - tl.x), int(br.y - tl.y));
    } else {
        LOG_ERR(L"CISImageUtility::initializeLibrary() error.");
    }

    const int32_t bw = b.right - b.left, bh = b.top - b.bottom;
    // The item's size in pixels at the requested resolution, needed to turn marker pixels back
    // into world units. Where 2540 units measure one inch, an inch at 200 dpi gives 200 pixels and
    // s = 2540 / 200 = 12.7.
    const int64_t wp = int64_t(std::trunc(dc.GetScale().LuToTwips(bw) / 1440.0 * dpi));
    const int64_t hp = int64_t(std::trunc(dc.GetScale().LuToTwips(bh) / 1440.0 * dpi));
    // The large number stands for no scale yet. An axis shorter than one pixel contributes
    // nothing, the smaller of two usable scales wins, and with none the markers are skipped.
    double s = wp < 1 ? 2147483647.0 : double(bw) / double(wp);
    if (hp > 0)
        s = std::min(s, double(bh) / double(hp));
    if (s == 2147483647.0)
        return;
    for (const JsonAttachment& m : ParseAttachmentPositions(reply))
        HandleAttachmentPosition(dc, m, s);
}
