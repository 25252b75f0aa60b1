/*
 * Implements three wrapped-figure kinds that lean on kCfWrap for most of their behaviour and add a
 * little state or drawing of their own. The lasso keeps two paths, one for each overlay button,
 * and sends button messages through FigureUi() as it is added, selected, dragged, invalidated and
 * removed. The paths must be set before the buttons are created, because each message is addressed
 * by path. The roof section adds a pitch that is stored, undoable and used to turn a plan area
 * into a surface area for the status text. The command button draws a frame, and for selection
 * swaps in a temporary bold look.
 */
#include "figures/lasso.h"

#include <cmath>

#include "core/res_string.h"
#include "figures/closed_figures.h"
#include "figures/figure_ui.h"
#include "figures/poly.h"
#include "platform/archive/archive.h"
#include "shapes/cmd_machine.h"
#include "shapes/dgm_scale.h"
#include "shapes/drawing_context.h"
#include "shapes/events.h"
#include "shapes/handles.h"
#include "shapes/style_elements.h"
#include "shapes/text_style.h"

IMPLEMENT_SERIAL(kLasso, kCfWrap, 1)
IMPLEMENT_SERIAL(kRSect, kCfWrap, 1)
IMPLEMENT_SERIAL(kCmdBtn, kCfWrap, 1)

namespace {

constexpr int kScrollBarHeight = 17;  // SM_CYHSCROLL in device pixels

// A path is set once it names a drawing.
bool PathSet(const kShapePath& p)
{
    return p.sceneId != 0;
}

} // namespace

// ---- kLasso ----------------------------------------------------------------------

kLasso::kLasso(cfRect* rect) : kCfWrap(rect) {}

// Only the wrapped figure is copied. Both button paths start out default-constructed, so a clone
// does not answer for the buttons of its source; it gets paths of its own when it is added to a
// document.
kLasso::kLasso(const kLasso& other) : kCfWrap(other) {}

void kLasso::Serialize(CArchive& ar)
{
    // One byte goes ahead of the base data when storing, and the loading branch handles a byte at
    // the same place. Both branches must keep the same order or everything after it is read out of
    // step.
    if (ar.IsStoring()) {
        SerializeByte(ar, 1);
        kCfWrap::Serialize(ar);
        return;
    }
    SerializeByte(ar, 0);
    kCfWrap::Serialize(ar);
}

kShape* kLasso::Clone() const
{
    return new kLasso(*this);
}

void kLasso::SetPaths(const kShapePath& record)
{
    // The two paths differ only in partId: the print button keeps the record's own part and the
    // export button takes part 1. Ntfy_CmdBtn relies on this difference to tell the buttons apart.
    PrintButtonPath = record;
    ExportButtonPath = record;
    ExportButtonPath.partId = 1;
}

void kLasso::CreateButtons(kToolContext& context)
{
    const struct {
        const kShapePath* path;
        uint32_t caption;
        uint32_t tip;
    } buttons[] = {{&PrintButtonPath, 124, 126}, {&ExportButtonPath, 122, 125}};
    for (const auto& b : buttons) {
        // Caption and tip travel in one string in the form caption|0|tip, and ownership of that
        // string passes to the message call.
        auto text = std::make_unique<std::wstring>(LoadResString(b.caption) + L"|0|" + LoadResString(b.tip));
        FigureUi().SendButtonMessage(context, LassoMsg::CreateButton, 0, *b.path, std::move(text));
    }
}

void kLasso::ShowButtons(kToolContext& context, bool show)
{
    // A path without a scene id has never been set, so no button can exist under it and no message
    // is sent. This lets selection and drag notifications arrive before the lasso has been placed.
    for (const kShapePath* p : {&PrintButtonPath, &ExportButtonPath})
        if (PathSet(*p))
            FigureUi().SendButtonMessage(context, LassoMsg::ShowButton, show ? 1 : 0, *p, nullptr);
}

void kLasso::RemoveButtons(kToolContext& context)
{
    for (const kShapePath* p : {&PrintButtonPath, &ExportButtonPath})
        FigureUi().SendButtonMessage(context, LassoMsg::RemoveButton, 0, *p, nullptr);
}

