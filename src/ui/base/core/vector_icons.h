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

// What a ribbon control is.
enum class RibbonControlKind : uint8_t { Button, MarkupLabel, Popup, SliderPopup, ComboBox, ScrollBar, CheckBox };

// One control of the ribbon's description. The icon fields come first: icon
// registration uses them.
struct RibbonControl {
    uint32_t commandId = 0;
    uint32_t normalIconId = 0;
    uint32_t disabledIconId = 0;
    int iconWidth = 16;
    bool noIcon = false;
    RibbonControlKind kind = RibbonControlKind::Button;
    bool beginGroup = false;
    uint32_t mask = 0;
    bool largeIcon = false; // a 32-pixel (96 DPI) control: icon above its caption
};

// A control as loaded into one group of one tab: what the ribbon shows of it.
struct CRibbonItem {
    int id = 0;
    std::wstring caption;     // after the newline of the command's string
    std::wstring description; // before the newline (the tooltip's text)
    std::wstring text;        // run-time text (markup labels, combo edit)
    bool visible = true;
    bool enabled = true;
    int check = 0;
    std::shared_ptr<RibbonControl> def;
};

// A group of one tab. Every tab holds its own copy; the copies share the control
// records and hold their own loaded items.
struct RibbonGroup {
    uint32_t groupId = 0;
    uint32_t iconId = 0;
    uint32_t mask = 0;
    std::vector<std::shared_ptr<RibbonControl>> controls;
    // Loaded state.
    std::wstring caption;
    bool visible = true;
    std::vector<CRibbonItem> items;
};

struct RibbonTab {
    int32_t id = 0;
    int32_t captionId = 0;
    uint32_t mask = 0;
    std::vector<std::shared_ptr<RibbonGroup>> groups;
    std::wstring caption;
    bool visible = true;
};

constexpr uint32_t kRibbonFallbackIcon = 103092;
constexpr uint32_t kRibbonFallbackGroupIcon = 103096;
constexpr uint32_t kBackstageFallbackNormal = 104059;
constexpr uint32_t kBackstageFallbackDisabled = 104058;

// The ribbon's description, its loading and its state (which tabs, groups and controls
// the state word shows). The ribbon window draws what this holds.
class CRibbonSettings {
public:
    // `dpi` scales the icons' 16 and 32 pixels.
    CRibbonSettings(IImageManager& images, int dpi = 96) : m_images(images), m_dpi(dpi) {}
    void LoadRibbonIcon(const std::shared_ptr<RibbonControl>& control);
    void LoadGroupIcon(const std::shared_ptr<RibbonGroup>& group);

    // Builds the description (11 tabs) and registers the icons outside the groups.
    // `evidenceEnabled` is [Evidence] EvidenceEnabled, read once by the caller.
    void DefineRibbon(bool evidenceEnabled);
    // Loads captions and items and registers the group and control icons; false
    // (logged) before DefineRibbon.
    bool LoadRibbon();
    // Applies a state word; `geoCodeSchemeSet` is [MapSettings] GeoCodeSchemeIDSet == 1.
    void SetRibbonState(int state, bool geoCodeSchemeSet);
    // The first loaded control with the command id, or null.
    CRibbonItem* GetControl(int id);

    const std::vector<std::shared_ptr<RibbonTab>>& Tabs() const { return m_tabs; }
    bool IsLoaded() const { return m_loaded; }
    int SmallWidth() const { return (16 * m_dpi + 48) / 96; }
    int LargeWidth() const { return (32 * m_dpi + 48) / 96; }

private:
    IImageManager& m_images;
    int m_dpi;
    bool m_defined = false;
    bool m_loaded = false;
    std::vector<std::shared_ptr<RibbonTab>> m_tabs;
};

// The visibility test of a tab, group or control mask under a state word.
bool RibbonItemVisible(uint32_t mask, uint32_t state);

// The ribbon context mask the frame computes for its client kind and document. An
// unknown document kind leaves out the document bits and clears `docKindValid`.
struct RibbonContext {
    int clientKind = 1;
    bool imageAttachment = false;
    int docKind = 7;
    bool readOnly = false;
    bool formEntryMode = true;
};
int RibbonContextMask(const RibbonContext& context, bool* docKindValid = nullptr);

// Every command id of the ribbon's description, the popup menus' icon table and the
// quick access bar (for the id band checks).
std::vector<uint32_t> RibbonCommandIds();

namespace GraphicsUtilIcons {
// Normal then disabled icon at 32 pixels, each replaced by its fallback when it fails.
bool LoadVectorIcon(IImageManager& images, uint32_t disabledId, uint32_t normalId, uint32_t commandId);
} // namespace GraphicsUtilIcons

} // namespace ui
