// Model XML and SVG of line shapes and free stripes.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cwchar>

#include "figures/cf_wrap.h"
#include "figures/figure_xml.h"
#include "figures/outline_stripe.h"
#include "lines/free_stripe.h"
#include "lines/ln_wrap.h"
#include "platform/xml/xml_cursor.h"

namespace {

// Twenty-four characters hold the twenty digits of the largest 64-bit value and the terminating
// null.
std::wstring Unsigned(unsigned long v)
{
    wchar_t buf[24];
    std::swprintf(buf, 24, L"%lu", v);
    return buf;
}

std::wstring Real(double v)
{
    wchar_t buf[64];
    std::swprintf(buf, 64, L"%f", v);
    return buf;
}

// Limits a value before it is narrowed: with max 255, a stored 999 gives 255 and -3 gives 0, where
// a plain cast to a byte would wrap.
unsigned long UnsignedValue(XmlCursor& xml, const wchar_t* name, unsigned long max)
{
    const long v = XmlSignedValue(xml, name);
    return v < 0 ? 0 : std::min<unsigned long>((unsigned long)v, max);
}

} // namespace

// One routine serves both directions, so element names and nesting stay in step. If LinearCore
// cannot be entered on loading, the line keeps all its values.
void kLnWrap::XmlExchangeLinear(XmlCursor& xml, void* context, bool storing)
{
    if (!XmlEnterWrapper(xml, L"LinearCore", storing))
        return;
    if (storing) {
        xml.AddElem(L"Version", Unsigned(kSchema));
        xml.AddElem(L"Flags", Unsigned(Flags));
        xml.AddElem(L"DimensionFlag", Unsigned(DimensionFlag));
        xml.AddElem(L"TextPosition", Unsigned(TextPosition));
    } else {
        xml.ResetMainPos();
        // Flags uses the full 32 bits, so it is parsed as unsigned rather than through
        // UnsignedValue, whose signed read may be too narrow. A missing element gives 0.
        Flags = xml.FindElem(L"Flags") ? uint32_t(std::min<unsigned long>(
                                              std::wcstoul(xml.GetData().c_str(), nullptr, 10), UINT32_MAX))
                                        : 0;
        DimensionFlag = uint8_t(UnsignedValue(xml, L"DimensionFlag", 255));
        TextPosition = uint8_t(UnsignedValue(xml, L"TextPosition", 255));
    }
    // The outline's own record ("Geometry"); one that does not read keeps the old.
    if (!storing)
        xml.ResetMainPos();
    Outline.XmlExchange(xml, context, storing);
    // The terminator: "Terminator" holding "TerminatorCore" only when it has a style.
    auto exchangeCore = [&] {
        // Both nestings below share this body; the cursor must already stand inside the inner
        // element.
        if (storing) {
            xml.AddElem(L"Style", Unsigned(Terminator.Style));
            xml.AddElem(L"WidthLu", std::to_wstring(Terminator.WidthLu));
            xml.AddElem(L"WidthUserRequestLu", std::to_wstring(Terminator.WidthUserRequestLu));
            xml.AddElem(L"LineWidthMultiplier", Real(Terminator.LineWidthMultiplier));
            return;
        }
        Terminator.Style = uint8_t(UnsignedValue(xml, L"Style", 255));
        // The clamp works in long and comes before the cast, so -7 becomes 0 and a huge width
        // stops at INT32_MAX instead of turning negative.
        Terminator.WidthLu = int32_t(std::clamp<long>(XmlSignedValue(xml, L"WidthLu"), 0, INT32_MAX));
        Terminator.WidthUserRequestLu =
            int32_t(std::clamp<long>(XmlSignedValue(xml, L"WidthUserRequestLu"), 0, INT32_MAX));
        Terminator.LineWidthMultiplier = std::clamp(XmlRealValue(xml, L"LineWidthMultiplier"), -1e6, 1e6);
    };
    if (!storing)
        xml.ResetMainPos();
    if (XmlEnterWrapper(xml, L"Terminator", storing)) {
        // On storing, Style 0 short-circuits this test and Terminator stays empty. On loading, a
        // missing core skips the exchange, so the terminator keeps its values.
        if ((!storing || Terminator.Style != 0) && XmlEnterWrapper(xml, L"TerminatorCore", storing)) {
            exchangeCore();
            xml.OutOfElem();
        }
        xml.OutOfElem();
    } else if (!storing && XmlEnterWrapper(xml, L"TerminatorCore", false)) {
        // Documents of earlier builds nested the two the other way round.
        if (XmlEnterWrapper(xml, L"Terminator", false)) {
            exchangeCore();
            xml.OutOfElem();
        }
        xml.OutOfElem();
    }
    xml.OutOfElem();
    if (!storing) {
        // Runs only after every field is read, since both work on the loaded state; Recalc may
        // then adjust what was just read, the terminator included.
        ReleaseTransient();
        Recalc();
    }
}

// Only the low byte of flag asks for output, so 0x100 writes nothing.
void kLnWrap::WriteSvg(XmlCursor& xml, void* context, int flag) const
{
    if (!(flag & 0xFF))
        return;
    // The outline writes into a scratch document first: one that writes nothing gets no paint.
    XmlCursor scratch;
    Outline.WriteSvg(scratch, context, flag);
    // The paint goes on the element just added, so it must follow a successful AddSubDoc.
    if (scratch.IsEmpty() || !xml.AddSubDoc(scratch.GetDoc()))
        return;
    kCfWrap::WriteSvgPaint(xml, *this);
}

void kFrStrp::WriteSvg(XmlCursor& xml, void* context, int flag) const
{
    if (!(flag & 0xFF))
        return;
    xml.AddElem(L"g");
    // Paint is written while the cursor is still on the group; the pieces added inside inherit it
    // by the rules of SVG.
    kCfWrap::WriteSvgPaint(xml, *this);
    xml.IntoElem();
    m_stripe->WriteSvg(xml, context, flag);
    xml.OutOfElem();
}
