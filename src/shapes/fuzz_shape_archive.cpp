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

void LoadOne(uint8_t mode, std::span<const uint8_t> bytes)
{
    CArchive ar(bytes);
    switch (mode % 5) {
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
