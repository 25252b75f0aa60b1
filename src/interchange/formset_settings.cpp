// Formset properties and custom settings of a formset master, through the form editor.
#include "interchange/formset_settings.h"

#include <memory>

#include "core/log.h"
#include "core/res_string.h"
#include "document/dossek_doc.h"
#include "document/load_drawing_doc.h"
#include "platform/xml/xml_cursor.h"

namespace {

struct FormsetSettingsPath {
    const wchar_t* element; // under /FORMSET
    uint16_t property;
};

constexpr FormsetSettingsPath kFormsetPropertyPaths[] = {
    {L"DESCRIPTION", 2},       {L"VERSION", 3},           {L"COMPATMOBILEFORMSETVERS", 39},
    {L"IMAGEMETADATAFORM", 16}, {L"IMAGEOUTPUTDEFAULTUP", 10}, {L"IMAGEOUTPUTFORM1UP", 11},
    {L"IMAGEOUTPUTFORM2UP", 12}, {L"IMAGEOUTPUTFORM4UP", 13}, {L"ATTACHMETADATAFORM", 17},
    {L"IMAGEOUTPUTTHUMBS", 18}, {L"XMLROOT", 5},           {L"RULESET", 6},
    {L"CASEWIZ_HELPTEXT", 7},  {L"DOSSEKNAMEFMT", 8},     {L"GROUPNAME", 19},
    {L"ALLOWEDAPPS", 20},      {L"GUID", 33},
};
constexpr FormsetSettingsPath kFormsetCustomSettingsPath[] = {{L"CUSTOM_SETTINGS", 9}};

std::pair<const FormsetSettingsPath*, const FormsetSettingsPath*> FormsetSettingsRows(bool custom)
{
    if (custom)
        return {std::begin(kFormsetCustomSettingsPath), std::end(kFormsetCustomSettingsPath)};
    return {std::begin(kFormsetPropertyPaths), std::end(kFormsetPropertyPaths)};
}

constexpr uint32_t kStrPropertiesFailed = 40656;
constexpr uint32_t kStrCustomSettingsFailed = 40657;

} // namespace

void BuildFormsetSettingsXml(CDossekDoc& doc, bool custom, XmlCursor& xml)
{
    xml.SetDoc(L"");
    xml.AddElem(L"FORMSET");
    xml.IntoElem();
    auto [begin, end] = FormsetSettingsRows(custom);
    for (auto* row = begin; row != end; ++row)
        xml.AddElem(row->element, doc.GetDocProperty(row->property));
    xml.OutOfElem();
}

bool ApplyFormsetSettingsXml(CDossekDoc& doc, bool custom, XmlCursor& xml)
{
    bool changed = false;
    auto [begin, end] = FormsetSettingsRows(custom);
    for (auto* row = begin; row != end; ++row) {
        xml.ResetPos();
        std::wstring value;
        if (xml.FindElem(L"FORMSET")) {
            xml.IntoElem();
            if (xml.FindElem(row->element))
                value = xml.GetData();
        }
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
    std::unique_ptr<CDossekDoc> tools = toolsFormPath.empty() ? nullptr : LoadDrawingDocFromFile(toolsFormPath, false);
    if (!tools || !dialog) {
        LOG_WRN(tools ? L"No form editor dialog is installed" : L"The formset tools form cannot be loaded: " + toolsFormPath);
        showError(LoadResString(failure));
        return;
    }
    if (dialog(*tools, custom ? L"Formset Custom Settings" : L"Formset Properties", xml))
        ApplyFormsetSettingsXml(doc, custom, xml);
}
