// Rich-text fields: rendering cache, text and strip rectangles, placeholder and
// continuation note, SETTEXT, links, insertion and the answers to the form machinery.
#include "forms/fi_rich_text.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "core/res_string.h"
#include "core/text_util.h"
#include "drawing/layer.h"
#include "figures/closed_figures.h"
#include "figures/rounded_wrap.h"
#include "forms/fe_item.h"
#include "forms/form_services.h"
#include "platform/archive/archive.h"
#include "platform/richtext/rtf.h"
#include "shapes/cmd_machine.h"
#include "shapes/drawing_context.h"
#include "shapes/shape_property_table.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

// Shows rich text held as RTF in the field's text element by way of a cached metafile, keyed by
// the exact text and the text rectangle. GetTextRect supplies the geometry, RenderToMetafile fills
// the cache and keeps the position where the text continues, and PlayCache paints the result. On
// screen Draw renders again whenever the key no longer fits; for output it only replays what is
// already cached. SETTEXT and InsertText store the RTF and its plain length together and then drop
// the cache. Each on-screen path of Draw can leave a focus rectangle behind, which
// Qry_RenderedRect hands out.
IMPLEMENT_SERIAL(fiRichText, formItem, 1)

using namespace FormItemUtil;

// Optional hook: Draw tests it before calling, so with none set a document counts as editable.
std::function<bool(const SDC&)> fiRichText::DocumentReadOnly;

namespace {

// The figure's own rectangle (the shape's bounds add the outline and a unit).
WorldRect RichTextFigureRect(const kCfWrap& shape)
{
    return shape.GetFigure() ? shape.GetFigure()->GetBoundRect() : shape.GetBounds();
}

// A text box on a rectangle with no fill and no outline, drawn once; answers the box
// the text was laid out in (all zero when nothing was laid out).
WorldRect DrawNote(SDC& dc, const WorldRect& rect, const std::wstring& text, int32_t fontHeight, int32_t weight,
                   COLORREF colour)
{
    kCfWrap box(new cfRect(rect));
    box.GetStyle().ClearFill();
    box.GetStyle().SetLineColor(viColor(viColor::kNone));
    ksText* t = box.EnsureTextElement(nullptr, {});
    LOGFONTW font;
    InitDefaultLogFont(font);
    // The sign matters to LOGFONT: a negative height is a character height, a positive one a cell
    // height. Callers pass both kinds.
    font.lfHeight = fontHeight;
    font.lfWeight = weight;
    t->SetFont(font);
    t->SetAlign(1, 1);
    t->SetMargin(0);
    t->SetTextColor(viColor(int32_t(colour)));
    t->SetBkColorOwn(viColor(viColor::kNone));
    t->SetText(text);
    box.kCfWrap::Draw(dc);
    const ksTextLayout* laid = t->GetLayout();
    if (!laid || laid->lines.empty())
        return WorldRect{};
    // Grows a rectangle around the layout's four corners, starting from the first. World y points
    // up, so top takes the largest y: corners (0,0), (100,0), (100,40), (0,40) give left 0, top
    // 40, right 100, bottom 0.
    WorldRect r{laid->corners.pt[0].x, laid->corners.pt[0].y, laid->corners.pt[0].x, laid->corners.pt[0].y};
    for (const SPoint& p : laid->corners.pt) {
        r.left = std::min(r.left, p.x);
        r.right = std::max(r.right, p.x);
        r.top = std::max(r.top, p.y);
        r.bottom = std::min(r.bottom, p.y);
    }
    return r;
}

} // namespace

fiRichText::fiRichText(const kCfWrap& source) : formItem(source) {}

fiRichText::~fiRichText() = default;

// Image, key and positions go together. With the key text empty, no field that has text can match
// the cache, and a next position of -1 suppresses the continuation note.
void fiRichText::DropCache()
{
    m_cache = richtext::Metafile();
    m_cachedText.clear();
    m_cachedRect = RECT{0, 0, 0, 0};
    m_startChar = -1;
    m_nextChar = -1;
}

