/*
 * Turns icon and cursor resources into wx bundles, cursors and images. Vector icons are rendered
 * on demand by the shared VectorIconCache at the pixel size a bundle is asked for, and the
 * registry maps a command and state to such an icon. Cursor and icon groups come from the current
 * ResourceLibrary: the group is parsed, an entry's image decoded, and ImageOf makes it a wxImage.
 * A cursor uses the one entry that suits its size, while an icon bundle takes every entry that
 * decodes. When something cannot be loaded, callers get an arrow cursor, an empty bundle or false.
 */
#include "ui/base/icons.h"

#include <algorithm>

#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/settings.h>

#include "core/log.h"
#include "platform/resources/icon_image.h"
#include "platform/resources/resource_library.h"

namespace ui {

namespace {

// Splits interleaved RGBA into the separate colour and alpha planes wxImage keeps; rgba must hold
// w * h * 4 bytes. The image starts uncleared because the loop writes every pixel.
wxImage ImageFromRgba(const std::vector<uint8_t>& rgba, int w, int h)
{
    wxImage img(w, h, false);
    img.InitAlpha();
    unsigned char* rgb = img.GetData();
    unsigned char* alpha = img.GetAlpha();
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i) {
        rgb[i * 3] = rgba[i * 4];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
        alpha[i] = rgba[i * 4 + 3];
    }
    return img;
}

// Renders at the requested size instead of scaling one stored bitmap, so the icon stays sharp at
// each display scale.
class XamlBundleImpl : public wxBitmapBundleImpl {
public:
    XamlBundleImpl(uint32_t id, int defaultSize, bool greyed) : m_id(id), m_size(defaultSize), m_greyed(greyed) {}
    wxSize GetDefaultSize() const override { return wxSize(m_size, m_size); }
    wxSize GetPreferredBitmapSizeAtScale(double scale) const override
    {
        // Rounds to the nearest pixel: 15 at scale 1.5 is 22.5 and becomes 23.
        const int s = int(m_size * scale + 0.5);
        return wxSize(s, s);
    }
    wxBitmap GetBitmap(const wxSize& size) override
    {
        // Icons are square, so the shorter side decides: a request for 24x16 renders 16x16. The
        // lower bound keeps a zero size from reaching the renderer.
        const int s = std::max(1, std::min(size.x, size.y));
        const std::vector<uint8_t>* rgba = VectorIconCache::Shared().Render(m_id, s);
        if (!rgba)
            return wxBitmap();
        wxImage img = ImageFromRgba(*rgba, s, s);
        if (m_greyed)
            img = img.ConvertToDisabled();
        return wxBitmap(img);
    }

private:
    uint32_t m_id;
    int m_size;
    bool m_greyed;
};

} // namespace

wxBitmapBundle VectorIconBundle(uint32_t id, int defaultSize, bool greyed)
{
    // An unknown id gives a bundle whose IsOk is false, which DrawBundleIcon and other callers can
    // test before drawing.
    if (!VectorIconCache::Shared().Icon(id))
        return wxBitmapBundle();
    // The bundle takes ownership of the implementation object.
    return wxBitmapBundle::FromImpl(new XamlBundleImpl(id, defaultSize, greyed));
}

// size, x and y are in the logical units of dc; the bitmap is fetched in physical pixels so that
// it is not stretched when drawn.
void DrawBundleIcon(wxDC& dc, const wxBitmapBundle& icon, int size, int x, int y, bool disabled)
{
    if (!icon.IsOk() || size <= 0)
        return;
    const double scale = dc.GetContentScaleFactor();
    const int pixels = std::max(1, int(size * scale + 0.5));
    wxBitmap bmp = icon.GetBitmap(wxSize(pixels, pixels));
    if (!bmp.IsOk())
        return;
    if (disabled)
        bmp = bmp.ConvertToDisabled();
    // The factor comes from the rounded pixel count, not from scale, so the drawn size is exactly
    // size: 15 at scale 1.25 gives 19 pixels, and 19 / (19 / 15) is 15 again.
    bmp.SetScaleFactor(double(pixels) / size);
    dc.DrawBitmap(bmp, x, y, true);
}

// Registering the same command and state again replaces the entry; a refused call leaves the
// earlier one in place.
bool CIconRegistry::SetVectorIcon(std::string_view type, uint32_t iconId, uint32_t commandId, int width, int state)
{
    if (type != kXamlResourceType || !VectorIconCache::Shared().Icon(iconId))
        return false;
    m_icons[{commandId, state}] = Entry{iconId, width};
    return true;
}

