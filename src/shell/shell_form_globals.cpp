#include "shell/shell_form_globals.h"

#include "core/res_string.h"
#include "core/settings_mgr.h"
#include "drawing/layer.h"
#include "drawing/workbook.h"
#include "forms/form_item.h"
#include "shell/app_common.h"
#include "shell/globals_mgr.h"

std::wstring CShellFormGlobals::GetProfileString(const std::wstring& section, const std::wstring& key,
                                                 const std::wstring& def)
{
    return m_app.GetSettingsMgr().GetProfileStringW(section, key, def);
}

void CShellFormGlobals::WriteProfileString(const std::wstring& section, const std::wstring& key,
                                           const std::wstring& value)
{
    m_app.GetSettingsMgr().WriteProfileStringW(section, key, value);
}

std::wstring CShellFormGlobals::GetSystemFormLabel(const std::wstring& key)
{
    return m_app.GetSettingsMgr().GetSystemFormLabel(key);
}

int32_t CShellFormGlobals::GetFormColor(kFormColor which)
{
    const auto& c = m_app.GetGlobalsMgr().formItemColors;
    switch (which) {
    case kFormColor::BgActive: return int32_t(c.bgActive);
    case kFormColor::BgRequiredNo: return int32_t(c.bgRequiredNo);
    case kFormColor::BgRequiredYes: return int32_t(c.bgRequiredYes);
    case kFormColor::BgValidationErr: return int32_t(c.bgValidationErr);
    case kFormColor::BgIfInvalidWarning: return int32_t(c.bgIfInvalidWarning);
    case kFormColor::BgIfInvalidError: return int32_t(c.bgIfInvalidError);
    case kFormColor::BgRequiredForSave: return int32_t(c.bgRequiredForSave);
    case kFormColor::FgPrompt: return int32_t(c.fgPrompt);
    }
    return DefaultFormColor(which);
}

std::wstring CShellFormGlobals::GetLocalizedString(const std::wstring& section, const std::wstring& key,
                                                   const std::wstring& def)
{
    return m_app.GetGlobalsMgr().GetLocalizedString(section, key, def);
}

std::wstring CShellFormGlobals::GetFlagCaption(int32_t captionId)
{
    return captionId > 0 ? LoadResString(uint32_t(captionId)) : std::wstring();
}

const kEditTable* CShellFormGlobals::GetEditTableByName(const kParentResources* context, const std::wstring& name)
{
    if (!context)
        return nullptr;
    const kEditTable* table = nullptr;
    if (m_app.GetGlobalsMgr().GetEditTableByName(*context, name, table).Failed())
        return nullptr;
    return table;
}

bool FormItemValueNear(const kParentResources& context, const std::wstring& form, const std::wstring& item,
                       std::wstring& value)
{
    kDrawing* scene = FormItemUtil::FormOf(&context);
    kDrawing* target = scene;
    if (!form.empty()) {
        kWrkBk* workbook = FormItemUtil::WorkbookOf(&context);
        target = workbook ? workbook->FindSceneNear(form, scene ? scene->GetId() : 0) : nullptr;
    }
    kLayer* entry = FormItemUtil::EntryLayer(target);
    auto* found = entry ? dynamic_cast<formItem*>(entry->FindFormItemByName(item, false)) : nullptr;
    if (!found)
        return false;
    value = found->GetDataText();
    return true;
}
