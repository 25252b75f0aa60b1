// Formset properties and custom settings of a formset master, through the form editor.
#include "interchange/formset_settings.h"

#include <memory>

#include "core/log.h"
#include "core/res_string.h"
#include "document/dossek_doc.h"
#include "document/load_drawing_doc.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "figures/cf_wrap.h"
#include "figures/closed_figures.h"
#include "forms/fi_text.h"
#include "platform/xml/xml_cursor.h"

namespace {

// Ties an XML element to a document property number. Building the XML, applying it and laying out
// the tools form all walk these rows, so a new row reaches all three, but a tools file written
// earlier has no item for it.
struct FormsetSettingsPath {
    const wchar_t* element; // under /FORMSET
    uint16_t property;
};

// The row order is the element order in the XML and the top-to-bottom order on the form; the
// property numbers need not ascend.
constexpr FormsetSettingsPath kFormsetPropertyPaths[] = {
    {L"DESCRIPTION", 2},       {L"VERSION", 3},           {L"COMPATMOBILEFORMSETVERS", 39},
    {L"IMAGEMETADATAFORM", 16}, {L"IMAGEOUTPUTDEFAULTUP", 10}, {L"IMAGEOUTPUTFORM1UP", 11},
    {L"IMAGEOUTPUTFORM2UP", 12}, {L"IMAGEOUTPUTFORM4UP", 13}, {L"ATTACHMETADATAFORM", 17},
    {L"IMAGEOUTPUTTHUMBS", 18}, {L"XMLROOT", 5},           {L"RULESET", 6},
    {L"CASEWIZ_HELPTEXT", 7},  {L"DOSSEKNAMEFMT", 8},     {L"GROUPNAME", 19},
    {L"ALLOWEDAPPS", 20},      {L"GUID", 33},
};
constexpr FormsetSettingsPath kFormsetCustomSettingsPath[] = {{L"CUSTOM_SETTINGS", 9}};

// Gives a begin and end pointer into one of the static tables, so the range stays valid after the
// call.
std::pair<const FormsetSettingsPath*, const FormsetSettingsPath*> FormsetSettingsRows(bool custom)
{
    if (custom)
        return {std::begin(kFormsetCustomSettingsPath), std::end(kFormsetCustomSettingsPath)};
    return {std::begin(kFormsetPropertyPaths), std::end(kFormsetPropertyPaths)};
}

constexpr uint32_t kStrPropertiesFailed = 40656;
constexpr uint32_t kStrCustomSettingsFailed = 40657;

// The tools form's page: rows of 0.25 inch (at 1000 units to the inch of the form's
// scale), a label column and a value column.
constexpr int32_t kToolsRow = 500;
constexpr int32_t kToolsGap = 150;
constexpr int32_t kToolsWidth = 8000;
constexpr int32_t kToolsLabelRight = 3000;
constexpr int32_t kToolsMargin = 250;

// The form is returned as a raw pointer for the caller to put into a workbook.
kDrawing* NewToolsForm(const std::wstring& name, bool custom)
{
    auto [begin, end] = FormsetSettingsRows(custom);
    // The custom table has one row, but its item gets the height of 16. With 17 property rows the
    // page is 2 * 250 + 17 * 650 = 11550 high; the custom page is 500 + 16 * 650 = 10900.
    const int32_t rows = custom ? 16 : int32_t(end - begin);
    const int32_t height = 2 * kToolsMargin + rows * (kToolsRow + kToolsGap);
    auto* form = new kDrawing(name, DgmScale(2, 2, 48.0, 100));
    form->SetPropertyInt(82, 1);
    auto* page = new kCfWrap(new cfRect(WorldRect{0, height, kToolsWidth, 0}));
    page->GetStyle().ClearFill();
    kLayer* lines = form->AddLayer(L"Form Lines");
    lines->AddShape(page, false);
    kLayer* entry = form->AddLayer(L"Form Entry");
    // Y grows upwards, so rows are placed from the top down: the first property row starts at
    // 11300, the last at 900 and ends at 400.
    int32_t top = height - kToolsMargin;
    for (auto* row = begin; row != end; ++row) {
        // The custom item reaches down to the bottom margin, from 10650 to 250, while its label
        // keeps the height of one row.
        const int32_t bottom = custom ? kToolsMargin : top - kToolsRow;
        auto* label = new kCfWrap(new cfRect(WorldRect{kToolsMargin, top, kToolsLabelRight, top - kToolsRow}));
        label->GetStyle().ClearFill();
        label->SetText(nullptr, {}, row->element);
        lines->AddShape(label, false);
        auto* item = new fiText(WorldRect{kToolsLabelRight + kToolsGap, top, kToolsWidth - kToolsMargin, bottom},
                                row->element);
        // The path must match the structure BuildFormsetSettingsXml writes, or the item would
        // neither show nor return its value.
        item->SetProperty(ItemProp::XmlPath, std::wstring(L"FORMSET/") + row->element);
        if (custom)
            item->Exec_FlagSet(ItemFlag::kGroup, ItemFlag::TextMultiline, true);
        entry->AddShape(item, false);
        item->EnsureTextElement(form, {uint32_t(entry->GetId()), uint32_t(item->GetId())});
        top -= kToolsRow + kToolsGap;
    }
    return form;
}

} // namespace

