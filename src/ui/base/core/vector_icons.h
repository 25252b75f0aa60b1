#pragma once
// Vector icons of the resource library: parsed once, rendered per (icon, pixel size) and
// cached; the registration of command icons in an image manager with the fallbacks the
// ribbon and the backstage use.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/xaml_icon.h"

class ResourceLibrary;

namespace ui {

class VectorIconCache {
public:
    // Icons come from `library`, or the current library when null.
    explicit VectorIconCache(const ResourceLibrary* library = nullptr) : m_library(library) {}

    // The parsed icon by number (its low 16 bits) or name; null when missing or not
    // drawable (logged once).
    const gdi::XamlIcon* Icon(uint32_t id);
    const gdi::XamlIcon* Icon(std::string_view name);
    // Straight RGBA pixels of the icon at size x size, cached; null when there is none.
    const std::vector<uint8_t>* Render(uint32_t id, int size);
    void Clear();
    size_t RenderedCount() const { return m_renders.size(); }

    // The cache of the current resource library.
    static VectorIconCache& Shared();

private:
    const gdi::XamlIcon* Load(const std::string& key, uint32_t number, bool byName);

    const ResourceLibrary* m_library;
    std::map<std::string, std::unique_ptr<gdi::XamlIcon>> m_icons; // null entry: not drawable
    std::map<std::pair<uint32_t, int>, std::vector<uint8_t>> m_renders;
};

// The image manager of a bar: registers an icon resource for a command in a state
// (0 normal, 1 disabled) at a width; false when the icon cannot be set.
class IImageManager {
public:
    virtual ~IImageManager() = default;
    virtual bool SetVectorIcon(std::string_view type, uint32_t iconId, uint32_t commandId, int width, int state) = 0;
};

constexpr std::string_view kXamlResourceType = "RT_XAML";

// The ribbon's icon records (the fields icon registration uses).
struct RibbonControl {
    uint32_t commandId = 0;
    uint32_t normalIconId = 0;
    uint32_t disabledIconId = 0;
    int iconWidth = 16;
    bool noIcon = false;
};
struct RibbonGroup {
    uint32_t groupId = 0;
    uint32_t iconId = 0;
};

constexpr uint32_t kRibbonFallbackIcon = 103092;
constexpr uint32_t kRibbonFallbackGroupIcon = 103096;
constexpr uint32_t kBackstageFallbackNormal = 104059;
constexpr uint32_t kBackstageFallbackDisabled = 104058;

class CRibbonSettings {
public:
    // `dpi` scales the group icons' 16 pixels.
    CRibbonSettings(IImageManager& images, int dpi = 96) : m_images(images), m_dpi(dpi) {}
    void LoadRibbonIcon(const std::shared_ptr<RibbonControl>& control);
    void LoadGroupIcon(const std::shared_ptr<RibbonGroup>& group);

private:
    IImageManager& m_images;
    int m_dpi;
};

namespace GraphicsUtilIcons {
// Normal then disabled icon at 32 pixels, each replaced by its fallback when it fails.
bool LoadVectorIcon(IImageManager& images, uint32_t disabledId, uint32_t normalId, uint32_t commandId);
} // namespace GraphicsUtilIcons

} // namespace ui