wxBitmapBundle CIconRegistry::GetBundle(uint32_t commandId, int state) const
{
    auto it = m_icons.find({commandId, state});
    if (it != m_icons.end())
        return VectorIconBundle(it->second.iconId, it->second.width);
    // State 1 without an icon of its own borrows the one of state 0, drawn greyed. Other states
    // have no such fallback and give an empty bundle.
    if (state == 1) {
        it = m_icons.find({commandId, 0});
        if (it != m_icons.end())
            return VectorIconBundle(it->second.iconId, it->second.width, true);
    }
    return wxBitmapBundle();
}

// Looks up the exact state only, without GetBundle's fallback to state 0; 0 means nothing is
// registered for it.
int CIconRegistry::GetWidth(uint32_t commandId, int state) const
{
    auto it = m_icons.find({commandId, state});
    return it == m_icons.end() ? 0 : it->second.width;
}

std::map<std::pair<uint32_t, int>, uint32_t> CIconRegistry::IconIds() const
{
    std::map<std::pair<uint32_t, int>, uint32_t> out;
    for (const auto& [key, entry] : m_icons)
        out.emplace(key, entry.iconId);
    return out;
}

namespace {

ResKey KeyOf(const std::variant<int, std::string>& id)
{
    if (const int* n = std::get_if<int>(&id))
        return ResKey(*n);
    return ResKey(std::get<std::string>(id));
}

std::string Describe(const std::variant<int, std::string>& id)
{
    if (const int* n = std::get_if<int>(&id))
        return std::to_string(*n);
    return std::get<std::string>(id);
}

// The best entry of a group for a size: the exact size, else the nearest larger, else
// the largest.
const IconGroupEntry* PickEntry(const IconGroup& g, int size)
{
    const IconGroupEntry* best = nullptr;
    for (const IconGroupEntry& e : g.entries) {
        if (!best)
            best = &e;
        // With widths 16, 32 and 48, size 24 moves from 16 to 32 and stays there, since 48 is no
        // closer; size 64 climbs to 48. An exact match is never replaced, so the first of several
        // equal widths wins.
        const bool eFits = e.width >= size, bFits = best->width >= size;
        if (e.width == size && best->width != size)
            best = &e;
        else if (best->width != size && eFits && (!bFits || e.width < best->width))
            best = &e;
        else if (best->width != size && !eFits && !bFits && e.width > best->width)
            best = &e;
    }
    return best;
}

// A PNG that fails to load comes back as an invalid image, so callers must check IsOk.
wxImage ImageOf(const IconImage& img)
{
    if (img.IsPng()) {
        wxMemoryInputStream in(img.png.data(), img.png.size());
        wxImage out;
        out.LoadFile(in, wxBITMAP_TYPE_PNG);
        return out;
    }
    const int w = img.width, h = img.height;
    std::vector<uint8_t> rgba = img.rgba;
    if (!img.invert.empty()) {
        // X cannot invert the screen: inverting pixels turn black, ringed with white.
        std::vector<uint8_t> out = rgba;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // invert holds one flag per pixel, row by row. The ring is decided from these
                // flags and not from colours, so neighbouring inverting pixels stay black whatever
                // the order of the loop.
                if (!img.invert[size_t(y * w + x)])
                    continue;
                uint8_t* p = &out[size_t(y * w + x) * 4];
                p[0] = p[1] = p[2] = 0;
                p[3] = 255;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h || img.invert[size_t(ny * w + nx)])
                            continue;
                        uint8_t* q = &out[size_t(ny * w + nx) * 4];
                        // Only fully transparent neighbours turn white, so the visible parts of
                        // the cursor keep their colours. A lone inverting pixel in the corner of
                        // an empty image gets three white neighbours.
                        if (q[3] == 0) {
                            q[0] = q[1] = q[2] = 255;
                            q[3] = 255;
                        }
                    }
            }
        rgba = std::move(out);
    }
    return ImageFromRgba(rgba, w, h);
}

} // namespace

