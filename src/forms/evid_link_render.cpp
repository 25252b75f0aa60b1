// Evidence-link items drawn: the prompt in form entry, a kept preview of the linked
// scene on screen, a fresh rendering for printing and off-screen pictures, and the
// image with its link on PDF pages.
#include <algorithm>
#include <climits>
#include <cmath>

#include "capture/image/is_image.h"
#include "core/res_string.h"
#include "core/resource_path.h"
#include "drawing/layer.h"
#include "figures/closed_figures.h"
#include "drawing/workbook.h"
#include "forms/diagram_view.h"
#include "forms/fi_evid_link.h"
#include "forms/form_services.h"
#include "platform/gdi/gdi_objects.h"
#include "shapes/broadcast.h"
#include "shapes/drawing_context.h"
#include "shapes/text_style.h"

namespace {

// Reads a whole number from the profile. The default is passed along as text for a missing key and
// is used again when the value does not start with a number; "200dpi" still gives 200.
int SettingInt(const wchar_t* section, const wchar_t* key, int def)
{
    const std::wstring v = FormGlobals().GetProfileString(section, key, std::to_wstring(def));
    wchar_t* end = nullptr;
    const long n = wcstol(v.c_str(), &end, 10);
    // A long may be wider than an int, so the number is clamped before it is narrowed.
    return end == v.c_str() ? def : int(std::clamp<long>(n, INT_MIN, INT_MAX));
}

// The first flag word's mark of a scene printed as "Photo Page".
constexpr uint32_t kPhotoPageFlag = 0x2000;

// Empty means that neither side has any extent. A rectangle 500 wide and 0 high, such as the
// bounds of a level line, is not empty, so code that divides by a side has to check that side
// itself.
bool IsEmptyRect(const WorldRect& r)
{
    return r.right - r.left <= 0 && r.top - r.bottom <= 0;
}

// Twips to 1/2540 inch; out of range gives the smallest 32-bit integer.
int32_t TwipsToHimetric(int64_t twips)
{
    // Multiplying first, in 64 bits, avoids overflow and truncates only once: 720 twips give 1270.
    const int64_t v = twips * 2540 / 1440;
    return v < INT_MIN || v > INT_MAX ? INT_MIN : int32_t(v);
}

// Fits a source size into a box, rounding the scaled side half toward zero.
SIZE FitSize(int sw, int sh, int bw, int bh)
{
    // A source without a usable size takes the whole box.
    if (sw <= 0 || sh <= 0)
        return SIZE{bw, bh};
    // The smaller ratio decides. For 400 x 300 in a box of 200 x 200 the ratios are 0.5 and 0.67,
    // so the width fills the box and the height becomes 150.
    const double rw = double(bw) / sw, rh = double(bh) / sh;
    SIZE out{bw, bh};
    if (rw <= rh)
        out.cy = LONG(RoundHalfTowardZero(sh * rw));
    else
        out.cx = LONG(RoundHalfTowardZero(sw * rh));
    // A very thin source can round to nothing: 1000 x 1 in 100 x 100 would be 0.1 high. It then
    // gets the whole box instead of a zero side.
    return out.cx <= 0 || out.cy <= 0 ? SIZE{bw, bh} : out;
}

// The first picture shape of a scene, layers and shapes in order.
kShape* FirstPicture(kDrawing& scene)
{
    for (kLayer* layer : scene.GetLayers())
        for (kShape* s : layer->GetShapes().Shapes())
            if (s && IsKindOfNamed(*s, "kImage"))
                return s;
    return nullptr;
}

} // namespace

bool fiEvidLink::RenderLinkedImage(kFormDocument* document, kDrawing& scene, SIZE size, CISImageEx& image,
                                   std::wstring& error)
{
    // A scene of another type is refused before the buffer is touched. Past this point the old
    // image is gone, even when the call fails.
    if (scene.GetSceneType() != 10)
        return false;
    image.FreeImage();
    kShape* picture = FirstPicture(scene);
    if (!picture)
        return false;
    const bool ok = EvidLinkHost().CreateAnnotatedImage(document, scene, *picture, size, image, error);
    // The message goes to the picture whether or not the image was made; the result is already
    // held in ok.
    kBroadcastResources record;
    picture->Ntfy_Broadcast(L"FRIMGMEM", L"", record);
    return ok;
}

