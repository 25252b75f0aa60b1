// The shape part of the model XML: id, flags, style chain and numbered properties.
#include <cstdio>
#include <cwchar>
#include <map>

#include "platform/xml/xml_cursor.h"
#include "shapes/figure.h"
#include "shapes/shape.h"
#include "shapes/shape_property_table.h"
#include "shapes/style.h"

namespace {

// Uses the code name from the property table. An id without one gets a made-up name padded to four
// digits, so 7 would become Prop0007.
std::wstring PropertyElementName(uint16_t id)
{
    if (const ShapePropertyRow* row = FindPropertyById(id); row && row->codeName && *row->codeName)
        return row->codeName;
    wchar_t buf[16];
    std::swprintf(buf, 16, L"Prop%04u", unsigned(id));
    return buf;
}

unsigned long UnsignedValue(XmlCursor& xml, const wchar_t* name)
{
    // The search starts from the beginning each time, so the order of the elements doesn't matter.
    // A missing element or text that isn't a number gives 0.
    xml.ResetMainPos();
    return xml.FindElem(name) ? std::wcstoul(xml.GetData().c_str(), nullptr, 10) : 0;
}

} // namespace

void kShape::XmlExchange(XmlCursor& xml, void* context, bool storing)
{
    // Without the wrapper element the shape is left unchanged.
    if (!XmlEnterWrapper(xml, L"ShapeCore", storing))
        return;
    if (storing) {
        xml.AddElem(L"Version", L"5");
        // The id is written as unsigned, so -1 goes out as 4294967295 and the casts on loading
        // turn it back into -1.
        xml.AddElem(L"Id", std::to_wstring(uint32_t(m_id)));
        xml.AddElem(L"Flags", std::to_wstring(FlagWord));
        GetStyle().XmlExchangeChain(xml, context, true);
        if (!m_props.empty()) {
            // Ascending by element name; of two ids with one name the first is kept.
            std::map<std::wstring, const std::wstring*> byName;
            for (const auto& [id, text] : m_props)
                byName.emplace(PropertyElementName(id), &text);
            xml.AddElem(L"ShapePropertyList");
            xml.IntoElem();
            for (const auto& [name, text] : byName)
                xml.AddElem(name, *text);
            xml.OutOfElem();
        }
        xml.OutOfElem();
        return;
    }
    m_id = int32_t(uint32_t(UnsignedValue(xml, L"Id")));
    FlagWord = uint32_t(UnsignedValue(xml, L"Flags"));
    // State bits aren't part of the XML, so values from before the load are cleared.
    StateBits = 0;
    xml.ResetMainPos();
    if (xml.FindElem(L"ShapeStyle")) {
        // The search above only tests for a style. The cursor is set back so that the chain reader
        // starts from the same place.
        xml.ResetMainPos();
        GetStyle().XmlExchangeChain(xml, context, false);
    }
    xml.ResetMainPos();
    if (xml.FindElem(L"ShapePropertyList") && xml.IntoElem()) {
        while (xml.FindElem()) {
            // Elements whose tag isn't a known code name are skipped.
            if (const ShapePropertyRow* row = FindPropertyByCodeName(xml.GetTagName()))
                SetProperty(row->id, xml.GetData());
        }
        xml.OutOfElem();
    }
    xml.OutOfElem();
    // This comes after the style chain has been read, as loading the chain could otherwise
    // overwrite the bit.
    if (FlagWord & ShapeFlag::InheritPFC)
        GetStyle().FlagBits = uint8_t(GetStyle().FlagBits | 0x4);
}
