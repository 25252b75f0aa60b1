/*
 * Stores, archives, merges and lays out the text part of a style chain. IncludeBits records which
 * values a style sets itself (1 text colour, 2 background colour, 4 and 8 the alignments, 16 the
 * font), and copying and inheriting go by these bits. Layout breaks the text into lines, draws
 * them and keeps them in m_layout for later draws; changes to the text, font, alignment, margin or
 * constraints must drop that cache through InvalidateLayout, while colour changes leave it.
 * LayoutToFit instead searches for a font height that fits. The chain operations at the end find a
 * text style or insert one.
 */
#include "shapes/text_style.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "platform/archive/archive.h"
#include "platform/win32/unicode.h"
#include "shapes/drawing_context.h"
#include "shapes/style_selector.h"

IMPLEMENT_SERIAL(ksText, kBaseStyle, 1)

void InitDefaultLogFont(LOGFONTW& lf)
{
    lf = LOGFONTW{};
    lf.lfHeight = -240;
    lf.lfCharSet = DEFAULT_CHARSET;
    const auto& env = SDC::Environment();
    // The whole face name: a shortened one names no face.
    lf.SetFaceName(env.defaultFace ? env.defaultFace() : std::wstring(L"Arial"));
}

void CopyLogFont(LOGFONTW& to, const LOGFONTW& from)
{
    to = from;
}

namespace {

// The order and widths written here are the archive format, and ReadLogFont must take them back in
// the same sequence. The face name is written at its full fixed length, as 16-bit units.
void WriteLogFont(CArchive& ar, const LOGFONTW& f)
{
    ar << int32_t(f.lfHeight) << int32_t(f.lfWidth) << int32_t(f.lfEscapement) << int32_t(f.lfOrientation)
       << int32_t(f.lfWeight);
    ar << f.lfItalic << f.lfUnderline << f.lfStrikeOut << f.lfCharSet << f.lfOutPrecision << f.lfClipPrecision
       << f.lfQuality << f.lfPitchAndFamily;
    for (char16_t c : f.lfFaceName)
        ar << uint16_t(c);
}

void ReadNumericFields(CArchive& ar, LOGFONTW& f)
{
    int32_t v[5];
    for (int32_t& x : v)
        ar >> x;
    f.lfHeight = v[0];
    f.lfWidth = v[1];
    f.lfEscapement = v[2];
    f.lfOrientation = v[3];
    f.lfWeight = v[4];
    ar >> f.lfItalic >> f.lfUnderline >> f.lfStrikeOut >> f.lfCharSet >> f.lfOutPrecision >> f.lfClipPrecision >>
        f.lfQuality >> f.lfPitchAndFamily;
}

void ReadLogFont(CArchive& ar, uint8_t version, LOGFONTW& f)
{
    f = LOGFONTW{};
    ReadNumericFields(ar, f);
    if (version >= 2) {
        for (char16_t& c : f.lfFaceName) {
            uint16_t u = 0;
            ar >> u;
            c = char16_t(u);
        }
    } else {
        std::string ansi;
        bool ended = false;
        // Before version 2 the face is a field of 32 Windows-1252 bytes. All 32 are consumed even
        // after the terminator, or the values that follow would be read from the wrong place.
        for (int i = 0; i < 32; ++i) {
            uint8_t b = 0;
            ar >> b;
            ended = ended || b == 0;
            if (!ended)
                ansi.push_back(char(b));
        }
        f.SetFaceName(Unicode::FromWindows1252(ansi));
    }
    // An archived name may fill the whole array, so the terminator is forced.
    f.lfFaceName[LF_FACESIZE - 1] = 0;
}

COLORREF EffectiveTextColor(const viColor& c)
{
    return COLORREF(c.GetEffectiveColor());
}

// Gives positive sizes, with 1 by 1 for text that cannot be measured or has no extent, so callers
// need no zero check.
SIZE Extent(SDC& dc, std::wstring_view s)
{
    SIZE e{};
    if (!dc.GetTextExtentPoint32W(s, &e) || e.cx == 0 || e.cy == 0)
        return SIZE{1, 1};
    return SIZE{std::abs(e.cx), std::abs(e.cy)};
}

int32_t RectWidth(const WorldRect& r)
{
    return int32_t(std::clamp<int64_t>(int64_t(r.right) - r.left, INT32_MIN, INT32_MAX));
}
// World y grows upwards, so the height is top minus bottom, and it is negative for an inverted
// rectangle.
int32_t RectHeight(const WorldRect& r)
{
    return int32_t(std::clamp<int64_t>(int64_t(r.top) - r.bottom, INT32_MIN, INT32_MAX));
}

} // namespace