// Tries the custom image tag, then the linked attachment or the named master attachment. A tag
// that matches nothing falls through to the others. The caption is filled in only on the way
// through the linked attachment, so callers should pass it in empty.
kDrawing* fiEvidLink::FindLinkedScene(kFormDocument* document, std::wstring* caption) const
{
    if (!document)
        return nullptr;
    kEvidLinkHost& host = EvidLinkHost();
    const std::wstring tag = GetProperty(EvidProp::CustomImageTag);
    if (!tag.empty()) {
        // Only the tag is lowered, so the workbook's name has to be in lower case already: the tag
        // "Front" finds a workbook named "*front".
        const std::wstring key = L"*" + GlobalUtil::ToLower(tag);
        for (kWrkBk* wb : host.Attachments(document))
            if (wb && wb->GetProperty(ItemProp::Name) == key && wb->GetSceneCount() > 0)
                return wb->GetSceneAt(0);
    }
    const std::wstring master = GetProperty(EvidProp::MasterAttachment);
    if (master.empty()) {
        kWrkBk* wb = document->FindAttachmentWorkbook(GetProperty(ItemProp::LinkEvidGuid));
        if (!wb)
            return nullptr;
        if (caption && HasItemFlag(ItemFlag::ShowSrcName)) {
            kResourcePath location;
            if (location.SetPath(wb->GetProperty(EvidProp::File)))
                *caption = location.GetFileName();
        }
        return wb->GetSceneCount() > 0 ? wb->GetSceneAt(0) : nullptr;
    }
    for (kWrkBk* wb : host.MasterAttachments(document))
        if (wb && wb->GetProperty(ItemProp::Name) == master && wb->GetSceneCount() > 0)
            return wb->GetSceneAt(0);
    return nullptr;
}