void fiRichText::XmlExchange(XmlCursor& xml, void* context, bool storing)
{
    formItem::XmlExchange(xml, context, storing);
    XmlExchangeKindCore(xml, L"fiRichTextCore", kSchema, storing);
    // A picture rendered from the contents before loading must not outlive them.
    if (!storing)
        DropCache();
}

// The schema byte comes before the base data in both directions. On loading, 0 or a number above
// kSchema throws before the base class reads anything.
void fiRichText::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        formItem::Serialize(ar);
        return;
    }
    const uint8_t schema = SerializeByte(ar, 0);
    if (schema == 0 || schema > kSchema)
        throw ArchiveException(ArchiveException::badSchema, "fiRichText schema");
    formItem::Serialize(ar);
    DropCache();
}

kShape* fiRichText::Clone() const
{
    // Only the kCfWrap part goes through the constructor; CopyFrom brings over the rest. The copy
    // then drops its cache and renders for itself.
    auto* copy = new fiRichText(static_cast<const kCfWrap&>(*this));
    copy->CopyFrom(*this);
    copy->DropCache();
    // A linked field's text is derived from another item, so the copy does not take it along.
    if (!GetProperty(ItemProp::LinkItem).empty())
        if (ksText* t = copy->GetTextElement())
            t->SetText(L"");
    return copy;
}

void fiRichText::ReleaseTransient()
{
    StateBits &= ~ItemMark::HeightFitted;
    formItem::ReleaseTransient();
}

void fiRichText::GetLocalizablePropertyIds(std::vector<uint16_t>& ids) const
{
    ids.insert(ids.end(), {ItemProp::Label, ItemProp::ToolTip});
}

void fiRichText::Qry_EditableProperties(const std::wstring&, std::vector<uint16_t>& ids,
                                        std::vector<std::pair<uint32_t, uint32_t>>& flags) const
{
    ids.insert(ids.end(), {1121, 17, 18, 21, 1122, 1101, 1102, 54, 84, 93, 88, 59, 1204, 1205, 1113, 1114, 1115});
    // Flags are found by name, and a name without a row in the flag table is left out.
    for (const wchar_t* n : {L"ReadOnly", L"ShellCheck", L"HideInFrmEditor", L"SuppressPrint", L"SuppressXmlOut",
                             L"SuppressXmlVal", L"ExcludeRowEmpty"})
        if (const ShapeFlagRow* row = FindFlagByName(n))
            flags.emplace_back(row->group, row->mask);
}

// ---- rectangles ------------------------------------------------------------------------

int32_t fiRichText::MarginTwips() const
{
    // Points to twips at 20 to the point, never less than 4 points: an empty property or "2" gives
    // 80, "10" gives 200.
    const std::wstring v = GetProperty(RichProp::MarginPts);
    return std::max(4, v.empty() ? 4 : GetPropertyInt(RichProp::MarginPts)) * 20;
}

int32_t fiRichText::HalfLineWeight() const
{
    return DrawnLineWeight() / 2;
}

// Insets the figure by margin and half the line, then splits 240 twips off the bottom as the
// note's strip. At one unit per twip, with an 80 margin and no line weight, a figure 1000 wide and
// 3000 high gives text from y 2920 down to 320 and a strip from 320 down to 80.
void fiRichText::GetTextRect(const DgmScale& scale, WorldRect& text, WorldRect& strip) const
{
    const WorldRect b = RichTextFigureRect(*this);
    const int32_t inset = scale.TwipsToLu(MarginTwips()) + HalfLineWeight();
    text = WorldRect{b.left + inset, b.top - inset, b.right - inset, b.bottom + inset};
    // Copied before the text's bottom is raised, so the strip keeps the inset left, right and
    // bottom edges.
    strip = text;
    text.bottom += scale.TwipsToLu(240);
    strip.top = text.bottom;
    // With this mark the text runs down to the figure's own edge, past the inset; the strip stays
    // where it was and the two overlap.
    if (StateBits & RichMark::EndsText)
        text.bottom = b.bottom;
}