ksText::ksText()
{
    InitDefaultLogFont(Font);
}

// Sets the values without marking them in IncludeBits, so CopyInto does not pass them on and
// InheritTextFrom may replace them.
ksText::ksText(const LOGFONTW& font, uint8_t horizontal, uint8_t vertical) : ksText()
{
    Font = font;
    AlignHorz = horizontal;
    AlignVert = vertical;
}

// Copies through CopyInto: values the other style has not marked keep their defaults here, and
// neither Strings nor the cached layout is taken over.
ksText::ksText(const ksText& other) : ksText()
{
    other.CopyInto(*this);
}

ksText::~ksText() = default;

void ksText::Serialize(CArchive& ar)
{
    // Both branches must handle the fields in the same order. Storing uses the newest schema,
    // while loading also accepts older ones and fills in what they lack.
    if (ar.IsStoring()) {
        SerializeByte(ar, kSchema);
        SerializeByte(ar, kFontVersion);
        WriteLogFont(ar, Font);
        ar.WriteString(TheText);
        ar << uint32_t(Strings.size());
        for (const auto& s : Strings)
            ar.WriteString(s);
        TextColor.Serialize(ar);
        BkColor.Serialize(ar);
        ar << AlignHorz << AlignVert << MarginPts << Constraints;
    } else {
        const uint8_t schema = SerializeByte(ar, 0);
        if (schema < 1 || schema > kSchema)
            throw ArchiveException(ArchiveException::badSchema, "ksText schema " + std::to_string(schema));
        const uint8_t fontVersion = SerializeByte(ar, 0);
        if (fontVersion > kFontVersion)
            throw ArchiveException(ArchiveException::badSchema, "ksText font version " + std::to_string(fontVersion));
        ReadLogFont(ar, fontVersion, Font);
        TheText = ar.ReadString();
        Strings.clear();
        if (schema >= 4) {
            uint32_t n = 0;
            ar >> n;
            // Every string takes at least its one-byte length.
            if (n > ar.BytesLeft())
                throw ArchiveException(ArchiveException::badCount, "ksText string list");
            Strings.reserve(n);
            for (uint32_t i = 0; i < n; ++i)
                Strings.push_back(ar.ReadString());
        }
        if (schema >= 3) {
            TextColor.Serialize(ar);
            BkColor.Serialize(ar);
        } else {
            // Before schema 3 each colour was a plain 32-bit number.
            int32_t t = 0, b = 0;
            ar >> t >> b;
            TextColor = viColor(t, 0);
            BkColor = viColor(b, 0);
        }
        ar >> AlignHorz >> AlignVert >> MarginPts;
        // Schema 1 has no constraints byte, and 2 stands in for it.
        if (schema >= 2)
            ar >> Constraints;
        else
            Constraints = 2;
        if (Font.lfCharSet == ANSI_CHARSET)
            Font.lfCharSet = DEFAULT_CHARSET;
        InvalidateLayout();
    }
    kBaseStyle::Serialize(ar);
}

kBaseStyle* ksText::Scale(double f)
{
    // Only positive heights scale, so 240 at 0.5 becomes 120 and a negative height stays as it is.
    // The margin needs no scaling, because ApplyMargin takes it as a share of the text height.
    if (Font.lfHeight > 0)
        Font.lfHeight = std::abs(RoundHalfTowardZero(Font.lfHeight * f));
    InvalidateLayout();
    return kBaseStyle::Scale(f);
}

// The font and alignments are passed on whether marked or not; the colours only if this style sets
// them.
void ksText::ApplyToSelector(kStyleSelector& s)
{
    s.Font() = Font;
    if (IncludeBits & 1)
        s.SetTextColor(EffectiveTextColor(TextColor));
    if (IncludeBits & 2)
        s.SetTextBkColor(EffectiveTextColor(BkColor));
    s.SetHAlign(AlignHorz);
    s.SetVAlign(AlignVert);
    kBaseStyle::ApplyToSelector(s);
}

void ksText::ClearCaches()
{
    InvalidateLayout();
    kBaseStyle::ClearCaches();
}

