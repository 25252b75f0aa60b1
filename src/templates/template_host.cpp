#include "templates/template_host.h"

#include <map>
#include <mutex>

#include "core/res_string.h"

namespace {

std::mutex g_mutex;
std::shared_ptr<ITemplateHost> g_host;
std::shared_ptr<ILegacyTemplateConverter> g_converter;
std::shared_ptr<ITemplatePropertiesDialog> g_dialog;

const std::map<uint32_t, const wchar_t*>& BuiltInStrings()
{
    static const std::map<uint32_t, const wchar_t*> strings = {
        {133, L"Unable to save the template. Please specify a label."},
        {5900, L"This will delete the template file.  Would you like to continue?"},
        {40837, L"All templates have been processed."},
        {40841, L"Click on Add Group, or remove %1"},
        {40969, L"Unable to edit template."},
        {40970, L"Filename: %1"},
        {40972, L"Template file is in an unavailable network drive."},
        {40973, L"Template not found in database."},
        {40974, L"Unable to delete template file."},
        {41015, L"You do not have permission to edit this template"},
        {41017, L"We were unable to read (one or more) templates files.  Please look at the error log for more "
                L"information."},
    };
    return strings;
}

} // namespace

void SetTemplateHost(std::shared_ptr<ITemplateHost> host)
{
    std::lock_guard lock(g_mutex);
    g_host = std::move(host);
}

std::shared_ptr<ITemplateHost> GetTemplateHost()
{
    std::lock_guard lock(g_mutex);
    return g_host;
}

void SetLegacyTemplateConverter(std::shared_ptr<ILegacyTemplateConverter> converter)
{
    std::lock_guard lock(g_mutex);
    g_converter = std::move(converter);
}

std::shared_ptr<ILegacyTemplateConverter> GetLegacyTemplateConverter()
{
    std::lock_guard lock(g_mutex);
    return g_converter;
}

void SetTemplatePropertiesDialog(std::shared_ptr<ITemplatePropertiesDialog> dialog)
{
    std::lock_guard lock(g_mutex);
    g_dialog = std::move(dialog);
}

std::shared_ptr<ITemplatePropertiesDialog> GetTemplatePropertiesDialog()
{
    std::lock_guard lock(g_mutex);
    return g_dialog;
}

std::wstring TemplateString(uint32_t id)
{
    std::wstring text = LoadResString(id);
    if (!text.empty())
        return text;
    const auto& strings = BuiltInStrings();
    auto it = strings.find(id);
    return it == strings.end() ? std::wstring() : std::wstring(it->second);
}