// Picks one way of drawing and returns from it: the plain item in the designer, the prompt for an
// empty field in form entry, then PDF, the screen preview, and last printing or off-screen output.
// The caption is drawn before the last three and makes their area smaller, so it has to stay ahead
// of them.
void fiEvidLink::Draw(SDC& dc)
{
    const bool designer = dc.m_interactive && !dc.m_formEntry && !dc.m_pdfTarget && !dc.m_offscreen;
    if (designer) {
        formItem::Draw(dc);
        return;
    }
    kFormDocument* document = EvidLinkHost().DocumentOf(dc);
    if (document && EvidLinkHost().IsReadOnly(document))
        dc.m_grayInactiveLayers = 0;
    std::wstring caption;
    kDrawing* scene = FindLinkedScene(document, &caption);
    // A missing scene gets an empty rectangle, so the test below covers both no scene and a scene
    // without content.
    const WorldRect sceneBounds = scene ? scene->GetBounds() : WorldRect{};
    if (dc.m_formEntry && IsEmptyRect(sceneBounds)) {
        std::wstring prompt = GetProperty(ItemProp::PromptText);
        if (prompt.empty() && HasItemFlag(ItemFlag::MouseResponsive))
            prompt = LoadResString(8421);
        if (!prompt.empty()) {
            // The prompt is drawn by lending it to the item as its own text. The old text has to
            // go back afterwards, or the prompt would remain as the item's value.
            const std::wstring previous = GetText();
            SetItemText(prompt);
            kCfWrap::Draw(dc);
            SetItemText(previous, false);
        }
        return;
    }
    if (!scene || !document)
        return;
    WorldRect area = GetBounds();
    if (IsEmptyRect(area))
        return;
    if (!caption.empty()) {
        // The caption: a temporary text box over the whole field, bottom-aligned in a
        // smaller face, black on nothing; its laid-out height comes off the area.
        kCfWrap box(new cfRect(area));
        box.GetStyle().ClearFill();
        box.GetStyle().SetLineColor(viColor(viColor::kNone));
        ksText* t = box.EnsureTextElement(nullptr, {});
        LOGFONTW font;
        InitDefaultLogFont(font);
        // A negative height asks GDI for the height of the characters and not of the whole line
        // cell.
        font.lfHeight = -160;
        t->SetFont(font);
        t->SetAlign(0, 2);
        t->SetTextColor(viColor(0));
        t->SetBkColorOwn(viColor(viColor::kNone));
        t->SetMargin(3);
        t->SetText(caption);
        box.kCfWrap::Draw(dc);
        // Read after the box was drawn. Without a layout the area keeps its full height and the
        // picture may share the caption's space.
        if (const ksTextLayout* laid = t->GetLayout()) {
            // Takes the highest and lowest corner, whatever their order. A caption 300 units high
            // raises a lower edge of -5000 to -4700.
            int32_t top = laid->corners.pt[0].y, bottom = top;
            for (const SPoint& p : laid->corners.pt) {
                top = std::max(top, p.y);
                bottom = std::min(bottom, p.y);
            }
            area.bottom += top - bottom;
        }
    }
    const DgmScale& scale = dc.GetScale();
    // Measured after the caption took its share, so the pixel sizes below fit the space that is
    // left.
    const int32_t twW = scale.LuToTwips(area.right - area.left), twH = scale.LuToTwips(area.top - area.bottom);

    if (kFormPdfTarget* pdf = FormPdfTargetOf(dc)) {
        if (IsEmptyRect(sceneBounds))
            return;
        const int dpi = SettingInt(L"ImageConversion_Pdf", L"ResolutionDpi", 200);
        // The placement in page points: an output counting hundredths of a millimetre is
        // converted; otherwise the field lies where the page's diagram views lie.
        int64_t x = 0, y = 0, w = 0, h = 0;
        FormPdfPlacement(dc, area, x, y, w, h);
        // 2540 units make 72 points. Heights are negative here and page points count downward,
        // hence the absolute values: a top of -2540 and a bottom of -5080 give y 72 and h 72.
        // Width and height are differences of converted edges, so fields that touch still touch
        // after rounding.
        if (dc.GetMapMode() == MM_HIMETRIC) {
            x = int64_t(area.left) * 72 / 2540;
            y = std::llabs(int64_t(area.top) * 72 / 2540);
            w = int64_t(area.right) * 72 / 2540 - x;
            h = std::llabs(int64_t(area.bottom) * 72 / 2540) - y;
        }
        const std::wstring guid = GetProperty(ItemProp::LinkEvidGuid).substr(0, 260);
        kShape* picture = scene->GetSceneType() == 10 ? FirstPicture(*scene) : nullptr;
        CBitmap annotated;
        bool placed = false;
        if (picture) {
            // A photograph with its drawing at the output's resolution, keeping its
            // proportions, centred; it links only from photo pages.
            const SIZE pixels{LONG(RoundHalfTowardZero(twW / 1440.0 * dpi)),
                              LONG(RoundHalfTowardZero(twH / 1440.0 * dpi))};
            CISImageEx image;
            std::wstring error;
            if (EvidLinkHost().CreateAnnotatedImage(document, *scene, *picture, pixels, image, error) &&
                !image.IsEmpty() && image.ToBitmap(annotated) == 0) {
                const SIZE bs = annotated.GetSize();
                // A bitmap of 400 x 300 in a placement of 300 x 300 points becomes 300 x 225 and
                // moves down by 37 to sit in the middle.
                const SIZE fit = FitSize(bs.cx, bs.cy, int(w), int(h));
                const int left = int(x + (w - fit.cx) / 2), top = int(y + (h - fit.cy) / 2);
                pdf->DrawBitmap(annotated, left, top, fit.cx, fit.cy);
                kDrawing* page = dc.m_workbook ? dc.m_workbook->FindSceneById(dc.m_sceneId) : nullptr;
                if (page && (page->FlagWord & kPhotoPageFlag) && !guid.empty())
                    pdf->AddLink(left, top, fit.cx, fit.cy, guid);
                // Set even when no link was added, or the fallback below would draw over the
                // picture.
                placed = true;
            }
        }
        if (!placed) {
            // Any other scene, or a picture that failed: the scene's own rendering over
            // the whole placement, always linked.
            std::unique_ptr<CBitmap> bitmap = scene->RenderToBitmap(24, int16_t(std::clamp(dpi, 1, 2400)),
                                                                    TwipsToHimetric(twW), TwipsToHimetric(twH), 0,
                                                                    0, nullptr, 0, &sceneBounds, dc.m_document,
                                                                    dc.m_attachments);
            if (bitmap) {
                pdf->DrawBitmap(*bitmap, int(x), int(y), int(w), int(h));
                if (!guid.empty())
                    pdf->AddLink(int(x), int(y), int(w), int(h), guid);
            }
        }
        kBroadcastResources record;
        scene->Ntfy_Broadcast(L"FRIMGMEM", L"", record);
        return;
    }

    if (!dc.m_offscreen && !dc.IsPrinting()) {
        DrawPreview(dc, *scene, area);
        return;
    }
    // Printing and off-screen pictures: image scenes only, at the output's size.
    if (scene->GetSceneType() != 10 || IsEmptyRect(sceneBounds))
        return;
    // The mapping can turn the vertical axis round, so the device sides are taken as absolute
    // values.
    RECT device{area.left, area.top, area.right, area.bottom};
    dc.LPtoDP(&device);
    int w = std::abs(int(device.right - device.left)), h = std::abs(int(device.bottom - device.top));
    SIZE want{w, h};
    if (!dc.m_offscreen) {
        const int S = SettingInt(L"Image", L"PrtResizeMax", 2100);
        if (w > 0 && h > 0) {
            // The smaller factor wins, which brings the longer side to S and also enlarges small
            // fields: 600 x 300 with S 2100 has the factors 3.5 and 7 and becomes 2100 x 1050.
            if (double(S) / h > double(S) / w)
                want = SIZE{S, LONG(RoundHalfTowardZero(double(h) * S / w))};
            else
                want = SIZE{LONG(RoundHalfTowardZero(double(w) * S / h)), S};
        }
        if (w <= 0 || h <= 0 || want.cx <= 0 || want.cy <= 0)
            want = SIZE{S, S};
    }
    // Off-screen sizes come straight from the device and skip the fallback above, so a zero side
    // ends here, as does one over 16384.
    if (want.cx <= 0 || want.cy <= 0 || want.cx > 16384 || want.cy > 16384)
        return;
    CISImageEx image;
    std::wstring error;
    if (!RenderLinkedImage(document, *scene, want, image, error) || image.IsEmpty())
        return;
    // Back in the drawing's own units: the image's size in pixels serves only for its proportions.
    const SIZE fit = FitSize(int(image.GetWidth()), int(image.GetHeight()), area.right - area.left,
                             area.top - area.bottom);
    const int32_t cx = area.left + (area.right - area.left) / 2, cy = area.bottom + (area.top - area.bottom) / 2;
    // The lower edge is counted from the upper one, not from the centre, so an odd height stays
    // exact: 75 gives 37 above and 38 below.
    image.StretchDraw(&dc, RECT{cx - fit.cx / 2, cy + fit.cy / 2, cx - fit.cx / 2 + fit.cx, cy + fit.cy / 2 - fit.cy});
}