void kLasso::Ntfy_OverlayButton(int index)
{
    // Index 0 means print; every other index is treated as export.
    const kShapePath& p = index == 0 ? PrintButtonPath : ExportButtonPath;
    // The message carries its own heap copy of the path, so its handling does not depend on this
    // lasso's member staying unchanged.
    FigureUi().PostMainMessage(index == 0 ? LassoMsg::PrintArea : LassoMsg::ExportArea,
                               std::make_unique<kShapePath>(p));
}

void kLasso::Ntfy_CmdBtn(const event_cmdBtn& e)
{
    // The event names a button by four numbers in the order scene, layer, shape, part. The vectors
    // compare equal only if the length and all four values match, so events for other buttons fall
    // through without effect.
    const auto named = [&](const kShapePath& p) {
        return e.path == std::vector<uint32_t>{uint32_t(p.sceneId), uint32_t(p.layerId), uint32_t(p.shapeId),
                                               uint32_t(p.partId)};
    };
    if (named(PrintButtonPath))
        Ntfy_OverlayButton(0);
    else if (named(ExportButtonPath))
        Ntfy_OverlayButton(1);
}

void kLasso::Ntfy_Deselected(kToolContext& context)
{
    ClearHandles();
    ShowButtons(context, false);
}

ksDragTracker* kLasso::Ntfy_DragBegin(event_mouse& e)
{
    // The buttons are hidden for the length of the drag and Ntfy_DragEnd brings them back. An
    // event without a tool context skips the button step, but the base class still starts its
    // tracker.
    if (kToolContext* ctx = e.GetToolContext())
        ShowButtons(*ctx, false);
    return kCfWrap::Ntfy_DragBegin(e);
}

void kLasso::Ntfy_HandleDragStart(kToolContext& context)
{
    ShowButtons(context, false);
}

void kLasso::Ntfy_DragEnd(event_mouse& e, kCmdMachine& m)
{
    if (kToolContext* ctx = e.GetToolContext())
        ShowButtons(*ctx, true);
    kCfWrap::Ntfy_DragEnd(e, m);
}

void kLasso::Ntfy_AddedToDocument(kToolContext& context, const kShapePath& record)
{
    // Paths come first, since the query, the creation and the showing below all use them. The
    // export button stands for the pair: both are created and removed together, so asking for one
    // is enough to avoid making duplicates.
    SetPaths(record);
    if (!FigureUi().SendButtonMessage(context, LassoMsg::HasButton, 0, ExportButtonPath, nullptr))
        CreateButtons(context);
    ShowButtons(context, true);
}

void kLasso::Ntfy_ReaddedToDocument(kToolContext& context, const kShapePath& record)
{
    // Works like Ntfy_AddedToDocument but does not ask for the buttons to be shown; a later
    // Ntfy_Show or Ntfy_Select does that.
    SetPaths(record);
    if (!FigureUi().SendButtonMessage(context, LassoMsg::HasButton, 0, ExportButtonPath, nullptr))
        CreateButtons(context);
}

void kLasso::RemoveCompanionShape(kToolContext& context)
{
    // The buttons are removed while this lasso's paths still name them, before the base class does
    // its own removal.
    RemoveButtons(context);
    kCfWrap::RemoveCompanionShape(context);
}

void kLasso::InvalidateExtent(kToolContext& context)
{
    // With a drawing context the measured extent is used, which for an interactive context
    // includes the strip added in GetExtent. Without one nothing can be measured, so the plain
    // bounds have to do.
    if (context.dc)
        InvalidateShapeRect(context, GetExtent(*context.dc, false));
    else
        InvalidateShapeRect(context, GetBounds());
}

void kLasso::InvalidateAt(const kShapePath& record, kToolContext& context)
{
    InvalidateExtent(context);
    // Paths already set are kept; the record fills them in only if no notification has done so
    // yet. Missing buttons are then created, the reverse of Invalidate, which takes existing ones
    // away.
    if (!PathSet(ExportButtonPath))
        SetPaths(record);
    if (!FigureUi().SendButtonMessage(context, LassoMsg::HasButton, 0, ExportButtonPath, nullptr))
        CreateButtons(context);
}

void kLasso::Invalidate(kToolContext& context)
{
    if (FigureUi().SendButtonMessage(context, LassoMsg::HasButton, 0, ExportButtonPath, nullptr))
        RemoveButtons(context);
    InvalidateExtent(context);
}