// On false, image may have been overwritten with an invalid one and must not be used.
bool LoadCursorImage(const std::variant<int, std::string>& id, int size, wxImage& image)
{
    const ResourceLibrary* lib = ResourceLibrary::Current();
    if (!lib)
        return false;
    std::optional<IconGroup> g = IconGroup::Parse(lib->LoadCursorGroup(KeyOf(id)));
    if (!g || !g->cursor || g->entries.empty())
        return false;
    const IconGroupEntry* e = PickEntry(*g, size);
    std::optional<IconImage> img = DecodeIconImage(lib->LoadCursorImage(e->imageId), true);
    if (!img)
        return false;
    image = ImageOf(*img);
    if (!image.IsOk())
        return false;
    // wxCursor reads the hot spot from these image options. They are set after the assignment
    // above, which would otherwise drop them, and count in pixels of the chosen entry.
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, img->hotX);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, img->hotY);
    return true;
}

int DisplayCursorSize()
{
    const int n = wxSystemSettings::GetMetric(wxSYS_CURSOR_X);
    // The metric is not positive when the platform does not know it.
    return n > 0 ? n : 32;
}

// A size of zero or less means the display's own. Stock cursors ignore the size; other ids are
// looked up in the library and cached per id and size.
wxCursor LoadCursor(const std::variant<int, std::string>& id, int size)
{
    if (size <= 0)
        size = DisplayCursorSize();
    if (const int* n = std::get_if<int>(&id)) {
        switch (*n) {
        case kIdcArrow: return wxCursor(wxCURSOR_ARROW);
        case kIdcIbeam: return wxCursor(wxCURSOR_IBEAM);
        case kIdcWait: return wxCursor(wxCURSOR_WAIT);
        case kIdcCross: return wxCursor(wxCURSOR_CROSS);
        case kIdcHand: return wxCursor(wxCURSOR_HAND);
        case kIdcSizeAll: return wxCursor(wxCURSOR_SIZING);
        case kIdcNo: return wxCursor(wxCURSOR_NO_ENTRY);
        default:
            // The other system cursors (ids 32512-32651) are not resources of the library.
            if (*n >= 0x7F00 && *n <= 0x7F8B)
                return wxCursor(wxCURSOR_ARROW);
            break;
        }
    } else {
        const std::string& name = std::get<std::string>(id);
        // Names with this prefix never reach the library: "SYSTEM:HAND" is cut to "HAND", and an
        // unknown remainder gives the arrow. Other names are resource names.
        if (name.rfind("SYSTEM:", 0) == 0) {
            const std::string s = name.substr(7);
            if (s == "HAND") return wxCursor(wxCURSOR_HAND);
            if (s == "WAIT") return wxCursor(wxCURSOR_WAIT);
            if (s == "CROSS") return wxCursor(wxCURSOR_CROSS);
            if (s == "IBEAM") return wxCursor(wxCURSOR_IBEAM);
            if (s == "SIZEALL") return wxCursor(wxCURSOR_SIZING);
            if (s == "NO") return wxCursor(wxCURSOR_NO_ENTRY);
            return wxCursor(wxCURSOR_ARROW);
        }
    }
    static std::map<std::string, wxCursor> cache;
    const std::string key = Describe(id) + "@" + std::to_string(size);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    wxImage image;
    wxCursor cursor(wxCURSOR_ARROW);
    if (LoadCursorImage(id, size, image))
        cursor = wxCursor(image);
    else
        LOG_SCOPE(Log::WRN, "ui::LoadCursor", "Cursor " + Describe(id) + " not available");
    // The arrow that stands in for a failed load is cached too, so the warning appears once per id
    // and size. A library must therefore be current before the first request for a cursor.
    cache.emplace(key, cursor);
    return cursor;
}

wxIconBundle LoadIconBundle(int id)
{
    wxIconBundle bundle;
    const ResourceLibrary* lib = ResourceLibrary::Current();
    if (!lib)
        return bundle;
    std::optional<IconGroup> g = IconGroup::Parse(lib->LoadIconGroup(id));
    if (!g || g->cursor)
        return bundle;
    // An entry that cannot be decoded is skipped, so one bad size does not cost the others; if
    // none decodes, the bundle is empty.
    for (const IconGroupEntry& e : g->entries) {
        std::optional<IconImage> img = DecodeIconImage(lib->LoadIconImage(e.imageId), false);
        if (!img)
            continue;
        wxImage image = ImageOf(*img);
        if (!image.IsOk())
            continue;
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(image));
        bundle.AddIcon(icon);
    }
    return bundle;
}

} // namespace ui
