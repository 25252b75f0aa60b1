// Texts of shapes and cells: reading, writing, formatting and measuring with pango.
#include "platform/ooxml/presentation/presentation_impl.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cwctype>

namespace ooxml::pptx {

namespace {

// Works on the DrawingML nodes of a text body through pugixml handles and keeps no text of its
// own. Formatting is resolved nearest first: the run, the body's list style, the layout and master
// placeholders, then master and presentation defaults. FrameContext does that lookup and lays each
// paragraph out with pango to get line lengths and heights. The TextFrame methods read or edit the
// nodes directly and build a FrameContext when they need a resolved value. Text, Truncate, Lines
// and ColorFirst count positions alike: one per character, one per a:br and one per paragraph
// break.
const std::initializer_list<const char*> kRPrOrder = {
    "a:ln",        "a:noFill",    "a:solidFill", "a:gradFill", "a:blipFill", "a:pattFill", "a:grpFill",
    "a:effectLst", "a:effectDag", "a:highlight", "a:uLnTx",    "a:uLn",      "a:uFillTx",  "a:uFill",
    "a:latin",     "a:ea",        "a:cs",        "a:sym",      "a:hlinkClick", "a:hlinkMouseOver", "a:rtl",
    "a:extLst"};
// Children of a:bodyPr form a fixed sequence in the schema, so SetAutoSize passes this list to
// InsertOrdered instead of appending.
const std::initializer_list<const char*> kBodyPrOrder = {"a:prstTxWarp", "a:noAutofit", "a:normAutofit",
                                                        "a:spAutoFit",   "a:scene3d",   "a:sp3d",
                                                        "a:flatTx",      "a:extLst"};
const std::initializer_list<const char*> kPOrder = {"a:pPr", "a:r", "a:br", "a:fld", "a:endParaRPr"};

std::wstring RunText(pugi::xml_node run) { return Wide(run.child("a:t").text().get()); }

// Text, measuring and truncation all filter with this test, which keeps their positions in step.
// Children such as a:pPr and a:endParaRPr carry no text and are passed over.
bool IsRun(pugi::xml_node n)
{
    const std::string_view name = n.name();
    return name == "a:r" || name == "a:fld" || name == "a:br";
}

// Must agree with what Text emits for the node: a break has no a:t but counts as one character,
// because Text writes one "\v" for it.
size_t RunLength(pugi::xml_node n)
{
    if (std::string_view(n.name()) == "a:br")
        return 1;
    return RunText(n).size();
}

// Collects the handles first, so callers such as Truncate and SetText can remove paragraphs while
// they walk the result.
std::vector<pugi::xml_node> Paragraphs(pugi::xml_node body)
{
    std::vector<pugi::xml_node> out;
    for (auto p = body.child("a:p"); p; p = p.next_sibling("a:p"))
        out.push_back(p);
    return out;
}

// Splits text into paragraphs and, within them, segments separated by "\v".
std::vector<std::wstring> SplitParagraphs(std::wstring_view text)
{
    std::vector<std::wstring> out(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

// An empty result means the shape is no placeholder. A p:ph without a type attribute counts as
// "obj", the schema's default, so the two cases stay apart; LevelChain relies on this.
std::string PlaceholderType(pugi::xml_node ph)
{
    if (!ph)
        return {};
    const std::string t = ph.attribute("type").value();
    return t.empty() ? "obj" : t;
}

// The non-visual properties element is named after the kind of shape, such as p:nvSpPr or
// p:nvPicPr, so it is found by its prefix. Shapes that are no placeholder give a null node.
pugi::xml_node PhOf(pugi::xml_node shape)
{
    for (auto c = shape.first_child(); c; c = c.next_sibling())
        if (std::string_view(c.name()).rfind("p:nv", 0) == 0)
            return c.child("p:nvPr").child("p:ph");
    return {};
}

// Looks through the direct children of the shape tree. With byIdx, an equal idx wins at once, and
// the first placeholder of exactly the same type is the fallback. Without it idx is ignored and
// types are compared by group, so a "subTitle" finds the master's "body" and a "ctrTitle" its
// "title".
pugi::xml_node FindPlaceholder(pugi::xml_node tree, pugi::xml_node ph, bool byIdx)
{
    if (!tree || !ph)
        return {};
    const std::string type = PlaceholderType(ph);
    const char* idx = ph.attribute("idx").value();
    auto general = [](const std::string& t) {
        if (t == "ctrTitle" || t == "title")
            return std::string("title");
        if (t == "body" || t == "subTitle" || t == "obj" || t == "tbl" || t == "chart" || t == "pic" ||
            t == "media" || t == "clipArt" || t == "dgm")
            return std::string("body");
        return t;
    };
    // Only remembered, not returned, because a later sibling may still match by idx.
    pugi::xml_node sameType;
    for (auto c = tree.first_child(); c; c = c.next_sibling()) {
        auto cph = PhOf(c);
        if (!cph)
            continue;
        if (byIdx && *idx && std::string_view(cph.attribute("idx").value()) == idx)
            return c;
        if (!sameType && (byIdx ? PlaceholderType(cph) == type : general(PlaceholderType(cph)) == general(type)))
            sameType = c;
    }
    return sameType;
}

} // namespace

// Returns the matching layout and master shapes, either of which may be null. A null pugixml node
// yields null children and attributes, so callers chain lookups on the result without testing it.
std::pair<pugi::xml_node, pugi::xml_node> Presentation::Impl::Inherited(SlideData* s, pugi::xml_node shape)
{
    auto ph = PhOf(shape);
    if (!ph || !s)
        return {};
    const std::string layout = LayoutOf(s->part);
    if (layout.empty() || !pkg.HasPart(layout))
        return {};
    auto lshape = FindPlaceholder(Doc(layout).child("p:sldLayout").child("p:cSld").child("p:spTree"), ph, true);
    const std::string master = MasterOf(layout);
    pugi::xml_node mshape;
    // The layout's placeholder is the better key for the master, as a slide's p:ph may carry only
    // an idx. With idx="1" and no type, the slide alone says "obj", while the layout shape with
    // that idx may say "dt" and so lead to the master's date placeholder.
    if (!master.empty() && pkg.HasPart(master))
        mshape = FindPlaceholder(Doc(master).child("p:sldMaster").child("p:cSld").child("p:spTree"),
                                 lshape ? PhOf(lshape) : ph, false);
    return {lshape, mshape};
}

// Gathers the level's paragraph properties with the nearest first; Style and Spacing take the
// first entry that sets a value, so the order of the pushes is the precedence. Levels count from 0
// but element names from 1: level 0 reads a:lvl1pPr, and 8 or above reads a:lvl9pPr.
std::vector<pugi::xml_node> Presentation::Impl::LevelChain(SlideData* s, pugi::xml_node owner, pugi::xml_node body,
                                                           int level)
{
    const std::string lvl = "a:lvl" + std::to_string(std::clamp(level, 0, 8) + 1) + "pPr";
    std::vector<pugi::xml_node> out;
    auto add = [&](pugi::xml_node b) {
        if (auto n = b.child("a:lstStyle").child(lvl.c_str()))
            out.push_back(n);
    };
    add(body);
    // A table cell is no placeholder and has no layout or master counterpart, so its chain is its
    // own list style followed by the presentation's default.
    const bool cell = std::string_view(owner.name()) == "a:tc";
    std::string master = s ? MasterPartOfSlide(s) : std::string();
    if (!cell) {
        auto [l, m] = Inherited(s, owner);
        add(l.child("p:txBody"));
        add(m.child("p:txBody"));
        if (!master.empty() && pkg.HasPart(master)) {
            auto styles = Doc(master).child("p:sldMaster").child("p:txStyles");
            const std::string type = PlaceholderType(PhOf(owner));
            const char* which = type.empty()                          ? "p:otherStyle"
                                : (type == "title" || type == "ctrTitle") ? "p:titleStyle"
                                : (type == "dt" || type == "ftr" || type == "sldNum" || type == "hdr")
                                    ? "p:otherStyle"
                                    : "p:bodyStyle";
            // For a shape that is no placeholder, the presentation's default text style goes ahead
            // of the master's p:otherStyle and so wins over it.
            if (type.empty()) {
                if (auto n = Doc(presPart).child("p:presentation").child("p:defaultTextStyle").child(lvl.c_str()))
                    out.push_back(n);
            }
            if (auto n = styles.child(which).child(lvl.c_str()))
                out.push_back(n);
        }
    }
    if (auto n = Doc(presPart).child("p:presentation").child("p:defaultTextStyle").child(lvl.c_str()))
        out.push_back(n);
    return out;
}

// ---------------------------------------------------------------- measuring

std::string MeasuringFamily(std::string_view family)
{
    std::wstring w = Wide(family);
    if (EqualsNoCase(w, L"Calibri") || EqualsNoCase(w, L"Calibri Light"))
        return "Carlito";
    if (EqualsNoCase(w, L"Cambria"))
        return "Caladea";
    if (family.empty())
        return "Carlito";
    return std::string(family);
}

struct Presentation::Impl::Measurer {
    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
    Measurer()
    {
        map = pango_cairo_font_map_new();
        context = pango_font_map_create_context(map);
        // At 72 dots per inch one device unit is one point, so font sizes, wrap widths and insets
        // can be mixed without conversion.
        pango_cairo_context_set_resolution(context, 72.0);
    }
    ~Measurer()
    {
        g_object_unref(context);
        g_object_unref(map);
    }
};

Presentation::Impl::Impl() = default;
Presentation::Impl::~Impl() = default;

// One font map for the process: fontconfig's caches are loaded once and stay reachable.
Presentation::Impl::Measurer& Presentation::Impl::Measure()
{
    // Allocated once and never deleted, so the map and context outlive every presentation.
    static Measurer* shared = new Measurer();
    return *shared;
}

namespace {

// Lengths are in points. The insets start at the DrawingML defaults of 0.1 inch at the sides and
// 0.05 inch at top and bottom. autoSize is 1 for a:spAutoFit, 2 for a:normAutofit and 0 otherwise.
struct FrameLayout {
    double width = 0;  // 0: no wrapping
    double fontScale = 1, spacingReduction = 0;
    double lIns = 7.2, rIns = 7.2, tIns = 3.6, bIns = 3.6;
    int autoSize = 0;
};

// Converts the attribute from EMU to points; the default is already in points and is returned as
// it is.
double AttrEmu(pugi::xml_node n, const char* a, double def)
{
    auto at = n.attribute(a);
    return at ? at.as_double() / kEmuPerPoint : def;
}

} // namespace

// Short-lived view of one text body and its owner, a shape or an a:tc cell. It holds a reference
// to the presentation's data and plain node handles, so it owns nothing and must not outlive them.
struct FrameContext {
    Presentation::Impl& d;
    SlideData* slide;
    pugi::xml_node owner, body;

    // Ordered by precedence: own, layout, master. Entries may be null, which Layout skips; a cell
    // contributes only its own.
    std::vector<pugi::xml_node> BodyPrs()
    {
        std::vector<pugi::xml_node> out{body.child("a:bodyPr")};
        if (std::string_view(owner.name()) != "a:tc") {
            auto [l, m] = d.Inherited(slide, owner);
            out.push_back(l.child("p:txBody").child("a:bodyPr"));
            out.push_back(m.child("p:txBody").child("a:bodyPr"));
        }
        return out;
    }

    FrameLayout Layout(double boxWidth)
    {
        FrameLayout f;
        bool wrap = true;
        bool fitSeen = false;
        // Each inset is inherited separately: the flag stops a farther body from overwriting a
        // value that a nearer one has set, even when that value is 0.
        bool insets[4] = {};
        for (auto bp : BodyPrs()) {
            if (!bp)
                continue;
            const char* names[4] = {"lIns", "rIns", "tIns", "bIns"};
            double* vals[4] = {&f.lIns, &f.rIns, &f.tIns, &f.bIns};
            for (int i = 0; i < 4; ++i)
                if (!insets[i] && bp.attribute(names[i])) {
                    *vals[i] = AttrEmu(bp, names[i], 0);
                    insets[i] = true;
                }
            if (bp.attribute("wrap") && std::string_view(bp.attribute("wrap").value()) == "none")
                wrap = false;
            // The nearest autofit element decides and hides those behind it. An a:noAutofit
            // therefore leaves autoSize at 0 but still ends the search, which is how a shape
            // switches off an inherited fit.
            if (!fitSeen) {
                if (bp.child("a:spAutoFit")) {
                    f.autoSize = 1;
                    fitSeen = true;
                } else if (auto n = bp.child("a:normAutofit")) {
                    f.autoSize = 2;
                    // Both attributes are in thousandths of a percent: fontScale 62500 becomes
                    // 0.625. Without the attribute the scale is 1 and the reduction 0.
                    f.fontScale = n.attribute("fontScale") ? n.attribute("fontScale").as_double() / 100000.0 : 1.0;
                    f.spacingReduction = n.attribute("lnSpcReduction").as_double() / 100000.0;
                    fitSeen = true;
                } else if (bp.child("a:noAutofit")) {
                    fitSeen = true;
                }
            }
        }
        // Cells keep their margins on a:tcPr, so these replace whatever was read from a:bodyPr.
        if (std::string_view(owner.name()) == "a:tc") {
            auto pr = owner.child("a:tcPr");
            f.lIns = AttrEmu(pr, "marL", 7.2);
            f.rIns = AttrEmu(pr, "marR", 7.2);
            f.tIns = AttrEmu(pr, "marT", 3.6);
            f.bIns = AttrEmu(pr, "marB", 3.6);
        }
        // A width of 0 means no wrapping, so a box narrower than its insets is held at 1 point.
        // With the default side insets a 100 point box leaves 85.6 points for text.
        f.width = wrap ? std::max(1.0, boxWidth - f.lIns - f.rIns) : 0;
        return f;
    }

    double BoxWidth()
    {
        if (std::string_view(owner.name()) == "a:tc") {
            // The cell's column (with its span) in the table grid.
            auto tr = owner.parent();
            auto tbl = tr.parent();
            int col = 0;
            for (auto c = tr.child("a:tc"); c && c != owner; c = c.next_sibling("a:tc"))
                ++col;
            // A cell without gridSpan reads as 0 here and counts as one column. A cell at column 1
            // with a span of 2 gets the widths of grid columns 1 and 2 added.
            const int span = std::max(1, owner.attribute("gridSpan").as_int());
            double w = 0;
            int i = 0;
            for (auto g = tbl.child("a:tblGrid").child("a:gridCol"); g; g = g.next_sibling("a:gridCol"), ++i)
                if (i >= col && i < col + span)
                    w += g.attribute("w").as_double() / kEmuPerPoint;
            return w;
        }
        // Box through placeholder inheritance.
        pugi::xml_node x = owner.child("p:spPr").child("a:xfrm");
        // A placeholder may leave out its size, in which case the layout's box is used, or the
        // master's if the layout has none. If no box is found, the width is 0.
        if (!x.child("a:ext")) {
            auto [l, m] = d.Inherited(slide, owner);
            x = l.child("p:spPr").child("a:xfrm").child("a:ext") ? l.child("p:spPr").child("a:xfrm")
                                                                  : m.child("p:spPr").child("a:xfrm");
        }
        return x.child("a:ext").attribute("cx").as_double() / kEmuPerPoint;
    }

    // Resolves each property on its own, so a run may set its size while its family comes from the
    // master. The run goes first, then the chain in its order.
    RunStyle Style(pugi::xml_node rPr, const std::vector<pugi::xml_node>& chain)
    {
        RunStyle st;
        // Flags record that a value was given, not what it was: b="0" on a run must stop a bold
        // list level from applying.
        bool size = false, bold = false, italic = false, family = false;
        auto take = [&](pugi::xml_node r) {
            if (!r)
                return;
            if (!size && r.attribute("sz")) {
                st.size = r.attribute("sz").as_double() / 100.0;
                size = true;
            }
            if (!bold && r.attribute("b")) {
                st.bold = r.attribute("b").as_bool();
                bold = true;
            }
            if (!italic && r.attribute("i")) {
                st.italic = r.attribute("i").as_bool();
                italic = true;
            }
            if (!family && r.child("a:latin").attribute("typeface")) {
                st.family = r.child("a:latin").attribute("typeface").value();
                family = true;
            }
        };
        take(rPr);
        for (auto lvl : chain)
            take(lvl.child("a:defRPr"));
        const std::string master = slide ? d.MasterPartOfSlide(slide) : std::string();
        // "+mn-lt" and "+mj-lt" are references to the theme's minor and major Latin fonts, not
        // family names, so they are looked up before anyone measures with them. A missing family
        // is treated as the minor font.
        if (st.family.empty() || st.family == "+mn-lt")
            st.family = d.ThemeFont(master, false);
        else if (st.family == "+mj-lt")
            st.family = d.ThemeFont(master, true);
        if (st.size <= 0 || st.size > 4000)
            st.size = 18;
        return st;
    }

    // Paragraph spacing (before, after; points) and line spacing (factor or fixed points).
    void Spacing(pugi::xml_node pPr, const std::vector<pugi::xml_node>& chain, double size, double* before,
                 double* after, double* factor, double* fixed)
    {
        *before = *after = 0;
        *factor = 1;
        *fixed = 0;
        // The paragraph's own element wins over the chain, and it wins as a whole; values from two
        // levels are not combined.
        auto find = [&](const char* name) {
            if (auto n = pPr.child(name))
                return n;
            for (auto lvl : chain)
                if (auto n = lvl.child(name))
                    return n;
            return pugi::xml_node();
        };
        auto amount = [&](pugi::xml_node n) {
            if (auto p = n.child("a:spcPts"))
                return p.attribute("val").as_double() / 100.0;
            // A percentage is taken of a single line, 1.2 times the size: 20000 at 18 points gives
            // 0.2 * 18 * 1.2 = 4.32 points.
            if (auto p = n.child("a:spcPct"))
                return p.attribute("val").as_double() / 100000.0 * size * 1.2;
            return 0.0;
        };
        if (auto n = find("a:spcBef"))
            *before = amount(n);
        if (auto n = find("a:spcAft"))
            *after = amount(n);
        // Either factor or fixed is set. Lines uses fixed whenever it is above 0 and the factor
        // otherwise.
        if (auto n = find("a:lnSpc")) {
            if (auto p = n.child("a:spcPct"))
                *factor = p.attribute("val").as_double() / 100000.0;
            else if (auto p = n.child("a:spcPts"))
                *fixed = p.attribute("val").as_double() / 100.0;
        }
    }

    // Lays out each paragraph separately and returns its lines in order, with start and length as
    // positions in Text and height in points, paragraph spacing included. Fonts and spacing come
    // from Style and Spacing over the paragraph's level chain.
    std::vector<TextLine> Lines()
    {
        std::vector<TextLine> out;
        auto& m = d.Measure();
        const FrameLayout f = Layout(BoxWidth());
        size_t offset = 0;
        const auto paras = Paragraphs(body);
        for (size_t pi = 0; pi < paras.size(); ++pi) {
            auto p = paras[pi];
            auto pPr = p.child("a:pPr");
            const int level = pPr.attribute("lvl").as_int();
            const auto chain = d.LevelChain(slide, owner, body, level);
            std::string utf8;
            PangoAttrList* attrs = pango_attr_list_new();
            double maxSize = 0;
            RunStyle first;
            bool haveFirst = false;
            for (auto r = p.first_child(); r; r = r.next_sibling()) {
                if (!IsRun(r))
                    continue;
                const bool br = std::string_view(r.name()) == "a:br";
                // U+2028 makes pango start a new line within the paragraph. It is one character,
                // like the "\v" that Text writes, so positions still match.
                std::wstring text = br ? std::wstring(1, L'\u2028') : RunText(r);
                const RunStyle st = Style(r.child("a:rPr"), chain);
                if (!haveFirst) {
                    first = st;
                    haveFirst = true;
                }
                maxSize = std::max(maxSize, st.size);
                // Pango attributes cover ranges of UTF-8 bytes, so the run's range is taken from
                // the buffer's size before and after appending.
                const size_t startByte = utf8.size();
                utf8 += Utf8(text);
                const size_t endByte = utf8.size();
                PangoFontDescription* fd = pango_font_description_new();
                pango_font_description_set_family(fd, MeasuringFamily(st.family).c_str());
                // Pango sizes are integers in units of 1/PANGO_SCALE point. The autofit scale is
                // applied here, so sizes read back from the laid-out runs already include it.
                pango_font_description_set_size(fd, gint(st.size * f.fontScale * PANGO_SCALE));
                pango_font_description_set_weight(fd, st.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
                pango_font_description_set_style(fd, st.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
                // The attribute keeps its own copy of the description, which is why fd can be
                // freed below.
                PangoAttribute* a = pango_attr_font_desc_new(fd);
                a->start_index = guint(startByte);
                a->end_index = guint(endByte);
                pango_attr_list_insert(attrs, a);
                pango_font_description_free(fd);
            }
            // An empty paragraph still takes up a line, and its size comes from the paragraph's
            // end mark.
            if (!haveFirst) {
                first = Style(p.child("a:endParaRPr"), chain);
                maxSize = first.size;
            }
            PangoLayout* layout = pango_layout_new(m.context);
            PangoFontDescription* base = pango_font_description_new();
            pango_font_description_set_family(base, MeasuringFamily(first.family).c_str());
            pango_font_description_set_size(base, gint(first.size * f.fontScale * PANGO_SCALE));
            pango_layout_set_font_description(layout, base);
            pango_font_description_free(base);
            pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
            pango_layout_set_attributes(layout, attrs);
            // The layout holds its own reference to the list, so this drops only the one taken
            // when it was created.
            pango_attr_list_unref(attrs);
            if (f.width > 0) {
                pango_layout_set_width(layout, int(f.width * PANGO_SCALE));
                pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            }
            double before, after, factor, fixed;
            Spacing(pPr, chain, maxSize * f.fontScale, &before, &after, &factor, &fixed);
            // The autofit reduction is subtracted from the factor, not multiplied: 0.9 less 0.1
            // gives 0.8. The floor keeps the line height above zero.
            factor = std::max(0.1, factor - f.spacingReduction);
            const int count = pango_layout_get_line_count(layout);
            // Characters per line from pango's byte offsets.
            auto charIndex = [&](int byte) {
                return Wide(std::string_view(utf8).substr(0, size_t(std::clamp(byte, 0, int(utf8.size()))))).size();
            };
            for (int li = 0; li < count; ++li) {
                PangoLayoutLine* line = pango_layout_get_line_readonly(layout, li);
                PangoRectangle logical;
                pango_layout_line_get_extents(line, nullptr, &logical);
                // Single spacing is 1.2 times the largest size on the line, as the deck's
                // program lays it out (pango leaves the font's line gap out).
                double size = 0;
                for (GSList* r = line->runs; r; r = r->next) {
                    auto* gi = static_cast<PangoGlyphItem*>(r->data);
                    PangoFontDescription* fd = pango_font_describe(gi->item->analysis.font);
                    size = std::max(size, double(pango_font_description_get_size(fd)) / PANGO_SCALE);
                    pango_font_description_free(fd);
                }
                // A line without runs, as in an empty paragraph, has no font to ask, so the
                // paragraph's first style is used, scaled by hand.
                if (size <= 0)
                    size = first.size * f.fontScale;
                (void)logical;
                // At 18 points with factor 1 a line is 21.6 points high, with factor 0.8 it is
                // 17.28. Fixed spacing ignores both size and factor.
                double h = fixed > 0 ? fixed : size * 1.2 * factor;
                if (li == 0)
                    h += pi == 0 ? 0 : before;
                // Space before is left out for the first paragraph of the frame, while space after
                // is added to the last line of every paragraph, the final one included.
                if (li == count - 1)
                    h += after;
                TextLine tl;
                tl.start = offset + charIndex(line->start_index);
                const size_t end = offset + charIndex(line->start_index + line->length);
                // The paragraph break belongs to the paragraph's last line, except in the final
                // paragraph, which has none.
                tl.length = end - tl.start + (li == count - 1 && pi + 1 < paras.size() ? 1 : 0);
                tl.height = h;
                out.push_back(tl);
            }
            g_object_unref(layout);
            // The extra one is the "\r" that Text puts between paragraphs.
            offset += Wide(utf8).size() + 1;
        }
        return out;
    }
};

static FrameContext Ctx(Presentation* p, SlideData* s, pugi::xml_node_struct* owner, pugi::xml_node_struct* body)
{
    return FrameContext{p->impl(), s, pugi::xml_node(owner), pugi::xml_node(body)};
}

// ---------------------------------------------------------------- text frame

std::wstring TextFrame::Text() const
{
    if (!m_body)
        throw Error("no text frame");
    std::wstring out;
    bool firstP = true;
    for (auto p : Paragraphs(pugi::xml_node(m_body))) {
        if (!firstP)
            out += L'\r';
        firstP = false;
        for (auto r = p.first_child(); r; r = r.next_sibling()) {
            if (!IsRun(r))
                continue;
            if (std::string_view(r.name()) == "a:br")
                out += L'\v';
            else
                out += RunText(r);
        }
    }
    return out;
}

// Replaces all paragraphs. The formatting of the first one is reused throughout: its a:pPr, the
// first a:rPr found on an a:r, and its a:endParaRPr. Differences between runs are lost, and fields
// come back as plain runs.
void TextFrame::SetText(std::wstring_view text)
{
    if (!m_body)
        throw Error("no text frame");
    pugi::xml_node body(m_body);
    auto paras = Paragraphs(body);
    pugi::xml_document keep;
    pugi::xml_node pPr, rPr, endPr;
    if (!paras.empty()) {
        pPr = paras[0].child("a:pPr");
        for (auto r = paras[0].first_child(); r; r = r.next_sibling())
            if (std::string_view(r.name()) == "a:r" && r.child("a:rPr")) {
                rPr = r.child("a:rPr");
                break;
            }
        endPr = paras[0].child("a:endParaRPr");
    }
    // The properties are copied into a separate document because removing the paragraphs below
    // destroys the originals.
    auto store = keep.append_child("keep");
    pugi::xml_node kp = pPr ? store.append_copy(pPr) : pugi::xml_node();
    pugi::xml_node kr = rPr ? store.append_copy(rPr) : pugi::xml_node();
    pugi::xml_node ke = endPr ? store.append_copy(endPr) : pugi::xml_node();
    // An empty paragraph has no run to copy from, so its end mark supplies the run formatting;
    // both elements have the same content and differ in name.
    if (!kr && ke) {
        kr = store.append_copy(ke);
        kr.set_name("a:rPr");
    }
    for (auto p : paras)
        body.remove_child(p);
    for (const auto& para : SplitParagraphs(text)) {
        auto p = body.append_child("a:p");
        if (kp)
            p.append_copy(kp);
        size_t start = 0;
        // "<=" admits a start just past the last character, as after a trailing "\v": "x\v" gives
        // a run, a break and then an empty segment, which writes no run and ends the loop.
        while (start <= para.size()) {
            size_t vt = para.find(L'\v', start);
            const std::wstring seg = para.substr(start, vt == std::wstring::npos ? std::wstring::npos : vt - start);
            if (!seg.empty()) {
                auto r = p.append_child("a:r");
                if (kr)
                    r.append_copy(kr);
                else
                    r.append_child("a:rPr").append_attribute("lang") = "en-US";
                auto t = r.append_child("a:t");
                t.text().set(Utf8(seg).c_str());
            }
            if (vt == std::wstring::npos)
                break;
            auto br = p.append_child("a:br");
            if (kr)
                br.append_copy(kr);
            start = vt + 1;
        }
        // The end mark must be the last child of a:p, so it is added after the runs.
        if (ke)
            p.append_copy(ke);
    }
}

// Cuts the text to at most count positions and leaves the formatting of what remains. For "abc"
// and "def" a count of 5 leaves "abc" and "d"; a count of 4 ends at the break, so the second
// paragraph goes altogether.
void TextFrame::Truncate(size_t count)
{
    if (!m_body)
        throw Error("no text frame");
    pugi::xml_node body(m_body);
    auto paras = Paragraphs(body);
    size_t pos = 0;
    for (size_t i = 0; i < paras.size(); ++i) {
        auto p = paras[i];
        // The first paragraph stays even for a count of 0, only without runs, so the body still
        // has an a:p, which the schema requires.
        if (pos >= count && i > 0) {
            body.remove_child(p);
            continue;
        }
        // Runs are removed after the walk, since removing one would invalidate the node the loop
        // steps on from.
        std::vector<pugi::xml_node> drop;
        for (auto r = p.first_child(); r; r = r.next_sibling()) {
            if (!IsRun(r))
                continue;
            const size_t len = RunLength(r);
            if (pos >= count) {
                // A break never reaches the branch below: with a length of 1 it either fits whole
                // or starts at or beyond count.
                drop.push_back(r);
            } else if (pos + len > count) {
                const std::wstring t = RunText(r).substr(0, count - pos);
                r.child("a:t").text().set(Utf8(t).c_str());
            }
            pos += len;
        }
        for (auto r : drop)
            p.remove_child(r);
        pos += 1;  // the paragraph's break
    }
}

std::vector<TextLine> TextFrame::Lines() const
{
    if (!m_body)
        throw Error("no text frame");
    return Ctx(m_p, m_slide, m_owner, m_body).Lines();
}

double TextFrame::BoundHeight() const
{
    double h = 0;
    for (const auto& l : Lines())
        h += l.height;
    return h;
}

int TextFrame::AutoSize() const
{
    auto ctx = Ctx(m_p, m_slide, m_owner, m_body);
    // The box width affects only the wrap width, so 0 will do here and for the margins.
    return ctx.Layout(0).autoSize;
}

void TextFrame::SetAutoSize(int mode)
{
    pugi::xml_node body(m_body);
    auto bp = ChildOrAdd(body, "a:bodyPr", {"a:bodyPr", "a:lstStyle", "a:p"});
    for (const char* n : {"a:noAutofit", "a:normAutofit", "a:spAutoFit"})
        bp.remove_child(n);
    // Modes other than 1 and 2 write a:noAutofit rather than nothing, as an absent element would
    // let the layout's or master's fit apply again.
    InsertOrdered(bp, mode == 1 ? "a:spAutoFit" : mode == 2 ? "a:normAutofit" : "a:noAutofit", kBodyPrOrder);
}

double TextFrame::MarginTop() const { return Ctx(m_p, m_slide, m_owner, m_body).Layout(0).tIns; }
double TextFrame::MarginBottom() const { return Ctx(m_p, m_slide, m_owner, m_body).Layout(0).bIns; }

namespace {

// Calls f for the properties of every run, break and field, and for each paragraph's end mark,
// creating those that are absent. Including the end mark gives empty paragraphs the format too,
// and SetText can fall back on it.
template <typename F>
void EachRPr(pugi::xml_node body, F&& f)
{
    for (auto p : Paragraphs(body)) {
        for (auto r = p.first_child(); r; r = r.next_sibling())
            if (IsRun(r)) {
                auto pr = r.child("a:rPr");
                if (!pr)
                    pr = r.prepend_child("a:rPr");
                f(pr);
            }
        auto end = p.child("a:endParaRPr");
        if (!end)
            end = p.append_child("a:endParaRPr");
        f(end);
    }
}

void SetRPrColor(pugi::xml_node pr, uint32_t bgr)
{
    // Only one fill may be present, so any existing kind is removed before the solid one goes in.
    for (const char* n : {"a:noFill", "a:solidFill", "a:gradFill", "a:blipFill", "a:pattFill", "a:grpFill"})
        pr.remove_child(n);
    char buf[8];
    // Red is in the low byte while the file wants RRGGBB, so the bytes are written lowest first:
    // 0x112233 becomes "332211".
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    InsertOrdered(pr, "a:solidFill", kRPrOrder).append_child("a:srgbClr").append_attribute("val") = buf;
}

} // namespace

void TextFrame::SetFontColor(uint32_t bgr)
{
    EachRPr(pugi::xml_node(m_body), [&](pugi::xml_node pr) { SetRPrColor(pr, bgr); });
}

void TextFrame::SetBold(bool bold)
{
    EachRPr(pugi::xml_node(m_body), [&](pugi::xml_node pr) {
        if (!pr.attribute("b"))
            pr.append_attribute("b");
        pr.attribute("b").set_value(bold ? "1" : "0");
    });
}

// Gives the nominal size of the first paragraph's first run, without the autofit scale. If there
// is no run, or it has no properties, the end mark is used.
double TextFrame::FontSize() const
{
    auto ctx = Ctx(m_p, m_slide, m_owner, m_body);
    auto paras = Paragraphs(pugi::xml_node(m_body));
    pugi::xml_node rPr;
    if (!paras.empty()) {
        for (auto r = paras[0].first_child(); r; r = r.next_sibling())
            if (std::string_view(r.name()) == "a:r") {
                rPr = r.child("a:rPr");
                break;
            }
        if (!rPr)
            rPr = paras[0].child("a:endParaRPr");
    }
    return ctx.Style(rPr, m_p->impl().LevelChain(m_slide, pugi::xml_node(m_owner), pugi::xml_node(m_body), 0)).size;
}

std::wstring TextFrame::FontName() const
{
    auto ctx = Ctx(m_p, m_slide, m_owner, m_body);
    auto paras = Paragraphs(pugi::xml_node(m_body));
    pugi::xml_node rPr;
    if (!paras.empty())
        for (auto r = paras[0].first_child(); r; r = r.next_sibling())
            if (std::string_view(r.name()) == "a:r") {
                rPr = r.child("a:rPr");
                break;
            }
    return Wide(ctx.Style(rPr, m_p->impl().LevelChain(m_slide, pugi::xml_node(m_owner), pugi::xml_node(m_body), 0)).family);
}

void TextFrame::SetFontSize(double points)
{
    EachRPr(pugi::xml_node(m_body), [&](pugi::xml_node pr) {
        if (!pr.attribute("sz"))
            pr.append_attribute("sz");
        // The file stores hundredths of a point: 10.5 becomes 1050. Rounding keeps a product that
        // falls just short of a whole number from losing one.
        pr.attribute("sz").set_value(int(std::lround(points * 100)));
    });
}

void TextFrame::SetFontName(std::wstring_view name)
{
    const std::string n = Utf8(name);
    EachRPr(pugi::xml_node(m_body), [&](pugi::xml_node pr) {
        // Only the Latin font is changed; a:ea and a:cs entries stay as they are.
        auto latin = pr.child("a:latin") ? pr.child("a:latin") : InsertOrdered(pr, "a:latin", kRPrOrder);
        if (!latin.attribute("typeface"))
            latin.append_attribute("typeface");
        latin.attribute("typeface").set_value(n.c_str());
    });
}

void TextFrame::SetAlignRight()
{
    for (auto p : Paragraphs(pugi::xml_node(m_body))) {
        // The paragraph properties have to be the first child of a:p, so a new one is prepended.
        auto pPr = p.child("a:pPr") ? p.child("a:pPr") : p.prepend_child("a:pPr");
        if (!pPr.attribute("algn"))
            pPr.append_attribute("algn");
        pPr.attribute("algn").set_value("r");
    }
}

void TextFrame::SetAnchorMiddle()
{
    auto bp = ChildOrAdd(pugi::xml_node(m_body), "a:bodyPr", {"a:bodyPr", "a:lstStyle", "a:p"});
    if (!bp.attribute("anchor"))
        bp.append_attribute("anchor");
    bp.attribute("anchor").set_value("ctr");
}

// Finds the first occurrence regardless of case and colours it, splitting runs where the match
// starts or ends inside one. Returns false for an empty search text or no match.
bool TextFrame::ColorFirst(std::wstring_view what, uint32_t bgr)
{
    if (what.empty())
        return false;
    std::wstring text = Text();
    std::wstring lowText = text, lowWhat(what);
    // Lower-casing one character at a time keeps the length, so a position found in lowText is
    // valid in the real text as well.
    for (auto& c : lowText)
        c = wchar_t(std::towlower(wint_t(c)));
    for (auto& c : lowWhat)
        c = wchar_t(std::towlower(wint_t(c)));
    const size_t at = lowText.find(lowWhat);
    if (at == std::wstring::npos)
        return false;
    const size_t end = at + what.size();
    // Split runs at both ends, then colour the runs inside.
    size_t pos = 0;
    for (auto p : Paragraphs(pugi::xml_node(m_body))) {
        for (auto r = p.first_child(); r; r = r.next_sibling()) {
            if (!IsRun(r))
                continue;
            const size_t len = RunLength(r);
            // True when the run overlaps the match, which may extend over several runs. Breaks and
            // fields are only counted.
            if (std::string_view(r.name()) == "a:r" && pos < end && pos + len > at) {
                const std::wstring t = RunText(r);
                // Bounds of the match within this run. For "Hello world" and "wor", at is 6 and
                // end is 9, so a is 6 and b is 9: the run becomes "Hello ", "wor" and "ld", each
                // with the same properties before colouring.
                const size_t a = at > pos ? at - pos : 0;
                const size_t b = std::min(len, end - pos);
                if (a > 0) {
                    auto head = p.insert_copy_before(r, r);
                    head.child("a:t").text().set(Utf8(t.substr(0, a)).c_str());
                }
                if (b < len) {
                    auto tail = p.insert_copy_after(r, r);
                    tail.child("a:t").text().set(Utf8(t.substr(b)).c_str());
                }
                r.child("a:t").text().set(Utf8(t.substr(a, b - a)).c_str());
                auto pr = r.child("a:rPr") ? r.child("a:rPr") : r.prepend_child("a:rPr");
                SetRPrColor(pr, bgr);
                // Steps onto the new tail so that the loop passes it by; len still covers the
                // whole original run, and counting the tail again would shift later positions.
                if (b < len)
                    r = r.next_sibling();
            }
            pos += len;
        }
        pos += 1;
    }
    return true;
}

// Replaces the first headLength positions with a part of the other frame's text. The result is
// written by SetText, so moved and remaining text end up with one common run formatting.
void TextFrame::ReplaceHead(size_t headLength, const TextFrame& from, size_t start, size_t length)
{
    // substr throws if the start lies beyond the end, so start is limited to the text's size; a
    // length that is too long is cut off by substr itself.
    const std::wstring moved = from.Text().substr(std::min(start, from.Text().size()), length);
    std::wstring rest = Text();
    rest = headLength < rest.size() ? rest.substr(headLength) : std::wstring();
    // The moved runs keep the source's first run formatting.
    pugi::xml_node srcRPr;
    for (auto p : Paragraphs(pugi::xml_node(from.m_body))) {
        for (auto r = p.first_child(); r && !srcRPr; r = r.next_sibling())
            if (std::string_view(r.name()) == "a:r")
                srcRPr = r.child("a:rPr");
        if (srcRPr)
            break;
    }
    std::wstring text = moved;
    // Trailing breaks are dropped because a single "\r" is added before the rest; otherwise empty
    // paragraphs would appear between the two parts.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\v'))
        text.pop_back();
    if (!rest.empty())
        text += L'\r' + rest;
    if (srcRPr) {
        auto paras = Paragraphs(pugi::xml_node(m_body));
        if (!paras.empty()) {
            // SetText takes its run formatting from the first a:r with properties in this
            // paragraph, so the old runs must not remain in front.
            for (auto r = paras[0].child("a:r"); r; r = paras[0].child("a:r"))
                paras[0].remove_child(r);
            auto r = paras[0].insert_child_after("a:r", paras[0].child("a:pPr"));
            if (!paras[0].child("a:pPr"))
                r = paras[0].prepend_move(r);
            r.append_copy(srcRPr);
            r.append_child("a:t");
        }
    }
    SetText(text);
}

} // namespace ooxml::pptx
