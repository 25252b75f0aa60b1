// Takes untrusted bytes as the model XML of a structure and of a form layout: whatever reads back is
// recalculated, bounded, hit-tested and written again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/xml/xml_cursor.h"
#include "structures/form_layout.h"
#include "structures/structure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XmlCursor doc;
    if (!doc.SetDocUtf8(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    doc.ResetPos();
    if (!doc.FindElem())
        return 0;
    doc.IntoElem();
    {
        XmlCursor again = doc;
        kFormLayout l;
        l.XmlExchange(again, nullptr, false);
        l.PropagateStyle();
        (void)l.HitTest(SPoint(3, 3), 2);
        XmlCursor out;
        out.AddElem(L"Shape");
        out.IntoElem();
        l.XmlExchange(out, nullptr, true);
    }
    scStructure s;
    s.XmlExchange(doc, nullptr, false);
    s.PropagateStyle();
    (void)s.GetBounds();
    (void)s.HitTest(SPoint(3, 3), 2);
    XmlCursor out;
    out.AddElem(L"Shape");
    out.IntoElem();
    s.XmlExchange(out, nullptr, true);
    return 0;
}
