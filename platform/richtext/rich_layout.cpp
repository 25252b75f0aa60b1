/*
 * Breaks a rich text into lines with Pango on one shared reference context whose unit is a twip,
 * and draws those lines through cairo. BuildLayout turns a paragraph into a Pango layout plus a
 * table from characters to UTF-8 bytes, and IterLineBox gives each line its height and baseline.
 * CaretAt and PositionAt go through WalkLines, which stacks the whole text without a height limit.
 * FormatRange fills one box from a start position and reports in `next` where it stopped.
 * RenderToMetafile runs it on a recording surface, and PageStarts feeds `next` back in as the
 * following start.
 */
#include "platform/richtext/rich_layout.h"

#include "platform/richtext/rtf.h"
#include "platform/win32/unicode.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <string>

namespace richtext {

namespace {

constexpr double kDeviceDpi = 1440.0;  // one device unit is a twip
// Half an inch in twips.
constexpr int32_t kDefaultTab = 720;

// The reference device's Pango context, made once.
PangoContext* ReferenceContext()
{
    // Built on first use and kept for the life of the process. Callers borrow the pointer and must
    // not unref it.
    static PangoContext* context = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* ctx = pango_font_map_create_context(map);
        // The context holds its own reference to the font map, so the local one can go.
        g_object_unref(map);
        // At 1440 dots an inch a point is 20 units, so 12 pt text is 240 units high, the same
        // number as in twips.
        pango_cairo_context_set_resolution(ctx, kDeviceDpi);
        cairo_font_options_t* options = cairo_font_options_create();
        // Hinting would fit glyph shapes and advances to a device grid, and line breaks would then
        // depend on the device.
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(ctx, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(ctx, FALSE);
        return ctx;
    }();
    return context;
}

std::string FamilyOf(const Document& doc, const CharFormat& f)
{
    // A face missing from the font table comes back empty and falls to Arial below, so Pango gets
    // a family name in either case.
    std::wstring face = doc.FaceOf(f);
    std::string out;
    for (wchar_t c : face)
        Unicode::AppendUtf8(out, char32_t(c));
    return out.empty() ? std::string("Arial") : out;
}

// The caller owns the returned description and must free it.
PangoFontDescription* FontOf(const Document& doc, const CharFormat& f)
{
    PangoFontDescription* d = pango_font_description_new();
    std::string family = FamilyOf(doc, f);
    pango_font_description_set_family(d, family.c_str());
    // Pango wants points times PANGO_SCALE: 24 half points give 24 * 1024 / 2 = 12288, which is 12
    // pt.
    pango_font_description_set_size(d, f.halfPoints * PANGO_SCALE / 2);
    pango_font_description_set_weight(d, f.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

void AddColor(PangoAttrList* list, const Document& doc, int32_t index, bool background, guint from, guint to)
{
    // Index 0, an index outside the table and the automatic entry add no attribute, so such text
    // keeps the cairo source colour and has no background.
    if (index <= 0 || size_t(index) >= doc.colors.size() || doc.colors[size_t(index)].automatic)
        return;
    const Color& c = doc.colors[size_t(index)];
    // Multiplying by 257 spreads 8 bits over 16 exactly: 0 stays 0 and 255 becomes 65535.
    PangoAttribute* a = background ? pango_attr_background_new(guint16(c.red * 257), guint16(c.green * 257), guint16(c.blue * 257))
                                   : pango_attr_foreground_new(guint16(c.red * 257), guint16(c.green * 257), guint16(c.blue * 257));
    a->start_index = from;
    a->end_index = to;
    // The list takes ownership of the attribute, so it is not destroyed here.
    pango_attr_list_insert(list, a);
}

// One paragraph (or its tail from a character) as a Pango layout.
struct ParagraphLayout {
    // Owned: BuildLayout stores the reference and the destructor drops it.
    PangoLayout* layout = nullptr;
    // One entry more than there are characters. For "aéb", where é takes two bytes, it holds 0, 1,
    // 3, 4.
    std::vector<int32_t> byteOfChar;  // byte index of each character, and of the end
    int32_t x0 = 0;                   // twips from the box's left edge
    ~ParagraphLayout()
    {
        if (layout)
            g_object_unref(layout);
    }
    int32_t CharOfByte(int32_t byte) const
    {
        // The table is ascending, so a binary search works. With 0, 1, 3, 4, byte 3 gives
        // character 2, and byte 2, inside é, also gives 2, the next character boundary.
        auto it = std::lower_bound(byteOfChar.begin(), byteOfChar.end(), byte);
        return int32_t(it - byteOfChar.begin());
    }
};

// Expects a fresh `out`, because it appends to byteOfChar and overwrites the layout pointer
// without releasing an old one. With `from` above 0 only the tail is built, and its character
// indexes then count from `from`.
void BuildLayout(ParagraphLayout& out, const Document& doc, const Paragraph& p, size_t from, int32_t width)
{
    std::string text;
    PangoAttrList* attrs = pango_attr_list_new();
    size_t pos = 0;
    for (const Run& r : p.runs) {
        size_t len = r.text.size();
        // Runs that end at or before `from` are skipped, empty ones too. With runs of 5 and 6
        // characters and `from` 7, the first is passed over and the second starts at its character
        // 2.
        if (pos + len <= from) {
            pos += len;
            continue;
        }
        size_t skip = from > pos ? from - pos : 0;
        guint start = guint(text.size());
        for (size_t i = skip; i < len; ++i) {
            // The byte offset must be noted before the character is appended, since it marks where
            // that character begins.
            out.byteOfChar.push_back(int32_t(text.size()));
            Unicode::AppendUtf8(text, char32_t(r.text[i]));
        }
        guint end = guint(text.size());
        pos += len;
        const CharFormat& f = r.format;
        PangoFontDescription* fd = FontOf(doc, f);
        PangoAttribute* a = pango_attr_font_desc_new(fd);
        // The attribute made its own copy of the description.
        pango_font_description_free(fd);
        a->start_index = start;
        a->end_index = end;
        pango_attr_list_insert(attrs, a);
        if (f.underline) {
            a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
            a->start_index = start, a->end_index = end;
            pango_attr_list_insert(attrs, a);
        }
        if (f.strike) {
            a = pango_attr_strikethrough_new(TRUE);
            a->start_index = start, a->end_index = end;
            pango_attr_list_insert(attrs, a);
        }
        AddColor(attrs, doc, f.color, false, start, end);
        AddColor(attrs, doc, f.highlight, true, start, end);
    }
    // The end entry makes the position after the last character a valid index, which the caret at
    // a paragraph's end relies on.
    out.byteOfChar.push_back(int32_t(text.size()));

    const ParaFormat& pf = p.format;
    const bool tail = from > 0;
    // A tail does not begin with the paragraph's first line, so it gets no first-line indent.
    int32_t first = tail ? 0 : pf.firstIndent;
    // For a negative indent Pango puts the first line at the layout's left edge and shifts the
    // later lines right. The edge therefore moves out by the hanging part: leftIndent 720 and
    // firstIndent -360 give 360, with later lines back at 720.
    int32_t left = pf.leftIndent + std::min(first, 0);
    // Indents wider than the box still leave a positive width, because Pango reads a negative one
    // as no wrapping at all.
    int32_t w = std::max(width - left - pf.rightIndent, 1);
    out.x0 = left;

    PangoLayout* layout = pango_layout_new(ReferenceContext());
    // An empty paragraph still has one line, and this font alone decides its height. Where there
    // is text, the run attributes override it.
    PangoFontDescription* markFont = FontOf(doc, p.runs.empty() ? p.mark : p.runs.front().format);
    pango_layout_set_font_description(layout, markFont);
    pango_font_description_free(markFont);
    pango_layout_set_text(layout, text.data(), int(text.size()));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    pango_layout_set_width(layout, w * PANGO_SCALE);
    // Breaks between words, and inside a word only when it is too long for a line by itself.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_indent(layout, first * PANGO_SCALE);
    switch (pf.align) {
    case Align::Left: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    case Align::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case Align::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    case Align::Justify:
        // Justify stretches the wrapped lines, while the left alignment governs the last line,
        // which stays unstretched.
        pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
        pango_layout_set_justify(layout, TRUE);
        break;
    }
    // One stop is enough, since Pango repeats the last tab distance: 720, 1440, 2160 and so on.
    PangoTabArray* tabs = pango_tab_array_new_with_positions(1, FALSE, PANGO_TAB_LEFT, kDefaultTab * PANGO_SCALE);
    pango_layout_set_tabs(layout, tabs);
    pango_tab_array_free(tabs);
    out.layout = layout;
}

// Height of a line under the paragraph's line spacing, and its baseline within it.
void LineBox(const ParaFormat& pf, int natural, int ascent, int32_t& height, int32_t& baseline)
{
    // Example with natural 276 and ascent 217: a multiple of 480 gives 552, at least 240 leaves
    // 276, and exactly -600 gives 600. The product is formed in 64 bits so that a large spacing
    // cannot overflow it.
    height = natural;
    if (pf.lineSpacing > 0 && pf.lineMultiple)
        height = int32_t(int64_t(natural) * pf.lineSpacing / 240);
    else if (pf.lineSpacing > 0)
        height = std::max(natural, pf.lineSpacing);
    else if (pf.lineSpacing < 0)
        height = -pf.lineSpacing;
    // A line takes at least one twip, so y grows with each line.
    height = std::max(height, 1);
    // The descent keeps its place at the bottom and the difference goes above the text: 552 high
    // with a descent of 59 puts the baseline at 493. An exact height below the natural one lets
    // the glyphs rise over the line's top.
    baseline = height - (natural - ascent);
}

// The current line of an iterator: its logical extents, its height under the
// paragraph's spacing and its baseline.
void IterLineBox(PangoLayoutIter* it, const ParaFormat& pf, PangoRectangle& logical, int32_t& height, int32_t& baseline)
{
    pango_layout_iter_get_line_extents(it, nullptr, &logical);
    // Pango's extents of broken fonts can be absurd: clamp before any arithmetic.
    constexpr int64_t kMaxLine = int64_t(kMaxTwips) * 4;
    const int64_t base = int64_t(pango_layout_iter_get_baseline(it)) - int64_t(logical.y);
    // Rounded up to whole twips, so a fraction of a unit still gets room: 250000 Pango units
    // become 245.
    int natural = int(std::clamp<int64_t>((int64_t(logical.height) + PANGO_SCALE - 1) / PANGO_SCALE, 0, kMaxLine));
    // Kept within 0 and the natural height, so the descent LineBox derives is not negative.
    int ascent = int(std::clamp<int64_t>(base / PANGO_SCALE, 0, natural));
    LineBox(pf, natural, ascent, height, baseline);
}

// Every line of the whole text laid out in a box of a width with no height limit: the
// visitor gets the paragraph's layout, the line's index in it, its top and its height.
template <class Visit>
void WalkLines(const Document& doc, int32_t width, Visit&& visit)
{
    int32_t y = 0;
    size_t paraStart = 0;
    for (size_t pi = 0; pi < doc.paragraphs.size(); ++pi) {
        const Paragraph& p = doc.paragraphs[pi];
        ParagraphLayout pl;
        BuildLayout(pl, doc, p, 0, std::max(width, 1));
        // The first paragraph gets no space before it, as at the top of a box in FormatRange.
        // Capping y at half the int32 range leaves room for later additions.
        if (pi > 0)
            y = int32_t(std::min<int64_t>(int64_t(y) + p.format.spaceBefore, INT32_MAX / 2));
        PangoLayoutIter* it = pango_layout_get_iter(pl.layout);
        int index = 0;
        do {
            PangoRectangle logical;
            int32_t lh, bl;
            IterLineBox(it, p.format, logical, lh, bl);
            // Returning false leaves the current paragraph only, and the walk goes on with the
            // next one. A visitor that has its answer must remember that itself, as both callers
            // do with `found`.
            if (!visit(pl, paraStart, index++, y, lh))
                break;
            y = int32_t(std::min<int64_t>(int64_t(y) + lh, INT32_MAX / 2));
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
        y = int32_t(std::min<int64_t>(int64_t(y) + p.format.spaceAfter, INT32_MAX / 2));
        // The extra one is the paragraph break: after a paragraph of 10 characters the next starts
        // at 11.
        paraStart += p.Length() + 1;
    }
}

}  // namespace

CaretPlace CaretAt(const Document& doc, size_t pos, int32_t width)
{
    CaretPlace place;
    pos = std::min(pos, doc.Length());
    bool found = false;
    WalkLines(doc, width, [&](ParagraphLayout& pl, size_t paraStart, int line, int32_t top, int32_t height) {
        // Inclusive end: in a paragraph at 0 with 10 characters, position 10 is the caret after
        // its last character, and 11 belongs to the next paragraph.
        const size_t paraEnd = paraStart + pl.byteOfChar.size() - 1;
        if (found || pos < paraStart || pos > paraEnd)
            return true;
        int lineOfPos = 0, x = 0;
        pango_layout_index_to_line_x(pl.layout, pl.byteOfChar[pos - paraStart], FALSE, &lineOfPos, &x);
        // A position where a line wraps counts as the start of the lower line, so the upper line
        // is passed over.
        if (lineOfPos != line)
            return true;
        place.x = pl.x0 + x / PANGO_SCALE;
        place.top = top;
        place.bottom = top + height;
        found = true;
        return false;
    });
    return place;
}

size_t PositionAt(const Document& doc, int32_t width, int32_t x, int32_t y)
{
    size_t best = doc.Length();
    bool found = false;
    WalkLines(doc, width, [&](ParagraphLayout& pl, size_t paraStart, int line, int32_t top, int32_t height) {
        if (found)
            return false;
        // The first line whose bottom lies below the point, else the last line.
        PangoLayoutLine* l = pango_layout_get_line_readonly(pl.layout, line);
        int index = 0, trailing = 0;
        pango_layout_line_x_to_index(l, (x - pl.x0) * PANGO_SCALE, &index, &trailing);
        // A point past the middle of a character reports it as trailing and yields the position
        // after it.
        size_t at = paraStart + size_t(pl.CharOfByte(index)) + size_t(trailing > 0 ? 1 : 0);
        // The end of a line that breaks at a blank or wraps stays on that line.
        const size_t lineEnd = paraStart + size_t(pl.CharOfByte(l->start_index + l->length));
        // Overwritten line by line until one reaches below the point, so a point under the text
        // ends up with the last line and one above it with the first.
        best = std::min(at, lineEnd);
        found = y < top + height;
        return !found;
    });
    return best;
}

FormatResult FormatRange(const Document& doc, size_t start, int32_t width, int32_t height, cairo_t* cr)
{
    FormatResult result;
    const size_t total = doc.Length();
    if (total == 0 || start >= total)
        return result;
    width = std::max(width, 1);
    int32_t y = 0;
    size_t paraStart = 0;
    bool firstOnPage = true;
    for (size_t pi = 0; pi < doc.paragraphs.size(); ++pi) {
        const Paragraph& p = doc.paragraphs[pi];
        const size_t len = p.Length();
        // The comparison is strict, so a start on the paragraph break stays with this paragraph.
        // Its offset then equals the length, which byteOfChar still covers.
        if (paraStart + len < start) {
            paraStart += len + 1;
            continue;
        }
        size_t offset = start > paraStart ? start - paraStart : 0;
        auto pl = std::make_unique<ParagraphLayout>();
        BuildLayout(*pl, doc, p, 0, width);
        // A continuation starts at a line of the whole paragraph when it can, else the
        // tail is laid out on its own.
        int firstLine = 0;
        if (offset > 0) {
            int line = 0, xpos = 0;
            pango_layout_index_to_line_x(pl->layout, pl->byteOfChar[offset], FALSE, &line, &xpos);
            PangoLayoutLine* l = pango_layout_get_line_readonly(pl->layout, line);
            // Continuing inside the whole paragraph keeps its line breaks. A `next` from a box of
            // the same width lands on a line start, while another start can fall mid-line and
            // needs its own tail layout.
            if (l && pl->CharOfByte(l->start_index) == int32_t(offset)) {
                firstLine = line;
            } else {
                pl = std::make_unique<ParagraphLayout>();
                BuildLayout(*pl, doc, p, offset, width);
            }
        }
        const size_t base = firstLine > 0 || offset == 0 ? paraStart : paraStart + offset;
        // Space before a paragraph is dropped at the top of a box.
        if (offset == 0 && !firstOnPage)
            y = int32_t(std::min<int64_t>(int64_t(y) + p.format.spaceBefore, INT32_MAX / 2));

        PangoLayoutIter* it = pango_layout_get_iter(pl->layout);
        int index = 0;
        bool stopped = false;
        do {
            // In a do-while, continue jumps to the loop condition, so the iterator still advances.
            // Skipped lines take no height.
            if (index++ < firstLine)
                continue;
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
            PangoRectangle logical;
            int32_t lh, bl;
            IterLineBox(it, p.format, logical, lh, bl);
            int32_t lineStart = int32_t(base) + pl->CharOfByte(line->start_index);
            // Tested before drawing, so a line is shown whole or left for the next box. A line
            // that ends exactly at the box's bottom still fits.
            if (int64_t(y) + lh > height) {
                result.next = lineStart;
                stopped = true;
                break;
            }
            if (cr) {
                // Pango draws a line from its baseline, hence y + bl and not the line's top. The
                // horizontal fraction of a twip is kept.
                cairo_move_to(cr, pl->x0 + double(logical.x) / PANGO_SCALE, y + bl);
                pango_cairo_show_layout_line(cr, line);
            }
            y += lh;
            ++result.lines;
            result.lineStarts.push_back(lineStart);
            firstOnPage = false;
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
        if (stopped)
            break;
        result.usedHeight = y;
        y = int32_t(std::min<int64_t>(int64_t(y) + p.format.spaceAfter, INT32_MAX / 2));
        paraStart += len + 1;
    }
    // A stop at the very end leaves only an empty last paragraph. For "one line" plus a break, the
    // length is 9 and a next of 9 becomes -1, which avoids an extra blank page.
    if (result.next >= 0 && size_t(result.next) >= total)
        result.next = -1;
    return result;
}

// The metafile owns one reference to the surface.
Metafile::~Metafile()
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

Metafile::Metafile(Metafile&& other) noexcept : m_surface(other.m_surface), m_width(other.m_width), m_height(other.m_height)
{
    // Without this both destructors would release the same reference.
    other.m_surface = nullptr;
}

Metafile& Metafile::operator=(Metafile&& other) noexcept
{
    // Assigning an object to itself would otherwise destroy the surface it is about to keep.
    if (this != &other) {
        if (m_surface)
            cairo_surface_destroy(m_surface);
        m_surface = other.m_surface;
        m_width = other.m_width;
        m_height = other.m_height;
        other.m_surface = nullptr;
    }
    return *this;
}

void Metafile::Play(cairo_t* cr, double x, double y, double w, double h) const
{
    // Also guards the divisions by the recorded size below.
    if (!m_surface || m_width <= 0 || m_height <= 0 || !cr)
        return;
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    // Moving before scaling keeps x and y in target units. A recording 8640 twips wide played into
    // 432 points gets a scale of 0.05. Both must precede setting the source, which takes the
    // transformation in force at that moment.
    cairo_translate(cr, x, y);
    cairo_scale(cr, w / m_width, h / m_height);
    cairo_set_source_surface(cr, m_surface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

Metafile RenderToMetafile(const Document& doc, size_t start, int32_t width, int32_t height, int32_t& next)
{
    // Set first, so the early return for an empty text or box reports nothing left over.
    next = -1;
    if (doc.Empty() || width <= 0 || height <= 0)
        return {};
    cairo_rectangle_t extents{0, 0, double(width), double(height)};
    cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    cairo_t* cr = cairo_create(surface);
    // Text of the automatic colour has no colour attribute and is recorded in this black.
    cairo_set_source_rgb(cr, 0, 0, 0);
    next = FormatRange(doc, start, width, height, cr).next;
    cairo_destroy(cr);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        // No Metafile has taken the surface at this point, so it is released here.
        cairo_surface_destroy(surface);
        return {};
    }
    return Metafile(surface, width, height);
}

std::vector<int32_t> PageStarts(const Document& doc, int32_t width, int32_t height)
{
    // The first box is listed even for an empty text.
    std::vector<int32_t> starts{0};
    size_t start = 0;
    for (;;) {
        FormatResult r = FormatRange(doc, start, width, height);
        // Ends when the rest fitted, when a box took no line, or when `next` did not move forward.
        // Each further round therefore begins at a higher position, which bounds the loop by the
        // text's length.
        if (r.next < 0 || r.lines == 0 || size_t(r.next) <= start)
            break;
        start = size_t(r.next);
        starts.push_back(r.next);
    }
    return starts;
}

int32_t PlainTextLineCount(const std::wstring& text, const char* family, int32_t halfPoints, int32_t width)
{
    std::string utf8;
    utf8.reserve(text.size());
    for (wchar_t c : text)
        Unicode::AppendUtf8(utf8, char32_t(c));
    // Uses the same context, size formula and wrap mode as BuildLayout, but a single font with no
    // attributes, indents or line spacing.
    PangoLayout* layout = pango_layout_new(ReferenceContext());
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, family);
    pango_font_description_set_size(d, halfPoints * PANGO_SCALE / 2);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
    // Asking for the count makes Pango do the line breaking. A line end within the text starts a
    // new line and is counted too.
    int32_t lines = pango_layout_get_line_count(layout);
    g_object_unref(layout);
    return lines;
}

}  // namespace richtext
