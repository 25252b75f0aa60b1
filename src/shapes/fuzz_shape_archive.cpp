// Loads untrusted bytes as shape, style-chain, collection and geometry archives. The
// first byte picks the reader; the rest is the archive. Every failure must be an
// archive (or matrix) exception, never a crash, leak or hang.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/archive/archive.h"
#include "shapes/k_rect.h"
#include "shapes/matrix.h"
#include "shapes/shape.h"
#include "shapes/shape_coll.h"
#include "shapes/style.h"
#include "shapes/broadcast.h"
#include "shapes/drawing_context.h"
#include "shapes/style_elements.h"
#include "shapes/style_selector.h"
#include "shapes/text_style.h"

namespace {

void Exercise(kShape& s)
{
    auto block = s.SaveStateToMemory();
    kShape copy;
    copy.LoadStateFromMemory(block.get());
    s.GetBounds();
    s.GetProperty(510);
    s.GetStyle().Scale(1.5);
}

// A loaded chain is copied, scaled, inherited, broadcast to and drawn with its text.
void DrawChain(kStyle& style)
{
    kStyle copy;
    style.CopyTo(copy);
    copy.InheritFrom(style);
    copy.Scale(0.5);
    kBroadcastResources rec;
    if (auto* fill = DynamicDowncast<ksFill>(style.FindFill())) {
        fill->OnSymbolColorInherit(L"SYMB_COLOR_INHERIT", L"#000000", rec);
        fill->StepGradientDown();
        fill->GradientRect = kRect(SPoint(16, -16), 30, 20, 0.3);
        std::vector<GradientTransition> stops;
        fill->GetGradientTransitions(stops);
    }
    static CDC* image = [] {
        auto* d = new CDC;
        d->CreateImageDC(32, 32);
        return d;
    }();
    static const DgmScale pixels{1, 1, 1.0, 1};
    SDC dc(image, &pixels, 1);
    dc.SetWorldWindow(RECT{0, 0, 32, 32}, SPoint());
    kStyleSelector sel(dc, style);
    dc.FillGradient();
    const SPoint pts[4] = {{2, -2}, {30, -2}, {30, -30}, {2, -30}};
    dc.DrawPolygon(pts, 4);
    dc.Polyline(pts, 4);
    if (auto* text = DynamicDowncast<ksText>(style.FindText())) {
        if (text->TheText.size() > 200)
            text->TheText.resize(200);
        // Layout is under test, not font matching: one face, warmed at start-up (the
        // font library keeps what it loads for the whole run).
        text->Font.SetFaceName(L"Liberation Sans");
        text->Font.lfEscapement = text->Font.lfOrientation = 0;
        WorldRect r{2, -2, 30, -30};
        text->Layout(dc, r, 0.2);
        text->LayoutToFit(dc, WorldRect{2, -2, 30, -30}, 0, true, COLORREF(-1));
    }
}

void LoadOne(uint8_t mode, std::span<const uint8_t> bytes)
{
    CArchive ar(bytes);
    switch (mode % 6) {
    case 0: {
        std::unique_ptr<kShape> s = ar.ReadObject<kShape>();
        if (s)
            Exercise(*s);
        break;
    }
    case 1: {
        kStyle style;
        style.Serialize(ar);
        CArchive out;
        style.Serialize(out);
        break;
    }
    case 2: {
        kNdxOrdShapeColl c;
        c.Serialize(ar);
        c.AddTail(new kShape);
        c.BringToFront(1);
        c.SaveToMemory();
        break;
    }
    case 3: {
        kShapeColl c;
        c.Serialize(ar);
        c.MoveBefore(1, 2);
        c.GetBounds();
        break;
    }
    case 5: {
        kStyle style;
        style.Serialize(ar);
        DrawChain(style);
        break;
    }
    default: {
        kRect r;
        r.Serialize(ar);
        Matrix m;
        m.Serialize(ar);
        r.Transform(m);
        r.Scale(0.5);
        break;
    }
    }
}

} // namespace

// The font configuration library keeps unreachable blocks from its font lookups for
// the life of the process, and the font faces the 2D library attaches to them go with
// them; they are not leaks of the code under test.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libcairo.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kStyle style;
    LOGFONTW lf;
    lf.lfHeight = 12;
    style.EnsureTextStyle(lf, 0, 0, viColor(0, 0), viColor(-1, 0), 3)->SetText(L"Warm up");
    DrawChain(style);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    try {
        LoadOne(data[0], std::span<const uint8_t>(data + 1, size - 1));
    } catch (const ArchiveException&) {
    } catch (MatrixEx* e) {
        e->Delete();
    }
    return 0;
}