void fiRichText::GetFrameRect(WorldRect& rect, const DgmScale& scale) const
{
    const WorldRect b = RichTextFigureRect(*this);
    // Half the text margin, so the frame lies between the outline and the text: a margin of 80
    // twips insets by 40.
    const int32_t inset = scale.TwipsToLu(MarginTwips()) / 2 + HalfLineWeight();
    rect = WorldRect{b.left + inset, b.top - inset, b.right - inset, b.bottom + inset};
}

bool fiRichText::Qry_NotEditable() const
{
    // A linked field counts as read-only because UpdateFromLinkedItem overwrites its text. The
    // answer decides on both the placeholder and the entry editor.
    return HasItemFlag(ItemFlag::ReadOnly) || !GetProperty(ItemProp::LinkItem).empty();
}

// ---- rendering -------------------------------------------------------------------------

int32_t fiRichText::RenderToMetafile(const DgmScale& scale, std::wstring& text, int32_t start, bool force)
{
    WorldRect r, strip;
    GetTextRect(scale, r, strip);
    text = GetText();
    const RECT key{r.left, r.top, r.right, r.bottom};
    // The cheap comparisons come first, so the texts are compared in full only when sizes and
    // rectangle agree. The start position is not in the key: a caller wanting another start must
    // pass force.
    if (!force && m_cachedText.size() == text.size() && m_cachedRect.left == key.left && m_cachedRect.top == key.top &&
        m_cachedRect.right == key.right && m_cachedRect.bottom == key.bottom && m_cachedText == text)
        return m_nextChar;
    DropCache();
    if (text.empty())
        return -1;
    const richtext::Document doc = richtext::ReadText(text);
    // The renderer takes twips; height is top minus bottom because world y points up.
    const int32_t width = scale.LuToTwips(r.right - r.left);
    const int32_t height = scale.LuToTwips(r.top - r.bottom);
    int32_t next = -1;
    richtext::Metafile meta = richtext::RenderToMetafile(doc, size_t(std::max(start, 0)), width, height, next);
    m_startChar = start;
    m_nextChar = next;
    // The key is stored only with a valid picture. After a failed rendering it stays empty, so the
    // next call tries again.
    if (meta.Valid()) {
        m_cache = std::move(meta);
        m_cachedText = text;
        m_cachedRect = key;
    }
    return next;
}

void fiRichText::PlayCache(SDC& dc, const WorldRect& rect) const
{
    cairo_t* cr = dc.GetCairo();
    if (!cr || !m_cache.Valid())
        return;
    // World y points up and device y down, so the corners may come out swapped. Device corners
    // (10,90) and (110,20) give x 10, y 20, width 100, height 70.
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    dc.LPtoDP(corners, 2);
    const double x = std::min(corners[0].x, corners[1].x), y = std::min(corners[0].y, corners[1].y);
    const double w = std::abs(corners[1].x - corners[0].x), h = std::abs(corners[1].y - corners[0].y);
    if (w <= 0 || h <= 0)
        return;
    m_cache.Play(cr, x, y, w, h);
}

void fiRichText::PaintContinuedNote(SDC& dc, const WorldRect& strip)
{
    DrawNote(dc, strip, LoadResString(8423), -160, 400, 0);
}

