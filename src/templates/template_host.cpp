/*
 * Keeps the services that other layers lend to the template library in process-wide shared
 * pointers behind one mutex, and passes string lookups on to the loaded resources.
 */
#include "templates/template_host.h"

#include <mutex>

#include "core/res_string.h"

namespace {

std::mutex g_mutex;
std::shared_ptr<ITemplateHost> g_host;
std::shared_ptr<ILegacyTemplateConverter> g_converter;
std::shared_ptr<ITemplatePropertiesDialog> g_dialog;

} // namespace

void SetTemplateHost(std::shared_ptr<ITemplateHost> host)
{
    std::lock_guard lock(g_mutex);
    g_host = std::move(host);
}

std::shared_ptr<ITemplateHost> GetTemplateHost()
{
    std::lock_guard lock(g_mutex);
    // The copy is taken under the lock, so a caller's host stays alive through its calls even if
    // another thread replaces or removes it meanwhile.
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
    return LoadResString(id);
}