WorldRect kLasso::GetExtent(SDC& dc, bool remeasure) const
{
    WorldRect r = kCfWrap::GetExtent(dc, remeasure);
    // On an interactive context the top grows by two scroll bar heights, 34 device pixels,
    // converted to world units. At 10 world units per pixel that is 340 units. Saturation keeps a
    // top near the integer limit from wrapping round.
    if (dc.m_interactive)
        r.top = SaturatingAdd(r.top, int64_t(std::llround(2.0 * kScrollBarHeight * dc.GetWorldPerPixel())));
    return r;
}

// ---- kRSect ----------------------------------------------------------------------

void kRSect::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, 1);
        kCfWrap::Serialize(ar);
        // Pitch follows the base data here and in the loading branch below; the two must stay in
        // the same order.
        ar << Pitch;
        return;
    }
    SerializeByte(ar, 0);
    kCfWrap::Serialize(ar);
    ar >> Pitch;
}

void kRSect::SerializeBody(CArchive& ar)
{
    // The body form also holds the pitch, because Exec_Command takes its undo snapshot from the
    // body. Without it, undoing a pitch change would bring back the figure but not the pitch.
    kCfWrap::SerializeBody(ar);
    if (ar.IsStoring())
        ar << Pitch;
    else
        ar >> Pitch;
}

void kRSect::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    std::wstring word = e.command;
    for (auto& c : word)
        c = wchar_t(std::towupper(c));
    if (word == L"SETDIMENSION" && e.value1 == L"_pitch_") {
        // The snapshot has to be taken before the assignment below, so that the undo command holds
        // the old pitch.
        SnapshotPtr snap = SaveBodyToMemory();
        Pitch = uint16_t(e.number1);
        // Without a snapshot the pitch still changes; only the undo step is lost.
        if (snap && !snap->empty())
            m.AddCommand(new kCmdMorphPosition(m.GetOwner(), m.GetPath(), std::move(snap), e.value2));
        return;
    }
    kCfWrap::Exec_Command(e, m);
}

std::wstring kRSect::Qry_DimensionString() const
{
    std::wstring s = kCfWrap::Qry_DimensionString();
    if (!s.empty())
        s += L";";
    // Uses the same _pitch_ key that Exec_Command accepts, joined by a semicolon only when the
    // base class gave some text.
    s += L"_pitch_=" + std::to_wstring(Pitch);
    return s;
}

void kRSect::BuildHandles(SDC& dc, std::vector<std::unique_ptr<CHandlePoint>>& out) const
{
    kCfWrap::BuildHandles(dc, out);
    // For polygon figures the handles with cursor priority 2 are dropped after the base class has
    // built the full list; other figures keep all of theirs.
    if (dynamic_cast<const cfPolyg*>(GetFigure()))
        std::erase_if(out, [](const std::unique_ptr<CHandlePoint>& h) { return h->cursorPriority == 2; });
}