void fiRichText::DrawPlaceholder(SDC& dc, bool readOnlyDocument)
{
    const WorldRect b = RichTextFigureRect(*this);
    const DgmScale& scale = dc.GetScale();
    const int32_t h = b.top - b.bottom;
    int32_t radius = scale.TwipsToLu(200);
    int32_t font = scale.TwipsToLu(280);
    // Scales corner and letters down in a low field. At one unit per twip, a height of 500 gives
    // radius 100 and font 166; a height of 1000 keeps 200 and 280.
    if (radius > h / 5) {
        radius = h / 5;
        font = std::min(font, h / 3);
    }
    // A rounded frame without fill or outline; only an item without a line colour of
    // its own gets a grey one, so that the empty item still shows where it is.
    viColor line;
    if (!GetStyle().GetLineColor(line) || line.IsNone()) {
        const SPoint centre(b.left + (b.right - b.left) / 2, b.bottom + (b.top - b.bottom) / 2);
        kCfWrap frame(new cfRndRect(centre, b.right - b.left, b.top - b.bottom, 0.0, std::max(radius, 0)));
        // Works on a copy of the style, so the grey line set below never reaches the field itself.
        GetStyle().CopyTo(frame.GetStyle());
        frame.GetStyle().ClearFill();
        if (ksText* t = frame.GetTextElement())
            t->SetText(L"");
        frame.GetStyle().SetLineColor(viColor(0x808080));
        frame.GetStyle().SetLineWeight(uint16_t(std::max(scale.TwipsToLu(30), int32_t(DrawnLineWeight()))));
        frame.kCfWrap::Draw(dc);
    }
    const std::wstring text = readOnlyDocument ? std::wstring() : LoadResString(8419);
    // A read-only document gets no prompt. If nothing is laid out the answer is all zero, and so
    // is the focus rectangle made from it.
    const WorldRect laid = DrawNote(dc, b, text, std::max(font, 1), 700, 0x808080);
    // The focus marker: the laid-out text box, widened by a tenth of its height.
    const int32_t tenth = (laid.top - laid.bottom) / 10;
    m_focusRect = RECT{laid.left - tenth, laid.top, laid.right + tenth, laid.bottom};
}

void fiRichText::Draw(SDC& dc)
{
    {
        // The figure: fill and outline without the text element.
        kCfWrap figure(GetFigure() ? static_cast<closedFigure*>(GetFigure()->Clone()) : new cfRect(GetBounds()));
        GetStyle().CopyTo(figure.GetStyle());
        // The text element holds RTF source, which the base drawing would set as ordinary letters;
        // it is blanked in the temporary copy only.
        if (ksText* t = figure.GetTextElement())
            t->SetText(L"");
        figure.kCfWrap::Draw(dc);
    }
    // Comes before the text is read below, so that a change made through the link is what gets
    // compared with the cache.
    RefreshLink(dc);
    const DgmScale& scale = dc.GetScale();
    WorldRect textRect, strip;
    GetTextRect(scale, textRect, strip);
    const bool readOnlyDoc = DocumentReadOnly && DocumentReadOnly(dc);

    // Output means a non-interactive, offscreen or PDF context. A form-entry context takes the
    // on-screen path even then.
    const bool output = !dc.m_interactive || dc.m_offscreen || dc.m_pdfTarget != nullptr;
    if (output && !dc.m_formEntry) {
        // Nothing is rendered here: the picture and the next position must come from an earlier
        // RenderToMetafile call. For a PDF target the picture is not played, though the note still
        // is drawn.
        if (m_nextChar > 0)
            PaintContinuedNote(dc, strip);
        if (m_cache.Valid() && !dc.m_pdfTarget)
            PlayCache(dc, textRect);
        return;
    }

    const int32_t length = GetPropertyInt(RichProp::PlainLength);
    const std::wstring text = GetText();
    WorldRect frame;
    GetFrameRect(frame, scale);
    if (length == 0 && text.empty()) {
        // DrawPlaceholder sets the focus rectangle from its prompt; an empty field without a
        // prompt uses the frame instead.
        if (dc.m_formEntry && !Qry_NotEditable())
            DrawPlaceholder(dc, readOnlyDoc);
        else
            m_focusRect = RECT{frame.left, frame.top, frame.right, frame.bottom};
    } else if (!text.empty()) {
        const RECT key{textRect.left, textRect.top, textRect.right, textRect.bottom};
        // A changed text, or a field moved or resized since the last rendering, makes the picture
        // stale; it is then rendered from the first character.
        if (text != m_cachedText || key.left != m_cachedRect.left || key.top != m_cachedRect.top ||
            key.right != m_cachedRect.right || key.bottom != m_cachedRect.bottom) {
            DropCache();
            std::wstring out;
            RenderToMetafile(scale, out, 0, true);
        }
        if (m_cache.Valid()) {
            PlayCache(dc, textRect);
            if (m_nextChar > 0)
                PaintContinuedNote(dc, strip);
        }
        m_focusRect = RECT{frame.left, frame.top, frame.right, frame.bottom};
    }
    // Must come last, since the branches above set the rectangle. All zero makes Qry_RenderedRect
    // answer false.
    if (readOnlyDoc)
        m_focusRect = RECT{0, 0, 0, 0};
}

