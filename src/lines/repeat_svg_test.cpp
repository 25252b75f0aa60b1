// The editor's SVG of the shapes that repeat or offset something along a line: the
// repeated figure, the repeated shape and the shadow line, alone and as components
// of a symbol line.
#include <gtest/gtest.h>

#include <algorithm>

#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "lines/ln_shadow.h"
#include "lines/ln_symb.h"
#include "lines/multi_fig_wrap.h"
#include "lines/r_symb.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/shape_path.h"
#include "shapes/svg_writer.h"

namespace {

// One writing into an empty "svg" element, as the layer writer does it: the written
// shape is the only container entry unless the caller adds outer ones.
struct SvgRun {
    XmlCursor markup;
    SvgOptionMap options;
    SvgWriter writer{markup, options};
    ShapePathContext state;
    WorldRect bounds{};

    SvgRun()
    {
        markup.SetDoc(L"<svg/>");
        markup.FindElem();
        markup.IntoElem();
    }
    std::string Doc() const { return Unicode::ToUtf8(const_cast<XmlCursor&>(markup).GetDoc()); }
    // The written elements as a fresh cursor positioned inside "svg".
    XmlCursor Read() const
    {
        XmlCursor r;
        r.SetDoc(const_cast<XmlCursor&>(markup).GetDoc());
        r.FindElem();
        r.IntoElem();
        return r;
    }
};

// The attribute of the metadata child of the current element; empty when none.
std::wstring Meta(XmlCursor& x, const wchar_t* name)
{
    x.SavePos(L"meta");
    std::wstring v;
    x.ResetChildPos();
    if (x.FindChildElem(L"metadata"))
        v = x.GetChildAttrib(name);
    x.RestorePos(L"meta");
    return v;
}

bool HasMeta(XmlCursor& x, const wchar_t* name)
{
    x.SavePos(L"has");
    bool found = false;
    x.ResetChildPos();
    if (x.FindChildElem(L"metadata")) {
        x.IntoElem();
        found = x.HasAttrib(name);
    }
    x.RestorePos(L"has");
    return found;
}

// The next element after the current one that is not metadata.
bool NextShapeElem(XmlCursor& x)
{
    while (x.FindElem())
        if (x.GetTagName() != L"metadata")
            return true;
    return false;
}

const olLn kPath(SPoint(0, 0), SPoint(1000, 0));

} // namespace

TEST(RepeatSvg, RepeatedFiguresAreOnePathWithSingleBlanks)
{
    // Three line copies (spacing 400 from 100): the path joins the copies' data.
    kMultiFigWrap lines(olLn(SPoint(0, 0), SPoint(20, 0)), kPath, 100, 50, 400);
    ASSERT_EQ(lines.Figures().size(), 3u);
    SvgRun run;
    run.bounds = WorldRect{-5000, 10, -4000, -10};
    lines.Dgm_ExportSvg(run.writer, run.state, run.bounds);
    XmlCursor x = run.Read();
    ASSERT_TRUE(x.FindElem()) << run.Doc();
    EXPECT_EQ(x.GetTagName(), L"path");
    EXPECT_EQ(x.GetAttrib(L"jqv-role"), L"repeat");
    EXPECT_EQ(x.GetAttrib(L"fill-rule"), L"nonzero");
    EXPECT_EQ(x.GetAttrib(L"fill"), L"none");  // the unit is an outline
    EXPECT_FALSE(Meta(x, L"nversion").empty()) << run.Doc();
    const std::wstring d = x.GetAttrib(L"d");
    EXPECT_EQ(std::count(d.begin(), d.end(), L'M'), 3) << run.Doc();
    EXPECT_EQ(d.find(L"  "), std::wstring::npos) << run.Doc();
    ASSERT_FALSE(d.empty());
    EXPECT_NE(d.front(), L' ');
    EXPECT_NE(d.back(), L' ');
    EXPECT_FALSE(NextShapeElem(x)) << run.Doc();
    // The running bounds take in the copies.
    const WorldRect stored = lines.GetBounds();
    EXPECT_EQ(run.bounds.left, -5000);
    EXPECT_EQ(run.bounds.right, stored.right);
    EXPECT_EQ(run.bounds.top, std::max(10, stored.top));

    // A closed unit is filled; a wrapper with no copies writes nothing.
    kMultiFigWrap boxes(cfRect(SPoint(0, 0), 40, 20, 0), kPath, 100, 0, 0);
    SvgRun filled;
    boxes.Dgm_ExportSvg(filled.writer, filled.state, filled.bounds);
    XmlCursor f = filled.Read();
    ASSERT_TRUE(f.FindElem()) << filled.Doc();
    EXPECT_FALSE(f.HasAttrib(L"fill")) << filled.Doc();
    EXPECT_EQ(filled.bounds.left, boxes.GetBounds().left);

    kMultiFigWrap none(olLn(SPoint(0, 0), SPoint(20, 0)), kPath, 100, 0, -3);
    ASSERT_TRUE(none.Figures().empty());
    SvgRun empty;
    none.Dgm_ExportSvg(empty.writer, empty.state, empty.bounds);
    XmlCursor e = empty.Read();
    EXPECT_FALSE(e.FindElem()) << empty.Doc();
}

