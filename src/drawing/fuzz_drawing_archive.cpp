// Loads untrusted bytes as workbook, drawing and attachment-collection archives. The
// first byte picks the reader (and, by its third bit, whether the scenes are probed
// for damage first, as a case open does); the rest is the archive. Every loaded scene
// is then used (its packed layers inflate) and saved again; loaded workbooks are
// printed as a print book. Failures must be archive exceptions or reported damaged scenes, never a
// crash, leak or hang.
#include <cstddef>
#include <cstdint>
#include <span>

#include "drawing/print_book.h"
#include "drawing/strm_wrap_drawing.h"
#include "drawing/workbook.h"
#include "drawing/workbook_coll.h"
#include "platform/archive/archive.h"
#include "platform/gdi/device_context.h"

namespace {

bool g_probeFirst = false;

void Use(kDrawing& d)
{
    if (g_probeFirst)
        d.ProbePackedLayers();
    CArchive untouched;
    d.Serialize(untouched);
    for (kLayer* l : d.GetLayers()) {
        l->GetBounds();
        l->FindShapeByName(L"x");
    }
    d.Qry_DiagramExtent();
    d.GetNominalSize();
    std::unique_ptr<kShape> copy(d.Clone());
    CArchive used;
    d.Serialize(used);
}

// The print book of the workbook, against a small image context (made once per process)
// as the printer; a lasso print of its first scene when it has one.
void PrintBookOf(kWrkBk& wb)
{
    static CDC* printer = [] {
        auto* dc = new CDC;
        dc->CreateImageDC(85, 110, 10);
        return dc;
    }();
    kPrintBookRequest request;
    request.printer = printer;
    wb.Qry_PrintBook(request);
    if (kDrawing* first = wb.GetSceneAt(0)) {
        kPrintBookRequest lasso;
        lasso.printer = printer;
        lasso.lassoSceneId = first->GetId();
        lasso.lassoShapeId = 1;
        wb.Qry_PrintBook(lasso);
    }
}

void Use(kWrkBk& wb)
{
    for (kDrawing* d : wb.GetScenes())
        Use(*d);
    PrintBookOf(wb);
    wb.MakeUniqueSceneName(L"Diagram 3");
    wb.AllocateFormGroupId();
    CArchive out;
    wb.Serialize(out);
}

}  // namespace

// The font configuration library keeps unreachable blocks from the font lookups of the
// print book's page layouts for the life of the process; they are not leaks of the code
// under test.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libcairo.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::span<const uint8_t> bytes(data + 1, size - 1);
    g_probeFirst = (data[0] & 4) != 0;
    try {
        CArchive ar{bytes};
        switch (data[0] % 4) {
        case 0: {
            kWrkBk wb;
            wb.Serialize(ar);
            Use(wb);
            break;
        }
        case 1: {
            auto d = ar.ReadObject<kDrawing>();
            if (d)
                Use(*d);
            break;
        }
        case 2: {
            kAttachColl coll;
            coll.Serialize(ar);
            for (auto& w : coll.Workbooks())
                Use(*w);
            for (auto& w : coll.Workbooks())
                coll.GetExhibitLabel(w->GetProperty(60), true);
            break;
        }
        default: {
            kStrmWrapDrawing w;
            w.Serialize(ar);
            Use(w);
            w.MakeTemporaryFileName();
            break;
        }
        }
    } catch (const ArchiveException&) {
    }
    return 0;
}
