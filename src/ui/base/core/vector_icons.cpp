/*
 * Keeps parsed icons and their RGBA renderings in two maps, and registers command and group icons
 * in an image manager. Lookups by number and by name share one loader, and rendering starts from
 * the lookup by number. Pointers handed out belong to the cache and hold until it is cleared. The
 * registration functions bypass the cache: they pass resource ids to the image manager and, when
 * it refuses one, log that and ask again with a fixed fallback id.
 */
#include "ui/base/core/vector_icons.h"

#include "core/log.h"
#include "platform/resources/resource_library.h"

namespace ui {

// A failed load is stored as a null entry, so later requests for the key return null without
// reading the resource or logging again.
const gdi::XamlIcon* VectorIconCache::Load(const std::string& key, uint32_t number, bool byName)
{
    auto it = m_icons.find(key);
    if (it != m_icons.end())
        return it->second.get();
    // A cache without its own library asks for the current one at each miss; entries already held
    // stay until Clear.
    const ResourceLibrary* lib = m_library ? m_library : ResourceLibrary::Current();
    std::unique_ptr<gdi::XamlIcon> icon;
    if (lib) {
        std::span<const uint8_t> bytes = byName ? lib->LoadVectorIcon(ResKey(std::string_view(key))) : lib->LoadVectorIcon(ResKey(number));
        std::string error = "missing";
        if (!bytes.empty()) {
            if (std::optional<gdi::XamlIcon> parsed = gdi::XamlIcon::Parse(bytes, &error))
                icon = std::make_unique<gdi::XamlIcon>(std::move(*parsed));
        }
        if (!icon)
            LOG_SCOPE(Log::WRN, "VectorIconCache::Icon", "Vector icon " + key + " not drawable: " + error);
    }
    return m_icons.emplace(key, std::move(icon)).first->second.get();
}

const gdi::XamlIcon* VectorIconCache::Icon(uint32_t id)
{
    // Only the low 16 bits select the resource: 103092 becomes 37556.
    const uint32_t res = id & 0xFFFFu;
    return Load(std::to_string(res), res, false);
}

const gdi::XamlIcon* VectorIconCache::Icon(std::string_view name)
{
    return Load(std::string(name), 0, true);
}

const std::vector<uint8_t>* VectorIconCache::Render(uint32_t id, int size)
{
    const uint32_t res = id & 0xFFFFu;
    auto it = m_renders.find({res, size});
    if (it != m_renders.end())
        return &it->second;
    // A failed rendering is not stored, so the next call tries it again; a missing icon is
    // answered by its null entry.
    const gdi::XamlIcon* icon = Icon(res);
    std::vector<uint8_t> rgba;
    if (!icon || !icon->RenderRgba(size, size, rgba))
        return nullptr;
    return &m_renders.emplace(std::make_pair(res, size), std::move(rgba)).first->second;
}

void VectorIconCache::Clear()
{
    m_icons.clear();
    m_renders.clear();
}

VectorIconCache& VectorIconCache::Shared()
{
    static VectorIconCache cache;
    return cache;
}

// The fallback id is written back into the control, so a later load asks for the fallback straight
// away.
void CRibbonSettings::LoadRibbonIcon(const std::shared_ptr<RibbonControl>& c)
{
    if (!c || c->noIcon)
        return;
    if (!m_images.SetVectorIcon(kXamlResourceType, c->normalIconId, c->commandId, c->iconWidth, 0)) {
        LOG_SCOPE(Log::ERR, "CRibbonSettings::LoadRibbonIcon",
                  "Failed to set [normal] vector icon on ribbon bar: " + std::to_string(c->commandId));
        c->normalIconId = kRibbonFallbackIcon;
        m_images.SetVectorIcon(kXamlResourceType, kRibbonFallbackIcon, c->commandId, c->iconWidth, 0);
    }
    if (!m_images.SetVectorIcon(kXamlResourceType, c->disabledIconId, c->commandId, c->iconWidth, 1)) {
        LOG_SCOPE(Log::ERR, "CRibbonSettings::LoadRibbonIcon",
                  "Failed to set [disabled] vector icon on ribbon bar: " + std::to_string(c->commandId));
        c->disabledIconId = kRibbonFallbackIcon;
        m_images.SetVectorIcon(kXamlResourceType, kRibbonFallbackIcon, c->commandId, c->iconWidth, 1);
    }
}

void CRibbonSettings::LoadGroupIcon(const std::shared_ptr<RibbonGroup>& g)
{
    if (!g)
        return;
    // Adding 48, half of 96, rounds to the nearest pixel: at 100 DPI 1648 / 96 gives 17, where
    // plain division would give 16.
    const int width = (16 * m_dpi + 48) / 96;
    if (!m_images.SetVectorIcon(kXamlResourceType, g->iconId, g->groupId, width, 0)) {
        LOG_SCOPE(Log::ERR, "CRibbonSettings::LoadGroupIcon",
                  "Failed to set [normal] vector icon for group on ribbon bar: " + std::to_string(g->groupId));
        g->iconId = kRibbonFallbackGroupIcon;
        m_images.SetVectorIcon(kXamlResourceType, kRibbonFallbackGroupIcon, g->groupId, width, 0);
    }
}

// The disabled id comes before the normal one; both are plain integers, so swapped arguments would
// compile.
bool GraphicsUtilIcons::LoadVectorIcon(IImageManager& images, uint32_t disabledId, uint32_t normalId, uint32_t commandId)
{
    constexpr const char* scope = "GraphicsUtil::LoadVectorIcon";
    bool result = true;
    if (!images.SetVectorIcon(kXamlResourceType, normalId, commandId, 32, 0)) {
        LOG_SCOPE(Log::ERR, scope, "Failed to set [normal] vector icon on ribbon bar: " + std::to_string(commandId));
        result = images.SetVectorIcon(kXamlResourceType, kBackstageFallbackNormal, commandId, 32, 0);
    }
    if (!images.SetVectorIcon(kXamlResourceType, disabledId, commandId, 32, 1)) {
        LOG_SCOPE(Log::ERR, scope, "Failed to set [disabled] vector icon on ribbon bar: " + std::to_string(commandId));
        result = images.SetVectorIcon(kXamlResourceType, kBackstageFallbackDisabled, commandId, 32, 1);
    }
    return result;
}

} // namespace ui