// ---- commands ------------------------------------------------------------------------

void fiRichText::Exec_Command(event_shapeAttrib& e, kCmdMachine& m)
{
    if (e.command != L"SETTEXT") {
        formItem::Exec_Command(e, m);
        return;
    }
    ksText* t = GetTextElement();
    // An unchanged text ends here, so it records no undo step and recalculates nothing.
    if (!t || e.value1 == GetText())
        return;
    kToolContext* ctx = e.GetToolContext();
    if (ctx && ctx->dc && ctx->window) {
        Invalidate(*ctx);
        // Taken before the text and its length change; a later snapshot would make undo restore
        // the new state.
        auto snapshot = SaveStateToMemory();
        t->SetText(e.value1);
        SetProperty(RichProp::PlainLength, std::to_wstring(e.number1));
        RecordMorph(m, std::move(snapshot), FormText::SetText());
    } else {
        // Without a drawing context and window the change is made directly, with no repaint and no
        // undo step.
        t->SetText(e.value1);
        SetProperty(RichProp::PlainLength, std::to_wstring(e.number1));
    }
    DropCache();
    // Dependents are recalculated last, when they can already read the new text.
    if (e.GetContext())
        RecalcDependents(*e.GetContext());
}

// ---- values and answers ---------------------------------------------------------------

std::wstring fiRichText::GetPlainText() const
{
    const std::wstring text = GetText();
    if (!GetTextElement() || text.empty())
        return {};
    return richtext::ReadText(text).PlainText();
}

std::wstring fiRichText::GetDataText() const
{
    // A FormatXml value of 1 hands out the RTF source; any other value gives the text parsed out
    // of it.
    return GetPropertyInt(RichProp::FormatXml) == 1 ? GetText() : GetPlainText();
}

bool fiRichText::CheckRequiredValue(kLayer*, std::wstring& message)
{
    message.clear();
    // A linked field passes unchecked, as the user cannot fill it in here.
    if (!GetProperty(ItemProp::LinkItem).empty())
        return true;
    std::wstring data = GetDataText();
    // White space does not count as a value: a text of blanks and line ends is treated as empty.
    data.erase(std::remove_if(data.begin(), data.end(), [](wchar_t c) { return std::iswspace(wint_t(c)) != 0; }),
               data.end());
    if (data.empty() && GetPropertyInt(ItemProp::ValidationRule) >= 32) {
        message = GetRequiredMessage();
        return false;
    }
    return true;
}

bool fiRichText::Qry_RenderedRect(RECT& r) const
{
    r = m_focusRect;
    const int32_t w = m_focusRect.right - m_focusRect.left;
    const int32_t h = m_focusRect.top - m_focusRect.bottom;
    // Answers false only when width and height are both zero or less; a rectangle with no width
    // but some height still counts. The output is filled in either way.
    return !(w <= 0 && h <= 0);
}