std::wstring kRSect::GetAreaStatusText(const DgmScale& scale, bool metric) const
{
    const std::wstring dims = Qry_DimensionString();
    double area = 0;
    if (size_t at = dims.find(L"_area_="); at != std::wstring::npos) {
        // The key _area_= is seven characters long, so the number starts at + 7 and runs to the
        // next semicolon, line break or end of string. From _area_=10000;_pitch_=12 this reads
        // 10000. A missing, negative or non-finite area counts as 0.
        const size_t from = at + 7;
        const size_t to = dims.find_first_of(L";\r\n", from);
        area = std::wcstod(dims.substr(from, to == std::wstring::npos ? std::wstring::npos : to - from).c_str(), nullptr);
        if (!std::isfinite(area) || area < 0)
            area = 0;
    }
    // The area is handled as the side of an equal square, so the scale can convert it as a length.
    // The pitch is rise per 12 of run: area 10000 and pitch 12 give s = 100, a slope length of
    // 141.4, and a new side of about 118.9, whose square is about 14142.
    double s = std::sqrt(area);
    if (Pitch) {
        const double p = Pitch;
        s = std::sqrt(s * std::sqrt((p / 12 * s) * (p / 12 * s) + s * s));
    }
    const int targetKind = metric ? 3 : 2;
    // Rounded half away from zero (s is never negative).
    const int32_t L = std::isfinite(s) ? int32_t(std::min(std::floor(s + 0.5), 2147483647.0)) : 0;
    double v = scale.LuToWorld(L);
    // The unit factor applies to a length, so it must come before the squaring that turns v back
    // into an area.
    if (scale.worldUnit != targetKind)
        v *= DgmScale::WorldUnitSize(scale.worldUnit) / DgmScale::WorldUnitSize(targetKind);
    v *= v;
    wchar_t buf[64];
    std::swprintf(buf, 64, metric ? L"%.2f" : L"%.1f", v);
    std::wstring text = buf;
    // Trailing zeros go, then a bare point: 12.50 becomes 12.5 and 100.0 becomes 100. The check
    // for a point protects the zeros of a whole number.
    if (text.find(L'.') != std::wstring::npos) {
        while (!text.empty() && text.back() == L'0')
            text.pop_back();
        if (!text.empty() && text.back() == L'.')
            text.pop_back();
    }
    const std::wstring word = LoadResString(text == L"1" ? (metric ? 5862 : 5876) : (metric ? 5864 : 5875));
    std::wstring out = LoadResString(7210);
    if (size_t at = out.find(L"%1"); at != std::wstring::npos)
        out.replace(at, 2, text);
    if (size_t at = out.find(L"%2"); at != std::wstring::npos)
        out.replace(at, 2, word);
    return out;
}

void kRSect::AppendStatusText(std::wstring& out, const DgmScale& scale) const
{
    if (GetStyle().FindDrawTracker() || GetStyle().FindDragTracker()) {
        kCfWrap::AppendStatusText(out, scale);
        return;
    }
    // An unset measurement callback means US units.
    const auto& metric = DgmScale::Environment().isMetric;
    out += GetAreaStatusText(scale, metric && metric());
}

// ---- kCmdBtn ---------------------------------------------------------------------

kCmdBtn::kCmdBtn(const WorldRect& rect) : kCfWrap(new cfRect(rect))
{
    GetStyle().SetLineColorRGB(COLORREF(-1), 0);
    GetStyle().SetFillColorRGB(0xC0C0C0, 1, 0);
}

void kCmdBtn::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, 1);
        kCfWrap::Serialize(ar);
        return;
    }
    SerializeByte(ar, 0);
    kCfWrap::Serialize(ar);
}

void kCmdBtn::Draw(SDC& dc)
{
    const WorldRect b = GetBounds();
    dc.DrawButtonFrame(RECT{b.left, b.top, b.right, b.bottom});
    kCfWrap::Draw(dc);
}

void kCmdBtn::DrawSelection(SDC& dc)
{
    ksText* t = GetTextElement();
    ksFill* fill = GetFill();
    // Everything the temporary look may touch is saved before the first change. Text and fill may
    // each be missing, and then their saved values are unused defaults.
    const LOGFONTW savedFont = t ? t->Font : LOGFONTW{};
    const uint8_t savedInclude = t ? t->IncludeBits : 0;
    const uint16_t savedPattern = fill ? fill->Pattern : 0;
    const auto savedColors = fill ? fill->ColorList : decltype(fill->ColorList){};
    const uint8_t savedFlags = GetStyle().FlagBits;
    if (t) {
        LOGFONTW f = t->Font;
        // When bit 16 is not set, the local font is filled with defaults before it is made bold.
        if (!(t->IncludeBits & 16))
            InitDefaultLogFont(f);
        f.lfWeight = 700;
        t->SetFont(f);
        t->InvalidateLayout();
    }
    GetStyle().SetFillColorRGB(0xC0C0C0, 1, 0);
    kCfWrap::Draw(dc);
    // Drawing leaves the stored fill and font as they were.
    if (t) {
        t->Font = savedFont;
        t->IncludeBits = savedInclude;
        // The layout measured with the bold font must not outlive this call, so it is discarded
        // again once the old font is back.
        t->InvalidateLayout();
    }
    if (fill) {
        fill->Pattern = savedPattern;
        fill->ColorList = savedColors;
    }
    GetStyle().FlagBits = savedFlags;
}
