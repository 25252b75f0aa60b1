/*
 * Puts extra text items on a form's "Form Entry" layer for the time of an output and takes them
 * off again. The id list links the steps: creating appends to it, storing looks each id up on the
 * layer, and removing deletes the shapes and empties it. The same list and form therefore have to
 * go through all three, with the removal last.
 */
#include "forms/form_temp_items.h"

#include "core/text_util.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "forms/fi_text.h"
#include "platform/xml/xml_cursor.h"
#include "shapes/shape_property_table.h"

namespace {

constexpr uint16_t kFormGuidXmlPathProp = 1022;
constexpr uint16_t kTempItemXmlProp = 504;

// The rectangle every temporary item is made with.
constexpr WorldRect kTempItemRect{0, 0, 14400, -1440};

// A flag's value is a decimal number: non-zero sets the flag.
bool TempItemFlagOn(const std::wstring& text) { return std::wcstol(text.c_str(), nullptr, 10) != 0; }

// The layer gets a raw pointer, and the unique_ptr lets go only once a non-zero id shows that the
// shape was taken. On id 0 the item is destroyed here and nothing is listed.
int32_t AddTempItem(kLayer& layer, std::unique_ptr<fiText> item, std::vector<int32_t>& ids, bool atBack = false)
{
    const int32_t id = atBack ? layer.AddShapeAtBack(item.get(), false) : layer.AddShape(item.get(), false);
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
    // The form's name is the GUID text that gets written. This item goes to the back of the layer
    // but is the first id this call appends.
    if (const std::wstring guidPath = form.GetProperty(kFormGuidXmlPathProp); !guidPath.empty()) {
        auto item = std::make_unique<fiText>(kTempItemRect, L"FormGuid");
        item->SetProperty(ItemProp::XmlPath, guidPath);
        item->SetText(nullptr, {}, form.GetName());
        AddTempItem(*layer, std::move(item), ids, true);
    }
    const std::wstring spec = form.GetProperty(kTempItemXmlProp);
    XmlCursor xml;
    if (!spec.empty() && xml.SetDoc(spec) && xml.FindElem()) {
        // The items are the children of the root element, whatever its name.
        xml.IntoElem();
        while (xml.FindElem(L"Item")) {
            auto item = std::make_unique<fiText>(kTempItemRect, xml.GetAttrib(L"Name"));
            // Names that match no table row, or a row with id or group 0, are skipped; the rest of
            // the item still counts.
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
            // Taken before the move empties `item`; used only after the layer has accepted the
            // shape.
            fiText* added = item.get();
            if (AddTempItem(*layer, std::move(item), ids) == 0)
                continue;
            // Evaluated with the item already on the layer, so a formula can read the form's items
            // and earlier temporary ones, while later ones do not exist yet. An empty result
            // leaves the text as it was.
            if (!added->GetProperty(ItemProp::Formula).empty()) {
                std::wstring message;
                if (added->CompileFormula(resources, message))
                    if (const std::wstring value = added->GetItemFormulaValue(resources, L""); !value.empty())
                        added->SetText(nullptr, {}, value);
            }
        }
    }
    return !ids.empty();
}

void RemoveTempOutputItems(std::vector<int32_t>& ids, kDrawing& form)
{
    // RemoveShape hands the shape back, so it is deleted here.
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
    // Ids are written in list order; one that no longer finds a form item is passed over.
    for (int32_t id : ids)
        if (auto* item = dynamic_cast<formItem*>(layer->FindShape(id)))
            item->StoreToXmlOutput(xml, document, &form, root, instances, groupId, context, errors);
}
