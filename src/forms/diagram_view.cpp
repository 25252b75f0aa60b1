// The diagram view host, the PDF page target over cairo and the viewBox reader.
#include "forms/diagram_view.h"

#include <cairo.h>

#include <cwctype>
#include <string_view>

#include "core/svg_diagram_view.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/win32/unicode.h"
#include "shapes/drawing_context.h"

namespace {
// Not deleted here: whoever installs a host keeps it alive until another host, or null, takes its
// place.
kDiagramViewHost* g_host = nullptr;
} // namespace

kDiagramViewHost* SetDiagramViewHost(kDiagramViewHost* host)
{
    kDiagramViewHost* previous = g_host;
    g_host = host;
    return previous;
}

kDiagramViewHost* DiagramViewHost()
{
    return g_host;
}

// The cast is unchecked: m_pdfTarget must be null or point to a kFormPdfTarget. Null comes back as
// null.
kFormPdfTarget* FormPdfTargetOf(const SDC& dc)
{
    return static_cast<kFormPdfTarget*>(dc.m_pdfTarget);
}

// ---- cairo PDF page --------------------------------------------------------------------

void kCairoPdfTarget::DrawBitmap(const CBitmap& bitmap, int x, int y, int width, int height)
{
    const SIZE s = bitmap.GetSize();
    // The size checks keep the division below off zero, and keep a zero scale from putting the
    // cairo context into a lasting error state.
    if (!m_cr || bitmap.IsNull() || s.cx <= 0 || s.cy <= 0 || width <= 0 || height <= 0)
        return;
    cairo_save(m_cr);
    // After the move and the scale, one user unit is one bitmap pixel. At 144 dpi a width of 72
    // points is 144 device pixels, so a bitmap 288 pixels wide is scaled by 0.5.
    cairo_translate(m_cr, ToDevice(x), ToDevice(y));
    cairo_scale(m_cr, ToDevice(width) / s.cx, ToDevice(height) / s.cy);
    cairo_set_source_surface(m_cr, bitmap.Surface(), 0, 0);
    cairo_rectangle(m_cr, 0, 0, s.cx, s.cy);
    cairo_fill(m_cr);
    cairo_restore(m_cr);
}

bool kCairoPdfTarget::IsSafeDestination(const std::wstring& name)
{
    // The name goes between single quotes into a cairo attribute string, so a quote must not get
    // through. ASCII alone also means one UTF-8 byte per character, so 260 characters leave room
    // for the numbers in the callers' 512-byte buffers.
    if (name.empty() || name.size() > 260)
        return false;
    for (wchar_t c : name)
        if (!(c < 128 && (std::iswalnum(c) || std::wstring_view(L"-_.:{}").find(c) != std::wstring_view::npos)))
            return false;
    return true;
}

void kCairoPdfTarget::AddLink(int x, int y, int width, int height, const std::wstring& destination)
{
    if (!m_cr || width <= 0 || height <= 0 || !IsSafeDestination(destination))
        return;
    char attributes[512];
    snprintf(attributes, sizeof attributes, "dest='%s' rect=[%.2f %.2f %.2f %.2f]",
             Unicode::ToUtf8(destination).c_str(), ToDevice(x), ToDevice(y), ToDevice(width), ToDevice(height));
    // The pair encloses no drawing: the rect attribute alone gives the link its area.
    cairo_tag_begin(m_cr, CAIRO_TAG_LINK, attributes);
    cairo_tag_end(m_cr, CAIRO_TAG_LINK);
}

void kCairoPdfTarget::AddDestination(const std::wstring& name, int x, int y)
{
    if (!m_cr || !IsSafeDestination(name))
        return;
    char attributes[512];
    snprintf(attributes, sizeof attributes, "name='%s' x=%.2f y=%.2f", Unicode::ToUtf8(name).c_str(), ToDevice(x),
             ToDevice(y));
    cairo_tag_begin(m_cr, CAIRO_TAG_DEST, attributes);
    cairo_tag_end(m_cr, CAIRO_TAG_DEST);
}

// ---- viewBox -----------------------------------------------------------------------------

bool ParseSvgViewBox(const std::wstring& svg, double box[4])
{
    Rasterizer::rClip r;
    // On failure box keeps what the caller put in it.
    if (!Rasterizer::svgDiagramView::ParseViewBox(r, svg))
        return false;
    box[0] = r.x;
    box[1] = r.y;
    box[2] = r.width;
    box[3] = r.height;
    return true;
}
