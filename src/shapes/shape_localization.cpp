// Localisation exchange of a form's shapes. A formset localisation file holds, under
// /*/sceneList, one "form" element per form (attribute "name"), and below it
//   layerList/layer[name]/itemList/<class name>[name]/propertyList/<code name>
// elements carrying the formset text ("FsetText") and a "LocText" child to translate.
// Names are matched by comparing attribute values, never by building path texts, so
// any character in a name is safe.
#include "shapes/shape_localization.h"

#include "core/text_util.h"
#include "platform/win32/unicode.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/shape.h"
#include "shapes/shape_property_table.h"

namespace {

constexpr uint16_t kFormsetName = uint16_t(ShapeProp::FormsetOffset + ShapeProp::Name);

// Enters the child of the main element named `name` (whose attribute `attrib` equals
// `value` when attrib is given); when there is none and `create` is set, it is added
// first (with `data` as its text).
bool EnterChild(XmlCursor& xml, std::wstring_view name, std::wstring_view attrib, std::wstring_view value,
                bool create, std::wstring_view data = {})
{
    xml.ResetChildPos();
    bool found = attrib.empty() ? xml.FindChildElem(name) : xml.FindChildElemWithAttrib(name, attrib, value);
    if (!found) {
        if (!create || !xml.AddChildElem(name, data))
            return false;
        if (!attrib.empty())
            xml.SetChildAttrib(attrib, value);
    }
    return xml.IntoElem();
}

} // namespace

bool kShape::LocateLocalizationItem(const kLocalizationScope& scope, const std::wstring& layer, XmlCursor& xml,
                                    bool create) const
{
    kShape* drawing = scope.GetDrawing();
    if (!drawing)
        return false;
    const bool master = scope.GetDocType() == kLocalizationScope::kFormsetMaster;
    const std::wstring item = GetProperty(master || layer != L"Form Entry" ? ShapeProp::Name : kFormsetName);
    if (item.empty() || GlobalUtil::EqualsNoCase(item, L"SlideSelector"))
        return false;
    const std::wstring form = master ? scope.GetDrawingName() : drawing->GetProperty(ShapeProp::NameInFormset);
    const std::wstring className = Unicode::FromUtf8(GetRuntimeClass()->m_lpszClassName);

    xml.ResetPos();
    return xml.FindElem(L"/*/sceneList") && EnterChild(xml, L"form", L"name", form, false) &&
           EnterChild(xml, L"layerList", {}, {}, create) && EnterChild(xml, L"layer", L"name", layer, create) &&
           EnterChild(xml, L"itemList", {}, {}, create) &&
           EnterChild(xml, className, L"name", item, create, GetTypeName()) &&
           EnterChild(xml, L"propertyList", {}, {}, create);
}

void kShape::WriteLocalizationProperties(const kLocalizationScope& scope, const std::wstring& layer,
                                         XmlCursor& xml) const
{
    std::vector<uint16_t> ids;
    GetLocalizablePropertyIds(ids);
    if (ids.empty() || !LocateLocalizationItem(scope, layer, xml, true))
        return;
    // The cursor's main element is the property list; each property goes last.
    for (uint16_t id : ids) {
        const ShapePropertyRow* row = FindPropertyById(id);
        if (!row || !row->codeName || !*row->codeName)
            continue;
        const std::wstring value = GetProperty(id);
        if (!xml.AddChildElem(row->codeName))
            continue;
        xml.SetChildAttrib(L"FsetText", value);
        xml.IntoElem();
        xml.AddChildElem(L"LocText", value);
        xml.OutOfElem();
    }
}

void kShape::ReadLocalizationProperties(const kLocalizationScope& scope, const std::wstring& layer, XmlCursor& xml,
                                        const std::map<std::wstring, std::wstring>& replacements)
{
    if (!LocateLocalizationItem(scope, layer, xml, false))
        return;
    // Form items of a case keep the text the user entered.
    const CRuntimeClass* formItemClass = CRuntimeClass::FromName("formItem");
    const bool keepText =
        scope.GetDocType() == kLocalizationScope::kCaseDocument && formItemClass && IsKindOf(formItemClass);
    while (xml.FindChildElem()) {
        const std::wstring name = xml.GetChildTagName();
        xml.IntoElem();
        const bool hasText = xml.FindChildElem(L"LocText");
        std::wstring text = hasText ? xml.GetChildData() : std::wstring();
        xml.OutOfElem();
        if (!hasText)
            continue;
        if (auto it = replacements.find(text); it != replacements.end())
            text = it->second;
        const ShapePropertyRow* row = FindPropertyByCodeName(name);
        if (!row)
            continue;
        if (row->id != ShapeProp::ShapeText) {
            SetProperty(row->id, text);
            continue;
        }
        uint32_t layerId = 0;
        if (!keepText && scope.FindLayerId(layer, layerId))
            SetText(scope.GetDrawing(), {layerId, uint32_t(GetId())}, text);
    }
}
