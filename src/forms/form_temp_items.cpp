#include "forms/form_temp_items.h"

#include "core/text_util.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "forms/fi_text.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/shape_property_table.h"

namespace {

constexpr uint16_t kFormGuidXmlPathProp = 1022;
constexpr uint16_t kTempFormItemXmlProp = 504;

bool TempItemFlagOn(const std::wstring& text)
{
    const std::wstring t = GlobalUtil::Trim(text);
    if (GlobalUtil::EqualsNoCase(t, L"true") || GlobalUtil::EqualsNoCase(t, L"yes"))
        return true;
    return std::wcstol(t.c_str(), nullptr, 10) != 0;
}

int32_t AddTempItem(kLayer& layer, std::unique_ptr<fiText> item, std::vector<int32_t>& ids)
{
    const int32_t id = layer.AddShape(item.get(), false);
    if (id == 0)
        return 0;
    item.release();
    ids.push_back(id);
    return id;
}

} // namespace

bool CreateTempOutputItems(std::vector<int32_t>& ids, kDrawing& form, const kParentResources& resources)
{
    kLayer* layer = form.FindLayer(L"Form Entry");
    if (!layer)
        return false;
    const size_t before = ids.size();
    if (const std::wstring guidPath = form.GetProperty(kFormGuidXmlPathProp); !guidPath.empty()) {
        auto item = std::make_unique<fiText>(WorldRect{}, L"FormGuid");
        item->SetProperty(ItemProp::XmlPath, guidPath);
        item->SetText(nullptr, {}, form.GetName());
        AddTempItem(*layer, std::move(item), ids);
    }
    const std::wstring spec = form.GetProperty(kTempFormItemXmlProp);
    XmlCursor xml;
    if (!spec.empty() && xml.SetDoc(spec)) {
        // The items may stand at the top level or inside one root element.
        if (xml.FindElem() && xml.GetTagName() != L"Item")
            xml.IntoElem();
        xml.ResetMainPos();
        while (xml.FindElem(L"Item")) {
            auto item = std::make_unique<fiText>(WorldRect{}, xml.GetAttrib(L"Name"));
            while (xml.FindChildElem()) {
                const std::wstring tag = xml.GetChildTagName(), id = xml.GetChildAttrib(L"ID");
                if (tag == L"Property") {
                    const ShapePropertyRow* row = FindPropertyByCodeName(id);
                    if (row && row->id != 0)
                        item->SetProperty(row->id, xml.GetChildData());
                } else if (tag == L"Flag") {
                    const ShapeFlagRow* row = FindFlagByName(id);
                    if (row && row->group != 0)
                        item->Exec_FlagSet(row->group, row->mask, TempItemFlagOn(xml.GetChildData()));
                }
            }
            fiText* added = item.get();
            if (AddTempItem(*layer, std::move(item), ids) == 0)
                continue;
            if (!GlobalUtil::Trim(added->GetProperty(ItemProp::Formula)).empty()) {
                std::wstring message;
                if (added->CompileFormula(resources, message))
                    added->SetText(nullptr, {}, added->GetItemFormulaValue(resources, L""));
            }
        }
    }
    return ids.size() > before;
}

void RemoveTempOutputItems(std::vector<int32_t>& ids, kDrawing& form)
{
    if (kLayer* layer = form.FindLayer(L"Form Entry"))
        for (int32_t id : ids)
            delete layer->RemoveShape(id);
    ids.clear();
}

void StoreTempItemsToXmlOutput(const std::vector<int32_t>& ids, XmlCursor& xml, kFormDocument* document,
                               kDrawing& form, const std::wstring& root, kXmlInstanceList& instances,
                               int32_t groupId, const kParentResources* context, kXmlErrorMap* errors)
{
    kLayer* layer = form.FindLayer(L"Form Entry");
    if (!layer)
        return;
    for (int32_t id : ids)
        if (auto* item = dynamic_cast<formItem*>(layer->FindShape(id)))
            item->StoreToXmlOutput(xml, document, &form, root, instances, groupId, context, errors);
}