std::unique_ptr<feItem> fiRichText::CreateEntryEditor(kDrawing&, uint32_t layerId)
{
    if (Qry_NotEditable())
        return nullptr;
    return std::make_unique<feViewport>(GetBounds(), GetName(), layerId, uint32_t(GetId()));
}

void fiRichText::CollectNavigationEntries(const kParentResources& resources, std::vector<int32_t>&,
                                          std::vector<NavigatorEntry>& entries)
{
    // Opened in the rich-text form view (client kind 32), below the form that holds it.
    NavigatorEntry e;
    const std::wstring label = GetProperty(ItemProp::Label);
    e.name = GetName();
    e.label = label.empty() ? e.name : label;
    e.level = 1;
    e.clientKind = 32;
    e.id = GetId();
    // Without a form above the item the host fields keep their defaults, and the entry is still
    // added.
    if (kDrawing* form = FormOf(&resources)) {
        e.hostId = form->GetId();
        e.hostName = form->GetName();
    }
    entries.push_back(std::move(e));
}

void fiRichText::UpdateFromLinkedItem(SDC&, const kParentResources& resources)
{
    const std::wstring link = GetProperty(ItemProp::LinkItem);
    ksText* t = GetTextElement();
    if (link.empty() || !t)
        return;
    std::wstring text = GetText();
    kDrawing* form = FormOf(&resources);
    // No intermediary means a direct link to an item in the named scene; otherwise the
    // intermediary's value is used.
    if (GlobalUtil::Trim(GetProperty(ItemProp::LinkIntermed)).empty()) {
        kDrawing* scene = FindFormByName(GetProperty(ItemProp::LinkScene), resources);
        if (!scene) {
            // While the scene's change counter equals the stamp, the lookup is skipped and the
            // present text stays.
            text.clear();
        } else if (scene->GetChangeCounter() != LinkedSceneStamp) {
            kLayer* layer = EntryLayer(scene);
            // Tries the remembered id first and searches the pages by name only when that finds no
            // form item.
            formItem* item = layer && LinkedItemId > 0 ? dynamic_cast<formItem*>(layer->FindShape(LinkedItemId)) : nullptr;
            if (!item)
                item = FindFormItemAcrossPages(scene, link, ResourcesForForm(resources, scene), false);
            if (item) {
                text = item->GetDisplayText(layer);
                LinkedItemId = item->GetId();
            }
            // Stamped even when no item was found, so the search is not repeated until the scene
            // changes; the text stays as it was meanwhile.
            LinkedSceneStamp = scene->GetChangeCounter();
        }
    } else if (form) {
        text = GetIntermediaryValue(*form, resources);
    }
    // An equal text keeps its layout. The metafile needs no dropping here, since Draw compares the
    // cached text with the new one.
    if (text != GetText()) {
        t->SetText(text);
        t->InvalidateLayout();
    }
}

bool fiRichText::InsertText(formItem& source, const std::wstring&, kToolContext* window, std::wstring& message)
{
    const std::wstring inserted = source.GetText();
    // An empty source changes nothing; the message names it by its label or, lacking one, its
    // name.
    if (inserted.empty()) {
        std::wstring label = source.GetProperty(ItemProp::Label);
        if (label.empty())
            label = source.GetName();
        message = GlobalUtil::FormatPlaceholders(LoadResString(5229), {label});
        return false;
    }
    // The source's plain text goes to the end of the rich text, in the format there.
    richtext::Document doc = richtext::ReadText(GetText());
    // Replacing the empty range at the end appends. A document of length 3 that gains two plain
    // characters has length 5, which is then stored as the plain length.
    const size_t end = doc.Length();
    doc.Replace(end, end, richtext::PlainTextOf(inserted));
    ksText* t = GetTextElement();
    if (!t)
        t = EnsureTextElement(nullptr, {});
    t->SetText(richtext::WriteRtf(doc));
    SetProperty(RichProp::PlainLength, std::to_wstring(doc.Length()));
    DropCache();
    if (window)
        Invalidate(*window);
    message.clear();
    return true;
}
