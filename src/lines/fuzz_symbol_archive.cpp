// Loads untrusted bytes as any object of the picture, symbol, marker and crater
// families (or any other registered shape), then copies, transforms, draws, hit-tests,
// walks and stores it. Every failure must be an archive exception, never a crash,
// a hang or a message box.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "lines/crater.h"
#include "lines/image.h"
#include "lines/list_marker.h"
#include "lines/shape_svg.h"
#include "platform/xml/xml_cursor.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"
#include "shapes/matrix.h"
#include "tests/support/fuzz_canvas.h"

namespace {

SDC& Canvas() { return FuzzCanvas(DgmScale(1, 1, 1.0, 1)); }

void Exercise(kShape& s)
{
    SDC& dc = Canvas();
    if (auto* img = dynamic_cast<kImage*>(&s)) {
        // Pictures larger than a small bound are not decoded here: only their bytes
        // and archive paths are of interest.
        std::wstring error;
        if (img->ImageBytes().size() < 4096)
            img->EnsureDecoded(error);
        std::wstring name, ext;
        img->GetExportFileName(name, ext);
    }
    if (auto* c = dynamic_cast<kCrater*>(&s)) {
        for (int i = 0; i < 3; ++i)
            c->LabelRect(dc, i);
        c->Handles(2.0);
        c->DragLineHandle(4, SPoint(7, -9));
        c->DragRotation(0.3, SPoint(5, 5));
    }
    s.GetBounds();
    s.GetExtent(dc, true);
    s.Draw(dc);
    s.DrawSelection(dc);
    s.HitTest(SPoint(10, -10), 3);
    s.DistanceTo(SPoint(-7, 4));
    {
        XmlCursor svg;
        WriteShapeSvg(s, svg, nullptr, 1);
    }
    std::unique_ptr<kShape> copy(s.Clone());
    if (copy) {
        Matrix m;
        m.SetScaleAbout(1.5, -0.5, SPoint(3, 4));
        copy->Transform(m);
        copy->Scale(0.75);
        copy->Offset(13, -17);
        copy->RotateAbout(0.7, SPoint(1, 2));
        copy->MirrorAboutVertical(5);
        copy->GetBounds();
        copy->Draw(dc);
    }
    CArchive out;
    out.WriteObject(&s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 1 << 20)
        return 0;
    try {
        CArchive ar{std::span<const uint8_t>(data, size)};
        std::unique_ptr<CObject> o = ar.ReadObject(nullptr);
        if (auto* s = dynamic_cast<kShape*>(o.get()))
            Exercise(*s);
        else if (o) {
            CArchive out;
            out.WriteObject(o.get());
        }
    } catch (ArchiveException&) {
    }
    return 0;
}