TEST(RepeatSvg, ComponentGroupsCarryTheRepeatRule)
{
    struct Case {
        int value;
        const wchar_t* offset;  // nrepeatOffset, null: absent
        const wchar_t* rule;    // srepeatRule, null: absent
    } cases[] = {
        {250, L"250", nullptr},
        {0, nullptr, L"once"},
        {-1, nullptr, L"terminatorBoth"},
        {-2, nullptr, L"terminatorOne"},
        {-3, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        kMultiFigWrap figures(cfRect(SPoint(0, 0), 40, 20, 0), kPath, 120, -30, c.value);
        figures.Exec_FlagSet(1, 0x2000000, true);
        kMultiShapeWrap shapes(std::make_unique<kCfWrap>(SPoint(0, 0), 40, 20), 120, -30, c.value);
        shapes.LayoutAlongFigure(kPath);

        SvgRun run;
        run.state.Push(&figures);
        figures.Dgm_ExportSvgWrapper(run.writer, run.state);
        run.state.SetTop(&shapes);
        shapes.Dgm_ExportSvgWrapper(run.writer, run.state, run.bounds);
        XmlCursor x = run.Read();
        for (const wchar_t* role : {L"multiFigWrapper", L"multiShapeWrapper"}) {
            ASSERT_TRUE(NextShapeElem(x)) << run.Doc();
            EXPECT_EQ(x.GetTagName(), L"g");
            EXPECT_EQ(x.GetAttrib(L"jqv-role"), role);
            EXPECT_EQ(Meta(x, L"nversion"), L"1");
            EXPECT_EQ(Meta(x, L"ndistFromStart"), L"120");
            EXPECT_EQ(Meta(x, L"nnormalOffset"), L"-30");
            EXPECT_EQ(HasMeta(x, L"nrepeatOffset"), c.offset != nullptr) << run.Doc();
            if (c.offset) {
                EXPECT_EQ(Meta(x, L"nrepeatOffset"), c.offset);
            }
            EXPECT_EQ(HasMeta(x, L"srepeatRule"), c.rule != nullptr) << run.Doc();
            if (c.rule) {
                EXPECT_EQ(Meta(x, L"srepeatRule"), c.rule);
            }
            // Only the figure wrapper says whether it bounds the fill.
            EXPECT_EQ(Meta(x, L"bfillBoundary"), std::wstring(role) == L"multiFigWrapper" ? L"true" : L"");
            // Inside: the repeated thing alone, without a role.
            x.IntoElem();
            ASSERT_TRUE(NextShapeElem(x)) << run.Doc();
            EXPECT_FALSE(x.HasAttrib(L"jqv-role")) << run.Doc();
            EXPECT_FALSE(NextShapeElem(x)) << run.Doc();
            x.OutOfElem();
        }
        EXPECT_FALSE(NextShapeElem(x)) << run.Doc();
        EXPECT_EQ(run.state.shapes.size(), 1u);
    }
}

TEST(RepeatSvg, ShadowsWriteOnlyTheirOutline)
{
    kLnWrap base(new olLn(SPoint(0, 0), SPoint(1000, 0)));
    kLnShadow shadow(base, 80);
    shadow.Connection.Along = 15;
    // Terminators at both ends: a plain line would draw them, a shadow does not.
    shadow.FlagWord |= TermAtStart | TermAtStop;
    shadow.Terminator.Style = 1;
    shadow.Recalc();

    SvgRun alone;
    alone.state.Push(&shadow);
    shadow.Dgm_ExportSvg(alone.writer, alone.state, alone.bounds);
    XmlCursor x = alone.Read();
    ASSERT_TRUE(NextShapeElem(x)) << alone.Doc();
    EXPECT_EQ(x.GetAttrib(L"jqv-role"), L"shadow");
    EXPECT_FALSE(Meta(x, L"nversion").empty()) << alone.Doc();
    EXPECT_FALSE(NextShapeElem(x)) << alone.Doc();
    EXPECT_EQ(alone.bounds.right, shadow.kLnWrap::GetBounds().right);

    SvgRun wrapped;
    wrapped.state.Push(&shadow);
    shadow.Dgm_ExportSvgWrapper(wrapped.writer, wrapped.state);
    XmlCursor w = wrapped.Read();
    ASSERT_TRUE(NextShapeElem(w)) << wrapped.Doc();
    EXPECT_EQ(w.GetAttrib(L"jqv-role"), L"shadowWrapper");
    EXPECT_EQ(Meta(w, L"nversion"), L"1");
    EXPECT_EQ(Meta(w, L"bfillBoundary"), L"false");
    EXPECT_EQ(Meta(w, L"ndistFromStart"), L"15");
    EXPECT_EQ(Meta(w, L"nnormalOffset"), L"80");
    EXPECT_FALSE(HasMeta(w, L"srepeatRule"));
    EXPECT_FALSE(HasMeta(w, L"nrepeatOffset"));
    w.IntoElem();
    ASSERT_TRUE(NextShapeElem(w)) << wrapped.Doc();
    EXPECT_EQ(w.GetAttrib(L"jqv-role"), L"shadow");
    EXPECT_FALSE(Meta(w, L"nversion").empty()) << wrapped.Doc();
    EXPECT_FALSE(NextShapeElem(w)) << wrapped.Doc();
}

TEST(RepeatSvg, RepeatedShapesWriteEachCopyWithItsOwnWriter)
{
    kMultiShapeWrap wrap(std::make_unique<kCfWrap>(SPoint(0, 0), 40, 20), 100, 0, 300);
    wrap.LayoutAlongFigure(kPath);
    ASSERT_EQ(wrap.Copies().GetCount(), 3u);
    SvgRun run;
    run.state.Push(&wrap);
    wrap.Dgm_ExportSvg(run.writer, run.state, run.bounds);
    EXPECT_EQ(run.state.shapes, std::vector<kShape*>{&wrap});  // the extra entry is gone
    XmlCursor x = run.Read();
    ASSERT_TRUE(NextShapeElem(x)) << run.Doc();
    EXPECT_EQ(x.GetAttrib(L"jqv-role"), L"msw");
    EXPECT_FALSE(Meta(x, L"nversion").empty());
    EXPECT_FALSE(NextShapeElem(x));
    x.IntoElem();
    int copies = 0;
    while (NextShapeElem(x))
        ++copies;
    EXPECT_EQ(copies, 3) << run.Doc();

    // A placed symbol repeated inside a symbol line: its whole cluster sits in the
    // component group, and with the line, the wrapper and itself on the container
    // stack it widens the running bounds.
    kMultiShapeWrap symbols(std::make_unique<kRSymb>(static_cast<kShape*>(new kCfWrap(SPoint(0, 0), 40, 20))), 100,
                            0, 0);
    symbols.LayoutAlongFigure(kPath);
    kLnSymb line;
    SvgRun inLine;
    inLine.state.Push(&line);
    inLine.state.Push(&symbols);
    symbols.Dgm_ExportSvgWrapper(inLine.writer, inLine.state, inLine.bounds);
    EXPECT_EQ(inLine.state.shapes.size(), 2u);
    XmlCursor s = inLine.Read();
    ASSERT_TRUE(NextShapeElem(s)) << inLine.Doc();
    EXPECT_EQ(s.GetAttrib(L"jqv-role"), L"multiShapeWrapper");
    s.IntoElem();
    ASSERT_TRUE(NextShapeElem(s)) << inLine.Doc();
    EXPECT_EQ(s.GetTagName(), L"g");
    EXPECT_TRUE(s.FindChildElem()) << inLine.Doc();  // the symbol's cluster
    EXPECT_NE(inLine.bounds.right, 0) << inLine.Doc();
}