void ksText::CopyTo(kStyle& target) const
{
    if (ksText* t = target.FindOrAddText(Font, AlignHorz, AlignVert))
        CopyInto(*t);
    kBaseStyle::CopyTo(target);
}

// Fills in the values this style does not set itself. The bits stay clear, so inherited values
// remain replaceable by a later call.
void ksText::InheritTextFrom(const kBaseStyle& parentText)
{
    const auto* p = DynamicDowncast<ksText>(&parentText);
    if (!p)
        return;
    InvalidateLayout();
    if (!(IncludeBits & 16))
        Font = p->Font;
    if (!(IncludeBits & 1))
        TextColor = p->TextColor;
    if (!(IncludeBits & 2))
        BkColor = p->BkColor;
    if (!(IncludeBits & 4))
        AlignHorz = p->AlignHorz;
    if (!(IncludeBits & 8))
        AlignVert = p->AlignVert;
}

uint8_t ksText::TakeIncludedFrom(const ksText& from, uint8_t wanted)
{
    // Only values that are both set in the source and asked for are taken: source bits 17 and
    // wanted 3 leave 1, the text colour. The result tells the caller which ones were taken.
    const uint8_t bits = uint8_t(from.IncludeBits & wanted & 31);
    if (bits & 1)
        TextColor = from.TextColor;
    if (bits & 2)
        BkColor = from.BkColor;
    if (bits & 4)
        AlignHorz = from.AlignHorz;
    if (bits & 8)
        AlignVert = from.AlignVert;
    if (bits & 16)
        Font = from.Font;
    IncludeBits |= bits;
    // Colours do not affect line breaks, so taking them alone keeps the cached layout.
    if (bits & (4 | 8 | 16))
        InvalidateLayout();
    return bits;
}

ksText* ksText::SetText(const std::wstring& text)
{
    TheText = text;
    InvalidateLayout();
    return this;
}

ksText* ksText::SetTextColor(const viColor& c)
{
    IncludeBits |= 1;
    TextColor = c;
    return this;
}

// Moves the cached corners along with the shape, so that a plain shift needs no new line breaking.
void ksText::OffsetLayout(int32_t dx, int32_t dy)
{
    if (!m_layout)
        return;
    for (SPoint& p : m_layout->corners.pt) {
        p.x = SaturatingAdd(p.x, dx);
        p.y = SaturatingAdd(p.y, dy);
    }
}

ksText* ksText::SetBkColorOwn(const viColor& c)
{
    IncludeBits |= 2;
    BkColor = c;
    return this;
}

ksText* ksText::SetFont(const LOGFONTW& font)
{
    IncludeBits |= 16;
    Font = font;
    InvalidateLayout();
    return this;
}

ksText* ksText::SetAlign(uint8_t horizontal, uint8_t vertical)
{
    IncludeBits |= 4 | 8;
    AlignHorz = horizontal;
    AlignVert = vertical;
    InvalidateLayout();
    return this;
}

ksText* ksText::SetMargin(int16_t margin)
{
    MarginPts = margin;
    InvalidateLayout();
    return this;
}

ksText* ksText::SetConstraints(uint8_t constraints)
{
    Constraints = constraints;
    InvalidateLayout();
    return this;
}

// Passes on the marked values and adds their bits to the target without clearing any it already
// has. The text, margin and constraints have no bit and always overwrite the target's.
void ksText::CopyInto(ksText& t) const
{
    if (IncludeBits & 16) {
        t.Font = Font;
        t.IncludeBits |= 16;
    }
    if (IncludeBits & 1) {
        t.TextColor = TextColor;
        t.IncludeBits |= 1;
    }
    if (IncludeBits & 2) {
        t.BkColor = BkColor;
        t.IncludeBits |= 2;
    }
    if (IncludeBits & 4) {
        t.AlignHorz = AlignHorz;
        t.IncludeBits |= 4;
    }
    if (IncludeBits & 8) {
        t.AlignVert = AlignVert;
        t.IncludeBits |= 8;
    }
    t.Constraints = Constraints;
    t.TheText = TheText;
    t.MarginPts = MarginPts;
    t.InvalidateLayout();
}

bool ksText::DrawableText() const
{
    return std::any_of(TheText.begin(), TheText.end(), [](wchar_t c) { return !std::iswspace(c); });
}

