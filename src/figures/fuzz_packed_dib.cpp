// Takes untrusted bytes as a packed DIB from the clipboard: the bitmap shape made from
// it is drawn, archived and loaded again. Sizes that do not add up draw nothing.
#include <cstddef>
#include <cstdint>
#include <span>

#include "figures/bitmap_shape.h"
#include "platform/archive/archive.h"
#include "shapes/drawing_context.h"

namespace {

SDC& Canvas()
{
    static CDC* image = [] {
        auto* d = new CDC;
        d->CreateImageDC(48, 48);
        return d;
    }();
    static SDC* dc = new SDC(image, nullptr, 1);
    return *dc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kBM bm(std::span<const uint8_t>(data, size));
    bm.GetBitmap();
    bm.Draw(Canvas());
    bm.DrawSelection(Canvas());
    bm.Qry_DimensionString();
    bm.HitTest(SPoint(1, 1), 0);
    CArchive out;
    out.WriteObject(&bm);
    std::vector<uint8_t> bytes = out.TakeStoredBytes();
    CArchive in{std::span<const uint8_t>(bytes)};
    std::unique_ptr<kShape> back = in.ReadObject<kShape>();
    if (back)
        back->Draw(Canvas());
    return 0;
}

// The drawing surface's font configuration keeps process-lifetime caches.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libcairo.so\n";
}