bool WriteFormsetToolsForm(const std::wstring& path, std::wstring& error)
{
    CDossekDoc tools;
    if (!tools.CreateBareCase()) {
        error = L"The formset tools document cannot be made";
        return false;
    }
    kWrkBk* workbook = tools.GetWorkbook();
    // Both forms are added at the head, so the one added last, "Formset Properties", comes first
    // in the workbook.
    workbook->Scenes().AddHead(NewToolsForm(L"Formset Custom Settings", true));
    workbook->Scenes().AddHead(NewToolsForm(L"Formset Properties", false));
    return tools.StoreToLegacyFile(path, error);
}

void BuildFormsetSettingsXml(CDossekDoc& doc, bool custom, XmlCursor& xml)
{
    // Drops whatever the cursor held, so a reused one does not keep old elements.
    xml.SetDoc(L"");
    xml.AddElem(L"FORMSET");
    xml.IntoElem();
    auto [begin, end] = FormsetSettingsRows(custom);
    // A property that is not set still gets its element, with empty data.
    for (auto* row = begin; row != end; ++row)
        xml.AddElem(row->element, doc.GetDocProperty(row->property));
    xml.OutOfElem();
}

bool ApplyFormsetSettingsXml(CDossekDoc& doc, bool custom, XmlCursor& xml)
{
    bool changed = false;
    auto [begin, end] = FormsetSettingsRows(custom);
    for (auto* row = begin; row != end; ++row) {
        // An element the editor did not write (no form, or no item for it) keeps the
        // property as it is.
        xml.ResetPos();
        // Without the root no later row can be found either, so the loop ends; a missing child
        // element skips only its own row.
        if (!xml.FindElem(L"FORMSET"))
            break;
        xml.IntoElem();
        if (!xml.FindElem(row->element))
            continue;
        const std::wstring value = xml.GetData();
        // Comparing first keeps an OK without edits from marking the document modified. An unset
        // property reads as empty, so an empty element for it is no change.
        if (value != doc.GetDocProperty(row->property)) {
            doc.SetDocProperty(row->property, value);
            changed = true;
        }
    }
    if (changed)
        doc.SetModifiedFlag(true);
    return changed;
}

void EditFormsetSettings(CDossekDoc& doc, bool custom, const std::wstring& toolsFormPath,
                         const FormsetSettingsDialog& dialog, const std::function<void(const std::wstring&)>& showError)
{
    const uint32_t failure = custom ? kStrCustomSettingsFailed : kStrPropertiesFailed;
    if (doc.GetDocType() != DocType_FormsetMaster) {
        showError(LoadResString(failure));
        return;
    }
    XmlCursor xml;
    BuildFormsetSettingsXml(doc, custom, xml);
    // An empty path skips the load and ends in the same failure as a file that cannot be loaded.
    std::unique_ptr<CDossekDoc> tools = toolsFormPath.empty() ? nullptr : LoadDrawingDocFromFile(toolsFormPath, false);
    if (!tools || !dialog) {
        LOG_WRN(tools ? L"No form editor dialog is installed" : L"The formset tools form cannot be loaded: " + toolsFormPath);
        showError(LoadResString(failure));
        return;
    }
    // The dialog edits xml in place, and on Cancel that copy is simply dropped with doc untouched.
    // The titles equal the scene names given in WriteFormsetToolsForm, so a change to one needs
    // the other.
    if (dialog(*tools, custom ? L"Formset Custom Settings" : L"Formset Properties", xml))
        ApplyFormsetSettingsXml(doc, custom, xml);
}