void ksText::ApplyMargin(SDC& dc, WorldRect& r) const
{
    if (MarginPts == 0)
        return;
    const int64_t h = Extent(dc, L"A").cy;
    int64_t dx, dy;
    // Any positive margin gives the same insets, while a negative one is a percentage. A text
    // height of 200 gives 40 and 20 for a positive margin, and 30 on each side for -15.
    if (MarginPts > 0) {
        dx = h * 20 / 100;
        dy = h * 10 / 100;
    } else {
        dx = dy = h * -int64_t(MarginPts) / 100;
    }
    r.left = SaturatingAdd(r.left, dx);
    r.right = SaturatingAdd(r.right, -dx);
    r.top = SaturatingAdd(r.top, -dy);
    r.bottom = SaturatingAdd(r.bottom, dy);
}

// Draws the text in the font selected in dc. Text of white space alone is skipped, and the
// caller's rect is left reduced by the margin.
void ksText::Layout(SDC& dc, WorldRect& rect, double rotation)
{
    if (!DrawableText())
        return;
    // The width is taken before the margin is applied, and the cached width must be compared on
    // the same basis.
    const int32_t w = RectWidth(rect);
    ApplyMargin(dc, rect);
    // The sample's size stands for the font and zoom: if either changes the measured size, the
    // cached lines are broken again.
    const SIZE k = Extent(dc, kKeySample);
    if (m_layout && !m_layout->lines.empty() && m_layout->constraints == Constraints && m_layout->width == w &&
        m_layout->keyExtent.cx == k.cx && m_layout->keyExtent.cy == k.cy) {
        // Position and rotation are not part of the cache check, because the kept lines are placed
        // anew on each draw.
        dc.DrawTextLines(m_layout->corners, m_layout->lines, rect, rotation, &m_layout->runs);
        return;
    }
    // Built separately and moved in only at the end, so a text that breaks into no lines leaves
    // the earlier layout in place.
    auto fresh = std::make_unique<ksTextLayout>();
    dc.BreakTextLines(fresh->block, TheText, fresh->lines, rect, Constraints);
    if (fresh->lines.empty())
        return;
    dc.DrawTextLines(fresh->corners, fresh->lines, rect, rotation, &fresh->runs);
    fresh->width = w;
    fresh->constraints = Constraints;
    fresh->keyExtent = k;
    fresh->fontHeight = dc.m_fontHeight;
    m_layout = std::move(fresh);
}

// Draws the text at a font height searched for in at most six passes. The font and background
// colour of dc are changed on the way and put back at the end, which each exit from the loop
// reaches.
void ksText::LayoutToFit(SDC& dc, const WorldRect& rect, double rotation, bool keepSmaller, COLORREF background)
{
    const int32_t width = RectWidth(rect), height = RectHeight(rect);
    if (TheText.empty() || width <= 0 || height <= 0)
        return;
    const int32_t n = 1 + int32_t(std::count(TheText.begin(), TheText.end(), L'\r'));
    // World units to twips at the text zoom; a zero zoom is reported once and the text
    // is drawn at its current size as overflow.
    bool zoomOk = dc.m_textZoom != 0 && std::isfinite(dc.m_textZoom);
    if (!zoomOk)
        DgmScale::ReportDivisorZero(__FILE__, __LINE__);
    auto toTwips = [&](int32_t lu) { return RoundHalfTowardZero(dc.m_scale.LuToTwips(lu) / dc.m_textZoom); };

    LOGFONTW saved;
    dc.GetLogFont(saved);
    const COLORREF savedBk = dc.m_textBkColor;
    dc.m_textBkColor = background;

    LOGFONTW lf = saved;
    int32_t current = lf.lfHeight;
    if (zoomOk) {
        const int32_t H = toTwips(height / n);
        int32_t L = lf.lfHeight;
        // A positive height is in world units and is converted; a negative one is used as twips
        // already.
        if (L > 0)
            L = -std::abs(toTwips(L));
        // Both values are negative, so the greater one is the smaller font. With L = -200 and a
        // share of 300, keepSmaller keeps -200; without it the height starts at -300.
        current = (keepSmaller && L >= -std::abs(H)) ? -std::abs(L) : -std::abs(H);
        lf.lfHeight = current;
        dc.SelectLogFont(lf);
    }
    for (int pass = 1; pass <= 6; ++pass) {
        auto fresh = std::make_unique<ksTextLayout>();
        dc.BreakTextLines(fresh->block, TheText, fresh->lines, rect, 2);
        const int32_t t = fresh->block.cx, o = fresh->block.cy;
        // The last pass, or a zoom that allows no resizing, is drawn even if the text overflows.
        if ((t <= width && o <= height) || pass == 6 || !zoomOk) {
            dc.DrawTextLines(fresh->corners, fresh->lines, rect, rotation);
            fresh->width = width;
            fresh->constraints = Constraints;
            // Layout compares this field with the size of its sample, so after a fit it breaks the
            // lines afresh unless the two sizes happen to agree.
            fresh->keyExtent = fresh->block;
            fresh->fontHeight = dc.m_fontHeight;
            m_layout = std::move(fresh);
            break;
        }
        double wPrime = 1;
        bool found = false;
        const double count = double(fresh->lines.size());
        if (o > 0 && count > 0) {
            for (const auto& line : fresh->lines) {
                if (line.find(L' ') == std::wstring::npos)
                    continue;
                if (Extent(dc, line).cx > width) {
                    wPrime = std::min(0.9, (height / (count + 1)) / (o / count));
                    found = true;
                    break;
                }
            }
        }
        const double C = t > 0 ? double(width) / t : 1.0;
        const double A = o > 0 ? double(height) / o : 1.0;
        double B = (t > width && o > height) ? std::min(C, A) : (t > width ? C : A);
        if (found)
            B = std::max(B, wPrime);
        // current is negative, so floor rounds towards the larger font: -200 at a scale of 0.8
        // gives -152, while -95.95 would give -96. The clamp below keeps the conversion to int32
        // in range.
        const double next = std::floor(current * B * 0.95);
        if (!std::isfinite(next))
            break;
        current = -std::abs(int32_t(std::clamp(next, -1.0e9, 1.0e9)));
        lf.lfHeight = current;
        dc.SelectLogFont(lf);
    }
    dc.SelectLogFont(saved);
    dc.m_textBkColor = savedBk;
}

