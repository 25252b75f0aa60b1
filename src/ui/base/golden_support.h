#pragma once
// Golden screens of windowed test executables: windows captured as the X server holds
// them once they have settled, and compared with stored pictures in tests/data/golden/.
// A pixel differs when a channel is off by more than kChannelTolerance; a screen fails
// when more than kDifferingShare of its pixels differ or its size changed. A failure
// leaves <build>/golden-diff/<name>.actual.png and <name>.diff.png.
// VISTREL_REFRESH_GOLDENS=1 (tools/refresh-goldens) rewrites the stored pictures
// instead. The including executable defines VISTREL_TEST_DATA_DIR and VISTREL_BINARY_DIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <wx/image.h>
#include <wx/window.h>

#include "platform/resources/resource_library.h"
#include "ui/base/gui_test_support.h"

namespace ui::test::golden {

namespace fs = std::filesystem;
using ui::test::WaitUntil;

// The English library and what the desktop would otherwise decide: resolution, font
// rendering, the caret and animations.
inline void SetUpGoldenEnvironment()
{
    const fs::path lib = fs::path(VISTREL_BINARY_DIR) / "bin" / "Locale" / "en-US" / "Lingpak_en-US.so";
    std::string error;
    const ResourceLibrary* l = ResourceLibrary::Open(lib, &error);
    ASSERT_NE(l, nullptr) << error;
    ResourceLibrary::SetCurrent(l);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", 96 * 1024, "gtk-xft-antialias", 1,
                 "gtk-xft-hinting", 1, "gtk-xft-hintstyle", "hintslight", "gtk-xft-rgba", "none",
                 "gtk-font-name", "DejaVu Sans 9", "gtk-cursor-blink", FALSE, "gtk-enable-animations",
                 FALSE, nullptr);
}

constexpr int kChannelTolerance = 32;
constexpr double kDifferingShare = 0.0025;

inline wxImage FromPixbuf(GdkPixbuf* pb)
{
    const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
    const int stride = gdk_pixbuf_get_rowstride(pb), n = gdk_pixbuf_get_n_channels(pb);
    const guchar* px = gdk_pixbuf_read_pixels(pb);
    wxImage img(w, h, false);
    unsigned char* out = img.GetData();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                *out++ = px[y * stride + x * n + c];
    return img;
}

// The window's pixels as the X server holds them.
inline wxImage Grab(wxWindow* top)
{
    GdkWindow* gw = gtk_widget_get_window(top->m_widget);
    if (!gw)
        return {};
    gdk_display_sync(gdk_window_get_display(gw));
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(gw, 0, 0, gdk_window_get_width(gw), gdk_window_get_height(gw));
    if (!pb)
        return {};
    wxImage img = FromPixbuf(pb);
    g_object_unref(pb);
    return img;
}

inline bool SamePixels(const wxImage& a, const wxImage& b)
{
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + size_t(a.GetWidth()) * a.GetHeight() * 3, b.GetData());
}

// Counts the draws of a GTK window from now on.
class DrawWatch {
public:
    explicit DrawWatch(GtkWidget* w) : m_widget(w)
    {
        m_id = g_signal_connect_after(w, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer self) -> gboolean {
                                          ++static_cast<DrawWatch*>(self)->draws;
                                          return FALSE;
                                      }),
                                      this);
    }
    ~DrawWatch() { g_signal_handler_disconnect(m_widget, m_id); }
    DrawWatch(const DrawWatch&) = delete;
    DrawWatch& operator=(const DrawWatch&) = delete;
    int draws = 0;

private:
    GtkWidget* m_widget;
    gulong m_id;
};

// Waits until the window is mapped and drawn, and two grabs some frames apart agree.
inline wxImage CaptureSettled(wxWindow* top)
{
    DrawWatch watch(top->m_widget);
    top->Refresh();
    EXPECT_TRUE(WaitUntil([&] { return top->IsShownOnScreen() && gtk_widget_get_mapped(top->m_widget) && watch.draws > 0; }));
    wxImage last;
    for (int round = 0; round < 40; ++round) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
        WaitUntil([until] { return std::chrono::steady_clock::now() >= until; });
        wxImage now = Grab(top);
        if (SamePixels(now, last))
            return now;
        last = now;
    }
    ADD_FAILURE() << "the window did not settle";
    return last;
}

struct Comparison {
    double share = 1.0;
    wxImage diff;
};

inline Comparison Compare(const wxImage& expected, const wxImage& actual)
{
    Comparison r;
    if (expected.GetSize() != actual.GetSize())
        return r;
    const int w = actual.GetWidth(), h = actual.GetHeight();
    r.diff = wxImage(w, h, false);
    const unsigned char *e = expected.GetData(), *a = actual.GetData();
    unsigned char* d = r.diff.GetData();
    size_t differing = 0;
    for (size_t i = 0; i < size_t(w) * h; ++i, e += 3, a += 3, d += 3) {
        bool off = false;
        for (int c = 0; c < 3; ++c)
            off |= std::abs(int(e[c]) - int(a[c])) > kChannelTolerance;
        differing += off;
        // Differing pixels red, the rest a pale copy of the expected screen.
        const unsigned char grey = (unsigned char)(191 + (int(e[0]) + e[1] + e[2]) / 12);
        d[0] = off ? 255 : grey;
        d[1] = off ? 0 : grey;
        d[2] = off ? 0 : grey;
    }
    r.share = double(differing) / double(size_t(w) * h);
    return r;
}

inline void ExpectMatchesGolden(const std::string& name, const wxImage& actual)
{
    ASSERT_TRUE(actual.IsOk()) << name << ": nothing captured";
    const fs::path stored = fs::path(VISTREL_TEST_DATA_DIR) / "golden" / (name + ".png");
    const char* refresh = std::getenv("VISTREL_REFRESH_GOLDENS");
    if (refresh && std::string(refresh) == "1") {
        fs::create_directories(stored.parent_path());
        // Small files: most screens have few colours, so a palette loses nothing.
        wxImage copy = actual.Copy();
        copy.SetOption(wxIMAGE_OPTION_PNG_COMPRESSION_LEVEL, 9);
        if (copy.CountColours(256) <= 256)
            copy.SetOption(wxIMAGE_OPTION_PNG_FORMAT, wxPNG_TYPE_PALETTE);
        ASSERT_TRUE(copy.SaveFile(stored.string(), wxBITMAP_TYPE_PNG)) << stored;
        return;
    }
    wxImage expected;
    const bool loaded = fs::exists(stored) && expected.LoadFile(stored.string(), wxBITMAP_TYPE_PNG);
    const Comparison c = loaded ? Compare(expected, actual) : Comparison{};
    if (loaded && c.share <= kDifferingShare)
        return;
    const fs::path out = fs::path(VISTREL_BINARY_DIR) / "golden-diff";
    fs::create_directories(out);
    actual.SaveFile((out / (name + ".actual.png")).string(), wxBITMAP_TYPE_PNG);
    if (c.diff.IsOk())
        c.diff.SaveFile((out / (name + ".diff.png")).string(), wxBITMAP_TYPE_PNG);
    if (!loaded)
        ADD_FAILURE() << name << ": no stored picture " << stored << " (run tools/refresh-goldens)";
    else if (expected.GetSize() != actual.GetSize())
        ADD_FAILURE() << name << ": size " << actual.GetWidth() << "x" << actual.GetHeight() << ", stored "
                      << expected.GetWidth() << "x" << expected.GetHeight() << "; see " << out;
    else
        ADD_FAILURE() << name << ": " << c.share * 100 << " % of the pixels differ; see " << out;
}

} // namespace ui::test::golden
