/*
 * Holds what a shape does when a broadcast reaches it: one chain of code comparisons that changes
 * style elements or properties, with optional inputs taken from the shared record. A code that is
 * not handled, or a missing text, scale or map, leaves the shape as it is. The two GUID codes
 * belong together: the first fills record.guidMap and the second reads it.
 */
#include "shapes/broadcast.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwctype>

#include "core/model_build.h"
#include "core/text_util.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/drawing_context.h"
#include "shapes/shape_property_table.h"
#include "shapes/style_elements.h"
#include "shapes/svg_writer.h"
#include "shapes/text_style.h"

IMPLEMENT_DYNAMIC(kBroadcastResources, CObject)

bool BroadcastCode::IsBaseCode(std::wstring_view code)
{
    return std::find(Base.begin(), Base.end(), code) != Base.end();
}

void kBroadcastResources::ResetParentResources()
{
    parentResources.reset();
    if (document && workbook && drawing)
        parentResources = std::make_shared<kParentResources>(document, workbook, drawing, toolContext, nullptr);
}

namespace {

// True for names that begin with DYNROW in either case, such as "DynRow12". The length is tested
// first so that the loop cannot read past a shorter name.
bool IsDynRowName(const kShape& s)
{
    const std::wstring name = s.GetProperty(ShapeProp::Name);
    if (name.size() < 6)
        return false;
    static constexpr wchar_t kWord[] = L"DYNROW";
    for (int i = 0; i < 6; ++i)
        if (wchar_t(std::towupper(name[size_t(i)])) != kWord[i])
            return false;
    return true;
}

} // namespace

void kShape::Ntfy_Broadcast(const std::wstring& code, const std::wstring& argument, kBroadcastResources& record)
{
    if (code == BroadcastCode::SymbColorInherit) {
        if (auto* fill = DynamicDowncast<ksFill>(m_style.FindFill()))
            fill->OnSymbolColorInherit(code, argument, record);
    } else if (code == BroadcastCode::TextBkColorUninherit) {
        auto* text = DynamicDowncast<ksText>(m_style.FindText());
        if (!text || (text->IncludeBits & 2))
            return;
        // The colour's XML form; a text it does not know keeps the colour in force.
        XmlCursor xml;
        viColor c = text->BkColor;
        if (!argument.empty() && xml.SetDoc(argument) && xml.FindElem()) {
            c.XmlSerialize(xml, false);
            text->SetBkColorOwn(c);
            record.acted = 1;
        }
    } else if (code == BroadcastCode::TxtSize) {
        // Text that is no number reads as 0 and is ignored, like an infinite or NaN factor.
        const double factor = std::wcstod(argument.c_str(), nullptr);
        auto* text = DynamicDowncast<ksText>(m_style.FindText());
        if (factor == 0 || !std::isfinite(factor) || !text)
            return;
        const int32_t h = text->Font.lfHeight;
        int32_t n;
        if (h < 0) {
            // Negative heights are twips and keep their sign, with 80 as the smallest size: -240 *
            // 1.2 gives -288, and -90 * .833333333 would give 75 but becomes -80.
            n = -std::max(80, RoundHalfTowardZero(std::abs(double(h)) * factor));
        } else {
            n = RoundHalfTowardZero(h * factor);
            // Small positive heights would round back to themselves and never grow: 2 * 1.2 = 2.4
            // rounds to 2, so 3 is used.
            if (factor > 1 && n <= h)
                n = SaturatingAdd(h, 1);
            n = std::max(n, 1);
        }
        text->Font.lfHeight = n;
        ReleaseTransient();
    } else if (code == BroadcastCode::FixTextHeight) {
        auto* text = DynamicDowncast<ksText>(m_style.FindText());
        const DgmScale* scale = record.drawing ? record.drawing->GetDrawingScale() : nullptr;
        // Only a one-to-one scale, bit 16 of IncludeBits and a height in twips qualify. The result
        // is positive, so a second broadcast finds nothing left to convert.
        if (!text || !scale || !scale->IsOneToOne() || !(text->IncludeBits & 16) || text->Font.lfHeight >= 0)
            return;
        // Negated in 64 bits because the negative of INT32_MIN does not fit in 32.
        const int64_t twips = -int64_t(text->Font.lfHeight);
        // The rendering library converts with its own rule (exact halves toward zero).
        const int32_t lu = ModelBuild::IsRenderingLibrary()
                               ? Scale::TwipsToWorld(*scale, double(twips))
                               : scale->TwipsToLu(int(std::min<int64_t>(twips, INT32_MAX)));
        text->Font.lfHeight = lu == INT32_MIN ? INT32_MAX : std::abs(lu);
        text->InvalidateLayout();
    } else if (code == BroadcastCode::FormsetPreSav) {
        SetProperty(ShapeProp::RowKey, L"");
        SetProperty(ShapeProp::CollapsedBy, L"");
        if (IsDynRowName(*this))
            SetProperty(ShapeProp::Guid, L"");
    } else if (code == BroadcastCode::GuidsPreReplace) {
        const std::wstring guid = GetProperty(ShapeProp::Guid);
        // Two shapes with the same GUID share one entry; the later one overwrites the new value,
        // and both then receive it from GuidsNowReplace.
        if (IsDynRowName(*this) && record.guidMap && !guid.empty())
            (*record.guidMap)[guid] = GlobalUtil::NewGuidString();
    } else if (code == BroadcastCode::DgmFixTextHeight || code == BroadcastCode::GetShapeMetrics) {
        Dgm_Ntfy_Broadcast(code, argument, record);
    } else if (code == BroadcastCode::GuidsNowReplace) {
        if (!IsDynRowName(*this) || !record.guidMap)
            return;
        // A GUID that the first pass did not record stays as it is.
        auto it = record.guidMap->find(GetProperty(ShapeProp::Guid));
        if (it != record.guidMap->end() && !it->second.empty())
            SetProperty(ShapeProp::Guid, it->second);
    }
}