// Keeps a scaled copy of the scene between paints and makes it anew when the scene's change
// counter has moved on. The scene itself is never scaled or shifted.
void fiEvidLink::DrawPreview(SDC& dc, kDrawing& scene, const WorldRect& area)
{
    if (!m_preview || m_previewStamp != scene.GetChangeCounter()) {
        // Dropped before the checks below, so that a scene that became empty does not go on
        // showing its old picture.
        DropPreview();
        const WorldRect sb = scene.GetBounds();
        if (IsEmptyRect(sb))
            return;
        const double sx = sb.right - sb.left < 1 ? 2147483647.0 : double(area.right - area.left) / (sb.right - sb.left);
        const double sy = sb.top - sb.bottom < 1 ? 2147483647.0 : double(area.top - area.bottom) / (sb.top - sb.bottom);
        const double s = std::min(sx, sy);
        if (s == 2147483647.0)
            return;
        std::unique_ptr<kShape> copy(scene.Clone());
        auto* preview = dynamic_cast<kDrawing*>(copy.get());
        if (!preview)
            return;
        // The cast has succeeded, so ownership passes from copy to m_preview. Until here copy
        // would have freed the clone on the early return.
        copy.release();
        m_preview.reset(preview);
        m_previewStamp = scene.GetChangeCounter();
        m_preview->ApplyTextHeightProperty();
        kBroadcastResources record;
        m_preview->Ntfy_Broadcast(L"FIX_TEXT_HEIGHT", L"", record);
        m_preview->Scale(s);
        // The centre of the scene's bounds scaled as the shapes' points are.
        SPoint lo(sb.left, sb.bottom), hi(sb.right, sb.top);
        lo.Scale(s);
        hi.Scale(s);
        // The difference is taken in 64 bits, as corners far apart could overflow 32.
        const int32_t ncx = int32_t(lo.x + (int64_t(hi.x) - lo.x) / 2);
        const int32_t ncy = int32_t(lo.y + (int64_t(hi.y) - lo.y) / 2);
        const int32_t acx = area.left + (area.right - area.left) / 2;
        const int32_t acy = area.bottom + (area.top - area.bottom) / 2;
        m_preview->Offset(acx - ncx, acy - ncy);
    }
    m_preview->DrawLayers(dc, 2);
}