// Finds the bounds the text would take, rotation included, without drawing or touching the cached
// layout. Empty text yields rect itself, and text that breaks into no lines yields a zero
// rectangle.
void ksText::MeasureBox(WorldRect& out, const WorldRect& rect, double rotation, SDC& dc, const kBaseStyle& chain)
{
    if (TheText.empty()) {
        out = rect;
        return;
    }
    // The selector comes first because the margin and the line breaks are measured with the font
    // in dc.
    kStyleSelector sel(dc, chain);
    WorldRect r = rect;
    ApplyMargin(dc, r);
    std::vector<std::wstring> lines;
    SIZE block{};
    dc.BreakTextLines(block, TheText, lines, r, Constraints);
    if (lines.empty()) {
        out = WorldRect{};
        return;
    }
    SPointQuad q;
    dc.MeasureTextLines(q, lines, r, rotation, 0);
    out = QuadBounds(q);
}

// ---- chain operations ---------------------------------------------------------------

ksText* kBaseStyle::EnsureTextStyle(const LOGFONTW& font, uint8_t horizontal, uint8_t vertical,
                                    const viColor& textColor, const viColor& bkColor, int16_t margin)
{
    // An existing text style is overwritten too, and all five values are marked as its own. Its
    // text and constraints stay; only a new style gets constraints of 2.
    auto* t = DynamicDowncast<ksText>(FindText());
    if (!t) {
        auto fresh = std::make_unique<ksText>();
        fresh->Constraints = 2;
        // The pointer is taken before the move; the chain then owns the style and the caller
        // merely borrows it.
        t = fresh.get();
        InsertAfter(std::move(fresh));
    }
    t->Font = font;
    t->AlignHorz = horizontal;
    t->AlignVert = vertical;
    t->TextColor = textColor;
    t->BkColor = bkColor;
    t->IncludeBits |= 1 | 2 | 4 | 8 | 16;
    t->InvalidateLayout();
    t->MarginPts = margin;
    return t;
}

ksText* kBaseStyle::FindOrAddText(const LOGFONTW& font, uint8_t horizontal, uint8_t vertical)
{
    // A text style already in the chain is returned unchanged; the arguments only shape a new one.
    if (auto* t = DynamicDowncast<ksText>(FindText()))
        return t;
    auto fresh = std::make_unique<ksText>(font, horizontal, vertical);
    ksText* raw = fresh.get();
    InsertAfter(std::move(fresh));
    return raw;
}

void kBaseStyle::EnsureTextStyleFrom(const ksText& text)
{
    // A text style already present wins, and nothing is merged into it.
    if (FindText())
        return;
    InsertAfter(std::make_unique<ksText>(text));
}
